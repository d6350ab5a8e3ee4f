#pragma once

#include <memory>

#include "foundation/application/ApplicationEventQueue.h"
#include "platform/SystemEvents.h"
#include "plugin_shell/framework/PreferencesDialog.h"
#include "plugin_shell/song_views/VelmoraSongViewsApp.h"

namespace velmora {

// The plug-in's layer of the application, above the song views': its
// preferences, its key bindings and the idle work of the audio and MIDI
// layers with the first automatic update check.
class TPlexaApp : public TVelmoraSongViewsApp {
 public:
  // Once per process, when a main window first shows: the automatic update
  // check. Then the audio layer's idle work and the MIDI layer's.
  void OnIdle() override;

  // Whether the automatic update check of the process ran; tests start
  // again with false.
  static bool AutomaticUpdateCheckRan();
  static void ResetAutomaticUpdateCheck();

  // The welcome in the status line.
  bool OnStartupComplete() override;

 protected:
  void CreatePreferences() override;
  // The tools' bindings, note input on, the plug-in's own commands; the
  // tables of the views join as they are built; invalid bindings go.
  void BuildKeybindings() override;
};

// The application of one plug-in instance, made first among its objects:
// hosted mode, the start-up with the scripting tools and the built-in
// devices, the engine's fatal errors, the system's news of sleep and
// hardware changes, and fresh preset listings on every activation.
class TPlexaPluginApp : public TPlexaApp {
 public:
  TPlexaPluginApp();
  ~TPlexaPluginApp() override;

  // Opens the preferences dialog with the plug-in's pages (theme, GUI,
  // files) unless it is open already.
  void ShowPreferences() override;

 protected:
  bool Initialize(const TStringList& arguments) override;

 private:
  // Files may have changed outside while the window was inactive.
  class TActivationListener : public TApplicationEventListener {
   public:
    bool HandleApplicationEvent(const TApplicationEvent& event) override;
  };

  std::unique_ptr<TSystemEventRelay> mpSystemEvents;
  TActivationListener mActivationListener;
  // Only a dialog without a parent window, which nothing else holds.
  TPtr<TPreferencesDialog> mpPreferencesDialog;
};

}  // namespace velmora
