#include "gui/platform/x11/MessageLoop.h"

#include <poll.h>

#include <algorithm>
#include <atomic>

#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/application/ApplicationEvents.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/Timers.h"
#include "gui/platform/events/GuiPreferenceValues.h"
#include "gui/platform/x11/WindowImplX11.h"
#include "platform/ShellGuiTimer.h"
#include "platform/x11/X11Display.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>

namespace velmora {

namespace {

constexpr int kDefaultFramePeriodMs = 50;
constexpr uint64_t kPendingMessagesBudgetMs = 250;

std::atomic<TMessageLoopClock> gClock{nullptr};
// The quit is the process's: once asked, it stays.
std::atomic<bool> gQuitRequested{false};
// Quit requests not yet taken by a loop.
std::atomic<int> gPendingQuits{0};

uint64_t Now() {
  const TMessageLoopClock clock = gClock.load();
  return clock ? clock() : MillisecondClock();
}

bool TakeQuit() {
  int pending = gPendingQuits.load();
  while (pending > 0) {
    if (gPendingQuits.compare_exchange_weak(pending, pending - 1)) return true;
  }
  return false;
}

// The waiting events within the budget; true when a quit was taken.
bool DispatchWaiting(bool takeQuit) {
  const uint64_t start = Now();
  for (;;) {
    if (takeQuit && TakeQuit()) return true;
    if (!TX11WindowImpl::ProcessNextEvent()) return false;
    if (Now() - start > kPendingMessagesBudgetMs) return false;
  }
}

// A quit asked while the pump ran stays for the loop that waits for it.
void PumpMessages() { DispatchWaiting(false); }

// What one frame of the application does, for the modal window.
void RunModalFrame(TWindow& window) {
  try {
    TApplicationEventQueue* queue = TApplicationEventQueue::Instance();
    if (queue) {
      queue->SendEvent(new TBeginOfNewFrameEvent());
      queue->ProcessPostedEvents();
    }
    window.Redraw();
    if (queue) queue->SendEvent(new TEndOfFrameEvent());
    if (TThreadCommunicator* communicator = TThreadCommunicator::Instance()) {
      communicator->ProcessCommands();
    }
  } catch (const TOutOfMemoryException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
  }
}

// Waits for the connection without holding the GUI-role lock, so that the
// host's calls from other threads run meanwhile.
void WaitForEvents(uint64_t milliseconds) {
  const int descriptor = X11::ConnectionDescriptor();
  if (descriptor < 0) return;
  const TScopedGuiRoleUnlock unlock;
  pollfd waiting{descriptor, POLLIN, 0};
  poll(&waiting, 1, static_cast<int>(milliseconds));
}

// Finds a queued event of the user's input without taking it.
Bool NotesInput(Display* /*display*/, XEvent* event, XPointer found) {
  switch (event->type) {
    case KeyPress:
    case KeyRelease:
    case MotionNotify:
    case ButtonPress:
    case ButtonRelease:
    case Expose: *reinterpret_cast<bool*>(found) = true; break;
    default: break;
  }
  return False;
}

bool HasQueuedInput(Display* display) {
  bool found = false;
  XEvent event;
  XCheckIfEvent(display, &event, &NotesInput, reinterpret_cast<XPointer>(&found));
  return found;
}

}  // namespace

bool WaitForInputMessage(int milliseconds) {
  Display* display = static_cast<Display*>(X11::NativeDisplay());
  const int descriptor = X11::ConnectionDescriptor();
  if (!display || descriptor < 0) {
    SleepMs(milliseconds);
    return false;
  }
  if (XEventsQueued(display, QueuedAfterFlush) > 0 && HasQueuedInput(display)) return true;
  pollfd waiting{descriptor, POLLIN, 0};
  if (poll(&waiting, 1, milliseconds) <= 0) return false;
  return XEventsQueued(display, QueuedAfterReading) > 0 && HasQueuedInput(display);
}

void SetMessageLoopClock(TMessageLoopClock clock) { gClock.store(clock); }

int ModalFramePeriodMs() {
  const TGuiPreferenceValues* prefs = TGuiPreferenceValues::Instance();
  const int rate = prefs ? prefs->MaxFrameRate() : 0;
  if (rate <= 0) return kDefaultFramePeriodMs;
  return static_cast<int>(1.0 / (rate * 0.001));
}

bool ProcessPendingMessages() {
  if (DispatchWaiting(true)) return false;
  return !gQuitRequested.load();
}

void RequestQuit() {
  gQuitRequested = true;
  ++gPendingQuits;
}

bool IsQuitRequested() { return gQuitRequested.load(); }

void InstallMessagePump() { SetPendingMessagePump(&PumpMessages); }

void ResetQuitRequestForTesting() {
  gQuitRequested = false;
  gPendingQuits = 0;
}

void TX11WindowImpl::RunModalLoop() {
  if (!mHandle) return;
  const TPtr<TWindow> keep(&mWindow);
  const bool wasInLoop = mWindow.IsInModalLoop();
  mWindow.SetInModalLoop(true);
  TScopeExit restore([this, wasInLoop] { mWindow.SetInModalLoop(wasInLoop); });
  MarkModalForForeignOwner();
  const uint64_t period = static_cast<uint64_t>(std::max(1, ModalFramePeriodMs()));
  uint64_t due = Now() + period;
  while (mHandle && mHasClientArea && !mIsMinimized) {
    if (TakeQuit() || IsShellGuiTimerStopping()) break;
    const uint64_t now = Now();
    if (now >= due) {
      due += period;
      if (due <= now) due = now + period;  // no catching up on missed frames
      RunModalFrame(mWindow);
      continue;
    }
    if (TX11WindowImpl::ProcessNextEvent()) continue;
    WaitForEvents(due - now);
  }
}

}  // namespace velmora
