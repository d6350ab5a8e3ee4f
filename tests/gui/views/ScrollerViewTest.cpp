/*
 * Checks how a scroller, its bars and its content keep in step: where offsets are clamped and
 * snapped, who takes the wheel, how zooming scales the content and when bars appear. A test acts
 * on one of them, or sends mouse events, and then reads the others. The scroller stores the
 * clamped offset, while the content stands at the negative of the snapped one, so the two can
 * differ. The clock stands still here, so time alone moves no slide along.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/application/TimerDispatcher.h"
#include "gui/platform/surface/Surface.h"
#include "gui/views/ScrollTestSupport.h"
#include "gui/views/ScrollableContentView.h"
#include "gui/views/ScrollerView.h"

namespace velmora {

namespace {

using ScrollTest::ScrollFixture;

// A content of checks 50 pixels wide that notes its hooks.
class TCheckedContent : public TScrollableContentView {
 public:
  // The hooks append in the order they are called. Tests clear the list just before the step they
  // look at, since building the scroller may already have filled it.
  void OnHorizontalScrollChanged() override { mHooks.push_back("horizontal"); }
  void OnVerticalScrollChanged() override { mHooks.push_back("vertical"); }
  void OnContentWidthChanged() override { mHooks.push_back("width"); }
  void OnContentRefitted() override { mHooks.push_back("refitted"); }
  void OnVisibleAreaChanged() override { mHooks.push_back("visible area"); }
  void Draw(TSurface& surface) override {
    const TRect rect = AbsoluteRect();
    const TRect visible = VisibleRect();
    for (int32_t y = 0; y < rect.mHeight; y += 50) {
      for (int32_t x = 0; x < rect.mWidth; x += 50) {
        const TRect check{rect.mX + x, rect.mY + y, 50, 50};
        if (!RectsOverlap(check, visible)) continue;
        // The shade depends on the place inside the content, not on the screen, so the checks move
        // along when it scrolls. The check at (0, 0) gives 0 and is light, (50, 0) gives 1 and is
        // dark, (50, 50) gives 2 and is light again.
        const bool dark = ((x + y) / 50) % 2 != 0;
        surface.FillRect(check, dark ? TColor(60, 90, 130) : TColor(200, 210, 225), 1.0f);
      }
    }
  }

  std::vector<std::string> mHooks;
};

// No test advances this value, so the dispatcher sees the same time throughout and a started slide
// is still running when the test looks at it.
uint64_t gScrollClock = 1000;
uint64_t ScrollClock() { return gScrollClock; }

class ScrollerViewTest : public ScrollFixture {
 protected:
  ScrollerViewTest() {
    TTimerDispatcher::Create(false);
    TTimerDispatcher::Instance()->SetClock(&ScrollClock);
  }
  // The views go before the dispatcher, because a content that is still sliding has a timer there.
  // The base fixture takes down the frame and the window afterwards.
  ~ScrollerViewTest() override {
    mpContent.Reset();
    mpScroller.Reset();
    TTimerDispatcher::Destroy();
  }

  // A scroller at (10, 10) with a content of the size, given before the
  // scroller is sized.
  TScrollerView* Make(TScrollBarKind horizontalKind, TScrollBarVisibility horizontal,
                      TScrollBarKind verticalKind, TScrollBarVisibility vertical,
                      const TSurfaceSize& scroller, const TSurfaceSize& content) {
    // Replaces the scroller held so far but does not take it out of the frame. A test that calls
    // this again removes the old one first, or both would lie at the same place and compete for
    // the mouse.
    mpScroller = new TScrollerView(horizontalKind, horizontal, verticalKind, vertical);
    mpContent = new TCheckedContent();
    mpContent->SetSizeFromSize(content);
    mpScroller->SetContentView(mpContent);
    Place(mpScroller, TRect{10, 10, scroller.mWidth, scroller.mHeight});
    return mpScroller.Get();
  }
  // Only a horizontal bar, always shown: the visible width is the
  // scroller's.
  TScrollerView* Wide(int32_t width, int32_t contentWidth) {
    // The content height of 184 is the scroller's 200 less the 16 pixels of the horizontal bar, so
    // the content fits exactly and there is nothing to scroll vertically.
    return Make(kPlainScrollBar, kScrollBarAlways, kPlainScrollBar, kScrollBarNone,
                TSurfaceSize{width, 200}, TSurfaceSize{contentWidth, 184});
  }

  TPtr<TScrollerView> mpScroller;
  TPtr<TCheckedContent> mpContent;
};

TEST_F(ScrollerViewTest, OffsetsClampAndTheContentSnapsToTheStep) {
  TScrollerView* scroller = Wide(400, 1000);
  ASSERT_EQ(scroller->VisibleWidth(), 400);
  // The furthest offset is the content width less the visible width, 1000 - 400 = 600, so 900 is
  // cut to 600 and -20 below to 0.
  scroller->SetHorizontalOffset(900, false);
  EXPECT_EQ(scroller->HorizontalOffset(), 600);
  EXPECT_EQ(mpContent->Position().mX, -600);
  EXPECT_EQ(scroller->HorizontalBar()->ScrollPosition(), 600);  // the bar heard of it
  scroller->SetHorizontalOffset(-20, false);
  EXPECT_EQ(scroller->HorizontalOffset(), 0);

  scroller->SetScrollStep(50, 1);
  EXPECT_EQ(scroller->HorizontalBar()->StepSize(), 50);
  // A content of 1000 ends at 600, which is a multiple of 50; one of 980 ends at 580, which is
  // not. So 575 rounds up to 600 in the first, but stops at 580 in the second. Half a step rounds
  // up: 574 goes to 550 and 575 to 600.
  const struct {
    int32_t mContentWidth, mOffset, mContentX;
  } cases[] = {
      {1000, 560, -550}, {1000, 580, -600}, {1000, 574, -550}, {1000, 575, -600},
      {1000, 20, 0},     {980, 575, -580},  {980, 530, -550},  {980, 555, -550},
  };
  for (const auto& c : cases) {
    // The width is set first, because the offset is clamped against the content's current width.
    scroller->SetContentWidth(c.mContentWidth);
    scroller->SetHorizontalOffset(c.mOffset, false);
    EXPECT_EQ(scroller->HorizontalOffset(), c.mOffset) << c.mOffset;  // stored unsnapped
    EXPECT_EQ(mpContent->Position().mX, c.mContentX) << c.mContentWidth << " " << c.mOffset;
  }
}

TEST_F(ScrollerViewTest, SnapOffsetGoesToTheNearestStepOrTheEnd) {
  TScrollerView* scroller = Wide(400, 1000);
  // The edge cases are a step of 0, which leaves 450 unsnapped, an offset of 700 past the end, cut
  // to 600, and a content of 300 in a view of 400, which has no room to scroll and gives 0. With
  // 980 the end at 580 is a stop of its own: 575 goes there, while 556 is nearer to 550.
  const struct {
    int32_t mOffset, mStep, mContent, mVisible, mSnapped;
  } cases[] = {
      {560, 50, 1000, 400, 550}, {575, 50, 1000, 400, 600}, {575, 50, 980, 400, 580},
      {556, 50, 980, 400, 550},  {10, 50, 1000, 400, 0},    {30, 50, 1000, 400, 50},
      {700, 50, 1000, 400, 600}, {-3, 1, 1000, 400, 0},     {450, 0, 1000, 400, 450},
      {450, 1, 300, 400, 0},     {0, 50, 1000, 400, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scroller->SnapOffset(c.mOffset, c.mStep, c.mContent, c.mVisible), c.mSnapped)
        << c.mOffset << " step " << c.mStep << " in " << c.mContent;
  }
}

TEST_F(ScrollerViewTest, TheWheelStepsByATwentiethAndPassesOnlyWhatFits) {
  // A visible width of 400 gives a step of 400 / 20 = 20. A width of 10 would give less than a
  // pixel, yet the wheel still moves by 1. The handled flag depends on whether the content is
  // larger than the view, not on whether the offset changed, so a scroller at its end still keeps
  // the wheel.
  const struct {
    int32_t mWidth, mContentWidth, mStartOffset;
    TMouseAction mWheel;
    bool mHandled;
    int32_t mOffset;
  } cases[] = {
      {400, 1000, 0, kMouseWheelTowards, true, 20},
      {400, 1000, 100, kMouseWheelAway, true, 80},
      {10, 1000, 0, kMouseWheelTowards, true, 1},
      {400, 300, 0, kMouseWheelTowards, false, 0},  // fits: passed on
      {400, 300, 0, kMouseWheelAway, false, 0},
      {400, 1000, 600, kMouseWheelTowards, true, 600},  // at its end: kept
      {400, 1000, 0, kMouseWheelAway, true, 0},
  };
  for (const auto& c : cases) {
    TScrollerView* scroller = Wide(c.mWidth, c.mContentWidth);
    scroller->SetHorizontalOffset(c.mStartOffset, false);
    // The x of 15 lies inside even the narrowest scroller, which covers only 10 to 20.
    EXPECT_EQ(Mouse(15, 50, c.mWheel), c.mHandled) << c.mWidth << " " << c.mContentWidth;
    EXPECT_EQ(scroller->HorizontalOffset(), c.mOffset) << c.mWidth << " " << c.mContentWidth;
    // The next round places a new scroller on the same spot, so this one must leave the frame. The
    // raw pointer stays good here because mpScroller still holds the view.
    mpFrame->RemoveChild(scroller);
  }
}

TEST_F(ScrollerViewTest, WithBothBarsThePlainWheelScrollsSidewaysAndAltVertically) {
  TScrollerView* scroller =
      Make(kPlainScrollBar, kScrollBarWhenNeeded, kPlainScrollBar, kScrollBarWhenNeeded,
           TSurfaceSize{400, 300}, TSurfaceSize{1000, 1000});
  ASSERT_TRUE(scroller->IsHorizontalBarActive());
  ASSERT_TRUE(scroller->IsVerticalBarActive());
  EXPECT_TRUE(Mouse(100, 100, kMouseWheelTowards));
  // A twentieth of the scroller's width of 400.
  EXPECT_EQ(scroller->HorizontalOffset(), 20);
  EXPECT_EQ(scroller->VerticalOffset(), 0);
  EXPECT_TRUE(Mouse(100, 100, kMouseWheelTowards, kMouseFlagAlt));
  EXPECT_EQ(scroller->HorizontalOffset(), 20);
  EXPECT_EQ(scroller->VerticalOffset(), 15);  // a twentieth of 300
  // The tilt wheel: vertical without Alt, sideways with it.
  EXPECT_TRUE(Mouse(100, 100, kMouseWheelRight));
  // The tilt adds another 15 to the 15 from the Alt wheel; to the left with Alt it takes the
  // horizontal 20 back to 0.
  EXPECT_EQ(scroller->VerticalOffset(), 30);
  EXPECT_TRUE(Mouse(100, 100, kMouseWheelLeft, kMouseFlagAlt));
  EXPECT_EQ(scroller->HorizontalOffset(), 0);

  // Without a horizontal bar the tilt wheel is not the scroller's, the
  // plain wheel scrolls vertically.
  mpFrame->RemoveChild(scroller);
  scroller = Make(kPlainScrollBar, kScrollBarNone, kPlainScrollBar, kScrollBarAlways,
                  TSurfaceSize{400, 300}, TSurfaceSize{384, 1000});
  // The event comes back unhandled, so a view further out could still use it. The content of 384
  // just fills the 400 less the vertical bar's 16.
  EXPECT_FALSE(Mouse(100, 100, kMouseWheelRight));
  EXPECT_TRUE(Mouse(100, 100, kMouseWheelTowards));
  EXPECT_EQ(scroller->VerticalOffset(), 15);
  // Switching the wheel off makes the scroller pass the event on, although its content is still
  // larger than the view.
  scroller->SetWheelScrolling(false);
  EXPECT_FALSE(Mouse(100, 100, kMouseWheelTowards));
  EXPECT_EQ(scroller->VerticalOffset(), 15);
}

TEST_F(ScrollerViewTest, TheInnerScrollerOwnsTheWheelWhileItsContentIsLarger) {
  TScrollerView* outer = Make(kPlainScrollBar, kScrollBarNone, kPlainScrollBar, kScrollBarAlways,
                              TSurfaceSize{400, 300}, TSurfaceSize{384, 2000});
  TPtr<TScrollerView> inner(
      new TScrollerView(kPlainScrollBar, kScrollBarNone, kPlainScrollBar, kScrollBarAlways));
  TPtr<TCheckedContent> innerContent(new TCheckedContent());
  innerContent->SetSize(184, 1000);
  inner->SetContentView(innerContent);
  // The position is relative to the outer content, which starts at (10, 10), so the inner scroller
  // covers 60 to 260 in the window. A mouse at (100, 100) hits it and one at (350, 100) does not.
  // It still does after the outer scroller has moved it up by 15.
  inner->SetPosition(50, 50);
  inner->SetSize(200, 200);
  mpContent->AddChild(inner);

  EXPECT_TRUE(Mouse(100, 100, kMouseWheelTowards));  // inside the inner one
  EXPECT_EQ(inner->VerticalOffset(), 10);
  EXPECT_EQ(outer->VerticalOffset(), 0);
  EXPECT_TRUE(Mouse(350, 100, kMouseWheelTowards));  // beside it
  EXPECT_EQ(outer->VerticalOffset(), 15);
  EXPECT_EQ(inner->VerticalOffset(), 10);

  // A fitting inner content leaves the wheel to the outer scroller.
  innerContent->SetSize(184, 150);
  EXPECT_TRUE(Mouse(100, 100, kMouseWheelTowards));
  EXPECT_EQ(outer->VerticalOffset(), 30);
  EXPECT_EQ(inner->VerticalOffset(), 0);
}

TEST_F(ScrollerViewTest, AZoomableScrollerKeepsItsZoomWhenResized) {
  TScrollerView* scroller = Make(kZoomableScrollBar, kScrollBarAlways, kPlainScrollBar,
                                 kScrollBarNone, TSurfaceSize{400, 200}, TSurfaceSize{1000, 184});
  scroller->SetHorizontalOffset(100, false);
  // The content scales with the view: 400 to 800 doubles the width of 1000 to 2000 and the offset
  // of 100 to 200. Going on to 200 divides both by four, to 500 and 50.
  scroller->SetSize(800, 200);
  EXPECT_EQ(scroller->ContentWidth(), 2000);
  EXPECT_EQ(scroller->HorizontalOffset(), 200);
  EXPECT_EQ(mpContent->Position().mX, -200);
  scroller->SetSize(200, 200);
  EXPECT_EQ(scroller->ContentWidth(), 500);
  EXPECT_EQ(scroller->HorizontalOffset(), 50);

  // Scrolled to the end, the offset grows with the content and stays at
  // the end, where it was.
  scroller->SetSize(400, 200);
  // At 600 the view shows the last 400 of 1000. Doubled, the end is 2000 - 800 = 1200, which is
  // also twice 600, so scaling the offset and staying at the end agree. This needs the new content
  // width to be in force when the offset is clamped, or 1200 would be cut.
  scroller->SetHorizontalOffset(600, false);
  scroller->SetSize(800, 200);
  EXPECT_EQ(scroller->ContentWidth(), 2000);
  EXPECT_EQ(scroller->HorizontalOffset(), 1200);
  EXPECT_EQ(mpContent->Position().mX, -1200);
  scroller->SetSize(400, 200);
  EXPECT_EQ(scroller->ContentWidth(), 1000);
  EXPECT_EQ(scroller->HorizontalOffset(), 600);

  // A plain bar keeps the content as it is.
  mpFrame->RemoveChild(scroller);
  scroller = Wide(400, 1000);
  scroller->SetSize(800, 200);
  EXPECT_EQ(scroller->ContentWidth(), 1000);
}

TEST_F(ScrollerViewTest, TheContentIsNeverNarrowerThanTheVisibleArea) {
  TScrollerView* scroller = Wide(400, 1000);
  mpContent->mHooks.clear();
  scroller->SetContentWidth(100);
  // The requested 100 is raised to the visible 400, and the hook is still heard once. At the other
  // end the width is capped at 0x800000.
  EXPECT_EQ(mpContent->Width(), 400);
  EXPECT_EQ(mpContent->mHooks, (std::vector<std::string>{"width"}));
  scroller->SetContentWidth(0x900000);
  EXPECT_EQ(mpContent->Width(), 0x800000);
}

TEST_F(ScrollerViewTest, BarsHideWhereThereIsNoRoomAndTheCornerShowsOnlyWithBoth) {
  // The vertical bar is 16 wide and takes up the whole scroller, which leaves no width for the
  // horizontal bar or the clipper. Both hide, although the bars are set to be always shown.
  TScrollerView* narrow = Make(kPlainScrollBar, kScrollBarAlways, kPlainScrollBar, kScrollBarAlways,
                               TSurfaceSize{16, 300}, TSurfaceSize{100, 1000});
  EXPECT_FALSE(narrow->HorizontalBar()->IsVisible());
  EXPECT_TRUE(narrow->VerticalBar()->IsVisible());
  EXPECT_FALSE(narrow->Clipper()->IsVisible());
  mpFrame->RemoveChild(narrow);

  TScrollerView* scroller =
      Make(kPlainScrollBar, kScrollBarWhenNeeded, kPlainScrollBar, kScrollBarWhenNeeded,
           TSurfaceSize{400, 300}, TSurfaceSize{400, 300});
  // A content of exactly the scroller's size needs no bar, so the clipper gets the full 400 x 300.
  EXPECT_FALSE(scroller->IsHorizontalBarActive());
  EXPECT_FALSE(scroller->IsVerticalBarActive());
  EXPECT_FALSE(scroller->Corner()->IsVisible());
  EXPECT_EQ(scroller->Clipper()->Size(), (TSurfaceSize{400, 300}));

  struct TAreaHandler {
    void Heard() { ++mCalls; }
    int mCalls = 0;
  } handler;
  scroller->SetScrollHandler(TCallbackSlot<>(&handler, &TAreaHandler::Heard));
  mpContent->mHooks.clear();
  // The height of 900 brings in the vertical bar, whose 16 pixels leave 384 for the content. The
  // width is exactly that, so the second bar stays away; one pixel more would bring it in as well.
  mpContent->SetSize(384, 900);  // only the vertical bar is needed
  EXPECT_EQ(handler.mCalls, 1);
  EXPECT_TRUE(scroller->IsVerticalBarActive());
  EXPECT_FALSE(scroller->IsHorizontalBarActive());
  EXPECT_FALSE(scroller->Corner()->IsVisible());
  EXPECT_EQ(scroller->Clipper()->Size(), (TSurfaceSize{384, 300}));
  EXPECT_NE(std::find(mpContent->mHooks.begin(), mpContent->mHooks.end(), "refitted"),
            mpContent->mHooks.end());
  EXPECT_NE(std::find(mpContent->mHooks.begin(), mpContent->mHooks.end(), "visible area"),
            mpContent->mHooks.end());

  mpContent->SetSize(900, 900);
  EXPECT_EQ(handler.mCalls, 2);
  EXPECT_TRUE(scroller->IsHorizontalBarActive());
  EXPECT_TRUE(scroller->Corner()->IsVisible());
  // The corner starts where both bars end, at 400 - 16 = 384 and 300 - 16 = 284, and each bar is
  // shortened by the other's thickness.
  EXPECT_EQ(scroller->Corner()->Position(), (TPoint{384, 284}));
  EXPECT_EQ(scroller->HorizontalBar()->Size(), (TSurfaceSize{384, 16}));
  EXPECT_EQ(scroller->VerticalBar()->Size(), (TSurfaceSize{16, 284}));
  const TPtr<TMemorySurface> surface = Paint();
  SkinRig::WriteScreenshot(*surface, "scroller-both-bars");
  // The corner is drawn where the bars meet, unlike the content's checks.
  const TColor corner = surface->Pixel(TPoint{10 + 392, 10 + 292});
  EXPECT_NE(corner, TColor(60, 90, 130));
  EXPECT_NE(corner, TColor(200, 210, 225));
  EXPECT_EQ(surface->Pixel(TPoint{15, 15}), TColor(200, 210, 225));
}

TEST_F(ScrollerViewTest, ATrackClickOnTheScrollersBarMovesThreeQuartersOfAPage) {
  TScrollerView* scroller = Wide(400, 4000);
  const TRect bar = scroller->HorizontalBar()->AbsoluteRect();
  // The click lands in the track well behind the thumb, which stands at the start and covers about
  // a tenth of the bar. Three quarters of the page of 400 are 300.
  Click(bar.mX + 300, bar.mY + 8);
  EXPECT_EQ(scroller->HorizontalOffset(), 300);
  EXPECT_EQ(mpContent->Position().mX, -300);
}

TEST_F(ScrollerViewTest, ScrollingSlidesOnlyWithSpeedAndVisualEffects) {
  // Sliding needs both a speed above 1 and the platform's visual effects; each of the last two
  // rows takes one of them away.
  const struct {
    float mSpeed;
    bool mVisualEffects;
    bool mSlides;
  } cases[] = {{12.0f, true, true}, {1.0f, true, false}, {12.0f, false, false}};
  for (const auto& c : cases) {
    Wide(400, 1000);
    mpContent->SetScrollSpeed(c.mSpeed);
    mRig.mpPlatform->mVisualEffects = c.mVisualEffects;
    mpContent->ScrollTo(TPoint{300, 0});
    // The scroller has the new offset at once, even while the content is still on its way. Only
    // ScrollOffset() tells the two apart, as TargetScrollOffset() already names the goal.
    EXPECT_EQ(mpScroller->HorizontalOffset(), 300);
    EXPECT_EQ(mpContent->IsSliding(), c.mSlides) << c.mSpeed << c.mVisualEffects;
    EXPECT_EQ(mpContent->TargetScrollOffset().mX, 300);
    EXPECT_EQ(mpContent->ScrollOffset().mX == 300, !c.mSlides);
    // The wheel always moves at once.
    mpContent->FinishSlide();
    Mouse(100, 50, kMouseWheelTowards);
    EXPECT_FALSE(mpContent->IsSliding());
    EXPECT_EQ(mpContent->ScrollOffset().mX, 320);
    mpFrame->RemoveChild(mpScroller.Get());
  }
}

TEST_F(ScrollerViewTest, ANewBarModeTakesOverTheOldBarsSettings) {
  TScrollerView* scroller = Make(kPlainScrollBar, kScrollBarWhenNeeded, kPlainScrollBar,
                                 kScrollBarNone, TSurfaceSize{400, 200}, TSurfaceSize{1000, 184});
  scroller->SetScrollStep(7, 1);
  scroller->HorizontalBar()->SetPageFactor(0.5f);
  scroller->SetHorizontalOffset(250, false);
  // Holds on to the old bar past its replacement, so that its parent and its cut links can still
  // be looked at.
  const TPtr<TScrollBarBase> old(scroller->HorizontalBar());
  const TPoint at = old->TView::Position();
  const TSurfaceSize size = old->Size();

  scroller->SetHorizontalBarMode(kZoomContentSize);  // already the mode: nothing
  EXPECT_EQ(scroller->HorizontalBar(), old.Get());
  scroller->SetHorizontalBarMode(kZoomVisibleSize);
  TScrollBarBase* bar = scroller->HorizontalBar();
  ASSERT_NE(bar, old.Get());
  // The plain bar has been replaced by a zoomable one, so the mode change creates a new bar and
  // carries over step, auto-hide, page factor and geometry.
  EXPECT_NE(dynamic_cast<TZoomableScrollBar*>(bar), nullptr);
  EXPECT_EQ(old->Parent(), nullptr);
  EXPECT_EQ(bar->Parent(), scroller);
  EXPECT_EQ(bar->StepSize(), 7);
  EXPECT_TRUE(bar->AutoHide());
  EXPECT_FLOAT_EQ(bar->PageFactor(), 0.5f);
  EXPECT_EQ(bar->TView::Position(), at);
  EXPECT_EQ(bar->Size(), size);
  EXPECT_EQ(bar->ScrollPosition(), 250);
  EXPECT_EQ(bar->PageSize(), 400);
  EXPECT_EQ(bar->Range(), 1000);
  // The old links went with the old bar.
  EXPECT_EQ(old->ScrollPosition(), 0);
  EXPECT_EQ(old->Range(), 0);

  // Back to the range zoom: the offset comes from the content, snapped to
  // the step of 7.
  scroller->SetHorizontalBarMode(kZoomContentSize);
  // The content had been standing at the snapped place: 250 / 7 is about 35.7, which rounds to 36
  // steps, or 252.
  EXPECT_EQ(scroller->HorizontalOffset(), 252);
  // In this mode a new page size scales the content and not the view. Showing 200 of 1000 in a
  // view of 400 needs a factor of 2, so the width becomes 2000 and the offset 252 * 2 = 504, still
  // a multiple of 7.
  scroller->HorizontalBar()->SetPageSize(200);
  EXPECT_EQ(scroller->ContentWidth(), 2000);
  EXPECT_EQ(scroller->HorizontalOffset(), 504);
  // The double click resets the zoom.
  static_cast<TZoomableScrollBar*>(scroller->HorizontalBar())->DoubleClickHandler()();
  EXPECT_EQ(scroller->ContentWidth(), 400);
  EXPECT_EQ(scroller->HorizontalOffset(), 0);
}

TEST_F(ScrollerViewTest, ZoomingTheContentKeepsItsPointAndAnUnsizedContentStays) {
  TScrollerView* scroller = Make(kZoomableScrollBar, kScrollBarAlways, kPlainScrollBar,
                                 kScrollBarNone, TSurfaceSize{400, 200}, TSurfaceSize{1000, 184});
  scroller->SetHorizontalOffset(200, false);
  // The zoom factor is the visible part of the content, 400 / 1000. Multiplying it by 0.5 gives
  // 0.2, so less is shown and the content grows to 400 / 0.2 = 2000.
  EXPECT_FLOAT_EQ(mpContent->HorizontalZoomFactor(), 0.4f);
  mpContent->ZoomHorizontally(0.5f);
  EXPECT_EQ(scroller->ContentWidth(), 2000);
  EXPECT_EQ(scroller->HorizontalOffset(), 400);
  // The point 500, 100 pixels into the view, stays there (within the
  // rounding of a negative shift).
  mpContent->ZoomHorizontallyAround(2.0f, 500);
  EXPECT_EQ(scroller->ContentWidth(), 1000);
  EXPECT_EQ(scroller->HorizontalOffset(), 151);
  mpContent->SetHorizontalZoomFactor(0.2f);
  EXPECT_EQ(scroller->ContentWidth(), 2000);
  // ToContentX takes a window coordinate: 10 is the scroller's left edge, so 110 is 100 pixels
  // into the view.
  EXPECT_EQ(mpContent->ToContentX(10 + 100), scroller->HorizontalOffset() + 100);
  EXPECT_EQ(mpContent->FromContentX(mpContent->ToContentX(123)), 123);

  mpContent->SetSize(0, 0);
  // Read after the resize, so that only the zoom calls are checked. A width of 0 has nothing to
  // scale, and neither factor, not even 0, changes the width or the offset.
  const int32_t offset = scroller->HorizontalOffset();
  mpContent->ZoomHorizontally(0.5f);
  mpContent->ZoomHorizontally(0.0f);
  EXPECT_EQ(mpContent->Width(), 0);
  EXPECT_EQ(scroller->HorizontalOffset(), offset);
}

TEST_F(ScrollerViewTest, AScrollerWithoutContentDoesNothing) {
  mpScroller = new TScrollerView(kZoomableScrollBar, kScrollBarWhenNeeded, kPlainScrollBar,
                                 kScrollBarWhenNeeded);
  Place(mpScroller, TRect{10, 10, 300, 200});
  // Resizing is the step in which a zoomable bar would scale its content, so it must cope with
  // there being none.
  mpScroller->SetSize(500, 300);
  EXPECT_FALSE(Mouse(100, 100, kMouseWheelTowards));
  EXPECT_FALSE(Mouse(100, 100, kMouseWheelRight));
  mpScroller->SetHorizontalOffset(50, true);
  mpScroller->SetContentWidth(900);
  mpScroller->ResetHorizontalZoom();
  mpScroller->HorizontalBar()->SetAutoHide(false);
  mpScroller->VerticalBar()->SetAutoHide(false);
  mpScroller->HorizontalBar()->SetPageSize(20);
  EXPECT_EQ(mpScroller->HorizontalOffset(), 0);
  EXPECT_EQ(mpScroller->ContentWidth(), 0);
  // With auto-hide switched off both bars are shown, and the corner depends on the bars and not on
  // a content.
  EXPECT_TRUE(mpScroller->Corner()->IsVisible());
  Paint();
  // A content without a scroller scrolls nowhere.
  TCheckedContent alone;
  EXPECT_EQ(alone.Scroller(), nullptr);
  EXPECT_EQ(alone.ScrollHorizontally(10), 0);
  EXPECT_FALSE(alone.CanScrollVertically(10));
  EXPECT_EQ(alone.VisibleAreaRect(), TRect{});
}

}  // namespace

}  // namespace velmora
