#pragma once

#include <cstdint>

#include "foundation/text/String.h"
#include "gui/platform/windows/Window.h"
#include "gui/platform/x11/WindowGlue.h"
#include "plugin_shell/VstPluginShell.h"

namespace velmora {

// The editor a host opens inside a window of its own: the GUI's window,
// glued to the host's window, with frames from the host's idle calls and
// the shell's 10 ms timer. Made with the shell when a GUI exists. The
// calls run in the GUI role (the dispatcher takes it).
class TVstPluginShell::TVstEditor : public TGuiObject {
 public:
  explicit TVstEditor(TGui* gui);
  // Closes an open editor first.
  ~TVstEditor() override;

  // The GUI's size at (0, 0).
  bool GetRect(vst::TEditorRect** rect);
  bool Open(void* hostWindow);
  void Close();
  bool IsOpen() const { return mIsOpen; }
  // One GUI frame, at most one per half frame interval; the GUI role's
  // commands run either way.
  void Idle();
  bool OnKeyDown() { return mpGui->WantsKeyboardInput(); }
  bool OnKeyUp() { return mpGui->WantsKeyboardInput(); }
  // Grows the host's window chain so that the GUI gets this client size;
  // false without a glue.
  bool ResizeGluedWindow(int32_t width, int32_t height);

  // The window and its glue while open, and the host window it was opened
  // in.
  TWindow* Window() const { return mpWindow.Get(); }
  TWindowGlue* Glue() const { return mpGlue.Get(); }
  void* SystemWindow() const { return mpSystemWindow; }

  // Whether the process's executable is named "SONAR..." (any case); asked
  // once per process.
  static bool IsHostSonar();
  static bool IsSonarExecutable(const TString& executablePath);

  static constexpr int32_t kFramesPerIdleEvent = 10;

 private:
  void OnWantsKeyboardInputChanged(TObservable* sender, TNotificationKind kind);
  void ReleaseWindow();

  TPtr<TGui> mpGui;
  vst::TEditorRect mRect{};
  bool mIsOpen = false;
  TPtr<TWindow> mpWindow;
  TPtr<TWindowGlue> mpGlue;
  void* mpSystemWindow = nullptr;
  // The handle made the instance's main window at the open.
  void* mMainWindowHandle = nullptr;
  // Start of the last frame, on the frame loop's clock.
  uint64_t mFrameStartMs;
  int32_t mFrameCount = 0;
};

}  // namespace velmora
