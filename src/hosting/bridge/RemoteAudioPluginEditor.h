#pragma once

#include "hosting/editors/AudioPluginEditor.h"

namespace velmora {

class TRemoteAudioPlugin;

// The editor of a bridged plug-in with one of its own: the server shows it
// in a window of the server's, owned by ours, and reports when that window
// opened and closed. While keyboard access is off, the keys typed into the
// server's window reach the application as keys of its main window.
class TRemoteAudioPluginEditor final : public TAudioPluginEditor {
 public:
  explicit TRemoteAudioPluginEditor(TRemoteAudioPlugin* plugin);
  ~TRemoteAudioPluginEditor() override;

  // The server's window, as its native handle.
  void* WindowHandle() const override { return mRemoteWindow; }
  // Open when the server reported the window open within the call.
  bool OpenWindow(TPluginWindowPositionObservable* position, void* parentWindow) override;
  void CloseWindow() override;
  // The server sizes its window itself.
  TPluginEditorSize WindowSize() const override { return {}; }
  void ResizeWindow(const TPluginEditorSize& /*size*/) override {}
  // Where the server's window is; where it was last known to be when the
  // server cannot say (a crashed server keeps the stored place).
  TPluginWindowPosition WindowPosition() const override;
  void SetWindowPosition(const TPluginWindowPosition& position) override;

  // ---- the server's reports
  void OnRemoteEditorOpened(void* window);
  // Closed at that position, also when the user closed it there.
  void OnRemoteEditorClosed(const TPluginWindowPosition& position);
  // The user switched keyboard access in the server's window.
  void SetExternEditorKeyboardAccess(bool on);
  // The server died and its window with it: closed where it was last seen.
  void OnServerLost();

  // The window registered with the keyboard handler; 0 when none.
  unsigned long KeyboardWindow() const { return mKeyboardWindow; }

 private:
  // Null when the plug-in is gone.
  TRemoteAudioPlugin* Bridge() const;
  void OnKeyboardAccessChanged(TObservable* sender, TNotificationKind kind);
  // Registered while there is a window and keyboard access is off.
  void UpdateKeyboardRegistration();
  // A report outside our own open and close calls tells the observers.
  void SetOpenByServer(bool open);

  void* mRemoteWindow = nullptr;
  mutable TPluginWindowPosition mLastPosition;
  unsigned long mKeyboardWindow = 0;
  // Inside OpenWindow or CloseWindow: the base tells the observers.
  bool mCalling = false;
  // The access value came from the server: it already has it.
  bool mAccessFromServer = false;
};

}  // namespace velmora
