#pragma once

#include <memory>

#include "platform/SystemEvents.h"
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
// hosted mode, the scripting tools' part the file handler asks for, the
// built-in devices, and the system's news of sleep and hardware changes.
class TPlexaPluginApp : public TPlexaApp {
 public:
  TPlexaPluginApp();
  ~TPlexaPluginApp() override;

 private:
  bool mOwnsScriptingTools = false;
  std::unique_ptr<TSystemEventRelay> mpSystemEvents;
};

}  // namespace velmora
