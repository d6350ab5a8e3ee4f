/*
 * Checks drawing on memory surfaces in the four pixel formats: blend weights, clipping, the
 * refusal of bad opacities, interpolated reading and the luminance histogram. Most tests draw on a
 * small locked surface and compare pixels exactly with a blend worked out in the test. Ellipses,
 * polygons, polylines and rounded frames go through a renderer, so one test puts a counting
 * renderer in its place and looks at whether a shape is passed on or dropped before it. A clip
 * rectangle stays in force for the later calls of a test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "gui/platform/surface/SurfaceTestSupport.h"

namespace velmora {

namespace {

// Records the shapes that reach the renderer.
class TCountingRenderer : public TPixelCopyAggRenderer {
 public:
  // The overrides share one counter and draw nothing, so a test learns how many shapes arrived but
  // not which kind.
  void DrawRoundedRect(const TRect&, const TColor&, float, float, float, float, float,
                       float) override {
    ++mCalls;
  }
  void DrawPolyline(const TPointList&, const TColor&, float, float) override { ++mCalls; }
  void DrawPolygon(const TPointList&, const TColor&, float, float) override { ++mCalls; }
  void FillPolygon(const TPointList&, const TColor&, float) override { ++mCalls; }
  void DrawEllipse(const TPointF&, float, float, const TColor&, float, float) override { ++mCalls; }
  void FillEllipse(const TPointF&, float, float, const TColor&, float) override { ++mCalls; }
  int mCalls = 0;
};

}  // namespace

class SurfaceDrawingTest : public testing::TestWithParam<TPixelFormatId> {
 protected:
  TPtr<TMemorySurface> Make(int width, int height) {
    return MakeLockedSurface(width, height, GetParam());
  }
  // The blend of c over d at w, through the surface's packing.
  TColor Blended(const TSurface& s, const TColor& c, const TColor& d, int w) {
    // Integer blend in 256ths: 250 over 40 at w = 76 is (19000 + 7200) >> 8 = 102.
    auto channel = [w](int a, int b) { return std::clamp((a * w + b * (256 - w)) >> 8, 0, 255); };
    return StoredColor(
        s, {channel(c.mRed, d.mRed), channel(c.mGreen, d.mGreen), channel(c.mBlue, d.mBlue)});
  }
};

TEST_P(SurfaceDrawingTest, SetPixelBlendsWithTheTruncatedWeight) {
  auto s = Make(4, 1);
  // The colours are taken as the format stores them, so packing them again changes nothing and the
  // comparisons can be exact.
  const TColor old = StoredColor(*s, {40, 80, 200});
  s->Fill(old);
  const TColor c = StoredColor(*s, {250, 10, 100});
  struct TCase {
    float mOpacity;
    int mWeight;  // -1: written unchanged, -2: nothing drawn
  };
  // 0.3 * 256 = 76.8 truncates to 76 and 0.999 * 256 = 255.7 to 255. From 1 upward the colour is
  // written unblended, and 0 draws nothing.
  const TCase cases[] = {{0.3f, 76}, {0.999f, 255}, {1.0f, -1}, {7.0f, -1}, {0.0f, -2}};
  for (const TCase& k : cases) {
    // Puts the old colour back; otherwise the cases would blend on top of one another.
    s->SetPackedPixel({0, 0}, s->PackColor(old));
    s->SetPixel({0, 0}, c, k.mOpacity);
    const TColor expected =
        k.mWeight == -1 ? c : (k.mWeight == -2 ? old : Blended(*s, c, old, k.mWeight));
    EXPECT_EQ(s->Pixel({0, 0}), expected) << k.mOpacity;
  }
  // The clip holds columns 1 and 2. The writes to 0 and 3 must be dropped, the packed one as well,
  // which would turn pixel 3 black.
  s->SetClipRect({1, 0, 2, 1});
  s->SetPixel({0, 0}, c, 1.0f);
  s->SetPixel({3, 0}, c, 1.0f);
  s->SetPackedPixel({3, 0}, 0);
  EXPECT_EQ(s->Pixel({0, 0}), old);
  EXPECT_EQ(s->Pixel({3, 0}), old);
}

TEST_P(SurfaceDrawingTest, NothingIsDrawnForBadOpacitiesOrOutsideTheClip) {
  auto s = Make(12, 12);
  s->SetClipRect({2, 2, 6, 6});
  const TColor c(255, 255, 255);
  // Comparisons with not-a-number are false, so a test for opacity <= 0 would let it through; the
  // opacity has to be asked for as greater than 0.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const float opacity : {0.0f, -0.5f, nan}) {
    s->SetPixel({3, 3}, c, opacity);
    s->DrawLine({2, 2}, {7, 5}, c, opacity);
    s->DrawLine({3, 2}, {3, 7}, c, opacity);
    s->DrawRect({2, 2, 4, 4}, c, opacity);
    s->FillRect({0, 0, 12, 12}, c, opacity);
    s->Blit({2, 2}, s.Get(), {0, 0, 3, 3}, opacity, false);
    s->FillEllipse({5.0f, 5.0f}, 3.0f, 3.0f, c, opacity);
    s->DrawCircle({5.0f, 5.0f}, 2.0f, c, opacity, 1.0f);
    s->DrawPolyline(Points({{2, 2}, {7, 7}}), c, opacity, 1.0f);
    s->DrawPolygon(Points({{2, 2}, {7, 2}, {4, 7}}), c, opacity, 1.0f);
    s->FillPolygon(Points({{2, 2}, {7, 2}, {4, 7}}), c, opacity);
    s->DrawRoundedRect({2, 2, 6, 6}, c, opacity, 1.0f, 2.0f, 2.0f, 2.0f, 2.0f);
  }
  // The clip covers 2 to 7 both ways, so this fill and the next start one pixel past its right and
  // lower edge.
  s->FillRect({8, 0, 4, 12}, c, 1.0f);
  s->FillRect({0, 8, 12, 4}, c, 0.5f);
  // Covers -5 to 0 and so ends short of the clip; the lines after it run just left of the clip and
  // below it.
  s->DrawRect({-5, -5, 6, 6}, c, 1.0f);
  s->DrawVerticalLine({1, 0}, 12, c, 1.0f);
  s->DrawHorizontalLine({0, 9}, 12, c, 1.0f);
  // Starts inside the clip, but a negative length draws nothing, neither upward nor downward.
  s->DrawVerticalLine({4, 4}, -3, c, 1.0f);
  // A clip wholly outside the 12 x 12 surface becomes empty, and an empty clip stops all drawing
  // instead of lifting the limit.
  s->SetClipRect({20, 20, 5, 5});
  EXPECT_TRUE(s->ClipRect().IsEmpty());
  s->FillRect({0, 0, 12, 12}, c, 1.0f);
  s->SetPixel({0, 0}, c, 1.0f);
  for (uint32_t v : PackedPixels(*s)) ASSERT_EQ(v, 0u);
}

TEST_P(SurfaceDrawingTest, StraightLinesLeaveTheirLastPixelOut) {
  auto s = Make(8, 6);
  const TColor c = StoredColor(*s, {255, 255, 255});
  s->DrawLine({5, 3}, {5, 3}, c, 1.0f);
  for (uint32_t v : PackedPixels(*s)) ASSERT_EQ(v, 0u);
  s->DrawLine({5, 3}, {5, 0}, c, 1.0f);
  // The line is given upward from row 3 to row 0, yet row 3 is the one missing: the end with the
  // larger coordinate is left out, whichever point comes first.
  for (int y = 0; y < 6; ++y) EXPECT_EQ(s->Pixel({5, y}) == c, y <= 2) << y;
  s->Fill({0, 0, 0});
  s->SetClipRect({0, 2, 8, 3});
  s->DrawVerticalLine({1, 0}, 4, c, 1.0f);
  // The line covers rows 0 to 3 and the clip rows 2 to 4, which leaves rows 2 and 3.
  for (int y = 0; y < 6; ++y) EXPECT_EQ(s->Pixel({1, y}) == c, y == 2 || y == 3) << y;
}

TEST_P(SurfaceDrawingTest, DiagonalLinesUseWuWeights) {
  auto s = Make(5, 3);
  const TColor c = StoredColor(*s, {255, 255, 255});
  const TColor black;
  s->DrawLine({0, 0}, {3, 1}, c, 1.0f);
  // Per column y = x / 3: the pixel on the line gets 1 - f, the one below f.
  for (int x = 0; x <= 3; ++x) {
    // At x = 1, y is 0.333: row 0 gets 0.667 * 256 = 170 and row 1 gets 0.333 * 256 = 85. Unlike
    // straight lines, the end at x = 3 is drawn.
    const double y = x / 3.0;
    const int yi = static_cast<int>(y);
    const float f = static_cast<float>(y - yi);
    const auto expect = [&](float weight) {
      if (weight >= 1.0f) return c;
      if (!(weight > 0.0f)) return black;
      return Blended(*s, c, black, static_cast<int>(weight * 256.0f));
    };
    EXPECT_EQ(s->Pixel({x, yi}), expect(std::max(1.0f - f, 0.0f))) << x;
    // This weight is worked out in double and rounded to float last, the one above is rounded
    // first. Keep the order: the cut to 256ths can turn on the last bit.
    EXPECT_EQ(s->Pixel({x, yi + 1}), expect(std::max(static_cast<float>(1.0 - (yi + 1 - y)), 0.0f)))
        << x;
  }
  EXPECT_EQ(s->Pixel({4, 1}), black);
}

TEST_P(SurfaceDrawingTest, RectangleOutlinesBlendTheirCornersTwice) {
  auto s = Make(6, 5);
  const TColor c = StoredColor(*s, {200, 100, 40});
  s->DrawRect({1, 1, 4, 3}, c, 0.5f);
  // Lines blend through the copier's fill formula.
  auto reference = Make(1, 1);
  // One reference pixel is blended twice in a row, giving the colour after one line and after two.
  reference->PixelCopy()->BlendFillRect({0, 0, 1, 1}, s->PackColor(c), 0.5f);
  const TColor once = reference->Pixel({0, 0});
  reference->PixelCopy()->BlendFillRect({0, 0, 1, 1}, s->PackColor(c), 0.5f);
  const TColor twice = reference->Pixel({0, 0});
  // If both were equal in some format, the corner checks below would prove nothing.
  ASSERT_NE(once, twice);
  // The outline covers columns 1 to 4 and rows 1 to 3; a corner belongs to a horizontal and a
  // vertical line and so is blended by both.
  EXPECT_EQ(s->Pixel({1, 1}), twice);
  EXPECT_EQ(s->Pixel({4, 3}), twice);
  EXPECT_EQ(s->Pixel({2, 1}), once);
  EXPECT_EQ(s->Pixel({1, 2}), once);
  EXPECT_EQ(s->Pixel({2, 2}), TColor());
}

TEST_P(SurfaceDrawingTest, BlendedColumnsMatchTheColumnsOfWiderFills) {
  // One-pixel columns take their own road; every byte must still blend
  // as in a wide fill, over a background of every byte value.
  for (const float opacity : {0.75f, 0.3f, 0.999f}) {
    auto column = Make(3, 256);
    auto wide = Make(3, 256);
    for (TMemorySurface* s : {column.Get(), wide.Get()}) {
      for (int y = 0; y < 256; ++y) {
        // Over the 256 rows each channel takes every byte value once; blue does so because 7
        // shares no factor with 256.
        s->DrawHorizontalLine({0, y}, 3, TColor(y, 255 - y, (y * 7) % 256), 1.0f);
      }
    }
    const TColor ink(200, 17, 96);
    column->DrawVerticalLine({1, 0}, 256, ink, opacity);
    wide->FillRect({0, 0, 3, 256}, ink, opacity);
    for (int y = 0; y < 256; ++y) {
      ASSERT_EQ(column->PackedPixel({1, y}), wide->PackedPixel({1, y})) << y << " " << opacity;
    }
    // Only the column changed.
    EXPECT_NE(column->PackedPixel({0, 100}), wide->PackedPixel({0, 100}));
  }
}

TEST_P(SurfaceDrawingTest, FillsStayInsideTheClip) {
  auto s = Make(6, 6);
  const TColor c = StoredColor(*s, {0, 255, 0});
  s->SetClipRect({2, 2, 10, 10});
  // The overlap of the fill and the clip is columns and rows 2 and 3. The clip asked for 10 x 10
  // and is cut at the surface's edge to 4 x 4.
  s->FillRect({0, 0, 4, 4}, c, 1.0f);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(s->Pixel({x, y}) == c, x >= 2 && x < 4 && y >= 2 && y < 4);
  }
  EXPECT_EQ(s->ClipRect(), (TRect{2, 2, 4, 4}));
}

TEST_P(SurfaceDrawingTest, InterpolatedPixelsAreBilinear) {
  auto s = Make(2, 2);
  const TColor white = StoredColor(*s, {255, 255, 255});
  s->SetPixel({1, 0}, white, 1.0f);
  s->SetPixel({1, 1}, white, 1.0f);
  EXPECT_EQ(s->InterpolatedPixel({1.0f, 0.0f}), white);
  // Halfway between black and white the weight is 128, and truncation gives 127 for a full 255.
  const int half = (white.mRed * 128) >> 8;
  EXPECT_EQ(s->InterpolatedPixel({0.5f, 0.0f}),
            TColor(half, (white.mGreen * 128) >> 8, (white.mBlue * 128) >> 8));
  if (white.mRed == 255) {
    EXPECT_EQ(half, 127);
  }
  // The last column's right neighbour is itself.
  EXPECT_EQ(s->InterpolatedPixel({1.0f, 0.5f}), white);
}

TEST_P(SurfaceDrawingTest, LuminanceHistogramCountsTheWholeSurface) {
  auto s = Make(4, 3);
  s->Fill({255, 255, 255});
  // A clip of one pixel must not matter here: 4 * 3 = 12 pixels are counted.
  s->SetClipRect({0, 0, 1, 1});
  // The bins are not cleared here, so the count of 12 relies on LuminanceHistogram starting them
  // at zero.
  double bins[256];
  double mean = 0;
  EXPECT_EQ(s->LuminanceHistogram(bins, mean), 12);
  const TColor white = StoredColor(*s, {255, 255, 255});
  const int level =
      static_cast<int>(0.299 * white.mRed + 0.587 * white.mGreen + 0.114 * white.mBlue);
  EXPECT_EQ(bins[level], 12.0);
  EXPECT_DOUBLE_EQ(mean, level);
  if (white.mRed == 255) {
    // The weights add up to 1, so full white has to land in the last bin and not slip to 254
    // through rounding.
    EXPECT_EQ(level, 255);
  }
}

TEST_P(SurfaceDrawingTest, ShapesOutsideTheirBoxesNeverReachTheRenderer) {
  auto s = Make(40, 40);
  TPtr<TCountingRenderer> counter(new TCountingRenderer);
  s->SetRenderer(counter);
  // Covers 10 to 29 both ways; the cases below are placed around these edges.
  s->SetClipRect({10, 10, 20, 20});
  const TColor c(255, 0, 0);
  struct TCase {
    const char* mName;
    std::function<void()> mDraw;
    int mCalls;
  };
  const TCase cases[] = {
      {"polyline far left",
       [&] {
         s->DrawPolyline(Points({{0, 0}, {5, 5}}), c, 1, 1);
       },
       0},
      {"polyline widened into the clip",
       [&] {
         // The end at 7 is 3 short of the clip and the shape is still passed on, so the box grows
         // by more than half the line width of 2.
         s->DrawPolyline(Points({{0, 0}, {7, 7}}), c, 1, 2);
       },
       1},
      {"one-point polyline",
       [&] {
         s->DrawPolyline(Points({{15, 15}}), c, 1, 1);
       },
       0},
      {"polygon inside",
       [&] {
         s->DrawPolygon(Points({{12, 12}, {20, 12}, {15, 20}}), c, 1, 1);
       },
       1},
      {"filled polygon at the clip's right",
       [&] {
         // Column 30 is the first one past the clip and 29, in the next case, the last one inside.
         s->FillPolygon(Points({{30, 12}, {35, 20}}), c, 1);
       },
       0},
      {"filled polygon touching",
       [&] {
         s->FillPolygon(Points({{29, 12}, {35, 20}}), c, 1);
       },
       1},
      {"ellipse negative radius",
       [&] {
         s->DrawEllipse({20, 20}, -1, 5, c, 1, 1);
       },
       0},
      {"filled ellipse not-a-number radius",
       [&] {
         s->FillEllipse({20, 20}, 5, std::nanf(""), c, 1);
       },
       0},
      {"circle below",
       [&] {
         // The circle's top is at 36 - 5 = 31, below the clip's last row 29.
         s->FillCircle({20, 36}, 5, c, 1);
       },
       0},
      {"circle inside",
       [&] {
         s->DrawCircle({20, 20}, 5, c, 1, 1);
       },
       1},
      {"frame around the clip",
       [&] {
         // The frame runs from 5 to 34 and surrounds the clip: the boxes overlap, but the outline
         // itself passes outside and would not be seen.
         s->DrawRoundedRect({5, 5, 30, 30}, c, 1, 2, 3, 3, 3, 3);
       },
       0},
      {"frame crossing the clip",
       [&] {
         s->DrawRoundedRect({15, 5, 30, 30}, c, 1, 2, 3, 3, 3, 3);
       },
       1},
      {"frame outside",
       [&] {
         s->DrawRoundedRect({33, 33, 5, 5}, c, 1, 1, 0, 0, 0, 0);
       },
       0},
      {"empty frame",
       [&] {
         s->DrawRoundedRect({15, 15, 0, 4}, c, 1, 1, 2, 2, 2, 2);
       },
       0},
  };
  for (const TCase& k : cases) {
    counter->mCalls = 0;
    k.mDraw();
    EXPECT_EQ(counter->mCalls, k.mCalls) << k.mName;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, SurfaceDrawingTest, testing::ValuesIn(kAllPixelFormats),
                         PixelFormatName);

}  // namespace velmora
