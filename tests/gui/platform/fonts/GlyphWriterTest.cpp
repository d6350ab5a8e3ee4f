/*
 * Draws glyph bitmaps onto memory surfaces and compares the result, mostly pixel by pixel, with
 * values worked out here. Grey coverage goes through a light or dark table chosen by the text
 * colour, is multiplied by the opacity and then blended; mono bits set the colour directly. The
 * GlyphWriterTest cases run once per pixel format, and expected colours pass through StoredColor,
 * so that they are compared as the surface's format holds them. Clip rectangles, alpha masks and
 * counted pixel accesses show which points a writer may touch.
 */
#include <cmath>

#include "gui/platform/fonts/FontLibrary.h"
#include "gui/platform/fonts/FontTestSupport.h"
#include "gui/platform/fonts/GlyphWriters.h"
#include "gui/platform/surface/SurfaceTestSupport.h"

namespace velmora {

namespace {

using namespace VelmoraTest;

// Three different channels, none at 0 or 255, so that a swapped channel or a blend in either
// direction shows.
const TColor kBackground(40, 90, 160);

// The surface's colour after a grey coverage byte of the glyph was written
// over `old`, as the writers are meant to compute it.
TColor ExpectedGrey(const TSurface& surface, const TColor& old, const TColor& color, uint8_t p,
                    int greyLevels, float opacity) {
  const bool dark = color.ToHsv().mValue <= 0.25f;
  // Stretches the byte to an index from 0 to 256: with 256 grey levels, 128 gives 128.5 and so
  // 128, and 255 gives 256.
  const int k = static_cast<int>(p * (1.0f / (greyLevels - 1)) * 256.0f);
  const float shaped = dark ? static_cast<float>(std::pow(k / 256.0, 1.25))
                            : static_cast<float>(std::exp(k / 256.0) - 1.0);
  const float v = opacity * shaped;
  // The light curve passes 1 from index 178 on. Such values store the plain colour, since a weight
  // g above 256 would make the old colour's share negative.
  if (v >= 1.0f) return StoredColor(surface, color);
  if (v <= 1e-7f) return old;
  const int g = static_cast<int>(v * 256.0f);
  // Mixes in steps of 1/256: old 90 and new 240 at g = 128 give (90 * 128 + 240 * 128) >> 8 = 165.
  auto channel = [g](int o, int c) { return std::clamp((o * (256 - g) + c * g) >> 8, 0, 255); };
  return StoredColor(surface,
                     TColor(channel(old.mRed, color.mRed), channel(old.mGreen, color.mGreen),
                            channel(old.mBlue, color.mBlue)));
}

class GlyphWriterTest : public FontTest, public ::testing::WithParamInterface<TPixelFormatId> {
 protected:
  // Background is filled in before a test sets a clip or a mask, so it covers the whole surface.
  TPtr<TMemorySurface> Surface(int width = 40, int height = 40) {
    TPtr<TMemorySurface> surface = MakeLockedSurface(width, height, GetParam());
    surface->Fill(kBackground);
    return surface;
  }
};

TEST_F(FontTest, CoverageTablesShapeLightAndDarkText) {
  // Index 200 is a coverage of 0.78: exp(0.78125) - 1 = 1.184 for light text and 0.78125 ^ 1.25 =
  // 0.734 for dark text.
  EXPECT_NEAR(LightCoverageTable()[200], 1.184f, 0.001f);
  EXPECT_NEAR(DarkCoverageTable()[200], 0.734f, 0.001f);
  EXPECT_EQ(LightCoverageTable()[0], 0.0f);
  EXPECT_EQ(DarkCoverageTable()[256], 1.0f);
  EXPECT_GT(LightCoverageTable()[178], 1.0f);
  EXPECT_LT(LightCoverageTable()[177], 1.0f);
  // The brightest channel decides, with the limit at a quarter: 63 / 255 = 0.247 is dark, 64 / 255
  // = 0.251 is light. Pure green tones are therefore light however low red and blue are.
  const struct {
    TColor mColor;
    bool mDark;
  } cases[] = {{TColor(63, 10, 0), true},
               {TColor(64, 64, 64), false},
               {TColor(0, 0, 0), true},
               {TColor(10, 255, 10), false}};
  for (const auto& c : cases) {
    EXPECT_EQ(CoverageTableFor(c.mColor), c.mDark ? DarkCoverageTable() : LightCoverageTable());
  }
}

TEST_P(GlyphWriterTest, GreyGlyphsAreShapedAndBlendedIntoEveryFormat) {
  TReferenceGlyph glyph = mReference.Render(kDejaVuSans, 13, 'g', true);
  ASSERT_EQ(glyph.mPixelMode, TGlyphPixelMode::kGrey);
  // The rows cover light and dark colours at full and partial opacity. Light text at 0.6 still
  // reaches the solid colour, as 0.6 * 1.718 = 1.03, while dark text at 0.35 stays a blend
  // throughout.
  const struct {
    TColor mColor;
    float mOpacity;
  } cases[] = {{TColor(250, 240, 20), 1.0f},
               {TColor(20, 10, 30), 1.0f},
               {TColor(200, 100, 255), 0.6f},
               {TColor(0, 60, 0), 0.35f}};
  for (const auto& c : cases) {
    TPtr<TMemorySurface> surface = Surface();
    const TPoint at{7, 5};
    DrawGlyphBitmap(*surface, at, c.mColor, glyph.Bitmap(), c.mOpacity, TGlyphMaskMode::kIgnore,
                    1.0f);
    const TColor old = StoredColor(*surface, kBackground);
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) {
        const int gx = x - at.mX, gy = y - at.mY;
        // Pixels beyond the glyph's box are checked as well and must keep the background.
        const bool inside = gx >= 0 && gy >= 0 && gx < glyph.mWidth && gy < glyph.mRows;
        const TColor expected =
            inside ? ExpectedGrey(*surface, old, c.mColor, glyph.mBytes[gy * glyph.mPitch + gx],
                                  glyph.mGreyLevels, c.mOpacity)
                   : old;
        ASSERT_EQ(surface->Pixel({x, y}), expected) << x << "," << y;
      }
    }
  }
}

TEST_P(GlyphWriterTest, MonoGlyphsSetExactlyTheirBitsInsideTheClip) {
  TReferenceGlyph glyph = mReference.Render(kDejaVuSans, 15, 'W', false);
  ASSERT_EQ(glyph.mPixelMode, TGlyphPixelMode::kMono);
  const TColor color(255, 255, 255);
  // First the whole surface, then a window of columns 9 to 13 and rows 6 to 9, outside which even
  // set bits must leave the background.
  const TRect clips[] = {{0, 0, 40, 40}, {9, 6, 5, 4}};
  for (const TRect& clip : clips) {
    TPtr<TMemorySurface> surface = Surface();
    surface->SetClipRect(clip);
    const TPoint at{3, 2};
    DrawGlyphBitmap(*surface, at, color, glyph.Bitmap(), 1.0f, TGlyphMaskMode::kIgnore, 1.0f);
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) {
        const int gx = x - at.mX, gy = y - at.mY;
        const bool set = gx >= 0 && gy >= 0 && gx < glyph.mWidth && gy < glyph.mRows &&
                         glyph.IsSet(gx, gy) && RectContains(clip, {x, y});
        ASSERT_EQ(surface->Pixel({x, y}), StoredColor(*surface, set ? color : kBackground))
            << x << "," << y;
      }
    }
  }
}

// Glyph bitmaps of 2 x 2 pixels: coverage 255, 128, 64 and 0.
TGlyphBitmap SmallGrey(std::vector<uint8_t>& bytes) {
  bytes = {255, 128, 64, 0};
  // The bitmap points into the caller's vector, which must outlive it and must not be resized
  // while it is in use.
  return TGlyphBitmap{2, 2, 2, bytes.data(), 256, TGlyphPixelMode::kGrey};
}

TEST_P(GlyphWriterTest, MaskModesIgnoreAccumulateOrOverwriteTheMask) {
  std::vector<uint8_t> bytes;
  const TGlyphBitmap bitmap = SmallGrey(bytes);
  const TColor color(255, 255, 255);
  const float opacity = 0.5f;
  // Roughly 0.859, 0.324 and 0.142, then 0 for the pixel without coverage.
  const float shaped[4] = {opacity * LightCoverageTable()[256], opacity * LightCoverageTable()[128],
                           opacity * LightCoverageTable()[64], 0.0f};
  for (TGlyphMaskMode mode :
       {TGlyphMaskMode::kIgnore, TGlyphMaskMode::kAccumulate, TGlyphMaskMode::kOverwrite}) {
    TPtr<TMemorySurface> surface = Surface(4, 4);
    surface->CreateAlphaMask(0.0f);
    TAlphaMask* mask = surface->AlphaMask();
    mask->SetAlpha({1, 0}, 0.4f);  // coverage held already at the second pixel
    DrawGlyphBitmap(*surface, {0, 0}, color, bitmap, opacity, mode, 0.7f);
    const TColor old = StoredColor(*surface, kBackground);
    for (int i = 0; i < 4; ++i) {
      const TPoint point{i % 2, i / 2};
      const bool held = i == 1;
      float expectedMask = held ? 0.4f : 0.0f;
      TColor expectedPixel = old;
      if (mode == TGlyphMaskMode::kIgnore) {
        expectedPixel = ExpectedGrey(*surface, old, color, bytes[i], 256, opacity);
      } else if (i < 3) {
        if (mode == TGlyphMaskMode::kAccumulate && held) {
          expectedPixel = ExpectedGrey(*surface, old, color, bytes[i], 256, opacity);
          // 0.4 + 0.324 = 0.724 is cut to the limit of 0.7 passed to the writer.
          expectedMask = std::min(0.4f + shaped[i], 0.7f);
        } else {
          // Where the mask holds nothing yet, or is overwritten, the colour is stored unblended
          // and the coverage goes into the mask instead. The limit of 0.7 does not apply here: the
          // first pixel's mask value is 0.859.
          expectedPixel = StoredColor(*surface, color);
          expectedMask = std::min(shaped[i], 1.0f);
        }
      }
      EXPECT_EQ(surface->Pixel(point), expectedPixel) << static_cast<int>(mode) << " " << i;
      EXPECT_NEAR(mask->AlphaAt(point), expectedMask, 1.0f / 255) << static_cast<int>(mode) << i;
    }
  }
}

// A mono glyph half outside the surface with an accumulating mask touches
// only points inside.
TEST_P(GlyphWriterTest, MonoGlyphsOverTheEdgeTouchOnlyTheSurface) {
  // Eight rows of 4 bytes, though 16 pixels fill just 2 of them, so rows must be stepped by the
  // pitch and not by the width.
  std::vector<uint8_t> bytes(4 * 8, 0xFF);
  const TGlyphBitmap bitmap{8, 16, 4, bytes.data(), 2, TGlyphPixelMode::kMono};
  TPtr<TCountingSurface> surface(new TCountingSurface({6, 6}, GetParam()));
  surface->Lock();
  surface->Fill(kBackground);
  surface->CreateAlphaMask(0.5f);
  // Placed at (-4, -3), the 16 x 8 glyph covers columns -4 to 11 and rows -3 to 4, of which
  // columns 0 to 5 and rows 0 to 4 are on the surface.
  DrawGlyphBitmap(*surface, {-4, -3}, TColor(0, 0, 0), bitmap, 0.5f, TGlyphMaskMode::kAccumulate,
                  1.0f);
  EXPECT_EQ(surface->mWrites, 30);  // the 6 x 5 points inside
  // Inside the glyph the mask grows from 0.5 by the opacity of 0.5 to 1; row 5 lies below the
  // glyph and keeps 0.5.
  EXPECT_NEAR(surface->AlphaMask()->AlphaAt({0, 0}), 1.0f, 1.0f / 255);
  EXPECT_NEAR(surface->AlphaMask()->AlphaAt({0, 5}), 0.5f, 1.0f / 255);
}

TEST_P(GlyphWriterTest, GlyphsOutsideTheClipReadAndWriteNothing) {
  TReferenceGlyph grey = mReference.Render(kDejaVuSans, 13, 'M', true);
  TReferenceGlyph mono = mReference.Render(kDejaVuSans, 13, 'M', false);
  TPtr<TCountingSurface> surface(new TCountingSurface({40, 40}, GetParam()));
  surface->Lock();
  surface->CreateAlphaMask(0.2f);
  surface->SetClipRect({10, 10, 20, 20});
  // A lower threshold of 0 colours even pixels without coverage, so a writer that ignored the clip
  // would be noticed over the glyph's whole box.
  const float thresholds[2] = {0.0f, 0.5f};
  // The clip spans 10 to 29 both ways. The positions lie left, right, below and above it, two of
  // them starting at 30, the first column or row past the edge.
  const TPoint outside[] = {{-20, 0}, {30, 12}, {12, 30}, {12, -20}};
  for (const TPoint& at : outside) {
    for (TReferenceGlyph* glyph : {&grey, &mono}) {
      DrawGlyphBitmap(*surface, at, TColor(9, 9, 9), glyph->Bitmap(), 0.5f,
                      TGlyphMaskMode::kAccumulate, 1.0f);
      DrawGlyphBitmapTwoTone(*surface, at, TColor(9, 9, 9), TColor(200, 9, 9), thresholds,
                             glyph->Bitmap(), 1.0f);
    }
    DrawGlyphBitmapRotated(*surface, at, TColor(9, 9, 9), grey.Bitmap(), TTextDirection::kDown,
                           1.0f, TGlyphMaskMode::kIgnore, 1.0f);
  }
  EXPECT_EQ(surface->mReads, 0);
  EXPECT_EQ(surface->mWrites, 0);
}

TEST_P(GlyphWriterTest, TwoToneGlyphsSplitTheirBoxAtTheThresholds) {
  TReferenceGlyph glyph = mReference.Render(kDejaVuSans, 13, 'e', true);
  const TColor first(250, 250, 250), second(200, 20, 20);
  // At 0 every pixel of the box takes at least the second colour; at 0.3 faint ones keep the
  // background.
  for (float lower : {0.0f, 0.3f}) {
    TPtr<TMemorySurface> surface = Surface();
    const float thresholds[2] = {lower, 0.8f};
    const TPoint at{4, 6};
    DrawGlyphBitmapTwoTone(*surface, at, first, second, thresholds, glyph.Bitmap(), 1.0f);
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) {
        const int gx = x - at.mX, gy = y - at.mY;
        TColor expected = kBackground;
        if (gx >= 0 && gy >= 0 && gx < glyph.mWidth && gy < glyph.mRows) {
          const uint8_t p = glyph.mBytes[gy * glyph.mPitch + gx];
          const float v = LightCoverageTable()[static_cast<int>(p * (1.0f / 255) * 256.0f)];
          // Colours are stored whole, without blending. The light table reaches 0.8 at index 151,
          // so a byte of 128, shaped to 0.649, takes the second colour and 255 the first.
          expected = v >= 0.8f ? first : v >= lower ? second : kBackground;
        }
        ASSERT_EQ(surface->Pixel({x, y}), StoredColor(*surface, expected)) << x << "," << y;
      }
    }
  }
}

// Runs the TEST_P cases once per format, named after it; the coverage table case is a TEST_F and
// doesn't depend on a format.
INSTANTIATE_TEST_SUITE_P(Formats, GlyphWriterTest, ::testing::ValuesIn(kAllPixelFormats),
                         PixelFormatName);

}  // namespace

}  // namespace velmora
