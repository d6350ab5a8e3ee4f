/*
 * Checks the plain and the zoomable scroll bars: thumb geometry, paging, dragging, wheel,
 * auto-hide, cursors and zooming by the caps. A bar keeps its range, page and position behind
 * links, and here those links lead to mNumbers in the fixture. Tests change these numbers
 * directly, call PollLinks to let the bar notice, and read back what the bar wrote and how often.
 * Many expectations follow from the scale, which is the range divided by the track length in
 * pixels. The two zoom bars differ in what they write: one rescales range and position and leaves
 * the page alone, the other changes page and position.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "gui/views/ScrollBar.h"
#include "gui/views/ScrollTestSupport.h"

namespace velmora {

namespace {

using BasicViewsTest::CountPixels;
using ScrollTest::ScrollFixture;
using ScrollTest::TBarNumbers;
using ViewsTest::TProbeView;

// Adds nothing to the shared fixture and only gives these tests a suite name of their own.
class ScrollBarTest : public ScrollFixture {};

// The clamped values are what is shown, the unclamped ones what the numbers alone would give. A
// page of 10 in 10000 is 0 pixels on a track of 100, so the thumb is held at 12, or 40 when
// zoomable. At position 9990 the unclamped start rounds to 10 + 100 = 110, and the thumb is moved
// back to 110 - 12 = 98 to stay on the track.
TEST_F(ScrollBarTest, TheThumbFollowsRangePageAndPositionAndNeverVanishes) {
  const struct {
    bool mZoomable;
    TScrollBarOrientation mOrientation;
    int mRange, mPage, mPosition;
    int mStart, mLength, mUnclampedStart, mUnclampedLength;
  } cases[] = {
      // A 100-pixel track at 10 (horizontal) or 20 (vertical).
      {false, kScrollBarHorizontal, 10000, 10, 0, 10, 12, 10, 0},
      {true, kScrollBarHorizontal, 10000, 10, 0, 10, 40, 10, 0},
      {false, kScrollBarHorizontal, 10000, 10, 9990, 98, 12, 110, 0},
      {false, kScrollBarHorizontal, 100, 100, 0, 10, 100, 10, 100},  // everything fits
      {false, kScrollBarHorizontal, 50, 100, 0, 10, 100, 10, 100},
      {false, kScrollBarHorizontal, 1000, 250, 375, 48, 25, 48, 25},  // 37.5 rounds up
      {false, kScrollBarHorizontal, 1000, 250, 750, 85, 25, 85, 25},
      {false, kScrollBarVertical, 1000, 250, 750, 95, 25, 95, 25},
      {true, kScrollBarVertical, 1000, 250, 750, 80, 40, 95, 25},
  };
  for (const auto& c : cases) {
    SetNumbers(c.mRange, c.mPage, c.mPosition);
    const TRect rect =
        c.mOrientation == kScrollBarHorizontal ? TRect{10, 20, 100, 16} : TRect{10, 20, 16, 100};
    TPtr<TScrollBarBase> bar;
    if (c.mZoomable) {
      bar = RangeZoomBar(c.mOrientation, rect);
    } else {
      bar = PlainBar(c.mOrientation, rect);
    }
    const TThumbGeometry geometry = bar->ThumbTrack()->Geometry();
    const std::string name = std::to_string(c.mRange) + "/" + std::to_string(c.mPage) + "/" +
                             std::to_string(c.mPosition) + (c.mZoomable ? " zoomable" : "");
    EXPECT_EQ(geometry.mStart, c.mStart) << name;
    EXPECT_EQ(geometry.mLength, c.mLength) << name;
    EXPECT_EQ(geometry.mUnclampedStart, c.mUnclampedStart) << name;
    EXPECT_EQ(geometry.mUnclampedLength, c.mUnclampedLength) << name;
    // The scale comes from the full range even if the page is larger: a range of 50 on 100 pixels
    // gives 0.5.
    EXPECT_DOUBLE_EQ(geometry.mScale, c.mRange / 100.0) << name;
    // Takes the bar out again, so that the bars of earlier cases do not pile up in the frame.
    mpFrame->RemoveChild(bar.Get());
  }
}

// The scale divides by the track length, so a length of zero or less needs a fixed answer; a track
// without thickness gets the same 1.0.
TEST_F(ScrollBarTest, ATrackWithoutLengthScalesByOne) {
  SetNumbers(1000, 100, 0);
  for (const TRect& rect : {TRect{0, 0, 0, 16}, TRect{0, 0, 100, 0}, TRect{0, 0, -5, 16}}) {
    const TPtr<TScrollBar> bar = PlainBar(kScrollBarHorizontal, rect);
    EXPECT_DOUBLE_EQ(bar->ThumbTrack()->Geometry().mScale, 1.0);
    mpFrame->RemoveChild(bar.Get());
  }
}

// The position is held between 0 and range - page: with 1000 and 100, asking for 950 gives 900. A
// page larger than the range would make that limit negative, 50 - 100, and the answer is then 0.
// The write happens even if the value stays the same, so the link sees one write per call.
TEST_F(ScrollBarTest, SetScrollPositionClampsAndAlwaysWrites) {
  const TPtr<TScrollBar> bar = PlainBar(kScrollBarHorizontal, TRect{0, 0, 100, 16});
  const struct {
    int mRange, mPage, mAsked, mWritten;
  } cases[] = {
      {1000, 100, -5, 0},    {1000, 100, 950, 900},
      {1000, 100, 500, 500}, {1000, 100, 500, 500},  // unchanged: written again
      {50, 100, 30, 0},
  };
  for (const auto& c : cases) {
    SetNumbers(c.mRange, c.mPage, mNumbers.mPosition);
    bar->PollLinks();
    // Read after PollLinks, so that only the write made by SetScrollPosition is counted.
    const int writes = mNumbers.mPositionWrites;
    bar->SetScrollPosition(c.mAsked);
    EXPECT_EQ(mNumbers.mPosition, c.mWritten) << c.mAsked;
    EXPECT_EQ(bar->ScrollPosition(), c.mWritten) << c.mAsked;
    EXPECT_EQ(mNumbers.mPositionWrites, writes + 1) << c.mAsked;
  }
}

TEST_F(ScrollBarTest, AnAutoHiddenBarHidesItsChildrenAndLetsEventsThrough) {
  TPtr<TProbeView> behind = mRig.Add(mpFrame.Get(), "behind", TRect{0, 0, 200, 16});
  behind->mSetup.mHandles = true;
  SetNumbers(100, 100, 0);
  const TPtr<TScrollBar> bar = PlainBar(kScrollBarHorizontal, TRect{0, 0, 200, 16});
  int flips = 0;
  // The slot takes an object and a member function, so the counter is a small object pointing at
  // the local flips. It has to live as long as the bar may call it.
  struct TCounter {
    void Count() { ++*mpFlips; }
    int* mpFlips;
  } counter{&flips};
  bar->AddVisibilityListener(TCallbackSlot<>(&counter, &TCounter::Count));
  EXPECT_FALSE(bar->IsInactive());  // auto-hide is off
  EXPECT_TRUE(bar->ThumbTrack()->IsVisible());

  bar->SetAutoHide(true);
  EXPECT_TRUE(bar->IsInactive());
  EXPECT_EQ(flips, 1);
  // The bar itself remains visible and only its children are hidden. It gives way by containing no
  // point, which is why the click below reaches the view behind it.
  EXPECT_TRUE(bar->IsVisible());
  EXPECT_FALSE(bar->ThumbTrack()->IsVisible());
  EXPECT_FALSE(bar->Background()->IsVisible());
  EXPECT_FALSE(bar->ContainsPoint(50, 8));
  mRig.TakeViewLog();
  Click(50, 8);
  const ViewsTest::TLog log = mRig.TakeViewLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "behind down 50,8"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "behind up 50,8"), log.end());
  const TPtr<TMemorySurface> hidden = Paint();
  EXPECT_EQ(hidden->Pixel(TPoint{100, 8}), BodyBack());
  SkinRig::WriteScreenshot(*hidden, "scroll-bar-auto-hidden");

  // The range grows past the page: shown again, one more flip, once.
  mNumbers.mRange = 400;
  // Range 400 against page 100 leaves something to scroll. The second poll sees no change and must
  // not notify the listener again.
  bar->PollLinks();
  bar->PollLinks();
  EXPECT_FALSE(bar->IsInactive());
  EXPECT_EQ(flips, 2);
  EXPECT_TRUE(bar->ThumbTrack()->IsVisible());
  EXPECT_TRUE(bar->ContainsPoint(50, 8));
}

// Range 4000 on 200 pixels gives a scale of 20 and a thumb of 20 pixels. A page step is the page
// times the factor, 400 * 0.75 = 300, and it is taken only when the button is really released.
TEST_F(ScrollBarTest, ATrackClickPagesOnReleaseAndAutoRepeatDoesNothing) {
  SetNumbers(4000, 400, 0);
  const TPtr<TScrollBar> bar = PlainBar(kScrollBarHorizontal, TRect{0, 0, 200, 16});
  bar->SetPageFactor(0.75f);
  Mouse(150, 8, kMouseLeftDown);
  EXPECT_EQ(mNumbers.mPosition, 0);  // nothing on the press
  EXPECT_TRUE(HoldsMouseCapture(bar->ThumbTrack()));
  // Auto-repeat arrives as a button-up event with the repeated and held flags set, so the action
  // alone does not tell a release.
  Mouse(150, 8, kMouseLeftUp, kMouseFlagRepeated | kMouseFlagLeftHeld);
  Mouse(150, 8, kMouseLeftUp, kMouseFlagRepeated | kMouseFlagLeftHeld);
  EXPECT_EQ(mNumbers.mPosition, 0);
  Mouse(150, 8, kMouseLeftUp);
  EXPECT_EQ(mNumbers.mPosition, 300);

  // The thumb now spans 15..35: a click before it pages back.
  Click(5, 8);
  EXPECT_EQ(mNumbers.mPosition, 0);
  // On the thumb nothing pages.
  Click(10, 8);
  EXPECT_EQ(mNumbers.mPosition, 0);
  // An inactive bar takes no click.
  mNumbers.mPage = 4000;
  // The page now equals the range, so with auto-hide turned on the bar becomes inactive and a
  // click writes nothing.
  bar->PollLinks();
  bar->SetAutoHide(true);
  const int writes = mNumbers.mPositionWrites;
  Click(150, 8);
  EXPECT_EQ(mNumbers.mPositionWrites, writes);
}

// Range 1000 on 200 pixels gives a scale of 5 and a thumb of 20. Moving from 10 to 60 is 50
// pixels, so the position becomes 250; moving to 500 would be 2450 and is held at 1000 - 100 =
// 900.
TEST_F(ScrollBarTest, DraggingThePlainThumbMovesByTheScale) {
  SetNumbers(1000, 100, 0);
  const TPtr<TScrollBar> bar = PlainBar(kScrollBarVertical, TRect{0, 0, 16, 200});
  Mouse(8, 10, kMouseLeftDown);
  EXPECT_TRUE(bar->IsThumbDragging());
  Mouse(8, 60, kMouseMove, kMouseFlagLeftHeld);
  EXPECT_EQ(mNumbers.mPosition, 250);
  EXPECT_TRUE(bar->ThumbTrack()->IsThumbHovered());
  Mouse(8, 500, kMouseMove, kMouseFlagLeftHeld);
  EXPECT_EQ(mNumbers.mPosition, 900);
  Mouse(8, 500, kMouseLeftUp);
  EXPECT_FALSE(bar->IsThumbDragging());
  EXPECT_FALSE(bar->ThumbTrack()->IsThumbHovered());  // released outside
  EXPECT_EQ(mNumbers.mPosition, 900);                 // the release pages nothing

  // A press beside the thumb drags nothing.
  Mouse(8, 10, kMouseLeftDown);
  // At position 900 the thumb spans 180 to 200, so the press at 10 meets only the track, and the
  // move that follows must not change the position.
  EXPECT_FALSE(bar->IsThumbDragging());
  Mouse(8, 30, kMouseMove, kMouseFlagLeftHeld);
  EXPECT_EQ(mNumbers.mPosition, 900);
  Mouse(8, 30, kMouseLeftUp);
}

TEST_F(ScrollBarTest, TheWheelStepsAndTheBarGivesItsEnabledStateToTheTrack) {
  SetNumbers(1000, 100, 50);
  const TPtr<TScrollBar> bar = PlainBar(kScrollBarHorizontal, TRect{0, 0, 200, 16});
  // Each wheel event moves by this step: 50 + 7 = 57, then twice back to 43.
  bar->SetStepSize(7);
  EXPECT_TRUE(Mouse(100, 8, kMouseWheelTowards));
  EXPECT_EQ(mNumbers.mPosition, 57);
  EXPECT_TRUE(Mouse(100, 8, kMouseWheelAway));
  EXPECT_TRUE(Mouse(100, 8, kMouseWheelAway));
  EXPECT_EQ(mNumbers.mPosition, 43);

  bar->SetEnabled(false);
  // Clicks and drags are handled by the track, so disabling the bar works only if the state is
  // passed on; a disabled track does not ask for the capture either.
  EXPECT_FALSE(bar->ThumbTrack()->IsEnabled());
  EXPECT_FALSE(bar->ThumbTrack()->WantsMouseCapture(100, 8, 0));
  bar->SetEnabled(true);
  EXPECT_TRUE(bar->ThumbTrack()->IsEnabled());
}

// The twelfth is rounded, so 150 / 12 = 12.5 gives 13. From 144 down, the lower limit of 12
// applies, even for a thumb of length 0.
TEST_F(ScrollBarTest, CapsAreATwelfthOfTheThumbAndNeverBelowTwelve) {
  const struct {
    int mThumb, mCap;
  } cases[] = {{240, 20}, {600, 50}, {150, 13}, {144, 12}, {100, 12}, {40, 12}, {0, 12}};
  for (const auto& c : cases) {
    EXPECT_EQ(TZoomableScrollBarButton::CapLength(c.mThumb), c.mCap) << c.mThumb;
  }
}

TEST_F(ScrollBarTest, TheCapsShowTheZoomCursorOfTheAxis) {
  mNumbers.mRange = 1000;
  mNumbers.mPage = 600;  // a thumb of 240 with caps of 20
  const TPtr<TZoomableScrollBar> horizontal =
      RangeZoomBar(kScrollBarHorizontal, TRect{0, 0, 400, 16});
  const TPtr<TZoomableScrollBar> vertical =
      RangeZoomBar(kScrollBarVertical, TRect{500, 0, 16, 400});
  const struct {
    TPoint mAt;
    // The expected cursor of each bar at that point, where -1 leaves the bar unchecked. Caps
    // include their first pixel and not the one after their last: 19 is still on the start cap and
    // 20 is not, 239 is on the end cap and 240 is past the thumb.
    int32_t mHorizontal;
    int32_t mVertical;
  } cases[] = {
      {TPoint{10, 8}, 23, -1},  {TPoint{19, 8}, 23, -1},  {TPoint{20, 8}, 0, -1},
      {TPoint{220, 8}, 23, -1}, {TPoint{239, 8}, 23, -1}, {TPoint{240, 8}, 0, -1},
      {TPoint{508, 5}, 0, 22},  {TPoint{508, 120}, 0, 0}, {TPoint{508, 230}, 0, 22},
  };
  for (const auto& c : cases) {
    Mouse(c.mAt.mX, c.mAt.mY, kMouseMove);
    const std::string at = std::to_string(c.mAt.mX) + "," + std::to_string(c.mAt.mY);
    if (c.mHorizontal != -1) EXPECT_EQ(horizontal->ThumbTrack()->Cursor(), c.mHorizontal) << at;
    if (c.mVertical != -1) EXPECT_EQ(vertical->ThumbTrack()->Cursor(), c.mVertical) << at;
  }
  // Disabled: the plain cursor.
  horizontal->SetEnabled(false);
  // Asks at a point on the start cap, which gave 23 while the bar was enabled.
  horizontal->ThumbTrack()->UpdateCursorAt(10, 8);
  EXPECT_EQ(horizontal->ThumbTrack()->Cursor(), 0);
}

TEST_F(ScrollBarTest, ADoubleClickShowsEverythingOrCallsTheHandler) {
  SetNumbers(1000, 1000, 0);
  const TPtr<TZoomableScrollBar> bar = PageZoomBar(TRect{0, 0, 400, 16});
  // Everything shown and no handler: nothing is written.
  Mouse(100, 8, kMouseLeftDoubleClick);
  Mouse(100, 8, kMouseLeftUp);
  EXPECT_EQ(mNumbers.Writes(), 0);

  mNumbers.mPage = 250;
  mNumbers.mPosition = 500;
  bar->PollLinks();
  Mouse(250, 8, kMouseLeftDoubleClick);  // the thumb spans 200..300
  Mouse(250, 8, kMouseLeftUp);
  // Without a handler, a double click on the thumb sets the position to 0 and the page to the
  // whole range.
  EXPECT_EQ(mNumbers.mPosition, 0);
  EXPECT_EQ(mNumbers.mPage, 1000);

  int calls = 0;
  struct THandler {
    void Call() { ++*mpCalls; }
    int* mpCalls;
  } handler{&calls};
  // Once set, the handler replaces the built-in action: the check below finds one call and no
  // write by the bar.
  bar->SetDoubleClickHandler(TCallbackSlot<>(&handler, &THandler::Call));
  mNumbers.mPage = 250;
  bar->PollLinks();
  const int writes = mNumbers.Writes();
  // The position is 0 since the earlier double click, so with a page of 250 the thumb spans 0 to
  // 100 and 50 is on it.
  Mouse(50, 8, kMouseLeftDoubleClick);
  Mouse(50, 8, kMouseLeftUp);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(mNumbers.Writes(), writes);
  // Beside the thumb: handled, nothing called.
  Mouse(350, 8, kMouseLeftDoubleClick);
  Mouse(350, 8, kMouseLeftUp);
  EXPECT_EQ(calls, 1);
}

// A double click is also a press and may start a drag, so the drag must take its start values
// after the handler has run. The scale is 1000 / 400 = 2.5, and one pixel from the new position 0
// gives 2.5, rounded to 3. Values taken before the handler would lead to about 503 instead.
TEST_F(ScrollBarTest, ThePressOfADoubleClickDragsNothingAfterTheHandler) {
  SetNumbers(1000, 250, 500);
  const TPtr<TZoomableScrollBar> bar = PageZoomBar(TRect{0, 0, 400, 16});
  // The handler shows another part: the thumb moves away from the press.
  struct THandler {
    void Call() {
      mpNumbers->mPage = 100;
      mpNumbers->mPosition = 0;
      // Polls at once, so the bar knows its new numbers before the press goes on to start the
      // drag.
      mpBar->PollLinks();
    }
    TBarNumbers* mpNumbers;
    TZoomableScrollBar* mpBar;
  } handler{&mNumbers, bar.Get()};
  bar->SetDoubleClickHandler(TCallbackSlot<>(&handler, &THandler::Call));
  Mouse(250, 8, kMouseLeftDoubleClick);  // the thumb spans 200..300
  // dragged a pixel on: the thumb follows from where the handler put it
  Mouse(251, 8, kMouseMove, kMouseFlagLeftHeld);
  Mouse(251, 8, kMouseLeftUp);
  EXPECT_EQ(mNumbers.mPosition, 3);
  EXPECT_EQ(mNumbers.mPage, 100);
}

// Asking for a page size here keeps the page and scales the rest by page / asked: 100 / 50 doubles
// range and position to 2000 and 600. A range, page or asked size of zero changes nothing and
// writes nothing. In the last case 2000000000 * 100 does not fit an int, and the new range is
// capped at 2147483646.
TEST_F(ScrollBarTest, TheRangeZoomRescalesRangeAndPosition) {
  const TPtr<TZoomableScrollBar> bar = RangeZoomBar(kScrollBarHorizontal, TRect{0, 0, 400, 16});
  const struct {
    int mRange, mPage, mPosition, mAsked;
    int mNewRange, mNewPosition;
    int mWrites;
  } cases[] = {
      {1000, 100, 300, 50, 2000, 600, 2},
      {1000, 100, 300, 200, 500, 150, 2},
      {1000, 100, 300, 100, 1000, 300, 0},  // no zoom
      {0, 100, 0, 50, 0, 0, 0},             // nothing to scale
      {1000, 0, 300, 50, 1000, 300, 0},
      {1000, 100, 300, 0, 1000, 300, 0},  // a page of nothing
      {2000000000, 100, 0, 1, 2147483646, 0, 2},
  };
  for (const auto& c : cases) {
    // Starts from fresh numbers, so that the write count at the end belongs to this case alone.
    mNumbers = ScrollTest::TBarNumbers();
    SetNumbers(c.mRange, c.mPage, c.mPosition);
    bar->PollLinks();
    bar->SetPageSize(c.mAsked);
    const std::string name = std::to_string(c.mRange) + "/" + std::to_string(c.mPage) + " to " +
                             std::to_string(c.mAsked);
    EXPECT_EQ(mNumbers.mRange, c.mNewRange) << name;
    EXPECT_EQ(mNumbers.mPosition, c.mNewPosition) << name;
    EXPECT_EQ(mNumbers.mPage, c.mPage) << name;
    EXPECT_EQ(mNumbers.Writes(), c.mWrites) << name;
  }
}

TEST_F(ScrollBarTest, DraggingTheCapsZoomsAndTheStartCapKeepsTheEnd) {
  SetNumbers(1000, 250, 0);
  const TPtr<TZoomableScrollBar> bar = PageZoomBar(TRect{0, 0, 400, 16});
  // The end cap of the thumb 0..100 is 88..100.
  Mouse(95, 8, kMouseLeftDown);
  // The scale is 2.5 and the end cap moves by 100 pixels: the thumb grows from 100 to 200 pixels,
  // the page becomes 500, and the start stays at 0.
  Mouse(195, 8, kMouseMove, kMouseFlagLeftHeld);
  EXPECT_EQ(bar->ThumbTrack()->IsDragging(), true);
  EXPECT_EQ(static_cast<TZoomableScrollBarButton*>(bar->ThumbTrack())->DragMode(), kZoomDragEndCap);
  EXPECT_EQ(mNumbers.mPage, 500);
  EXPECT_EQ(mNumbers.mPosition, 0);
  Mouse(195, 8, kMouseLeftUp);
  EXPECT_EQ(static_cast<TZoomableScrollBarButton*>(bar->ThumbTrack())->DragMode(), kZoomDragNone);

  // At the end: the thumb spans 300..400, its start cap 300..312.
  mNumbers.mPage = 250;
  mNumbers.mPosition = 750;
  bar->PollLinks();
  // A drag on the start cap keeps position + page at 1000. Going 100 pixels left gives 500 + 500;
  // the move to 355 lies 50 pixels right of the press and gives 875 + 125. Both count from the
  // press, not from the move before.
  Mouse(305, 8, kMouseLeftDown);
  Mouse(205, 8, kMouseMove, kMouseFlagLeftHeld);
  EXPECT_EQ(mNumbers.mPage, 500);
  EXPECT_EQ(mNumbers.mPosition, 500);
  Mouse(355, 8, kMouseMove, kMouseFlagLeftHeld);
  EXPECT_EQ(mNumbers.mPage, 125);
  EXPECT_EQ(mNumbers.mPosition, 875);
  Mouse(355, 8, kMouseLeftUp);

  // The middle moves.
  Mouse(380, 8, kMouseLeftDown);  // thumb 350..400, middle 362..388
  Mouse(280, 8, kMouseMove, kMouseFlagLeftHeld);
  EXPECT_EQ(mNumbers.mPage, 125);
  // Between the caps the drag only scrolls: 100 pixels left is 250 less, from 875 to 625, and the
  // page stays.
  EXPECT_EQ(mNumbers.mPosition, 625);
  Mouse(280, 8, kMouseLeftUp);
}

// Once the owner is gone, reads give 0 and each way of changing the numbers has to do nothing: the
// setters, the wheel, a drag, a double click and painting.
TEST_F(ScrollBarTest, DeadLinksReadZeroAndAreNeverWritten) {
  SetNumbers(1000, 100, 40);
  const TPtr<TZoomableScrollBar> bar = RangeZoomBar(kScrollBarHorizontal, TRect{0, 0, 400, 16});
  // Shows that the links worked before, as otherwise the zeros below would prove nothing.
  ASSERT_EQ(bar->Range(), 1000);
  // The owner is taken out of the frame before the fixture's pointer is reset, so that neither of
  // them keeps it alive.
  mpFrame->RemoveChild(mpOwner.Get());
  mpOwner.Reset();  // the owner's links die with it
  EXPECT_EQ(bar->ScrollPosition(), 0);
  EXPECT_EQ(bar->PageSize(), 0);
  EXPECT_EQ(bar->Range(), 0);
  bar->SetScrollPosition(30);
  bar->SetPageSize(50);
  bar->PollLinks();
  Mouse(100, 8, kMouseWheelTowards);
  Mouse(10, 8, kMouseLeftDown);
  Mouse(60, 8, kMouseMove, kMouseFlagLeftHeld);
  Mouse(60, 8, kMouseLeftUp);
  Mouse(10, 8, kMouseLeftDoubleClick);
  Mouse(10, 8, kMouseLeftUp);
  Paint();
  EXPECT_EQ(mNumbers.Writes(), 0);
  // The stored position is still 40, so the 0 read through the bar comes from the dead link and
  // not from a write.
  EXPECT_EQ(mNumbers.mPosition, 40);
}

TEST_F(ScrollBarTest, ScreenshotsOfPlainAndZoomableBars) {
  SetNumbers(1000, 300, 200);
  const TPtr<TScrollBar> plain = PlainBar(kScrollBarHorizontal, TRect{20, 20, 400, 16});
  const TPtr<TScrollBar> plainVertical = PlainBar(kScrollBarVertical, TRect{560, 20, 16, 300});
  const TPtr<TZoomableScrollBar> zoomable =
      RangeZoomBar(kScrollBarHorizontal, TRect{20, 60, 400, 16});
  const TPtr<TZoomableScrollBar> zoomableVertical =
      RangeZoomBar(kScrollBarVertical, TRect{520, 20, 16, 300});
  // The numbers place the plain thumb: scale 1000 / 400 = 2.5, start 20 + 200 / 2.5 = 100, length
  // 300 / 2.5 = 120. The zoomable bar below has the same x range, so x 105 is on its start cap and
  // x 160 in its middle.
  const TPtr<TMemorySurface> rest = Paint();
  SkinRig::WriteScreenshot(*rest, "scroll-bars");
  // The thumb (100 .. 220) differs from the track around it.
  const TColor thumb = rest->Pixel(TPoint{160, 28});
  EXPECT_NE(thumb, rest->Pixel(TPoint{30, 28}));
  EXPECT_NE(thumb, rest->Pixel(TPoint{400, 28}));
  // The zoomable thumb's caps (12 each) look unlike its middle.
  const TColor cap = rest->Pixel(TPoint{105, 68});
  const TColor middle = rest->Pixel(TPoint{160, 68});
  EXPECT_NE(cap, middle);

  Mouse(160, 28, kMouseMove);
  EXPECT_TRUE(plain->ThumbTrack()->IsThumbHovered());
  Mouse(160, 68, kMouseMove);
  EXPECT_FALSE(plain->ThumbTrack()->IsThumbHovered());
  EXPECT_TRUE(zoomable->ThumbTrack()->IsThumbHovered());
  const TPtr<TMemorySurface> hovered = Paint();
  SkinRig::WriteScreenshot(*hovered, "scroll-bars-zoomable-hovered");
  // The pointer has moved on to the zoomable bar, so the plain thumb must be back in its resting
  // colour.
  EXPECT_EQ(hovered->Pixel(TPoint{160, 28}), thumb);
  EXPECT_NE(hovered->Pixel(TPoint{160, 68}), middle);
  Mouse(160, 28, kMouseMove);
  // Painting also updates mpSurface, which the next two lines use for the screenshot and the pixel
  // count.
  EXPECT_NE(Paint()->Pixel(TPoint{160, 28}), thumb);
  SkinRig::WriteScreenshot(*mpSurface, "scroll-bars-plain-hovered");
  EXPECT_GT(CountPixels(*mpSurface, BodyBack()), 0);
}

}  // namespace

}  // namespace velmora
