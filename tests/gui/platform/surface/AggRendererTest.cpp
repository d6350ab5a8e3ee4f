/*
 * Draws shapes on small memory surfaces through the AGG renderer and reads the pixels back to
 * check clipping, coverage, blending and line gamma. The parameterised suite runs once for each
 * entry of kAllPixelFormats, while the two plain tests at the end fix their own format. Expected
 * values come from AGG's integer arithmetic redone here, from geometry, from a second surface
 * drawn another way, or from a bare AGG pipeline. Exact comparisons therefore depend on the
 * renderer keeping AGG's rounding and step counts.
 */
#include <agg_conv_stroke.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_rounded_rect.h>
#include <agg_scanline_u.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "gui/platform/surface/SurfaceTestSupport.h"

namespace velmora {

namespace {

// AGG's 8-bit product with rounding, and its blend of p towards q at a.
int AggMultiply(int a, int b) {
  // Divides by 255 with shifts alone: 204 * 128 + 128 is 26240, and (102 + 26240) >> 8 gives 102,
  // where the exact quotient is 102.4.
  const int t = a * b + 128;
  return ((t >> 8) + t) >> 8;
}
int AggLerp(int p, int q, int a) {
  // The shifts round negative values down, so a falling blend takes 1 off first. From 200 to 100
  // at 255 the step is exactly -100 and q is reached; at 0 the step is 0 and p stays.
  const int t = (q - p) * a + 128 - (p > q ? 1 : 0);
  return p + (((t >> 8) + t) >> 8);
}

}  // namespace

class AggRendererTest : public testing::TestWithParam<TPixelFormatId> {
 protected:
  TPtr<TMemorySurface> Make(int width, int height) {
    return MakeLockedSurface(width, height, GetParam());
  }
};

TEST_P(AggRendererTest, ShapesLeaveEverythingOutsideTheClipAlone) {
  const TColor background(30, 60, 90), ink(250, 240, 10);
  const std::function<void(TSurface&)> shapes[] = {
      [&](TSurface& s) {
        s.FillEllipse({10, 10}, 9, 7, ink, 1.0f);
      },
      [&](TSurface& s) {
        s.DrawEllipse({10, 10}, 8, 8, ink, 0.7f, 3.0f);
      },
      [&](TSurface& s) {
        s.DrawPolyline(Points({{0, 0}, {19, 19}, {0, 19}}), ink, 1.0f, 2.5f);
      },
      [&](TSurface& s) {
        s.DrawPolygon(Points({{1, 1}, {18, 3}, {9, 18}}), ink, 1.0f, 4.0f);
      },
      [&](TSurface& s) {
        // The corners lie beyond the surface on several sides, so negative and too large
        // coordinates must be clipped as well.
        s.FillPolygon(Points({{-5, -5}, {25, 0}, {10, 25}}), ink, 0.5f);
      },
      [&](TSurface& s) {
        s.DrawRoundedRect({7, 2, 12, 16}, ink, 1.0f, 3.0f, 2, 4, 6, 8);
      },
  };
  for (size_t shape = 0; shape < std::size(shapes); ++shape) {
    const auto& draw = shapes[shape];
    SCOPED_TRACE(shape);
    auto s = Make(20, 20);
    s->Fill(background);
    const std::vector<uint32_t> before = PackedPixels(*s);
    // Left, top, width and height: the clip holds columns 5 to 12 and rows 6 to 12, as the
    // half-open test below spells out.
    s->SetClipRect({5, 6, 8, 7});
    draw(*s);
    const std::vector<uint32_t> after = PackedPixels(*s);
    int changedInside = 0;
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 20; ++x) {
        const bool inside = x >= 5 && x < 13 && y >= 6 && y < 13;
        const bool changed = after[y * 20 + x] != before[y * 20 + x];
        if (inside) {
          changedInside += changed;
        } else {
          ASSERT_FALSE(changed) << x << "," << y;
        }
      }
    }
    // Without this a renderer that draws nothing would pass.
    EXPECT_GT(changedInside, 0);
  }
}

TEST_P(AggRendererTest, PolygonsCloseWhatPolylinesLeaveOpen) {
  // With corners on half pixels, a stroke 1 wide fills row 2 and column 2 exactly, from 2 to 3.
  const TPointList triangle = Points({{2.5f, 2.5f}, {17.5f, 2.5f}, {2.5f, 17.5f}});
  auto open = Make(20, 20);
  auto closed = Make(20, 20);
  open->DrawPolyline(triangle, {255, 255, 255}, 1.0f, 1.0f);
  closed->DrawPolygon(triangle, {255, 255, 255}, 1.0f, 1.0f);
  // Both draw the legs A-B and B-C; only the polygon draws C-A back.
  EXPECT_NE(open->PackedPixel({10, 2}), 0u);
  // The centre of this pixel, (9.5, 10.5), lies on B-C, where x + y is 20.
  EXPECT_NE(open->PackedPixel({9, 10}), 0u);
  EXPECT_EQ(open->PackedPixel({2, 10}), 0u);
  EXPECT_NE(closed->PackedPixel({2, 10}), 0u);
  EXPECT_EQ(closed->PackedPixel({10, 2}), open->PackedPixel({10, 2}));
}

TEST_P(AggRendererTest, FilledCirclesCoverTheirArea) {
  EXPECT_EQ(EllipseSteps(10, 10), 19);
  auto s = Make(30, 30);
  // Dividing by the green that full white reads back as turns the sum into an area in pixels,
  // whatever the depth of the format.
  const TColor white = StoredColor(*s, {255, 255, 255});
  s->FillEllipse({15, 15}, 10, 10, {255, 255, 255}, 1.0f);
  double covered = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) covered += static_cast<double>(s->Pixel({x, y}).mGreen);
  }
  covered /= white.mGreen;
  // The 19-gon inscribed in the circle, 1.8 % short of pi r^2; 18 or 20
  // steps would differ by half a pixel.
  const double inscribed = 19.0 / 2.0 * 100.0 * std::sin(2.0 * M_PI / 19.0);
  // 19 steps give 308.46, 18 give 307.82 and 20 give 309.02, so a margin of 0.3 tells them apart.
  // The true circle has 314.16, which the 2 % margin below still admits.
  EXPECT_NEAR(covered, inscribed, 0.3);
  EXPECT_NEAR(covered, M_PI * 100.0, M_PI * 2.0);
}

TEST_P(AggRendererTest, RepeatedDiscsDrawWhatFreshRasterizingDraws) {
  // One renderer reuses the coverage of equal discs; a fresh renderer per
  // disc rasterizes each anew. Overlaps, fractions, five sizes (more than
  // the reused ones), clip edges and a clip change must not tell them apart.
  struct TDisc {
    TPointF mCentre;
    float mRadiusX, mRadiusY;
    TColor mColor;
    float mOpacity;
  };
  std::vector<TDisc> discs;
  const float radii[][2] = {{2, 2}, {3, 3}, {2.5f, 2.5f}, {4, 4}, {3.3f, 2.7f}};
  for (int i = 0; i < 60; ++i) {
    const float* r = radii[i % 5];
    // Changes every five discs, so each of the five sizes is drawn at whole, half and quarter
    // offsets.
    const float fraction = (i / 5) % 3 == 0 ? 0.0f : ((i / 5) % 3 == 1 ? 0.5f : 0.25f);
    discs.push_back(TDisc{{float(2 + (i * 7) % 36) + fraction, float(1 + (i * 5) % 30) + fraction},
                          r[0], r[1], TColor(40 + i * 3, 250 - i * 2, (i * 37) % 256),
                          i % 4 == 0 ? 0.6f : 1.0f});
  }
  auto reused = Make(40, 32);
  auto fresh = Make(40, 32);
  for (TMemorySurface* s : {reused.Get(), fresh.Get()}) {
    s->Fill({20, 30, 40});
    s->SetClipRect({1, 2, 37, 28});
  }
  for (size_t i = 0; i < discs.size(); ++i) {
    // Coverage kept from before the change must not bring the old clip along.
    if (i == 30) {
      for (TMemorySurface* s : {reused.Get(), fresh.Get()}) s->SetClipRect({5, 0, 30, 32});
    }
    const TDisc& d = discs[i];
    // Replacing the renderer drops whatever it kept, while the pixels drawn so far stay in the
    // surface.
    fresh->SetRenderer(CreateAggRenderer(fresh->Format().mFormatId, *fresh));
    for (TMemorySurface* s : {reused.Get(), fresh.Get()}) {
      s->FillEllipse(d.mCentre, d.mRadiusX, d.mRadiusY, d.mColor, d.mOpacity);
    }
  }
  EXPECT_EQ(std::memcmp(reused->Buffer(), fresh->Buffer(), reused->BufferBytes()), 0);
}

TEST_P(AggRendererTest, HalfPixelEdgesBlendByCoverage) {
  // A square from 2.5 to 7.5: edge pixels are half covered (128 of 256),
  // corners a quarter (64), the inside whole.
  const TColor background(10, 20, 30), ink(200, 100, 50);
  const float opacity = 0.8f;
  const int alpha = static_cast<int>(opacity * 255.0f);
  auto s = Make(10, 10);
  s->Fill(background);
  s->FillPolygon(Points({{2.5f, 2.5f}, {7.5f, 2.5f}, {7.5f, 7.5f}, {2.5f, 7.5f}}), ink, opacity);
  if (GetParam() == TPixelFormatId::kBgr24 || GetParam() == TPixelFormatId::kBgra32) {
    // With alpha 204, covers of 255, 128 and 64 become 204, 102 and 51, which take red from 10 to
    // 162, 86 and 48.
    auto expect = [&](int cover) {
      const int a = AggMultiply(alpha, cover);
      return TColor(AggLerp(background.mRed, ink.mRed, a),
                    AggLerp(background.mGreen, ink.mGreen, a),
                    AggLerp(background.mBlue, ink.mBlue, a));
    };
    EXPECT_EQ(s->Pixel({4, 4}), expect(255));
    EXPECT_EQ(s->Pixel({2, 4}), expect(128));
    EXPECT_EQ(s->Pixel({4, 7}), expect(128));
    EXPECT_EQ(s->Pixel({7, 7}), expect(64));
    EXPECT_EQ(s->Pixel({1, 4}), background);
    if (GetParam() == TPixelFormatId::kBgra32) {
      // The alpha byte of pixel (2, 2), a corner only a quarter covered: partial coverage must not
      // lower it.
      EXPECT_EQ(s->Buffer()[(2 * 10 + 2) * 4 + 3], 255);
    }
  } else {
    // The packed formats blend at 16 bits: check the order of the steps.
    const int inside = s->Pixel({4, 4}).mRed, edge = s->Pixel({2, 4}).mRed,
              corner = s->Pixel({7, 7}).mRed;
    EXPECT_GT(inside, edge);
    EXPECT_GT(edge, corner);
    EXPECT_GT(corner, s->Pixel({1, 4}).mRed);
  }
}

TEST_P(AggRendererTest, LineGammaFollowsBrightness) {
  // Light lines (brightness above 0.3) bend coverage up with 0.65, dark
  // ones down with 1.25: partly covered pixels show it relative to the
  // line's own colour.
  auto relativeEdge = [&](int grey) {
    auto s = MakeLockedSurface(20, 12, TPixelFormatId::kBgra32);
    // The stroke runs from 4.8 to 5.8, covering row 5 by 0.8 and row 4 by 0.2. The loop picks the
    // brighter of such partial rows.
    s->DrawPolyline(Points({{1.0f, 5.3f}, {18.0f, 5.3f}}), {grey, grey, grey}, 1.0f, 1.0f);
    double best = 0;
    for (int y = 0; y < 12; ++y) {
      const double v = s->Pixel({10, y}).mGreen / static_cast<double>(grey);
      if (v < 0.95 && v > best) best = v;
    }
    return best;
  };
  // 77 / 255 is 0.302 and 76 / 255 is 0.298, so neighbouring greys fall on either side of the
  // threshold.
  const double white = relativeEdge(255), light = relativeEdge(77), dark = relativeEdge(76);
  EXPECT_NEAR(light, white, 0.03);
  // A coverage of 0.8 becomes about 0.865 with 0.65 and 0.757 with 1.25, a gap just above 0.1.
  EXPECT_LT(dark, light - 0.1);
}

TEST(AggRendererFormatTest, RoundedFramesNormaliseTheirRadii) {
  // {0, 0, 10, 10} at width 2 and radius 8: the stroke runs from (1, 1) to
  // (9, 9) with every radius shrunk to 4.
  auto s = MakeLockedSurface(12, 12, TPixelFormatId::kBgra32);
  // Two radii of 8 need 16 along a side of 8, so they are halved.
  s->DrawRoundedRect({0, 0, 10, 10}, {255, 255, 255}, 1.0f, 2.0f, 8, 8, 8, 8);

  std::vector<uint8_t> reference(12 * 12 * 4, 0);
  agg::rendering_buffer buffer(reference.data(), 12, 12, 12 * 4);
  agg::pixfmt_bgra32 format(buffer);
  agg::renderer_base<agg::pixfmt_bgra32> base(format);
  agg::rounded_rect frame(1, 1, 9, 9, 4);
  agg::conv_stroke<agg::rounded_rect> stroke(frame);
  stroke.width(2.0);
  // No gamma is set, so the frame must match plain coverage, without the bend that polylines get.
  agg::rasterizer_scanline_aa<> rasterizer;
  rasterizer.add_path(stroke);
  agg::scanline_u8 scanline;
  agg::render_scanlines_aa_solid(rasterizer, scanline, base, agg::rgba8(255, 255, 255, 255));
  EXPECT_EQ(std::memcmp(s->Buffer(), reference.data(), reference.size()), 0);
}

TEST(AggRendererFormatTest, UnknownFormatIdsDrawRgb555WithBitFifteen) {
  auto s = MakeLockedSurface(8, 8, TPixelFormatId::kRgb555);
  s->SetRenderer(CreateAggRenderer(static_cast<TPixelFormatId>(7), *s));
  s->FillPolygon(Points({{0, 0}, {8, 0}, {8, 8}, {0, 8}}), {255, 0, 0}, 1.0f);
  EXPECT_EQ(s->PackedPixel({3, 3}), 0xFC00u);
  s->FillEllipse({4, 4}, 3.3f, 2.7f, {0, 90, 200}, 0.6f);
  // The polygon has covered the whole surface, so each pixel must hold the bit, including those
  // the translucent ellipse blended over.
  for (uint32_t v : PackedPixels(*s)) ASSERT_NE(v & 0x8000u, 0u);
  // The surface's own packing leaves the bit clear, so keyed copies see
  // a different colour.
  EXPECT_EQ(s->PackColor({255, 0, 0}), 0x7C00u);
}

INSTANTIATE_TEST_SUITE_P(Formats, AggRendererTest, testing::ValuesIn(kAllPixelFormats),
                         PixelFormatName);

}  // namespace velmora
