/*
 * Pins down the Bessel function and the Kaiser-windowed band-pass design by values that can be
 * worked out by hand. The tests let the design fill a buffer and then look at single taps or their
 * sum. The centre tap equals twice the bandwidth over the sample rate, and the outer taps are an
 * ideal sinc times the window.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "dsp/library/fir/FirDesign.h"

namespace velmora {

namespace {

TEST(FirDesign, BesselI0FollowsItsSeries) {
  EXPECT_EQ(BesselI0(0.0), 1.0);
  EXPECT_NEAR(BesselI0(1.0), 1.2660658777520082, 1e-6);
  EXPECT_TRUE(std::isnan(BesselI0(std::nan(""))));
}

// The outermost tap carries the window weight I0(0) / I0(beta), so the
// Kaiser parameter of each attenuation shows in it.
TEST(FirDesign, KaiserParameterFollowsTheAttenuation) {
  struct Case {
    double attenuation;
    double beta;
  };
  // The attenuations cover the ranges of Kaiser's rule: above 50 dB, 21 to 50, and below 21, where
  // beta is 0 and the window flat. For 96 dB beta is 0.1102 x (96 - 8.7) = 9.62046.
  const Case cases[] = {{96.0, 9.62046}, {48.0, 4.31249}, {24.0, 1.14317}, {20.0, 0.0}};
  for (const Case& c : cases) {
    std::vector<double> taps(7);
    DesignKaiserBandpassFir(taps.data(), 7, 1.0, 0.0, 0.1, c.attenuation);
    const double pi = std::numbers::pi;
    // Tap 6 lies three samples from the centre tap 3, so dividing by the sinc at offset 3 leaves
    // the bare window weight.
    const double ideal = std::sin(2.0 * pi * 3 * 0.1) / (pi * 3);
    EXPECT_NEAR(taps[6] / ideal, 1.0 / BesselI0(c.beta), 1e-5) << c.attenuation;
    EXPECT_NEAR(taps[3], 0.2, 1e-15) << c.attenuation;
  }
}

TEST(FirDesign, TapsAreSymmetric) {
  std::vector<double> taps(63);
  DesignKaiserBandpassFir(taps.data(), 63, 1.0, 0.0, 0.115, 96.0);
  for (int j = 0; j < 63; ++j) EXPECT_EQ(taps[j], taps[62 - j]) << j;
  EXPECT_NEAR(taps[31], 0.23, 1e-12);
}

TEST(FirDesign, FullBandIsAUnitImpulse) {
  std::vector<double> taps(33);
  DesignKaiserBandpassFir(taps.data(), 33, 48000.0, 0.0, 24000.0, 48.0);
  for (int j = 0; j < 33; ++j) EXPECT_NEAR(taps[j], j == 16 ? 1.0 : 0.0, 1e-15) << j;
}

TEST(FirDesign, EmptyBandIsSilent) {
  // Filled with 1.0 so that a tap the design fails to write shows up.
  std::vector<double> taps(65, 1.0);
  DesignKaiserBandpassFir(taps.data(), 65, 1.0, 0.2, 0.2, 48.0);
  for (double tap : taps) EXPECT_EQ(tap, 0.0);
}

TEST(FirDesign, BandPassRemovesDirectCurrent) {
  std::vector<double> taps(65);
  DesignKaiserBandpassFir(taps.data(), 65, 1.0, 0.1, 0.3, 60.0);
  double sum = 0.0;
  for (double tap : taps) sum += tap;
  EXPECT_NEAR(sum, 0.0, 1e-3);
}

TEST(FirDesign, DegenerateCountsStayDefined) {
  double single = 5.0;
  DesignKaiserBandpassFir(&single, 1, 1.0, 0.0, 0.25, 96.0);
  EXPECT_EQ(single, 0.5);
  std::vector<double> even(4, 7.0);
  DesignKaiserBandpassFir(even.data(), 4, 1.0, 0.0, 0.25, 96.0);
  for (double tap : even) EXPECT_TRUE(std::isfinite(tap));
  // Nothing can be inspected here: returning without touching the null buffer is the whole test.
  DesignKaiserBandpassFir(nullptr, 5, 1.0, 0.0, 0.25, 96.0);
}

}  // namespace

}  // namespace velmora
