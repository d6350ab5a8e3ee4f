/*
 * Draws a pair of arrow buttons into a memory surface and judges it by counting pixels of exact
 * theme colours, then drives it with mouse events and records which handlers run. Pairs are placed
 * on the fixture's frame, and DrawFrame repaints that frame from black, so a count reflects the
 * current state and not an earlier paint. Colour counts stand in for shape: icon-coloured pixels
 * mean an undimmed arrow, black ones mean nothing was painted there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/skins/SkinDrawing.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/IncDecButtonPair.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;

// Pixels of the colour within the rectangle.
int CountColor(const TSurface& surface, const TRect& rect, const TColor& color) {
  // The right and bottom edges are excluded and the match is exact, so a pixel blended from two
  // colours counts for neither.
  int count = 0;
  for (int y = rect.mY; y < rect.mY + rect.mHeight; ++y) {
    for (int x = rect.mX; x < rect.mX + rect.mWidth; ++x) {
      if (surface.Pixel(TPoint{x, y}) == color) ++count;
    }
  }
  return count;
}

class IncDecButtonPairTest : public ControlsFixture {
 protected:
  TPtr<TIncDecButtonPair> PlacePair(int32_t x, int32_t y) {
    const TPtr<TIncDecButtonPair> pair(new TIncDecButtonPair());
    pair->SetPosition(x, y);
    mpFrame->AddChild(pair);
    return pair;
  }
  // The whole frame drawn afresh.
  TPtr<TMemorySurface> DrawFrame() {
    const TPtr<TMemorySurface> surface = MakeLockedSurface(200, 100, TPixelFormatId::kBgra32);
    // Black marks what the frame leaves unpainted; the tests count it to tell whether a background
    // was drawn.
    surface->Fill(TColor{0, 0, 0});
    // Without this, a frame with nothing changed would have no dirty rectangles and the surface
    // would stay black.
    mpFrame->Invalidate();
    TList<TRect> painted;
    mpFrame->DrawDirtyRects(painted, *surface);
    return surface;
  }

  const TColor mBack = MainThemeColor(TSkinColors::kValueBoxBack);
  const TColor mIcons = MainThemeColor(TSkinColors::kValueBoxFontIcons);
};

TEST_F(IncDecButtonPairTest, IsA24By18RowOfTwoArrowsOnAValueBox) {
  const TPtr<TIncDecButtonPair> pair = PlacePair(10, 10);
  EXPECT_EQ(pair->Size(), (TSurfaceSize{24, 18}));
  EXPECT_EQ(pair->Row().Size(), (TSurfaceSize{24, 18}));
  const TRecolorableBitmapView& left = pair->LeftArrow();
  const TRecolorableBitmapView& right = pair->RightArrow();
  EXPECT_EQ(left.Position().mX, 3);
  // The right arrow ends at 21, 3 short of the width of 24, matching the left arrow's start at 3.
  EXPECT_EQ(right.Position().mX + right.Width(), 21);
  EXPECT_EQ(left.Height(), 18);
  EXPECT_GE(left.Width(), left.Bitmap()->Size().mWidth);
  pair->SetSize(40, 18);
  EXPECT_EQ(pair->Row().Size(), (TSurfaceSize{40, 18}));
}

TEST_F(IncDecButtonPairTest, DisabledArrowsAreDimmedWithoutHoverAndEnabledOnesComeBack) {
  const TPtr<TIncDecButtonPair> pair = PlacePair(10, 10);
  // The weights add up to 256, so the shift by 8 divides by their sum. With 0 for the back and 255
  // for the icons a channel becomes (89 * 255) >> 8 = 88.
  const TColor dimmed{(167 * mBack.mRed + 89 * mIcons.mRed) >> 8,
                      (167 * mBack.mGreen + 89 * mIcons.mGreen) >> 8,
                      (167 * mBack.mBlue + 89 * mIcons.mBlue) >> 8};
  // Were the two colours equal, the counts below could not tell a dimmed arrow from a normal one.
  ASSERT_NE(dimmed, mIcons);
  const TRect area{10, 10, 24, 18};
  struct TCase {
    bool mEnabled;
    TColor mArrows;
    TColor mNot;
    bool mHover;
  };
  // The order matters: the same pair is disabled first and enabled second, so the second case
  // proves that dimming is undone.
  const TCase cases[] = {{false, dimmed, mIcons, false}, {true, mIcons, dimmed, true}};
  for (const TCase& c : cases) {
    pair->SetEnabled(c.mEnabled);
    const TPtr<TMemorySurface> surface = DrawFrame();
    EXPECT_GT(CountColor(*surface, area, c.mArrows), 10) << "enabled " << c.mEnabled;
    EXPECT_EQ(CountColor(*surface, area, c.mNot), 0) << "enabled " << c.mEnabled;
    EXPECT_EQ(pair->LeftArrow().HoverBitmap() != nullptr, c.mHover);
    EXPECT_EQ(pair->RightArrow().HoverBitmap() != nullptr, c.mHover);
    EXPECT_EQ(pair->LeftArrow().IsEnabled(), c.mEnabled);
    // The arrows lie on the value box's background.
    EXPECT_LT(CountColor(*surface, area, TColor{0, 0, 0}), 24 * 18 / 4);
  }
}

TEST_F(IncDecButtonPairTest, ADisabledPairLeavesTheSharedArrowsOfEnabledPairsUndimmed) {
  const TPtr<TIncDecButtonPair> enabled = PlacePair(10, 10);
  const TPtr<TIncDecButtonPair> disabled = PlacePair(60, 10);
  disabled->SetEnabled(false);
  const TPtr<TMemorySurface> surface = DrawFrame();
  // Kept as the reference count that the third pair must reach exactly, with and without its
  // background.
  const int arrows = CountColor(*surface, TRect{10, 10, 24, 18}, mIcons);
  EXPECT_GT(arrows, 10);
  EXPECT_EQ(CountColor(*surface, TRect{60, 10, 24, 18}, mIcons), 0);
  // A third pair made now draws the same as the first.
  const TPtr<TIncDecButtonPair> third = PlacePair(110, 10);
  EXPECT_EQ(CountColor(*DrawFrame(), TRect{110, 10, 24, 18}, mIcons), arrows);
  SkinRig::WriteScreenshot(*DrawFrame(), "inc-dec-pairs");
  // Hidden, the background is gone and the arrows stay.
  third->HideBackground();
  const TPtr<TMemorySurface> bare = DrawFrame();
  EXPECT_GT(CountColor(*bare, TRect{110, 10, 24, 18}, TColor{0, 0, 0}), 24 * 18 / 2);
  EXPECT_EQ(CountColor(*bare, TRect{110, 10, 24, 18}, mIcons), arrows);
}

TEST_F(IncDecButtonPairTest, HoldingAnArrowClicksOnTheReleaseAndEveryRepeatOverIt) {
  const TPtr<TIncDecButtonPair> pair = PlacePair(10, 10);
  std::vector<std::string> clicks;
  // The first handler belongs to the right arrow, the second to the left.
  pair->SetClickHandlers([&] { clicks.push_back("right"); }, [&] { clicks.push_back("left"); });
  pair->SetRightClickHandlers([&] { clicks.push_back("right by right"); }, nullptr);
  const TRecolorableBitmapView& left = pair->LeftArrow();
  // Mouse takes frame coordinates, hence the absolute origin; y 19 lies within the pair's 10 to
  // 27.
  const int32_t leftX = left.AbsoluteOrigin().mX + left.Width() / 2;
  const int32_t rightX = pair->RightArrow().AbsoluteOrigin().mX + pair->RightArrow().Width() / 2;
  Mouse(leftX, 19, kMouseMove);
  EXPECT_EQ(pair->LeftArrow().BitmapToDraw(), pair->LeftArrow().HoverBitmap());
  Mouse(leftX, 19, kMouseLeftDown);
  EXPECT_TRUE(HoldsMouseCapture(&pair->LeftArrow()));
  Mouse(leftX, 19, kMouseLeftUp, kMouseFlagRepeated);
  Mouse(leftX, 19, kMouseLeftUp, kMouseFlagRepeated);
  Mouse(150, 80, kMouseLeftUp, kMouseFlagRepeated);  // held away: no step
  Mouse(leftX, 19, kMouseLeftUp);
  Mouse(rightX, 19, kMouseLeftDown);
  Mouse(rightX, 19, kMouseLeftUp);
  Mouse(rightX, 19, kMouseRightDown);
  Mouse(rightX, 19, kMouseRightUp);
  // The two repeats over the arrow and the plain release give three "left"; the repeat at (150,
  // 80) adds none.
  EXPECT_EQ(clicks, (std::vector<std::string>{"left", "left", "left", "right", "right by right"}));
}

}  // namespace

}  // namespace velmora
