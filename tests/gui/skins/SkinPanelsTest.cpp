#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/platform/fonts/FontEngine.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/skins/SkinTestSupport.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using SkinRig::MakeTextSurface;
using SkinRig::SkinFixture;
using SkinRig::TTextSurface;
using VelmoraTest::Text;

const TColor kWhite(255, 255, 255);

class SkinPanelsTest : public SkinFixture {
 protected:
  SkinPanelsTest() {
    Colors();
    mpSurface = MakeTextSurface(320, 240);
  }
  TColor At(int x, int y) const { return mpSurface->Pixel(TPoint{x, y}); }
  // Pixels of `area` that differ from `background`.
  int ChangedPixels(const TRect& area, const TColor& background) const {
    int count = 0;
    for (int y = area.mY; y < area.mY + area.mHeight; ++y) {
      for (int x = area.mX; x < area.mX + area.mWidth; ++x) {
        count += At(x, y) != background ? 1 : 0;
      }
    }
    return count;
  }

  TPtr<TTextSurface> mpSurface;
};

TEST_F(SkinPanelsTest, FocusArmsGrowWithBothSidesOfTheRect) {
  const struct {
    TRect mRect;
    int mSide;  // arm length + 1
  } cases[] = {
      {{10, 20, 201, 201}, 25}, {{10, 20, 201, 150}, 19}, {{0, 0, 101, 101}, 19},
      {{0, 0, 100, 300}, 11},   {{5, 5, 41, 41}, 11},     {{5, 5, 40, 40}, 7},
      {{5, 5, 300, 12}, 7},
  };
  TSkin& skin = Skin("None");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mRect.mWidth << "x" << c.mRect.mHeight);
    const TList<TRect> rects = skin.FocusFrameRects(c.mRect);
    ASSERT_EQ(rects.Count(), 4);
    const int s = c.mSide;
    const int right = c.mRect.mX + c.mRect.mWidth - s;
    const int bottom = c.mRect.mY + c.mRect.mHeight - s;
    EXPECT_EQ(rects[0], (TRect{c.mRect.mX, c.mRect.mY, s, s}));
    EXPECT_EQ(rects[1], (TRect{right, bottom, s, s}));
    EXPECT_EQ(rects[2], (TRect{right, c.mRect.mY, s, s}));
    EXPECT_EQ(rects[3], (TRect{c.mRect.mX, bottom, s, s}));
  }
}

TEST_F(SkinPanelsTest, TranslucentFocusCornersCoverEachPixelOnceInsideTheirSquares) {
  const struct {
    TRect mRect;
    int mLength;
    int mThickness;
  } cases[] = {
      {{10, 10, 201, 150}, 18, 3},
      {{230, 10, 40, 40}, 6, 2},
      {{230, 100, 60, 60}, 10, 3},
  };
  TSkin& skin = Skin("None");
  const TColor black(0, 0, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mRect.mWidth << "x" << c.mRect.mHeight);
    mpSurface->Fill(kWhite);
    skin.DrawFocusCorners(*mpSurface, c.mRect, black, 0.5f);
    const TColor once = At(c.mRect.mX, c.mRect.mY);
    EXPECT_NE(once, kWhite);
    EXPECT_NE(once, black);
    // Every bracket: 2 d t - t² pixels, all of one shade, all inside the
    // invalidated squares.
    const int perBracket = 2 * c.mLength * c.mThickness - c.mThickness * c.mThickness;
    const TList<TRect> squares = skin.FocusFrameRects(c.mRect);
    int inSquares = 0;
    for (int i = 0; i < squares.Count(); ++i) {
      EXPECT_EQ(ChangedPixels(squares[i], kWhite), perBracket) << i;
      for (int y = squares[i].mY; y < squares[i].mY + squares[i].mHeight; ++y) {
        for (int x = squares[i].mX; x < squares[i].mX + squares[i].mWidth; ++x) {
          if (At(x, y) != kWhite) {
            EXPECT_EQ(At(x, y), once) << x << "," << y;
            ++inSquares;
          }
        }
      }
    }
    EXPECT_EQ(ChangedPixels(TRect{0, 0, 320, 240}, kWhite), inSquares);
    // The arm ends and the thickness.
    const int x = c.mRect.mX;
    const int y = c.mRect.mY;
    const int d = c.mLength;
    const int t = c.mThickness;
    EXPECT_EQ(At(x + d - 1, y + t - 1), once);
    EXPECT_EQ(At(x + d, y), kWhite);
    EXPECT_EQ(At(x + t - 1, y + d - 1), once);
    EXPECT_EQ(At(x + t, y + t), kWhite);
    EXPECT_EQ(At(x + c.mRect.mWidth - 1, y + c.mRect.mHeight - 1), once);
    EXPECT_EQ(At(x + c.mRect.mWidth - t - 1, y + c.mRect.mHeight - t - 1), kWhite);
  }
}

TEST_F(SkinPanelsTest, TheFocusFrameIsDrawnInTheSelectionColour) {
  TSkin& skin = Skin("None");
  const TColor selection(12, 200, 99);
  Colors().MainColor(TSkinColors::kSelectionBack) = selection;
  mpSurface->Fill(kWhite);
  skin.DrawFocusFrame(*mpSurface, TRect{20, 20, 120, 110}, 1.0f);
  EXPECT_EQ(At(20, 20), selection);
  EXPECT_EQ(At(139, 129), selection);
  EXPECT_EQ(At(139, 20), selection);
  EXPECT_EQ(At(20, 129), selection);
  EXPECT_EQ(At(80, 20), kWhite);
}

}  // namespace

}  // namespace velmora
