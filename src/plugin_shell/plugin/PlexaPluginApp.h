#pragma once

#include <memory>

#include "platform/SystemEvents.h"
#include "plugin_shell/framework/ScriptingToolApplication.h"

namespace velmora {

// The plug-in's layer of the application, above the scripting tools': its
// preferences and the idle work of the audio and MIDI layers. The start-up
// message joins with the GUI. Documents stay the base's: the plug-in's document is
// the host's, so a fatal error saves no backup of it.
class TPlexaApp : public TScriptingToolApplication {
 public:
  // The audio layer's idle work, then the MIDI layer's.
  void OnIdle() override;

 protected:
  void CreatePreferences() override;
};

// The application of one plug-in instance, made first among its objects:
// hosted mode, the start-up with the scripting tools and the built-in
// devices, the engine's fatal errors, and the system's news of sleep and
// hardware changes.
class TPlexaPluginApp : public TPlexaApp {
 public:
  TPlexaPluginApp();
  ~TPlexaPluginApp() override;

 protected:
  bool Initialize(const TStringList& arguments) override;

 private:
  std::unique_ptr<TSystemEventRelay> mpSystemEvents;
};

}  // namespace velmora
