#pragma once

// What the surface and text benchmarks share: one BGRA32 buffer seen as
// our surface, AGG's pixel format and a cairo image surface, and rounds
// that alternate the three.

#include <agg_pixfmt_rgba.h>
#include <agg_renderer_base.h>
#include <agg_rendering_buffer.h>
#include <benchmark/benchmark.h>
#include <cairo.h>

#include "gui/platform/surface/MemorySurface.h"
#include "support/PeerRounds.h"

namespace velmora {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

using TAggFormat = agg::pixfmt_bgra32;
using TAggBase = agg::renderer_base<TAggFormat>;

// One buffer seen three ways: our surface, AGG's pixel format and cairo.
struct TTarget {
  explicit TTarget(int width = kWidth, int height = kHeight)
      : mpSurface(new TMemorySurface({width, height}, TPixelFormatId::kBgra32)),
        mBuffer((mpSurface->Lock(), mpSurface->Buffer()), width, height, mpSurface->BufferPitch()),
        mFormat(mBuffer),
        mBase(mFormat) {
    mpCairoSurface = cairo_image_surface_create_for_data(mpSurface->Buffer(), CAIRO_FORMAT_ARGB32,
                                                         width, height, mpSurface->BufferPitch());
    mpCairo = cairo_create(mpCairoSurface);
    mpSurface->Fill({200, 200, 200});
  }
  ~TTarget() {
    cairo_destroy(mpCairo);
    cairo_surface_destroy(mpCairoSurface);
  }
  TTarget(const TTarget&) = delete;
  TTarget& operator=(const TTarget&) = delete;

  TPtr<TMemorySurface> mpSurface;
  agg::rendering_buffer mBuffer;
  TAggFormat mFormat;
  TAggBase mBase;
  cairo_surface_t* mpCairoSurface = nullptr;
  cairo_t* mpCairo = nullptr;
};

// Our round, AGG's and cairo's in turns, each timed; ours is the
// iteration's time.
template <typename TOurs, typename TAgg, typename TCairo>
void RunThreeWay(benchmark::State& bench, TOurs&& ours, TAgg&& agg, TCairo&& cairo) {
  double oursSeconds = 0.0, aggSeconds = 0.0, cairoSeconds = 0.0;
  PeerRounds::TTurns turns;
  for (auto _ : bench) {
    turns.Run(
        [&] {
          const double round = PeerRounds::TimeOf(ours);
          bench.SetIterationTime(round);
          oursSeconds += round;
        },
        [&] { aggSeconds += PeerRounds::TimeOf(agg); },
        [&] { cairoSeconds += PeerRounds::TimeOf(cairo); });
  }
  const double rounds = static_cast<double>(bench.iterations());
  bench.counters["us_per_round"] = oursSeconds * 1e6 / rounds;
  bench.counters["agg_us_per_round"] = aggSeconds * 1e6 / rounds;
  bench.counters["cairo_us_per_round"] = cairoSeconds * 1e6 / rounds;
  bench.counters["ratio_to_agg"] = oursSeconds / aggSeconds;
  bench.counters["ratio_to_cairo"] = oursSeconds / cairoSeconds;
}

}  // namespace velmora
