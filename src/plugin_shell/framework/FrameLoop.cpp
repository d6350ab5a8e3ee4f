#include "plugin_shell/framework/FrameLoop.h"

#include <atomic>

#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/application/ApplicationEvents.h"
#include "foundation/application/ApplicationState.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/Timers.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/platform/x11/MessageLoop.h"
#include "plugin_shell/framework/Application.h"

namespace velmora {

namespace {

// Passes with nothing to draw idle every 4th time, drawn ones every 10th,
// passes without a frame-rate limit every 8th.
constexpr int32_t kUndrawnIdleEvery = 4;
constexpr int32_t kDrawnIdleEvery = 10;
constexpr int32_t kUnlimitedIdleEvery = 8;
constexpr int kUndrawnWaitMs = 5;
constexpr int kUnlimitedWaitMs = 1;
// Idle work runs while this much of the frame remains.
constexpr float kIdleRestMs = 5.0f;

class TX11FrameLoopPlatform : public TFrameLoopPlatform {
 public:
  uint64_t NowMs() override { return MillisecondClock(); }
  bool DispatchMessages() override { return ProcessPendingMessages(); }
  bool WaitForInput(int milliseconds) override { return WaitForInputMessage(milliseconds); }
  void WaitForWake(TThreadEvent& event, int milliseconds) override { event.Wait(milliseconds); }
};

TX11FrameLoopPlatform gX11Platform;
std::atomic<TFrameLoopPlatform*> gPlatform{nullptr};

// The main window or one of its kind-0 children shows.
bool HasSomethingToDraw(TWindow* mainWindow) {
  if (!mainWindow) {
    return false;
  }
  if (mainWindow->IsVisible()) {
    return true;
  }
  for (const TPtr<TWindow>& child : mainWindow->ChildWindows()) {
    if (child->WindowKind() == kMainWindowKind && child->IsVisible()) {
      return true;
    }
  }
  return false;
}

}  // namespace

void SetFrameLoopPlatform(TFrameLoopPlatform* platform) { gPlatform.store(platform); }

TFrameLoopPlatform& FrameLoopPlatform() {
  TFrameLoopPlatform* platform = gPlatform.load();
  return platform ? *platform : gX11Platform;
}

uint64_t FrameLoopNowMs() { return FrameLoopPlatform().NowMs(); }

bool TApplication::ProcessFrame() {
  if (FrameSuspensionCount() > 0) {
    return true;
  }
  TScopedLock lock(mFrameLock);
  try {
    TFrameLoopPlatform& platform = FrameLoopPlatform();
    if (!platform.DispatchMessages()) {
      return false;
    }
    // The messages may have closed it; it lives to the end of the pass.
    const TPtr<TWindow> mainWindow = mpMainWindow;
    if (!HasSomethingToDraw(mainWindow.Get())) {
      ProcessPendingCommands();
      CountIdlePass(kUndrawnIdleEvery);
      // Only a loop around a main window needs pacing; without one the pass
      // serves a hosted plug-in's idle request on a host's thread, which
      // must not be held up.
      if (mainWindow) {
        platform.WaitForWake(mWakeEvent, kUndrawnWaitMs);
      }
      return true;
    }
    SendEvent(new TBeginOfNewFrameEvent());
    if (TApplicationEventQueue* queue = TApplicationEventQueue::Instance()) {
      queue->ProcessPostedEvents();
    }
    WaitForFrameTime();
    mainWindow->Redraw();
    SendEvent(new TEndOfFrameEvent());
    CountIdlePass(kDrawnIdleEvery);
    mFrameRate.CountFrame();
  } catch (const TOutOfMemoryException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
  }
  return true;
}

void TApplication::WaitForFrameTime() {
  TFrameLoopPlatform& platform = FrameLoopPlatform();
  const int frameRate = ApplicationMaxFrameRate();
  if (frameRate <= 0) {
    ProcessPendingCommands();
    CountIdlePass(kUnlimitedIdleEvery);
    platform.WaitForWake(mWakeEvent, kUnlimitedWaitMs);
    return;
  }
  const float frameTimeMs = 1.0f / (float(frameRate) * 0.001f);
  const auto rest = [&] { return frameTimeMs - float(platform.NowMs() - mFrameStartMs); };
  for (bool first = true;; first = false) {
    if (first || rest() >= 1.0f) {
      ProcessPendingCommands();
    }
    if (rest() >= kIdleRestMs) {
      ProcessPendingCommands();
      SendEvent(new TGuiIdleEvent());
      OnIdle();
    }
    if (rest() >= 1.0f && platform.WaitForInput(1)) {
      break;
    }
    if (rest() < 1.0f) {
      break;
    }
  }
  mFrameStartMs = platform.NowMs();
}

void TApplication::CountIdlePass(int32_t every) {
  if (++mIdleCounter < every) {
    return;
  }
  mIdleCounter = 0;
  SendEvent(new TGuiIdleEvent());
  OnIdle();
}

void TFrameRateMeter::CountFrame() {
  ++mFrameCount;
  const uint64_t elapsedMs = FrameLoopPlatform().NowMs() - mStartMs;
  if (elapsedMs <= mIntervalMs) {
    return;
  }
  if (TGraphPort* port = TGraphPort::Instance()) {
    port->SetMeasuredFrameRate(float(mFrameCount) / float(elapsedMs) * 1000.0f);
  }
  mFrameCount = 0;
  mStartMs = FrameLoopPlatform().NowMs();
}

}  // namespace velmora
