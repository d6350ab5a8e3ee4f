// Fills, a filled ellipse and a smoothed stretch on a 1024 x 768 BGRA32
// surface, each in rounds that alternate our surface, AGG used directly
// and a cairo image surface over the same buffer, so that the ratios
// compare the three under the same machine load. ratio_to_agg and
// ratio_to_cairo are our time over theirs (below 1 is faster). The aims:
// opaque fills within 10 % of the faster peer, the ellipse within 10 % of
// AGG, translucent fills at least half cairo's rate (ratio_to_cairo up
// to 2).

#include <agg_ellipse.h>
#include <agg_image_accessors.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>
#include <agg_span_image_filter_rgba.h>
#include <agg_span_interpolator_linear.h>
#include <agg_trans_affine.h>
#include <benchmark/benchmark.h>
#include <cairo.h>

#include "SurfaceBenchTarget.h"

namespace velmora {

namespace {

const TColor kColor(40, 120, 220);

// cairo takes channels from 0 to 1, so 40 becomes about 0.157. It premultiplies the opacity
// itself.
void CairoColor(cairo_t* cairo, double opacity) {
  cairo_set_source_rgba(cairo, kColor.mRed / 255.0, kColor.mGreen / 255.0, kColor.mBlue / 255.0,
                        opacity);
}

void FillRect(benchmark::State& bench, float opacity) {
  TTarget target;
  // AGG's alpha is an integer from 0 to 255 and the cast cuts off the fraction: an opacity of 0.5
  // gives 127, 1.0 gives 255.
  const agg::rgba8 aggColor(kColor.mRed, kColor.mGreen, kColor.mBlue,
                            static_cast<unsigned>(opacity * 255.0f));
  RunThreeWay(
      bench,
      [&] {
        target.mpSurface->FillRect({0, 0, kWidth, kHeight}, kColor, opacity);
      },
      [&] {
        // copy_bar overwrites pixels without reading them, as an opaque fill allows; blend_bar
        // mixes by the colour's alpha. Both include their far corner, hence 1023 and 767.
        if (opacity >= 1.0f) {
          target.mBase.copy_bar(0, 0, kWidth - 1, kHeight - 1, aggColor);
        } else {
          target.mBase.blend_bar(0, 0, kWidth - 1, kHeight - 1, aggColor, agg::cover_full);
        }
      },
      [&] {
        CairoColor(target.mpCairo, opacity);
        cairo_rectangle(target.mpCairo, 0, 0, kWidth, kHeight);
        // cairo_fill also clears the path, so the rectangles of earlier rounds don't pile up.
        cairo_fill(target.mpCairo);
      });
}

void BM_FillRectOpaque(benchmark::State& bench) { FillRect(bench, 1.0f); }
void BM_FillRectTranslucent(benchmark::State& bench) { FillRect(bench, 0.5f); }

void BM_FillEllipse(benchmark::State& bench) {
  TTarget target;
  // The fractions put the edge between pixels, so the sides have partly covered pixels to blend.
  // The ellipse ends near x = 912 and y = 684, inside the surface, so nothing is clipped.
  const TPointF centre{kWidth / 2.0f + 0.3f, kHeight / 2.0f + 0.2f};
  const float rx = 400.0f, ry = 300.0f, opacity = 0.8f;
  // The rasterizer and scanline live outside the rounds, so their memory is reused and AGG isn't
  // timed allocating it anew.
  agg::rasterizer_scanline_aa<> rasterizer;
  agg::scanline_u8 scanline;
  const agg::rgba8 aggColor(kColor.mRed, kColor.mGreen, kColor.mBlue,
                            static_cast<unsigned>(opacity * 255.0f));
  RunThreeWay(
      bench, [&] { target.mpSurface->FillEllipse(centre, rx, ry, kColor, opacity); },
      [&] {
        agg::ellipse ellipse(centre.mX, centre.mY, rx, ry, EllipseSteps(rx, ry));
        // Without the reset the outlines of earlier rounds would stay in the rasterizer.
        rasterizer.reset();
        rasterizer.add_path(ellipse);
        agg::render_scanlines_aa_solid(rasterizer, scanline, target.mBase, aggColor);
      },
      [&] {
        // cairo has no ellipse call, so a unit circle is drawn under a scale by the radii. The
        // path isn't part of the saved state and survives cairo_restore, but the source colour is,
        // so it is set afterwards.
        cairo_save(target.mpCairo);
        cairo_translate(target.mpCairo, centre.mX, centre.mY);
        cairo_scale(target.mpCairo, rx, ry);
        cairo_arc(target.mpCairo, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(target.mpCairo);
        CairoColor(target.mpCairo, opacity);
        cairo_fill(target.mpCairo);
      });
}

void BM_SmoothStretchBlit(benchmark::State& bench) {
  TTarget target;
  // Half the target's size each way, 512 x 384, so the stretch doubles both sides.
  TTarget source(kWidth / 2, kHeight / 2);
  for (int y = 0; y < kHeight / 2; ++y) {
    for (int x = 0; x < kWidth / 2; ++x)
      source.mpSurface->SetPixel({x, y}, {x & 0xFF, y & 0xFF, (x ^ y) & 0xFF}, 1.0f);
  }
  // The pixels were written behind cairo's back, and it must be told before it reads the surface.
  cairo_surface_mark_dirty(source.mpCairoSurface);
  // AGG: a bilinear image filter over the source, scaled by two.
  agg::trans_affine toSource = agg::trans_affine_scaling(2.0);
  // The filter asks, for each target pixel, where to read in the source, so it needs the inverse:
  // a scale of 0.5, which takes x = 1000 to 500.
  toSource.invert();
  using TInterpolator = agg::span_interpolator_linear<>;
  using TAccessor = agg::image_accessor_clone<TAggFormat>;
  using TFilter = agg::span_image_filter_rgba_bilinear<TAccessor, TInterpolator>;
  TInterpolator interpolator(toSource);
  // The bilinear filter also reads neighbouring pixels; past the border this accessor repeats the
  // nearest edge pixel.
  TAccessor accessor(source.mFormat);
  TFilter filter(accessor, interpolator);
  agg::span_allocator<agg::rgba8> spans;
  agg::rasterizer_scanline_aa<> rasterizer;
  agg::scanline_u8 scanline;
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source.mpCairoSurface);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
  cairo_matrix_t scale;
  // A pattern matrix also maps from target to source, so doubling the size takes 0.5 here, not 2.
  cairo_matrix_init_scale(&scale, 0.5, 0.5);
  cairo_pattern_set_matrix(pattern, &scale);
  RunThreeWay(
      bench,
      [&] {
        target.mpSurface->StretchBlit({0, 0, kWidth, kHeight}, source.mpSurface.Get(),
                                      {0, 0, kWidth / 2, kHeight / 2}, 1.0f, true);
      },
      [&] {
        rasterizer.reset();
        // The outline covers the whole target, and the filter supplies the colours inside it.
        rasterizer.move_to_d(0, 0);
        rasterizer.line_to_d(kWidth, 0);
        rasterizer.line_to_d(kWidth, kHeight);
        rasterizer.line_to_d(0, kHeight);
        agg::render_scanlines_aa(rasterizer, scanline, target.mBase, spans, filter);
      },
      [&] {
        // SOURCE replaces the target's pixels instead of blending over them; the default OVER is
        // put back after the paint.
        cairo_set_operator(target.mpCairo, CAIRO_OPERATOR_SOURCE);
        cairo_set_source(target.mpCairo, pattern);
        cairo_paint(target.mpCairo);
        cairo_set_operator(target.mpCairo, CAIRO_OPERATOR_OVER);
      });
  // Drops only this function's reference; the context keeps its own while the pattern is its
  // source.
  cairo_pattern_destroy(pattern);
}

BENCHMARK(BM_FillRectOpaque)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillRectTranslucent)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillEllipse)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmoothStretchBlit)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace velmora

// Supplies main. FontBench.cpp defines none, so a program built from both takes it from here, and
// a second one would clash at link time.
BENCHMARK_MAIN();
