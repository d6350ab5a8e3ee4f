/*
 * Tests the short notice shown over a parent window: it is updated in place for the same parent,
 * replaced for another, placed within limits, flashed when highlighted, and closed by time or
 * click. A notice is a child window of its parent and holds a timer while open, so the tests read
 * child and timer counts to see that closing leaves nothing behind. Time is a global counter moved
 * by hand, with frames sent after a step where the timers have to act.
 */
#include <gtest/gtest.h>

#include <optional>

#include "foundation/application/ApplicationEvents.h"
#include "foundation/application/TimerDispatcher.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/views/NotificationWindow.h"
#include "gui/views/ViewTestSupport.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using ViewsTest::TScopedSkin;
using ViewsTest::TViewsRig;
using WindowTest::TTestWindowImpl;

// Shared by the tests and never set back, so only differences between its values matter.
uint64_t gNoticeClock = 10000;
uint64_t NoticeClock() { return gNoticeClock; }

// The point is ignored: there is one screen, and its work area is the whole desktop.
TRect NoticeWorkArea(const TPoint& /*point*/) { return TRect{0, 0, 1024, 768}; }
TRect NoticeDesktop() { return TRect{0, 0, 1024, 768}; }

// Two parent windows on a 1024 x 768 work area, a timer dispatcher on a
// clock the test steps and the theme's skin.
class NotificationWindowTest : public testing::Test {
 protected:
  NotificationWindowTest() {
    TTimerDispatcher::Create(false);
    TTimerDispatcher::Instance()->SetClock(&NoticeClock);
    mSavedScreen = ScreenGeometry();
    SetScreenGeometry(TScreenGeometry{&NoticeDesktop, &NoticeWorkArea});
    mpParent = mRig.Window(kFrameWindowKind);
    mpParent->SetClientRect(TRect{100, 100, 300, 200});
    mpOther = mRig.Window(kFrameWindowKind);
    mpOther->SetClientRect(TRect{500, 100, 300, 200});
  }
  ~NotificationWindowTest() override {
    // Notices still open are children of these two parents. They are destroyed first, while the
    // dispatcher that runs their timers still exists.
    for (const TPtr<TViewWindow>& parent : {mpParent, mpOther}) {
      for (const TPtr<TWindow>& child : parent->ChildWindows()) child->Destroy();
    }
    SetScreenGeometry(mSavedScreen);
    TTimerDispatcher::Destroy();
  }

  // One GUI frame after the milliseconds.
  void Frame(uint64_t milliseconds) {
    // The clock moves before the event goes out, so whatever the frame triggers sees the new time.
    gNoticeClock += milliseconds;
    ViewTest::TViewRig::Send(new TBeginOfNewFrameEvent());
  }
  // Frames of 50 ms over the span.
  void Run(uint64_t milliseconds) {
    // Rounds up to whole frames: 2950 gives 59, while 120 would give 3 and move the clock by 150.
    for (uint64_t spent = 0; spent < milliseconds; spent += 50) Frame(50);
  }
  static bool IsOpen(const TNotificationWindow* window) { return window && window->HasHandle(); }
  static TRect ClientRectOf(const TWindow* window) {
    const TPoint at = window->ClientPosition();
    const TSurfaceSize size = window->ClientSize();
    return TRect{at.mX, at.mY, size.mWidth, size.mHeight};
  }
  static float FlashOf(TNotificationWindow* window) {
    auto* view = dynamic_cast<TNotificationMainFrameView*>(window->MainFrameView());
    // Refresh brings the level up to the current clock, so the flash test can step the time
    // without sending frames.
    view->Refresh();
    return view->FlashLevel();
  }

  TViewsRig mRig;
  TScopedSkin mSkin;
  TScreenGeometry mSavedScreen;
  TPtr<TViewWindow> mpParent;
  TPtr<TViewWindow> mpOther;
};

TEST_F(NotificationWindowTest, ASecondCallForTheSameParentUpdatesTheWindowAndCountsAnew) {
  const TPtr<TNotificationWindow> first(
      ShowNotification(TString(u"Saved"), mpParent.Get(), TPoint{-1, -1}, 3000, false));
  ASSERT_TRUE(IsOpen(first.Get()));
  EXPECT_FALSE(first->IsSettingUp());
  EXPECT_EQ(TNotificationWindow::Instance(), first.Get());
  EXPECT_FALSE(first->IsTransient());
  EXPECT_TRUE(first->ForwardsKeysToParent());
  EXPECT_EQ(first->WindowKind(), kTooltipWindowKind);
  Run(2000);
  ASSERT_TRUE(IsOpen(first.Get()));

  const TPtr<TNotificationWindow> second(
      ShowNotification(TString(u"Saved again"), mpParent.Get(), TPoint{-1, -1}, 3000, true));
  EXPECT_EQ(second.Get(), first.Get());
  EXPECT_EQ(mpParent->ChildWindows().Count(), 1);
  EXPECT_EQ(VelmoraTest::Utf8(second->Text()), "Saved again");
  EXPECT_TRUE(second->IsHighlighted());
  EXPECT_FLOAT_EQ(second->Alpha(), 0.95f);
  // Counted from the second call: open at 2950 ms of it, closed by 3050.
  Run(2950);
  // This is 4950 ms after the first call, well past its own end at 3000: the second call moved the
  // end to 2000 + 3000 = 5000.
  EXPECT_TRUE(IsOpen(second.Get()));
  Run(100);
  EXPECT_FALSE(IsOpen(second.Get()));
  EXPECT_EQ(mpParent->ChildWindows().Count(), 0);
  EXPECT_EQ(TTimerDispatcher::Instance()->TimerCount(), 0);
}

TEST_F(NotificationWindowTest, ANotificationForAnotherParentReplacesTheOpenOne) {
  TPtr<TNotificationWindow> first(
      ShowNotification(TString(u"One"), mpParent.Get(), TPoint{-1, -1}, 3000, false));
  TPtr<TNotificationWindow> second(
      ShowNotification(TString(u"Two"), mpOther.Get(), TPoint{-1, -1}, 3000, false));
  EXPECT_NE(second.Get(), first.Get());
  EXPECT_FALSE(IsOpen(first.Get()));
  EXPECT_TRUE(IsOpen(second.Get()));
  EXPECT_EQ(mpParent->ChildWindows().Count(), 0);
  EXPECT_EQ(TNotificationWindow::Instance(), second.Get());
  // One timer, not two: replacing the first notice also ended its timer.
  EXPECT_EQ(TTimerDispatcher::Instance()->TimerCount(), 1);

  // A replaced window that is gone leaves no previous one behind.
  second->Destroy();
  second.Reset();
  first.Reset();
  EXPECT_EQ(TNotificationWindow::Instance(), nullptr);
  EXPECT_EQ(TTimerDispatcher::Instance()->TimerCount(), 0);
}

TEST_F(NotificationWindowTest, PlacementFollowsTheParentThePointerAndTheWorkArea) {
  // Parent's client area at (100, 100), 300 x 200; the pointer at y 250.
  struct TCase {
    const char* mName;
    TRect mParent;
    TPoint mPosition;
    // Expected top left, by a function of the notification's size.
    TPoint (*mExpected)(const TSurfaceSize& size);
  };
  // Positions count from the parent's client area, and (-1, -1) means centred. An x of 295 would
  // start the notice at 395, so it is pushed back to end at the parent's right edge, 400. A y of
  // 195 would start it at 295 and run past 300, so its bottom goes to the pointer's 250 instead.
  // The last two meet the screen: -80 + 10 = -70 becomes 0, and 700 + 50 = 750 moves up until the
  // bottom is at 768.
  const TCase cases[] = {
      {"centred", TRect{100, 100, 300, 200}, TPoint{-1, -1},
       [](const TSurfaceSize& s) {
         return TPoint{100 + (300 - s.mWidth) / 2, 100 + (200 - s.mHeight) / 2};
       }},
      {"at a position", TRect{100, 100, 300, 200}, TPoint{10, 20},
       [](const TSurfaceSize&) {
         return TPoint{110, 120};
       }},
      {"past the right edge", TRect{100, 100, 300, 200}, TPoint{295, 20},
       [](const TSurfaceSize& s) {
         return TPoint{400 - s.mWidth, 120};
       }},
      {"past the bottom: above the pointer", TRect{100, 100, 300, 200}, TPoint{10, 195},
       [](const TSurfaceSize& s) {
         return TPoint{110, 250 - s.mHeight};
       }},
      {"left of the work area", TRect{-80, 100, 300, 200}, TPoint{10, 20},
       [](const TSurfaceSize&) {
         return TPoint{0, 120};
       }},
      {"below the work area", TRect{100, 700, 300, 200}, TPoint{10, 50},
       [](const TSurfaceSize& s) {
         return TPoint{110, 768 - s.mHeight};
       }},
  };
  mRig.mpPlatform->mMousePosition = TPoint{200, 250};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    mpParent->SetClientRect(c.mParent);
    // The parent is the same and its notice still open, so from the second case on this moves the
    // existing window.
    TNotificationWindow* window =
        ShowNotification(TString(u"Placed"), mpParent.Get(), c.mPosition, 3000, false);
    // The size depends on how the text is laid out, so the expected place is worked out from the
    // content's real size.
    const TSurfaceSize size = window->MainFrameView()->Children()[0]->Size();
    const TPoint expected = c.mExpected(size);
    EXPECT_EQ(ClientRectOf(window), (TRect{expected.mX, expected.mY, size.mWidth, size.mHeight}));
  }
}

TEST_F(NotificationWindowTest, OnlyAHighlightedNotificationWithEffectsFlashesOver400Ms) {
  struct TCase {
    bool mHighlight;
    bool mEffects;
    float mLevels[4];  // at 0, 200, 400 and 450 ms
  };
  // The level falls in a straight line from 0.2: at 200 ms it is 0.2 * (1 - 200 / 400) = 0.1, and
  // after 400 ms it stays at 0 instead of going below.
  const TCase cases[] = {
      {true, true, {0.2f, 0.1f, 0.0f, 0.0f}},
      {false, true, {0.0f, 0.0f, 0.0f, 0.0f}},
      {true, false, {0.0f, 0.0f, 0.0f, 0.0f}},
      {false, false, {0.0f, 0.0f, 0.0f, 0.0f}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "highlight " << c.mHighlight << " effects " << c.mEffects);
    mRig.mpPlatform->mVisualEffects = c.mEffects;
    TNotificationWindow* window =
        ShowNotification(TString(u"Flash"), mpOther.Get(), TPoint{-1, -1}, 3000, c.mHighlight);
    const uint64_t steps[] = {0, 200, 200, 50};
    for (int i = 0; i < 4; ++i) {
      gNoticeClock += steps[i];
      EXPECT_NEAR(FlashOf(window), c.mLevels[i], 1e-6f) << "step " << i;
    }
    // The highlight alone decides the transparency; turning the effects off stops only the flash.
    EXPECT_FLOAT_EQ(window->Alpha(), c.mHighlight ? 0.95f : 1.0f);
    // Updated anew, the flash starts again.
    ShowNotification(TString(u"Flash"), mpOther.Get(), TPoint{-1, -1}, 3000, c.mHighlight);
    EXPECT_NEAR(FlashOf(window), c.mLevels[0], 1e-6f);
    // Closed here so that the next case opens a window of its own instead of updating this one.
    window->Destroy();
  }
}

TEST_F(NotificationWindowTest, OneLineShowsNoIconAndAClickCloses) {
  TNotificationWindow* window =
      ShowNotification(TString(u"One line"), mpParent.Get(), TPoint{-1, -1}, 3000, false);
  auto* view = dynamic_cast<TNotificationMainFrameView*>(window->MainFrameView());
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->ShowsIcon());
  ASSERT_EQ(view->Children().Count(), 1);                 // the row
  EXPECT_EQ(view->Children()[0]->Children().Count(), 1);  // with the text alone
  // The window takes the content's size.
  EXPECT_EQ(window->ClientSize(), view->Children()[0]->Size());

  // Keeps the object alive past the click that closes the window, so that HasHandle can still be
  // asked.
  const TPtr<TNotificationWindow> keep(window);
  ViewTest::TViewRig::Mouse(kMouseLeftDown, window, false, TPoint{2, 2});
  EXPECT_FALSE(keep->HasHandle());
  EXPECT_EQ(mpParent->ChildWindows().Count(), 0);
  EXPECT_EQ(TTimerDispatcher::Instance()->TimerCount(), 0);
}

}  // namespace

}  // namespace velmora
