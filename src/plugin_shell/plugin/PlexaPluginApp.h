#pragma once

#include "plugin_shell/framework/Application.h"

namespace velmora {

// The plug-in's layer of the application: the idle work of the audio and
// MIDI layers. Preferences, key bindings and the start-up message join
// with the GUI.
class TPlexaApp : public TApplication {
 public:
  // The audio layer's idle work, then the MIDI layer's.
  void OnIdle() override;
};

// The application of one plug-in instance, made first among its objects:
// hosted mode, the scripting tools' part the file handler asks for and the
// built-in devices.
class TPlexaPluginApp : public TPlexaApp {
 public:
  TPlexaPluginApp();
  ~TPlexaPluginApp() override;

 private:
  bool mOwnsScriptingTools = false;
};

}  // namespace velmora
