/*
 * Shows the GUI's window inside a window of the host, draws its frames and takes it down again.
 * Open makes the window, glues it to the host's and marks the editor open last; Close clears the
 * mark first, releases both and runs the pending commands. Between them, repeated Idle calls pace
 * the frames, run commands and events and redraw. The open mark also decides whether a change of
 * keyboard focus reaches the glue.
 */
#include "plugin_shell/VstEditor.h"

#include <cstdint>

#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/application/ApplicationEvents.h"
#include "foundation/application/ApplicationState.h"
#include "foundation/files/Directory.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "gui/platform/graphport/GraphPortImpl.h"
#include "gui/platform/surface/UiScale.h"
#include "plugin_shell/framework/FrameLoop.h"

namespace velmora {

namespace {

void PostApplicationEvent(TApplicationEvent* event) {
  // Holds the event during the call, so that it is released even when there is no queue to take
  // it.
  const TPtr<TApplicationEvent> keep(event);
  if (TApplicationEventQueue* queue = TApplicationEventQueue::Instance()) {
    queue->PostEvent(event);
  }
}

}  // namespace

TVstPluginShell::TVstEditor::TVstEditor(TGui* gui) : mpGui(gui), mFrameStartMs(FrameLoopNowMs()) {
  if (TObservable* observable = gui->WantsKeyboardInputObservable()) {
    observable->AddObserver(this, &TVstEditor::OnWantsKeyboardInputChanged, kDeliverDirect);
  }
}

TVstPluginShell::TVstEditor::~TVstEditor() {
  // Close logs a complaint when nothing is open, hence the check.
  if (mIsOpen) {
    Close();
  }
  DetachAll();
}

bool TVstPluginShell::TVstEditor::GetRect(vst::TEditorRect** rect) {
  mRect.mTop = 0;
  mRect.mLeft = 0;
  // The host measures in device pixels.
  ChooseProcessUiScale();
  mRect.mBottom = int16_t(DevicePixels(mpGui->Height()));
  mRect.mRight = int16_t(DevicePixels(mpGui->Width()));
  if (rect) {
    *rect = &mRect;
  }
  return true;
}

bool TVstPluginShell::TVstEditor::Open(void* hostWindow) {
  if (!hostWindow) {
    TLog::Log("VST Shell", "Host provides no valid window parent ptr for editor");
    return false;
  }
  if (mIsOpen) {
    TLog::Log("VST Shell",
              "Host requests opening editor, but the editor is already open. Closing and "
              "reopening...");
    Close();
  }
  TLog::Log("VST Shell", "Open plugin editor...");
  try {
    mpWindow = mpGui->NewEditorWindow();
    mpGui->SetEditorWindow(mpWindow.Get());
    if (TWindowImpl* impl = mpWindow->Impl()) {
      impl->SetClientSize(TSurfaceSize{mpGui->Width(), mpGui->Height()});
    }
    // The host's pointer carries an X11 window id, a number and not an address, so it is converted
    // and never dereferenced. The keyboard hook is asked for in one host only.
    mpGlue = new TWindowGlue(
        mpWindow.Get(), static_cast<unsigned long>(reinterpret_cast<uintptr_t>(hostWindow)),
        mpGui->WantsKeyboardInput(), IsHostSonar() ? uint32_t(TWindowGlue::kKeyboardHookFlag) : 0u);
    if (TWindowImpl* impl = mpWindow->Impl()) {
      mMainWindowHandle = impl->NativeHandle();
      SetMainWindowHandle(mMainWindowHandle);
    }
    mpSystemWindow = hostWindow;
    // Set last, so a throw from any step above leaves the editor closed.
    mIsOpen = true;
    return true;
  } catch (const TReadableException& exception) {
    mIsOpen = false;
    // Copes with a half-finished open: the glue, or the window too, may still be null.
    ReleaseWindow();
    ShowMessage(
        TString::Format(TString(u"Failed to initialize the plugin GUI: '%s'"), exception.Message()),
        kErrorMessage);
    return false;
  }
}

void TVstPluginShell::TVstEditor::Close() {
  if (!mIsOpen) {
    TLog::Log("VST Shell", "Host requests closing editor, but the open is not open");
    return;
  }
  TLog::Log("VST Shell", "Closing plugin editor...");
  // Cleared before the teardown, so a keyboard notification that arrives during it does nothing.
  mIsOpen = false;
  // The window may be gone with the host's already; its handle is not.
  ReleaseMainWindowHandle(mMainWindowHandle);
  mMainWindowHandle = nullptr;
  mpSystemWindow = nullptr;
  ReleaseWindow();
  ProcessPendingCommands();
}

void TVstPluginShell::TVstEditor::ReleaseWindow() {
  // The glue was built on the window, so it is dropped first; the GUI then forgets the window
  // before it is destroyed.
  mpGlue = nullptr;
  if (mpWindow) {
    mpGui->SetEditorWindow(nullptr);
    mpWindow->Destroy();
    mpWindow = nullptr;
  }
}

void TVstPluginShell::TVstEditor::Idle() {
  const uint64_t now = FrameLoopNowMs();
  const int frameRate = ApplicationMaxFrameRate();
  if (frameRate > 0) {
    const float intervalMs = 1.0f / (float(frameRate) * 0.001f);
    // Calls that come too early run commands but draw nothing. At 60 frames a second the interval
    // is about 16.7 ms and half of it 8.3 ms: a call 8 ms after the last frame start returns here,
    // one after 9 ms draws. A rate of 0 or less sets no limit.
    if (float(now - mFrameStartMs) < intervalMs * 0.5f) {
      ProcessPendingCommands();
      return;
    }
  }
  mFrameStartMs = now;
  if (!mIsOpen) {
    return;
  }
  ProcessPendingCommands();
  PostApplicationEvent(new TBeginOfNewFrameEvent());
  if (TApplicationEventQueue* queue = TApplicationEventQueue::Instance()) {
    queue->ProcessPostedEvents();
  }
  // The events may have closed the editor.
  if (const TPtr<TWindow> window = mpWindow) {
    // The local reference keeps the window object alive through the redraw, even if the member is
    // cleared meanwhile.
    window->Redraw();
  }
  // Posted after this frame's events were processed, so this method handles it in a later frame,
  // like the idle event that follows every tenth frame.
  PostApplicationEvent(new TEndOfFrameEvent());
  if (++mFrameCount >= kFramesPerIdleEvent) {
    mFrameCount = 0;
    PostApplicationEvent(new TGuiIdleEvent());
  }
}

bool TVstPluginShell::TVstEditor::ResizeGluedWindow(int32_t width, int32_t height) {
  if (!mpGlue) {
    return false;
  }
  mpGlue->ResizeHost(TSurfaceSize{width, height});
  return true;
}

bool TVstPluginShell::TVstEditor::IsSonarExecutable(const TString& executablePath) {
  // Only the file name counts: "/opt/sonar.exe" matches, "/opt/SONAR/host" doesn't.
  return ExtractFileName(executablePath).StartsWithNoCase(TString(u"SONAR"));
}

bool TVstPluginShell::TVstEditor::IsHostSonar() {
  static const bool sIsSonar = IsSonarExecutable(ModuleFileName(false));
  return sIsSonar;
}

void TVstPluginShell::TVstEditor::OnWantsKeyboardInputChanged(TObservable*,
                                                              TNotificationKind kind) {
  // Changes while closed can be skipped, because Open hands the current state to the new glue.
  if (kind == kNotifyAfterChange && mIsOpen && mpGlue) {
    mpGlue->SetGuiOwnsFocus(mpGui->WantsKeyboardInput());
  }
}

}  // namespace velmora
