/*
 * Checks how the separator bar turns mouse moves into drag reports, which presses may start a
 * drag, and what each look paints. The fixture puts the bar into a frame of a view window and
 * sends mouse events through the frame, so they take the normal path to the bar. The drag handler
 * only writes down what it is told and never moves the bar. Pointer and bar can therefore drift
 * apart, and the drag test relies on that. Mouse capture is shared state outside the fixture and
 * has to be released between cases and after each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/ResizeSeparator.h"
#include "gui/views/ViewTestSupport.h"

namespace velmora {

namespace {

using ViewsTest::TScopedSkin;
using ViewsTest::TTestMainFrame;
using ViewsTest::TViewsRig;

// A separator at (50, 10), 4 x 18, in a frame of 100 x 40 of a view window.
class ResizeSeparatorTest : public testing::Test {
 protected:
  ResizeSeparatorTest() {
    mpWindow = mRig.Window(kFrameWindowKind);
    mpWindow->Impl()->SetClientSize(TSurfaceSize{100, 40});
    mpFrame = mRig.FrameIn(*mpWindow);
    mpSeparator->SetPosition(50, 10);
    // Stores each report as text such as "5 at 20", so that a list of reports can be compared in
    // one check.
    mpSeparator->SetDragHandler([this](int32_t delta, int32_t y, int32_t) {
      mReported.push_back(std::to_string(delta) + " at " + std::to_string(y));
    });
    mpFrame->AddChild(mpSeparator);
  }
  // A failed ASSERT leaves a test in the middle of a drag with the capture still held. The body
  // runs before the members are destroyed, so the separator and the report list still exist at
  // this point.
  ~ResizeSeparatorTest() override { ReleaseMouseCapture(0, 0, 0); }

  bool Mouse(int32_t x, TMouseAction kind, int32_t flags = 0) {
    // The fixed y of 20 lies within the bar, which spans 10 to 28. Reports carry this 20 and not
    // the 10 it would be from the bar's own top.
    return mpFrame->HandleMouseEvent(x, 20, kind, flags);
  }
  std::vector<std::string> TakeReported() {
    // Swapping with an empty list also clears the member, so each check sees only the reports
    // since the last one.
    std::vector<std::string> reported;
    reported.swap(mReported);
    return reported;
  }

  TViewsRig mRig;
  TPtr<TViewWindow> mpWindow;
  TPtr<TTestMainFrame> mpFrame;
  TPtr<TResizeSeparator> mpSeparator{new TResizeSeparator(kSeparatorRaised)};
  std::vector<std::string> mReported;
};

TEST_F(ResizeSeparatorTest, StartsAsAThinBarWithTheHorizontalResizeCursor) {
  EXPECT_EQ(mpSeparator->Size(), (TSurfaceSize{4, 18}));
  EXPECT_EQ(mpSeparator->Cursor(), 17);
  // A thickness of -1 means no thin line: the bar is then painted over its full width, as the
  // first case of the look test shows.
  EXPECT_EQ(mpSeparator->Thickness(), -1);
  mpSeparator->UseThinLine();
  EXPECT_EQ(mpSeparator->Thickness(), 2);
}

// The bar stays at 50 to 54. A move to the right is reported only beyond the left edge at 50, a
// move to the left only before the right edge at 54. Each delta counts from the previous pointer
// position, and swallowed moves update that position too: after 45 and 50 went unreported, 52
// gives 52 - 50 = 2, not the distance from 30.
TEST_F(ResizeSeparatorTest, DragStepsAreReportedOnlyTowardsThePointer) {
  struct TStep {
    int32_t mX;
    std::vector<std::string> mReported;
  };
  // The owner does not move the separator: the pointer leaves it behind.
  const TStep steps[] = {
      {56, {"5 at 20"}},    // 5 to the right
      {56, {}},             // no move
      {40, {"-16 at 20"}},  // back left, still before its right edge
      {30, {"-10 at 20"}},
      {45, {}},           // right, but still left of the bar: swallowed
      {50, {}},           // on its left edge: not past it
      {52, {"2 at 20"}},  // past the left edge again
      {70, {"18 at 20"}},
      {60, {}},  // left, but right of the bar's right edge
      {53, {"-7 at 20"}},
  };
  // The press at 51 is the first reference point, so the move to 56 reports 5.
  ASSERT_TRUE(Mouse(51, kMouseLeftDown));
  ASSERT_TRUE(HoldsMouseCapture(mpSeparator.Get()));
  for (const TStep& step : steps) {
    Mouse(step.mX, kMouseMove, kMouseFlagLeftHeld);
    EXPECT_EQ(TakeReported(), step.mReported) << "to " << step.mX;
  }
  Mouse(53, kMouseLeftUp);
  EXPECT_FALSE(HasMouseCapture());
}

// A refused press must neither take the capture nor let a later move with the button held report
// anything. The third case shows that a left press is refused as well while the right button is
// down.
TEST_F(ResizeSeparatorTest, RightOrMiddlePressesAndADisabledSeparatorStartNoDrag) {
  struct TCase {
    const char* mWhat;
    TMouseAction mPress;
    int32_t mFlags;
    bool mEnabled;
  };
  const TCase cases[] = {
      {"right", kMouseRightDown, kMouseFlagRightHeld, true},
      {"middle", kMouseMiddleDown, kMouseFlagMiddleHeld, true},
      {"left with right held", kMouseLeftDown, kMouseFlagLeftHeld | kMouseFlagRightHeld, true},
      {"disabled", kMouseLeftDown, kMouseFlagLeftHeld, false},
  };
  for (const TCase& c : cases) {
    mpSeparator->SetEnabled(c.mEnabled);
    Mouse(51, c.mPress, c.mFlags);
    EXPECT_FALSE(HasMouseCapture()) << c.mWhat;
    Mouse(60, kMouseMove, c.mFlags);
    EXPECT_TRUE(TakeReported().empty()) << c.mWhat;
    // Gives each case a start without capture, even if the one before it failed and took it.
    ReleaseMouseCapture(0, 0, 0);
  }
}

TEST_F(ResizeSeparatorTest, LooksDrawTheBarAndUnknownLooksNothing) {
  const TScopedSkin skin;
  mpFrame->mSetup.mHasColor = true;
  const TColor back(1, 2, 3);
  mpFrame->mSetup.mColor = back;
  mpSeparator->SetSize(10, 18);
  const TColor shade = TSkin::Instance()->BodyShadeColor();
  // If the two colours were equal, background pixels would count as shaded and the column lists
  // would mean nothing.
  ASSERT_NE(shade, back);

  struct TCase {
    int32_t mLook;
    bool mThin;
    std::vector<int32_t> mShadedColumns;  // of x 50 .. 59 at y 15
  };
  // The order matters, as nothing turns the thin line off again: the full-width case has to come
  // first. Thin, the line of 2 is centred in the width of 10, so it starts at 50 + (10 - 2) / 2 =
  // 54.
  const TCase cases[] = {
      {kSeparatorBodyShade, false, {50, 51, 52, 53, 54, 55, 56, 57, 58, 59}},
      {kSeparatorBodyShade, true, {54, 55}},
      {7, true, {}},
  };
  for (const TCase& c : cases) {
    // The cast lets a number through that is no named look; such a bar must paint nothing and
    // leave the frame's colour.
    mpSeparator->SetLook(static_cast<TResizeSeparatorLook>(c.mLook));
    if (c.mThin) mpSeparator->UseThinLine();
    mpFrame->Invalidate();
    TMemorySurface* surface = mRig.Draw(mpWindow.Get());
    ASSERT_NE(surface, nullptr);
    std::vector<int32_t> shaded;
    for (int32_t x = 50; x < 60; ++x) {
      if (surface->Pixel(TPoint{x, 15}) == shade) shaded.push_back(x);
    }
    EXPECT_EQ(shaded, c.mShadedColumns) << "look " << c.mLook;
  }
  // The raised and shaded panels cover the bar too.
  for (const TResizeSeparatorLook look : {kSeparatorRaised, kSeparatorShaded}) {
    mpSeparator->SetLook(look);
    mpFrame->Invalidate();
    TMemorySurface* surface = mRig.Draw(mpWindow.Get());
    EXPECT_NE(surface->Pixel(TPoint{54, 15}), back) << look;
    EXPECT_EQ(surface->Pixel(TPoint{50, 15}), back) << look;  // thin: 2 of 10 wide
  }
}

}  // namespace

}  // namespace velmora
