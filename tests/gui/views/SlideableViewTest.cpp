/*
 * Checks the animation by which a view glides to a new position or size, and the order of the
 * hooks it calls on the way. The tests own the time: moving a false clock on and sending a
 * new-frame event makes the timer dispatcher run a step, so results are exact. A logging view
 * writes its hooks as strings, and the number of timers shows whether a step is still registered.
 * Slide and resize share one timer, which must be gone once both have ended.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/application/ApplicationEvents.h"
#include "foundation/application/TimerDispatcher.h"
#include "gui/views/SlideableView.h"
#include "gui/views/ViewTestSupport.h"

namespace velmora {

namespace {

using ViewsTest::TLog;
using ViewsTest::TViewsRig;

uint64_t gSlideClock = 5000;
uint64_t SlideClock() { return gSlideClock; }

// Writes its notifications to a log.
class TLoggingSlideable : public TSlideableView {
 public:
  explicit TLoggingSlideable(TLog& log) : mLog(log) {}
  // The digits tell which coordinates moved: "slid 10" is x alone. In the two finished hooks the
  // digit is 1 when the animation was ended by force and 0 when it arrived by itself.
  void OnSlid(bool x, bool y) override {
    mLog.push_back("slid " + std::to_string(x) + std::to_string(y));
  }
  void OnSlideStarted() override { mLog.push_back("slide started"); }
  void OnResizeStarted() override { mLog.push_back("resize started"); }
  void OnSlideFinished(bool forced) override {
    mLog.push_back("slide finished " + std::to_string(forced));
  }
  void OnResizeFinished(bool forced) override {
    mLog.push_back("resize finished " + std::to_string(forced));
  }

  TLog& mLog;
};

class SlideableViewTest : public testing::Test {
 protected:
  SlideableViewTest() {
    TTimerDispatcher::Create(false);
    TTimerDispatcher::Instance()->SetClock(&SlideClock);
  }
  // The view goes first, while the dispatcher that holds its step still exists.
  ~SlideableViewTest() override {
    mpView.Reset();
    TTimerDispatcher::Destroy();
  }

  // One GUI frame after the milliseconds.
  void Frame(uint64_t milliseconds = 10) {
    // The clock must move before the event, because the step measures how much time has passed
    // when it runs.
    gSlideClock += milliseconds;
    ViewTest::TViewRig::Send(new TBeginOfNewFrameEvent());
  }
  // Frames of 10 ms until the view stops, at most the count; the frames run.
  int32_t FramesUntilStill(int32_t most) {
    int32_t frames = 0;
    // The limit keeps a view that never stops from hanging the test. A result below the limit
    // proves that it did stop.
    while ((mpView->IsSliding() || mpView->IsResizing()) && frames < most) {
      Frame();
      ++frames;
    }
    return frames;
  }
  int32_t Timers() const { return TTimerDispatcher::Instance()->TimerCount(); }
  TLog TakeLog() {
    TLog log;
    // The swap leaves mLog empty, so the next call returns only what was noted since this one.
    log.swap(mLog);
    return log;
  }

  TViewsRig mRig;
  TLog mLog;
  // Declared after mLog, since the view takes a reference to the log and must also die before it.
  // It is made before the constructor body creates the dispatcher, so building a view needs none.
  TPtr<TLoggingSlideable> mpView{new TLoggingSlideable(mLog)};
};

TEST_F(SlideableViewTest, ASlideEasesInTenMillisecondFramesAndEndsExactlyOnTarget) {
  struct TCase {
    TPoint mTarget;
    float mSpeed;
    int32_t mMostFrames;
  };
  const TCase cases[] = {
      {TPoint{-400, 0}, 12.0f, 200},
      {TPoint{-400, -4000}, 12.0f, 200},  // snaps on y, x is taken along
      {TPoint{-400, 0}, 1.0f, 1},         // speed 1 arrives in one step
      {TPoint{3, 250}, 6.0f, 200},
  };
  for (const TCase& c : cases) {
    mpView->SetPosition(0, 0);
    mpView->SetScrollSpeed(c.mSpeed);
    mpView->SlideTo(c.mTarget);
    EXPECT_TRUE(mpView->IsSliding());
    EXPECT_EQ(mpView->TargetPosition(), c.mTarget);
    TakeLog();
    int32_t frames = 0;
    TPoint previous = mpView->Position();
    bool approached = true;
    // With speed 1 the limit is a single frame, so this row fails if the view has not arrived in
    // its first step.
    while (mpView->IsSliding() && frames < c.mMostFrames) {
      const TPoint before = mpView->Position();
      Frame();
      ++frames;
      const TPoint now = mpView->Position();
      // Never past the target, never back.
      approached = approached &&
                   std::abs(c.mTarget.mX - now.mX) <= std::abs(c.mTarget.mX - before.mX) &&
                   std::abs(c.mTarget.mY - now.mY) <= std::abs(c.mTarget.mY - before.mY);
      // Keeps the last place before the arrival, to check below that the final step still covered
      // at least one pixel.
      if (mpView->IsSliding()) previous = now;
    }
    EXPECT_FALSE(mpView->IsSliding()) << c.mTarget.mX << "," << c.mTarget.mY;
    EXPECT_TRUE(approached);
    EXPECT_EQ(mpView->Position(), c.mTarget);
    if (c.mSpeed > 1.0f) {
      EXPECT_GT(frames, 10);  // eased, not jumped
      EXPECT_GE(std::abs(c.mTarget.mX - previous.mX) + std::abs(c.mTarget.mY - previous.mY), 1);
    }
    const TLog log = TakeLog();
    ASSERT_FALSE(log.empty());
    // On a normal arrival the finished hook comes before the last "slid" entry, so it is the
    // second from the end.
    EXPECT_EQ(log[log.size() - 2], "slide finished 0");
    EXPECT_EQ(Timers(), 0);
  }
}

TEST_F(SlideableViewTest, TheFirstStepsCoverATwelfthOfTheRemainingWay) {
  // The speed is left at its default, and the first 10 ms cover 1200 / 12 = 100.
  mpView->SlideTo(TPoint{-1200, 0});
  Frame();
  EXPECT_EQ(mpView->Position().mX, -100);
  Frame(0);  // no time passed: no step
  EXPECT_EQ(mpView->Position().mX, -100);
  Frame(20);  // a late frame covers 2/12 of what was left
  // The two parts are taken together and not one after the other: 1100 / 6 is 183, which leads to
  // -283. Two single steps of a twelfth each would cover only about 175.
  EXPECT_EQ(mpView->Position().mX, -100 - 1100 / 6);
}

TEST_F(SlideableViewTest, SlidingToTheOwnPositionDoesNothing) {
  mpView->SetPosition(4, 5);
  mpView->SlideTo(TPoint{4, 5});
  mpView->ResizeTo(mpView->Size());
  EXPECT_TRUE(TakeLog().empty());
  EXPECT_FALSE(mpView->IsSliding());
  EXPECT_EQ(Timers(), 0);

  // Back to where it stands while a slide runs elsewhere: it arrives at once.
  mpView->SlideTo(TPoint{100, 5});
  Frame();
  // One frame covers 96 / 12 = 8 of the way from 4 to 100, so the view stands at 12. As a slide is
  // running, the new target is accepted and needs one more frame to end.
  const TPoint here = mpView->Position();
  mpView->SlideTo(here);
  EXPECT_TRUE(mpView->IsSliding());
  Frame();
  EXPECT_FALSE(mpView->IsSliding());
  EXPECT_EQ(mpView->Position(), here);
  EXPECT_EQ(Timers(), 0);
}

TEST_F(SlideableViewTest, FinishingJumpsToTheTargetAndTellsItWasForced) {
  mpView->SlideTo(TPoint{-400, 0});
  Frame();
  TakeLog();
  mpView->FinishSlide();
  EXPECT_EQ(mpView->Position(), (TPoint{-400, 0}));
  // A forced end reports the movement first and the finish second, the reverse of a normal
  // arrival.
  EXPECT_EQ(TakeLog(), (TLog{"slid 10", "slide finished 1"}));
  EXPECT_EQ(Timers(), 0);
  mpView->FinishSlide();  // nothing runs: nothing happens
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(SlideableViewTest, AnArrivingSlideFinishesARunningResize) {
  mpView->SetSize(10, 10);
  mpView->SetScrollSpeed(1.0f);
  mpView->ResizeTo(TSurfaceSize{500, 10});
  mpView->SlideTo(TPoint{0, 40});
  EXPECT_EQ(mpView->TargetSize(), (TSurfaceSize{500, 10}));
  EXPECT_EQ(TakeLog(), (TLog{"resize started", "slide started"}));
  EXPECT_EQ(Timers(), 1);  // one step for both
  Frame();
  // The slide arrives first and ends the resize by force, hence the 1, before it reports its own
  // finish with 0. The single "slid" entry comes last, when both are over.
  EXPECT_EQ(TakeLog(), (TLog{"resize finished 1", "slide finished 0", "slid 01"}));
  EXPECT_EQ(mpView->Size(), (TSurfaceSize{500, 10}));
  EXPECT_EQ(Timers(), 0);

  // A resize alone eases like a slide.
  mpView->SetScrollSpeed(12.0f);
  mpView->ResizeTo(TSurfaceSize{20, 10});
  EXPECT_LE(FramesUntilStill(200), 199);
  EXPECT_EQ(mpView->Size(), (TSurfaceSize{20, 10}));
  // The closing entry is also written for a resize alone, with 0 for both coordinates since the
  // view did not move.
  EXPECT_EQ(TakeLog().back(), "slid 00");
}

TEST_F(SlideableViewTest, AHookMayStartTheNextSlide) {
  // A view that bounces back once it arrived.
  class TBouncing : public TSlideableView {
   public:
    void OnSlideFinished(bool) override {
      // The hook runs with the view already on its target, and the slide it starts must survive
      // the end of the old one. The check for 0 ends the bouncing on the second arrival.
      if (Position().mX != 0) SlideTo(TPoint{0, 0});
    }
  };
  TPtr<TBouncing> view(new TBouncing());
  view->SetScrollSpeed(1.0f);
  view->SlideTo(TPoint{50, 0});
  Frame();
  EXPECT_EQ(view->Position().mX, 50);
  EXPECT_TRUE(view->IsSliding());
  Frame();
  EXPECT_EQ(view->Position().mX, 0);
  EXPECT_FALSE(view->IsSliding());
  EXPECT_EQ(Timers(), 0);
}

TEST_F(SlideableViewTest, WithoutATimerDispatcherAnAnimationJumpsToItsTarget) {
  TTimerDispatcher::Destroy();
  mpView->SlideTo(TPoint{30, 40});
  mpView->ResizeTo(TSurfaceSize{50, 60});
  EXPECT_FALSE(mpView->IsSliding());
  EXPECT_FALSE(mpView->IsResizing());
  EXPECT_EQ(mpView->Position(), (TPoint{30, 40}));
  EXPECT_EQ(mpView->Size(), (TSurfaceSize{50, 60}));
  // Without timers the slide is finished by force inside SlideTo itself, so the started and
  // finished entries follow each other at once. The resize adds no "slid" entry here.
  EXPECT_EQ(TakeLog(), (TLog{"slide started", "slid 11", "slide finished 1", "resize started",
                             "resize finished 1"}));
  // The fixture's destructor destroys a dispatcher, so the test puts one back.
  TTimerDispatcher::Create(false);
}

TEST_F(SlideableViewTest, ADyingViewLeavesNoStepBehind) {
  mpView->SlideTo(TPoint{300, 0});
  mpView->ResizeTo(TSurfaceSize{30, 30});
  EXPECT_EQ(Timers(), 1);
  mpView.Reset();
  EXPECT_EQ(Timers(), 0);
  // A step left in the dispatcher would now be called on a view that no longer exists.
  Frame();  // nothing left to call
}

}  // namespace

}  // namespace velmora
