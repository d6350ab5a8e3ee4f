#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/windows/WindowTestSupport.h"
#include "gui/platform/x11/MessageLoop.h"
#include "plugin_shell/framework/Application.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using WindowTest::TTestWindow;
using WindowTest::TTestWindowPlatform;
using WindowTest::TWindowLog;

// The frame loop's clock and waits: time moves only by the waits and by
// what the test sets; every call is logged.
class TFakeFramePlatform : public TFrameLoopPlatform {
 public:
  explicit TFakeFramePlatform(TWindowLog& log) : mLog(log) {}
  uint64_t NowMs() override { return mNow; }
  bool DispatchMessages() override {
    mLog.push_back("messages");
    return !mQuit;
  }
  bool WaitForInput(int milliseconds) override {
    ++mInputWaits;
    mNow += uint64_t(milliseconds);
    return mInputAt != 0 && mNow >= mInputAt;
  }
  void WaitForWake(TThreadEvent&, int milliseconds) override {
    mLog.push_back("wake " + std::to_string(milliseconds));
    mNow += uint64_t(milliseconds);
  }

  TWindowLog& mLog;
  uint64_t mNow = 10000;
  bool mQuit = false;
  // Input arrives at this time (0: never).
  uint64_t mInputAt = 0;
  int mInputWaits = 0;
};

class TLoggingApplication : public TApplication {
 public:
  explicit TLoggingApplication(TWindowLog& log) : mLog(log) {}
  void OnIdle() override { mLog.push_back("OnIdle"); }
  TWindowLog& mLog;
};

class TMarkerEvent : public TApplicationEvent {};

class TFrameEventLog : public TApplicationEventListener {
 public:
  explicit TFrameEventLog(TWindowLog& log) : mLog(log) {}
  bool HandleApplicationEvent(const TApplicationEvent& event) override {
    if (IsEventOf<TBeginOfNewFrameEvent>(event)) mLog.push_back("begin");
    if (IsEventOf<TEndOfFrameEvent>(event)) mLog.push_back("end");
    if (IsEventOf<TGuiIdleEvent>(event)) mLog.push_back("idle");
    if (IsEventOf<TMarkerEvent>(event)) mLog.push_back("posted");
    return true;
  }
  TWindowLog& mLog;
};

class TLogCommand : public TCommand {
 public:
  explicit TLogCommand(TWindowLog& log) : mLog(log) {}
  void Execute() override { mLog.push_back("command"); }
  TWindowLog& mLog;
};

// A main window that paints in a given time, or runs out of memory.
class TTimedWindow : public TTestWindow {
 public:
  TTimedWindow(TWindowLog& log, TFakeFramePlatform& clock)
      : TTestWindow(log, "main", nullptr, kMainWindowKind), mClock(clock) {}
  TList<TRect> Paint() override {
    if (mOutOfMemory) throw TOutOfMemoryException();
    if (mPaintHook) mPaintHook();
    mClock.mNow += mPaintMs;
    return TTestWindow::Paint();
  }
  TFakeFramePlatform& mClock;
  uint64_t mPaintMs = 0;
  bool mOutOfMemory = false;
  std::function<void()> mPaintHook;
};

std::vector<std::string>* gMessages = nullptr;
void RecordMessage(void*, const TString& text, TMessageKind kind) {
  gMessages->push_back(std::to_string(kind) + " " + VelmoraTest::Utf8(text));
}

class FrameLoopTest : public testing::Test {
 protected:
  FrameLoopTest() {
    SetFrameLoopPlatform(&mClock);
    if (!TApplicationEventQueue::Instance()) {
      TApplicationEventQueue::CreateInstance(false);
      mOwnsQueue = true;
    }
    mpPlatform = std::make_unique<TTestWindowPlatform>(mLog);
    mpPrefs = TGraphPortPrefs::Create(false);
    mpApplication = new TLoggingApplication(mLog);
    mpEvents = std::make_unique<TFrameEventLog>(mLog);
    mpWindow = new TTimedWindow(mLog, mClock);
    mpApplication->SetMainWindow(mpWindow.Get());
    gMessages = &mMessages;
    SetStatusViewMessagePresenter(this, &RecordMessage);
  }
  ~FrameLoopTest() override {
    ClearStatusViewMessagePresenter(this, &RecordMessage);
    gMessages = nullptr;
    mpApplication->SetMainWindow(nullptr);
    mpWindow = nullptr;
    mpEvents.reset();
    mpApplication = nullptr;
    TGraphPortPrefs::Destroy();
    mpPlatform.reset();
    if (mOwnsQueue) TApplicationEventQueue::DestroyInstance();
    SetFrameLoopPlatform(nullptr);
  }

  void PostCommand() {
    TThreadCommunicator::Instance()->PostCommand(kThreadRoleGui, new TLogCommand(mLog));
  }
  // Runs the passes and answers the log they wrote.
  TWindowLog Passes(int count) {
    mLog.clear();
    for (int i = 0; i < count; ++i) EXPECT_TRUE(mpApplication->ProcessFrame());
    return mLog;
  }
  // Runs passes until one idles; at most 20.
  void SyncIdle() {
    for (int i = 0; i < 20 && Count(Passes(1), "idle") == 0; ++i) {
    }
  }
  static int Count(const TWindowLog& log, const std::string& line) {
    return int(std::count(log.begin(), log.end(), line));
  }
  void LimitFrames(bool apply, int rate) {
    mpPrefs->mApplyFrameRate = apply;
    mpPrefs->mMaxFrameRate = rate;
  }

  TWindowLog mLog;
  TFakeFramePlatform mClock{mLog};
  bool mOwnsQueue = false;
  std::unique_ptr<TTestWindowPlatform> mpPlatform;
  TGraphPortPrefs* mpPrefs = nullptr;
  TPtr<TLoggingApplication> mpApplication;
  std::unique_ptr<TFrameEventLog> mpEvents;
  TPtr<TTimedWindow> mpWindow;
  std::vector<std::string> mMessages;
};

TEST_F(FrameLoopTest, ASuspendedPassDoesNothing) {
  PostCommand();
  {
    TApplication::TScopedFrameSuspension suspension;
    TApplication::TScopedFrameSuspension nested;
    EXPECT_EQ(TApplication::FrameSuspensionCount(), 2);
    EXPECT_TRUE(Passes(3).empty());
  }
  EXPECT_EQ(TApplication::FrameSuspensionCount(), 0);
  LimitFrames(false, 60);
  EXPECT_EQ(Count(Passes(1), "command"), 1);
}

TEST_F(FrameLoopTest, PassesWithNothingToDrawServeCommandsAndIdleEveryFourth) {
  struct TCase {
    const char* mName;
    bool mMainShown;
    TWindowKind mChildKind;
    bool mChildShown;
    bool mDraws;
  };
  const TCase cases[] = {
      {"main window shown", true, kTopLevelWindowKind, false, true},
      {"minimised, no child", false, kTopLevelWindowKind, false, false},
      {"minimised, a shown kind-1 child", false, kTopLevelWindowKind, true, false},
      {"minimised, a hidden kind-0 child", false, kMainWindowKind, false, false},
      {"minimised, a shown kind-0 child", false, kMainWindowKind, true, true},
  };
  LimitFrames(false, 60);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    mpWindow->Platform().mShown = c.mMainShown;
    const TPtr<TWindow> child(new TTestWindow(mLog, "child", mpWindow.Get(), c.mChildKind));
    static_cast<TTestWindow*>(child.Get())->Platform().mShown = c.mChildShown;
    mpApplication->SetMainWindow(mpWindow.Get());
    if (!c.mDraws) {
      SyncIdle();
      PostCommand();
      const TWindowLog log = Passes(4);
      EXPECT_EQ(log, (TWindowLog{"messages", "command", "wake 5", "messages", "wake 5", "messages",
                                 "wake 5", "messages", "idle", "OnIdle", "wake 5"}));
    } else {
      EXPECT_EQ(Count(Passes(1), "begin"), 1);
    }
    child->Destroy();
  }
  // Without a main window nothing is drawn either, and the pass does not
  // wait: it runs on the thread of a host that asked for idle time.
  mpApplication->SetMainWindow(nullptr);
  SyncIdle();
  PostCommand();
  EXPECT_EQ(Passes(4), (TWindowLog{"messages", "command", "messages", "messages", "messages",
                                   "idle", "OnIdle"}));
}

TEST_F(FrameLoopTest, ADrawnPassSendsTheFrameEventsAroundPostedEventsAndTheRedraw) {
  LimitFrames(false, 60);
  Passes(1);  // the window's first redraw makes its surface
  TApplicationEventQueue::Instance()->PostEvent(new TMarkerEvent());
  PostCommand();
  EXPECT_EQ(Passes(1), (TWindowLog{"messages", "begin", "posted", "command", "wake 1",
                                   "main painted", "main presented 1,2,3,4", "end"}));
}

TEST_F(FrameLoopTest, WithoutTheLimitTheSharedIdleCounterIdlesEveryFourthDrawnPass) {
  // The wait counts to 8 and the pass to 10 on one counter, so every drawn
  // pass counts twice.
  LimitFrames(false, 60);
  std::vector<int> idlePasses;
  for (int pass = 1; pass <= 13; ++pass) {
    if (Count(Passes(1), "idle") > 0) idlePasses.push_back(pass);
  }
  EXPECT_EQ(idlePasses, (std::vector<int>{5, 9, 13}));
  // Undrawn passes go on counting from where the drawn ones left.
  mpWindow->Platform().mShown = false;
  EXPECT_EQ(mpApplication->IdleCounter(), 1);
  EXPECT_EQ(Count(Passes(2), "idle"), 0);
  EXPECT_EQ(Count(Passes(1), "idle"), 1);
  // The wait alone idles every 8th time.
  std::vector<int> idleWaits;
  for (int wait = 1; wait <= 16; ++wait) {
    mLog.clear();
    mpApplication->WaitForFrameTime();
    if (Count(mLog, "idle") > 0) idleWaits.push_back(wait);
  }
  EXPECT_EQ(idleWaits, (std::vector<int>{8, 16}));
}

TEST_F(FrameLoopTest, TheWaitRunsInMillisecondSlicesUntilTheFrameTimeOrInput) {
  struct TCase {
    const char* mName;
    int mRate;
    uint64_t mPaintMs;
    uint64_t mInputAfterMs;
    int mWaits;
    int mIdles;
  };
  const TCase cases[] = {
      // 16.67 ms: waits until less than 1 ms is left; idle work while 5 ms
      // or more are left.
      {"60 fps", 60, 0, 0, 16, 12},
      {"50 fps", 50, 0, 0, 20, 16},
      {"50 fps, input after 7 ms", 50, 0, 7, 7, 7},
      // The frame time counts from the end of the last wait.
      {"50 fps, the redraw takes 8 ms", 50, 8, 0, 12, 8},
      {"50 fps, the redraw takes 30 ms", 50, 30, 0, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    LimitFrames(true, c.mRate);
    mpWindow->mPaintMs = c.mPaintMs;
    mClock.mInputAt = 0;
    Passes(2);  // the frame timer now starts at the end of a wait
    const uint64_t start = mClock.mNow;
    mClock.mInputAt = c.mInputAfterMs ? start + c.mPaintMs + c.mInputAfterMs : 0;
    mClock.mInputWaits = 0;
    PostCommand();
    const TWindowLog log = Passes(1);
    EXPECT_EQ(mClock.mInputWaits, c.mWaits);
    // The pass's own count adds one idle every 10th pass; none of these.
    EXPECT_EQ(Count(log, "OnIdle"), c.mIdles);
    EXPECT_EQ(Count(log, "command"), 1);  // served in the first slice at least
    EXPECT_EQ(mClock.mNow - start, c.mPaintMs + uint64_t(c.mWaits));
  }
}

TEST_F(FrameLoopTest, TheFrameRateIsMeasuredOverMoreThanHalfASecond) {
  LimitFrames(false, 60);
  // Each pass waits 1 ms; the test sets the clock so that pass n ends at
  // 20 x n ms after the measurement started.
  const uint64_t start = mClock.mNow;
  for (int pass = 1; pass <= 25; ++pass) {
    mClock.mNow = start + uint64_t(20 * pass - 1);
    Passes(1);
  }
  EXPECT_EQ(mpPlatform->MeasuredFrameRate(), 0.0f);  // 500 ms is not more than 500
  mClock.mNow = start + 519;
  Passes(1);
  EXPECT_FLOAT_EQ(mpPlatform->MeasuredFrameRate(), 50.0f);
  // The count starts again: 13 frames in the next 520 ms are 25 per second
  // (all 39 would be 75).
  for (int pass = 1; pass <= 13; ++pass) {
    mClock.mNow = start + 520 + uint64_t(40 * pass - 1);
    Passes(1);
  }
  EXPECT_FLOAT_EQ(mpPlatform->MeasuredFrameRate(), 25.0f);
}

TEST_F(FrameLoopTest, OutOfMemoryIsShownAndThePassGoesOn) {
  LimitFrames(false, 60);
  mpWindow->mOutOfMemory = true;
  const TWindowLog log = Passes(1);
  EXPECT_EQ(Count(log, "end"), 0);
  ASSERT_EQ(mMessages.size(), 1u);
  EXPECT_EQ(mMessages[0], "2 " + VelmoraTest::Utf8(TOutOfMemoryException().Message()));
  // The frame lock was left: another thread can take it.
  bool taken = false;
  std::thread([&] {
    taken = mpApplication->FrameLock().TryEnter();
    if (taken) mpApplication->FrameLock().Leave();
  }).join();
  EXPECT_TRUE(taken);
  mpWindow->mOutOfMemory = false;
  EXPECT_EQ(Count(Passes(1), "end"), 1);
}

TEST_F(FrameLoopTest, TheFrameLockIsHeldForTheWholePass) {
  LimitFrames(false, 60);
  bool takenDuringPass = true;
  mpWindow->mPaintHook = [&] {
    std::thread([&] {
      takenDuringPass = mpApplication->FrameLock().TryEnter();
      if (takenDuringPass) mpApplication->FrameLock().Leave();
    }).join();
  };
  Passes(1);
  EXPECT_FALSE(takenDuringPass);
}

TEST_F(FrameLoopTest, AfterAQuitTheNextPassReturnsFalseBeforeDrawing) {
  LimitFrames(false, 60);
  mClock.mQuit = true;
  mLog.clear();
  EXPECT_FALSE(mpApplication->ProcessFrame());
  EXPECT_EQ(mLog, (TWindowLog{"messages"}));
  // The X11 platform: a quit request ends the next pass.
  SetFrameLoopPlatform(nullptr);
  ResetQuitRequestForTesting();
  RequestQuit();
  EXPECT_FALSE(mpApplication->ProcessFrame());
  ResetQuitRequestForTesting();
  SetFrameLoopPlatform(&mClock);
}

}  // namespace

}  // namespace velmora
