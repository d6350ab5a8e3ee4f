#pragma once

#include <memory>

#include "platform/SystemEvents.h"
#include "plugin_shell/framework/Application.h"

namespace velmora {

// The plug-in's layer of the application: its preferences and the idle
// work of the audio and MIDI layers. Key bindings and the start-up message
// join with the GUI. Documents stay the base's: the plug-in's document is
// the host's, so a fatal error saves no backup of it.
class TPlexaApp : public TApplication {
 public:
  // The audio layer's idle work, then the MIDI layer's.
  void OnIdle() override;

 protected:
  void CreatePreferences() override;
};

// The application of one plug-in instance, made first among its objects:
// hosted mode, the scripting tools' part the file handler asks for, the
// start-up with the built-in devices, the engine's fatal errors, and the
// system's news of sleep and hardware changes.
class TPlexaPluginApp : public TPlexaApp {
 public:
  TPlexaPluginApp();
  ~TPlexaPluginApp() override;

 protected:
  bool Initialize(const TStringList& arguments) override;

 private:
  bool mOwnsScriptingTools = false;
  std::unique_ptr<TSystemEventRelay> mpSystemEvents;
};

}  // namespace velmora
