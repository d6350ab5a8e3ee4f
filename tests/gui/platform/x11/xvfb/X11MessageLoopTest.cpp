#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <string>
#include <thread>

#include "X11TestSupport.h"
#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/application/ApplicationEvents.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "gui/platform/x11/MessageLoop.h"
#include "platform/ShellGuiTimer.h"
#include "platform/x11/X11Display.h"

// Last: the X headers define common words as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velmora {
namespace {

using WindowTest::TTestWindow;
using WindowTest::TWindowLog;
using X11Test::TX11Fixture;

// A clock that moves on by its step at every reading.
std::atomic<uint64_t> gFakeNow{1000};
std::atomic<uint64_t> gFakeStep{1};
uint64_t FakeClock() { return gFakeNow += gFakeStep; }

// Hears the frames' events and runs the test's step at each begin.
class TFrameListener : public TApplicationEventListener {
 public:
  explicit TFrameListener(TWindowLog& log) : mLog(log) {}
  bool HandleApplicationEvent(const TApplicationEvent& event) override {
    if (dynamic_cast<const TBeginOfNewFrameEvent*>(&event)) {
      ++mFrames;
      mLog.push_back("begin");
      if (mOnBegin) mOnBegin(mFrames);
    } else if (dynamic_cast<const TEndOfFrameEvent*>(&event)) {
      mLog.push_back("end");
    } else if (dynamic_cast<const TGuiIdleEvent*>(&event)) {
      mLog.push_back("posted");
    }
    return true;
  }
  TWindowLog& mLog;
  int mFrames = 0;
  std::function<void(int)> mOnBegin;
};

class TNoteCommand : public TCommand {
 public:
  explicit TNoteCommand(TWindowLog& log) : mLog(log) {}
  void Execute() override { mLog.push_back("command"); }
  TWindowLog& mLog;
};

class X11MessageLoopTest : public testing::Test, public TX11Fixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mpMain = Make("main", nullptr, kMainWindowKind);
    ShowAndWait(mpMain);
    mpDialog = Make("dialog", mpMain, kModalDialogKind);
    ShowAndWait(mpDialog);
    TakeLog();
  }
  void TearDown() override {
    SetMessageLoopClock(nullptr);
    ResetQuitRequestForTesting();
  }
  TTestWindow* mpMain = nullptr;
  TTestWindow* mpDialog = nullptr;
};

TEST_F(X11MessageLoopTest, TheFramePeriodFollowsTheFrameRate) {
  struct TCase {
    int mRate;
    int mPeriod;
  };
  for (const TCase& entry : {TCase{25, 40}, TCase{60, 16}, TCase{100, 10}, TCase{0, 50}}) {
    mpPlatform->mMaxFrameRate = entry.mRate;
    EXPECT_EQ(ModalFramePeriodMs(), entry.mPeriod) << entry.mRate;
  }
  mpPlatform.reset();  // no preferences at all
  EXPECT_EQ(ModalFramePeriodMs(), 50);
}

TEST_F(X11MessageLoopTest, FramesRunAtThePeriodInOrderUntilTheDialogHidesItself) {
  mpPlatform->mMaxFrameRate = 25;
  gFakeStep = 10;
  SetMessageLoopClock(&FakeClock);
  TFrameListener listener(mLog);
  std::vector<uint64_t> times;
  bool inLoop = false;
  ASSERT_NE(TThreadCommunicator::Instance(), nullptr);
  listener.mOnBegin = [&](int frame) {
    times.push_back(gFakeNow.load());
    inLoop = mpDialog->IsInModalLoop();
    TApplicationEventQueue::Instance()->PostEvent(new TGuiIdleEvent());
    const TPtr<TCommand> command(new TNoteCommand(mLog));
    TThreadCommunicator::Instance()->PostCommand(kThreadRoleGui, command.Get());
    if (frame == 3) mpDialog->Hide();
  };
  mpDialog->RunModal();
  EXPECT_TRUE(inLoop);
  EXPECT_FALSE(mpDialog->IsInModalLoop());
  ASSERT_EQ(times.size(), 3u);  // the hide ended the loop after its frame
  // The clock is read once a round: the frames come at exactly 40 ms.
  for (size_t index = 1; index < times.size(); ++index) {
    EXPECT_EQ(times[index] - times[index - 1], 40u);
  }
  // The dialog hid in the third frame: nothing of it is painted then.
  const TWindowLog frame{"begin", "posted", "dialog painted", "end", "command"};
  const std::set<std::string> steps{"begin", "posted", "dialog painted", "end", "command"};
  TWindowLog log;
  for (const std::string& line : TakeLog()) {
    if (steps.count(line)) log.push_back(line);
  }
  TWindowLog expected;
  for (int index = 0; index < 2; ++index)
    expected.insert(expected.end(), frame.begin(), frame.end());
  expected.insert(expected.end(), {"begin", "posted", "end", "command"});
  EXPECT_EQ(log, expected);
}

TEST_F(X11MessageLoopTest, NestedLoopsRestoreTheirStateAndQuitEndsTheInnermost) {
  TTestWindow* inner = Make("inner", mpDialog, kModalDialogKind);
  ShowAndWait(inner);
  TFrameListener listener(mLog);
  std::vector<std::string> seen;
  listener.mOnBegin = [&](int frame) {
    if (frame == 1) {
      // The inner dialog's loop runs inside the outer's frame.
      inner->RunModal();
      seen.push_back(std::string("after inner: outer ") +
                     (mpDialog->IsInModalLoop() ? "in" : "out") + ", inner " +
                     (inner->IsInModalLoop() ? "in" : "out"));
    } else if (frame == 2) {
      seen.push_back("inner frame");
      RequestQuit();
    } else {
      seen.push_back("outer frame");
      mpDialog->Hide();
    }
  };
  mpDialog->RunModal();
  EXPECT_EQ(seen, (std::vector<std::string>{"inner frame", "after inner: outer in, inner out",
                                            "outer frame"}));
  EXPECT_TRUE(inner->IsVisible());  // the quit ended its loop, not the window
  EXPECT_FALSE(mpDialog->IsInModalLoop());
  EXPECT_TRUE(IsQuitRequested());
  EXPECT_FALSE(ProcessPendingMessages());
  EXPECT_FALSE(ProcessPendingMessages());
}

TEST_F(X11MessageLoopTest, OutOfMemoryInAFrameIsShownAndTheLoopGoesOn) {
  std::vector<std::string> shown;
  const TMessagePresenter present = [](void* owner, const TString& text, TMessageKind kind) {
    static_cast<std::vector<std::string>*>(owner)->push_back(std::to_string(kind) + " " +
                                                             text.CString());
  };
  SetStatusViewMessagePresenter(&shown, present);
  TFrameListener listener(mLog);
  listener.mOnBegin = [&](int frame) {
    if (frame == 1) throw TOutOfMemoryException();
    mpDialog->Hide();
  };
  mpDialog->RunModal();
  ClearStatusViewMessagePresenter(&shown, present);
  EXPECT_EQ(listener.mFrames, 2);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].substr(0, 2), "2 ");
}

TEST_F(X11MessageLoopTest, ADialogOverAHostWindowIsModalToItsWindowManager) {
  const Window top = XCreateSimpleWindow(XDisplay(), Root(), 0, 0, 300, 200, 0, 0, 0);
  const Window child = XCreateSimpleWindow(XDisplay(), top, 10, 10, 200, 150, 0, 0, 0);
  XMapWindow(XDisplay(), child);
  XMapWindow(XDisplay(), top);
  ASSERT_TRUE(WaitViewable(child));
  TX11WindowImpl::SetNextHostWindow(child);
  TTestWindow* editor = Make("editor", nullptr, kFrameWindowKind);
  ShowAndWait(editor, false);
  TTestWindow* dialog = Make("host dialog", editor, kModalDialogKind);
  ShowAndWait(dialog);
  TFrameListener listener(mLog);
  listener.mOnBegin = [&](int) { dialog->Hide(); };
  dialog->RunModal();
  const Window handle = HandleOf(dialog);
  Window owner = 0;
  EXPECT_TRUE(XGetTransientForHint(XDisplay(), handle, &owner));
  EXPECT_EQ(owner, top);
  const std::vector<long> states = Longs(handle, "_NET_WM_STATE");
  EXPECT_NE(
      std::find(states.begin(), states.end(), static_cast<long>(AtomNamed("_NET_WM_STATE_MODAL"))),
      states.end());
  // A dialog over our own window keeps its owner as it was.
  TTestWindow* own = Make("own dialog", mpMain, kModalDialogKind);
  ShowAndWait(own);
  listener.mOnBegin = [&](int) { own->Hide(); };
  own->RunModal();
  EXPECT_TRUE(Longs(HandleOf(own), "_NET_WM_STATE").empty());
  editor->Destroy();
  XDestroyWindow(XDisplay(), top);
}

// Counts the test's own client messages, which no window takes.
std::atomic<int> gFloodSeen{0};
unsigned long gFloodAtom = 0;
bool CountFlood(void* data) {
  const XEvent& event = *static_cast<const XEvent*>(data);
  if (event.type != ClientMessage || event.xclient.message_type != gFloodAtom) return false;
  ++gFloodSeen;
  return true;
}

TEST_F(X11MessageLoopTest, PendingMessagesStopAfterTheirBudget) {
  gFloodAtom = AtomNamed("VELMORA_TEST_FLOOD");
  gFloodSeen = 0;
  X11::AddEventFilter(&CountFlood);
  constexpr int kFlood = 1000;
  for (int index = 0; index < kFlood; ++index) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = HandleOf(mpMain);
    event.xclient.message_type = gFloodAtom;
    event.xclient.format = 32;
    XSendEvent(XDisplay(), HandleOf(mpMain), False, NoEventMask, &event);
  }
  XSync(XDisplay(), False);
  XSync(static_cast<Display*>(X11::NativeDisplay()), False);
  gFakeStep = 1;
  SetMessageLoopClock(&FakeClock);
  EXPECT_TRUE(ProcessPendingMessages());
  // One reading per event after the start: 251 events pass 250 ms.
  EXPECT_EQ(gFloodSeen.load(), 251);
  // The foundation's pump reaches ours; a quit stays for the loops.
  RequestQuit();
  PumpPendingMessages();
  EXPECT_EQ(gFloodSeen.load(), 502);
  EXPECT_FALSE(ProcessPendingMessages());
  EXPECT_EQ(gFloodSeen.load(), 502);  // the quit came first
  X11::RemoveEventFilter(&CountFlood);
}

TEST_F(X11MessageLoopTest, TheFrameWaitEndsOnInputAndLeavesItQueued) {
  Display* ours = static_cast<Display*>(X11::NativeDisplay());
  Settle();
  while (TX11WindowImpl::ProcessNextEvent()) {
  }
  EXPECT_FALSE(WaitForInputMessage(1));
  // Events of other kinds wake the wait but are no input.
  XChangeProperty(XDisplay(), HandleOf(mpMain), AtomNamed("VELMORA_TEST_NOTE"), XA_STRING, 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>("x"), 1);
  XSync(XDisplay(), False);
  EXPECT_FALSE(WaitForInputMessage(20));
  while (TX11WindowImpl::ProcessNextEvent()) {
  }
  // A paint request and a click end it; they stay for the window. The
  // dialog covers the main window.
  XClearArea(XDisplay(), HandleOf(mpDialog), 0, 0, 10, 10, True);
  XFlush(XDisplay());
  EXPECT_TRUE(WaitForInputMessage(2000));
  EXPECT_GT(XEventsQueued(ours, QueuedAlready), 0);
  while (TX11WindowImpl::ProcessNextEvent()) {
  }
  Window child = 0;
  int x = 0;
  int y = 0;
  XTranslateCoordinates(XDisplay(), HandleOf(mpDialog), Root(), 5, 5, &x, &y, &child);
  Click(x, y);
  EXPECT_TRUE(WaitForInputMessage(2000));
}

// A shell's timer whose tick runs the dialog's loop, as when a dialog opens
// in the host's idle call on the timer's thread.
class TDialogTimer : public TShellGuiTimerClient {
 public:
  void OnGuiTimer() override {
    if (mRan.exchange(true)) return;
    TScopedInstanceContext context(mInstance);
    TScopedThreadRole role(kThreadRoleGui);
    mEntered.set_value();
    mpDialog->RunModal();
    mLeftLoop = true;
  }
  int32_t mInstance = -1;
  TWindow* mpDialog = nullptr;
  std::atomic<bool> mRan{false};
  std::atomic<bool> mLeftLoop{false};
  std::promise<void> mEntered;
};

TEST_F(X11MessageLoopTest, TheLoopGivesTheLockUpWhileItWaitsAndEndsWithItsTimer) {
  TDialogTimer timer;
  timer.mInstance = mInstance.Index();
  timer.mpDialog = mpDialog;
  std::future<void> entered = timer.mEntered.get_future();
  ASSERT_TRUE(StartShellGuiTimer(&timer));
  entered.wait();
  {
    // The host's call on its own thread: runs while the dialog is open.
    TScopedGuiRoleLock hostCall;
    EXPECT_TRUE(IsGuiRoleLockHeld());
    EXPECT_FALSE(timer.mLeftLoop.load());
    // The host closes the editor under the open dialog.
    StopShellGuiTimer(&timer);
    EXPECT_TRUE(IsGuiRoleLockHeld());
  }
  EXPECT_TRUE(timer.mLeftLoop.load());
  EXPECT_TRUE(mpDialog->IsVisible());
}

}  // namespace
}  // namespace velmora
