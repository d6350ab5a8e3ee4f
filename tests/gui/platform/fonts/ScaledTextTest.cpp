#include <algorithm>
#include <string>

#include "gui/platform/fonts/FontTestSupport.h"
#include "gui/platform/surface/ScaledSurface.h"
#include "gui/platform/surface/SurfaceTestSupport.h"

namespace velmora {

namespace {

using VelmoraTest::FontTest;
using VelmoraTest::kDejaVuSans;

const TColor kTextBack{0, 0, 0};
const TColor kTextInk{255, 255, 255};

// The box of the pixels the text inked, and how many were only partly.
struct TInkBox {
  explicit TInkBox(const TSurface& surface) {
    const TSurfaceSize size = surface.Size();
    for (int y = 0; y < size.mHeight; ++y) {
      for (int x = 0; x < size.mWidth; ++x) {
        const TColor c = surface.Pixel({x, y});
        if (c == kTextBack) continue;
        mLeft = std::min(mLeft, x);
        mTop = std::min(mTop, y);
        mRight = std::max(mRight, x);
        mBottom = std::max(mBottom, y);
        if (c != kTextInk) ++mPartly;
      }
    }
  }
  int Height() const { return mBottom - mTop + 1; }
  int Width() const { return mRight - mLeft + 1; }
  int mLeft = 1 << 20, mTop = 1 << 20, mRight = -1, mBottom = -1;
  int mPartly = 0;
};

}  // namespace

class ScaledTextTest : public FontTest {};

// Text on a scaled surface is rasterised by FreeType at the device's size,
// not the logical glyphs magnified: twice as tall, its edges anti-aliased,
// at twice the logical place; widths are measured as at 1x.
TEST_F(ScaledTextTest, GlyphsAreRenderedAtTheDevicesSizeInTheLogicalPlace) {
  const TPtr<TFreetypeFont> font = LoadFont(kDejaVuSans, 12.0f, 12.0f, true);
  const TPtr<TMemorySurface> plain = MakeLockedSurface(80, 30, TPixelFormatId::kBgra32);
  const TPtr<TMemorySurface> device = MakeLockedSurface(160, 60, TPixelFormatId::kBgra32);
  TScaledSurface scaled(device, 2);
  plain->Fill(kTextBack);
  scaled.Fill(kTextBack);
  const TString text(u"Hgx");
  TPoint plainEnd, scaledEnd;
  font->DrawText(plainEnd, *plain, {5, 4}, text, kTextInk, 1.0f, TGlyphMaskMode::kIgnore, 1.0f);
  font->DrawText(scaledEnd, scaled, {5, 4}, text, kTextInk, 1.0f, TGlyphMaskMode::kIgnore, 1.0f);
  const TInkBox small(*plain);
  const TInkBox large(*device);
  ASSERT_GT(small.Height(), 5);
  EXPECT_NEAR(large.Height(), 2 * small.Height(), 2);
  EXPECT_NEAR(large.Width(), 2 * small.Width(), 3);
  EXPECT_NEAR(large.mLeft, 2 * small.mLeft, 2);
  EXPECT_NEAR(large.mTop, 2 * small.mTop, 2);
  // Magnified glyphs would have whole 2x2 blocks of one colour; these
  // have their own grey edge pixels, about twice as many.
  EXPECT_GT(large.mPartly, small.mPartly);
  EXPECT_LT(large.mPartly, 4 * small.mPartly);
  EXPECT_NEAR(scaledEnd.mX, plainEnd.mX, 1);
  EXPECT_EQ(scaledEnd.mY, plainEnd.mY);
  // The logical font itself keeps its glyphs and measures.
  EXPECT_EQ(font->Height(), 12.0f);
}

TEST_F(ScaledTextTest, LinesOfAScaledTextStepTwiceAsFarOnTheDevice) {
  const TPtr<TFreetypeFont> font = LoadFont(kDejaVuSans, 10.0f, 10.0f, true);
  const TPtr<TMemorySurface> device = MakeLockedSurface(80, 100, TPixelFormatId::kBgra32);
  TScaledSurface scaled(device, 2);
  scaled.Fill(kTextBack);
  TPoint end;
  font->DrawText(end, scaled, {2, 2}, TString(u"H\nH"), kTextInk, 1.0f, TGlyphMaskMode::kIgnore,
                 1.0f);
  // The second H starts 14 logical rows, 28 device rows, below the first.
  int firstTop = -1, secondTop = -1;
  for (int y = 0; y < 100 && secondTop < 0; ++y) {
    bool inked = false;
    for (int x = 0; x < 80; ++x) inked = inked || device->Pixel({x, y}) != kTextBack;
    if (inked && firstTop < 0) firstTop = y;
    if (inked && firstTop >= 0 && y >= firstTop + 26) secondTop = y;
  }
  ASSERT_GE(firstTop, 0);
  EXPECT_EQ(secondTop - firstTop, 28);
  EXPECT_EQ(end.mY, 14);
}

// The fixed face's one strike has no larger size: its glyphs are drawn
// in logical pixels, each a 2 x 2 block, where the text belongs.
TEST_F(ScaledTextTest, ABitmapFaceWithoutALargerStrikeIsMagnified) {
  const TPtr<TFreetypeFont> font = LoadFont(VelmoraTest::kFixedFace, 10.0f, 20.0f, false);
  const TPtr<TMemorySurface> plain = MakeLockedSurface(40, 30, TPixelFormatId::kBgra32);
  const TPtr<TMemorySurface> device = MakeLockedSurface(80, 60, TPixelFormatId::kBgra32);
  TScaledSurface scaled(device, 2);
  plain->Fill(kTextBack);
  scaled.Fill(kTextBack);
  TPoint end;
  font->DrawText(end, *plain, {3, 2}, TString(u"Hg"), kTextInk, 1.0f, TGlyphMaskMode::kIgnore,
                 1.0f);
  font->DrawText(end, scaled, {3, 2}, TString(u"Hg"), kTextInk, 1.0f, TGlyphMaskMode::kIgnore,
                 1.0f);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 80; ++x) {
      ASSERT_EQ(device->Pixel({x, y}), plain->Pixel({x / 2, y / 2})) << x << "," << y;
    }
  }
  EXPECT_EQ(LogCount("No font at 2 x for"), 1);
}

}  // namespace velmora
