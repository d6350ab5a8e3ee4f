/*
 * Checks how a rack stacks its children along one axis and how an arrow scroller moves a content
 * wider than its clipper. Along the stacking axis a rack is as long as its visible children
 * together; across it, the rack's own size is handed to them. Adding, hiding, resizing or swapping
 * a child moves the others without a further call, while Arrange() is called after a rack was put
 * into a scroller. Scroll offsets run from 0 to the content's width less the clipper's, and the
 * arrow buttons are compared with them after a refresh.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/application/TimerDispatcher.h"
#include "foundation/memory/ScopeExit.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/Button.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/ScrollerView.h"
#include "gui/widgets/ArrowScrollerView.h"
#include "gui/widgets/RackContentView.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;
using ViewsTest::TProbeView;

class RackContentViewTest : public ControlsFixture {
 protected:
  // Only the size along the stacking axis survives in a rack: a panel of 40 x 100 in a column 200
  // wide becomes 200 x 100.
  TPtr<TProbeView> Panel(const std::string& name, int32_t width, int32_t height) {
    TPtr<TProbeView> panel(new TProbeView(mRig.mViewLog, name));
    panel->SetSize(width, height);
    return panel;
  }
  // A rack as the content of a scroller without bars.
  TPtr<TRackContentView> RackInScroller(int32_t orientation, const TRect& rect) {
    mpScroller = Place(TPtr<TScrollerView>(new TScrollerView(kPlainScrollBar, kScrollBarNone,
                                                             kPlainScrollBar, kScrollBarNone)),
                       rect);
    const TPtr<TRackContentView> rack(new TRackContentView(orientation));
    mpScroller->SetContentView(rack);
    // The rack is still empty and takes just its cross size from the scroller: a column in 200 x
    // 90 comes out as 200 x 0.
    rack->Arrange();
    return rack;
  }

  TPtr<TScrollerView> mpScroller;
};

TEST_F(RackContentViewTest, AColumnStacksItsVisibleChildrenAndTakesTheirHeight) {
  const TPtr<TRackContentView> rack = RackInScroller(kRackColumn, TRect{0, 0, 200, 90});
  EXPECT_EQ(rack->Size(), (TSurfaceSize{200, 0}));

  const TPtr<TProbeView> first = Panel("first", 40, 100);
  rack->AddChild(first);
  EXPECT_EQ(rack->Size(), (TSurfaceSize{200, 100}));
  EXPECT_EQ(first->Size(), (TSurfaceSize{200, 100}));

  const TPtr<TProbeView> second = Panel("second", 10, 30);
  const TPtr<TProbeView> third = Panel("third", 10, 50);
  rack->AddChild(second);
  rack->AddChild(third);
  // Starts where the first two end, 100 + 30; its own 50 then makes the rack 180 high, past the
  // scroller's 90.
  EXPECT_EQ(third->Position(), (TPoint{0, 130}));
  EXPECT_EQ(rack->Height(), 180);
  // A hidden child is skipped, the following ones move up.
  second->SetVisible(false);
  EXPECT_EQ(third->Position(), (TPoint{0, 100}));
  EXPECT_EQ(rack->Height(), 150);
  // A child that grows pushes the rest down.
  first->SetSize(200, 120);
  EXPECT_EQ(third->Position(), (TPoint{0, 120}));
  // The rack's own width goes to every child.
  rack->SetSize(260, rack->Height());
  EXPECT_EQ(first->Width(), 260);
  EXPECT_EQ(third->Width(), 260);
  // 120 for the grown first child plus 50 for the third; the hidden second one adds nothing.
  EXPECT_EQ(rack->Height(), 170);
}

TEST_F(RackContentViewTest, ARowStacksLeftToRight) {
  const TPtr<TRackContentView> rack = RackInScroller(kRackRow, TRect{0, 0, 50, 40});
  const TPtr<TProbeView> first = Panel("first", 70, 5);
  const TPtr<TProbeView> second = Panel("second", 30, 5);
  rack->AddChild(first);
  rack->AddChild(second);
  EXPECT_EQ(second->Position(), (TPoint{70, 0}));
  // The row keeps the panel's width of 30 and replaces its height of 5 by the scroller's 40.
  EXPECT_EQ(second->Size(), (TSurfaceSize{30, 40}));
  EXPECT_EQ(rack->Size(), (TSurfaceSize{100, 40}));
  rack->SwapChildren(first.Get(), second.Get());
  // After the swap the first panel follows the second, which is 30 wide.
  EXPECT_EQ(first->Position(), (TPoint{30, 0}));
}

TEST_F(RackContentViewTest, AnUnsizedRackTakesTheClippersWidthAndItsChildrensHeight) {
  const TPtr<TRackContentView> rack(new TRackContentView(kRackColumn));
  rack->AddChild(Panel("first", 10, 60));
  rack->AddChild(Panel("second", 10, 70));
  // Outside a scroller the rack has no cross size to hand out and stays at 0 x 0, though it
  // already has children.
  EXPECT_EQ(rack->Size(), (TSurfaceSize{0, 0}));
  mpScroller = Place(TPtr<TScrollerView>(new TScrollerView(kPlainScrollBar, kScrollBarNone,
                                                           kPlainScrollBar, kScrollBarNone)),
                     TRect{0, 0, 150, 80});
  mpScroller->SetContentView(rack);
  rack->Arrange();
  // The width is the clipper's 150, the height 60 + 70.
  EXPECT_EQ(rack->Size(), (TSurfaceSize{150, 130}));
  EXPECT_EQ(rack->Children()[1]->Position(), (TPoint{0, 60}));
  EXPECT_EQ(rack->Children()[1]->Width(), 150);
}

// An arrow scroller 190 wide (a clipper of 154) over a content 1054 wide,
// stepping by 50.
class ArrowScrollerViewTest : public ControlsFixture {
 protected:
  // The largest offset is 1054 - 154 = 900, which is 18 steps of 50.
  ArrowScrollerViewTest() {
    mpContent = new TScrollableContentView();
    mpContent->SetSize(1054, 20);
    mpArrows =
        Place(TPtr<TArrowScrollerView>(new TArrowScrollerView(mpContent)), TRect{4, 30, 190, 20});
    mpArrows->Scroller()->SetScrollStep(50, 1);
  }
  int32_t Offset() const { return mpContent->ScrollOffset().mX; }

  TPtr<TScrollableContentView> mpContent;
  TPtr<TArrowScrollerView> mpArrows;
};

TEST_F(ArrowScrollerViewTest, TheArrowsStepAndGreyOutAtTheEnds) {
  // Each of the two arrow buttons takes 18 of the 190, which leaves 154.
  EXPECT_EQ(mpArrows->Scroller()->ClipperRect().mWidth, 154);
  EXPECT_EQ(mpArrows->LeftButton()->Width(), 18);
  mpFrame->RefreshRecursive();
  EXPECT_FALSE(mpArrows->LeftButton()->IsEnabled());
  EXPECT_TRUE(mpArrows->RightButton()->IsEnabled());
  mpArrows->ScrollRight();
  mpArrows->ScrollRight();
  EXPECT_EQ(Offset(), 100);
  mpArrows->ScrollLeft();
  EXPECT_EQ(Offset(), 50);
  // From 50, twenty steps would lead to 1050; the offset stops at 900 instead.
  for (int i = 0; i < 20; ++i) mpArrows->ScrollRight();
  EXPECT_EQ(Offset(), 900);
  // The buttons are brought up to date by the refresh, so it has to precede the checks of their
  // state.
  mpFrame->RefreshRecursive();
  EXPECT_TRUE(mpArrows->LeftButton()->IsEnabled());
  EXPECT_FALSE(mpArrows->RightButton()->IsEnabled());
}

TEST_F(RackContentViewTest, AnArrowScrollerOverARowOfPanels) {
  mpFrame->mSetup.mHasColor = true;
  mpFrame->mSetup.mColor = TSkinColors::Instance()->MainColor(TSkinColors::kBodyBack).Value();
  const TPtr<TRackContentView> rack(new TRackContentView(kRackRow));
  for (int i = 0; i < 8; ++i) {
    const TPtr<TProbeView> panel = Panel("panel", 40, 10);
    panel->mSetup.mHasColor = true;
    // Alternating colours let one pixel tell which panel lies beneath it; panels with an odd index
    // are the blue ones.
    panel->mSetup.mColor = i % 2 ? TColor(70, 110, 150) : TColor(150, 120, 70);
    rack->AddChild(panel);
  }
  const TPtr<TArrowScrollerView> arrows =
      Place(TPtr<TArrowScrollerView>(new TArrowScrollerView(rack)), TRect{10, 40, 180, 20});
  rack->Arrange();
  EXPECT_EQ(rack->Size(), (TSurfaceSize{320, 20}));
  // One step is exactly one panel, so a single click moves the first panel out of the clipper.
  arrows->Scroller()->SetScrollStep(40, 1);
  arrows->ScrollRight();
  EXPECT_EQ(rack->ScrollOffset().mX, 40);
  mpFrame->RefreshRecursive();
  EXPECT_TRUE(arrows->LeftButton()->IsEnabled());
  // The clipper is 180 - 36 = 144 wide, so the offset can reach 320 - 144 = 176. At 40 there is
  // room on both sides.
  EXPECT_TRUE(arrows->RightButton()->IsEnabled());
  // The pixel read below is at x 30: the scroller begins at 10 and its left button takes 18, so
  // the clipper begins at 28.
  TMemorySurface* surface = mRig.Draw(mpWindow.Get());
  ASSERT_NE(surface, nullptr);
  // The second panel shows at the clipper's left edge.
  EXPECT_EQ(surface->Pixel(TPoint{30, 50}), TColor(70, 110, 150));
  EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "widgets-screenshots", "arrow-scroller").empty());
}

// A clock that stands still: a slide, once started, runs until finished.
uint64_t ArrowSlideClock() { return 5000; }

TEST_F(ArrowScrollerViewTest, QuickClicksWhileTheContentSlidesAddUp) {
  TTimerDispatcher::Create(false);
  TTimerDispatcher::Instance()->SetClock(&ArrowSlideClock);
  // Ends the dispatcher on every way out of the test, also when an ASSERT returns early.
  TScopeExit endTimers([] { TTimerDispatcher::Destroy(); });
  mpContent->SetScrollSpeed(4.0f);
  ASSERT_TRUE(mpContent->IsSmoothScrolling());
  for (int i = 0; i < 3; ++i) {
    // The right button covers x 176 to 194 and y 30 to 50, so this point is at its centre.
    Mouse(185, 40, kMouseLeftDown, 0);

    Mouse(185, 40, kMouseLeftUp, 0);
  }
  EXPECT_TRUE(mpContent->IsSliding());
  // With the clock standing still the slide cannot arrive. The target still is 3 * 50, because a
  // click adds its step to the target and not to the offset reached so far.
  EXPECT_LT(Offset(), 150);
  EXPECT_EQ(mpContent->TargetScrollOffset().mX, 150);
  mpContent->FinishSlide();
  EXPECT_EQ(Offset(), 150);
}

TEST_F(ArrowScrollerViewTest, TheWheelScrollsWherePossibleAndIsAlwaysTaken) {
  // At the left end nothing can move, yet the event is reported as handled.
  EXPECT_TRUE(mpArrows->OnMouseWheelUp(50, 40, 0));
  EXPECT_EQ(Offset(), 0);
  EXPECT_TRUE(mpArrows->OnMouseWheelDown(50, 40, 0));
  EXPECT_EQ(Offset(), 50);
  EXPECT_TRUE(mpArrows->OnMouseWheelUp(50, 40, 0));
  EXPECT_EQ(Offset(), 0);
}

}  // namespace

}  // namespace velmora
