#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "ResamplerTestSupport.h"

namespace velmora {

namespace {

using ResamplerTest::SharedResampler;

TEST(ResamplerTables, SincRowsHoldTheWindowedSinc) {
  const TResampler& r = SharedResampler();
  const float* row0 = r.SincRow(0);
  EXPECT_EQ(row0[31], 1.0f);
  for (int k = 0; k < 64; ++k)
    if (k != 31) {
      EXPECT_NEAR(row0[k], 0.0f, 1e-15f) << k;
    }

  const float* half = r.SincRow(2048);
  EXPECT_EQ(half[31], half[32]);
  EXPECT_NEAR(half[31], 0.63624f, 1e-5f);
  EXPECT_EQ(half[0], half[63]);
  EXPECT_NEAR(half[0], -6.086e-6f, 1e-8f);

  // Spot checks against the formula, and the row sums.
  const double pi = 3.141592653589793;
  for (int phase : {1, 777, 2048, 4095}) {
    const float* row = r.SincRow(phase);
    double sum = 0.0;
    for (int k = 0; k < 64; ++k) {
      const double t = phase / 4096.0 - (k - 31);
      const double c = std::cos(t * pi / 64.0);
      EXPECT_NEAR(row[k], std::sin(pi * t) / (pi * t) * c * c, 1e-7) << phase << " " << k;
      sum += row[k];
    }
    EXPECT_NEAR(sum, 1.0, 1e-5) << phase;
  }
}

TEST(ResamplerTables, CubicWeightsAreCatmullRom) {
  const TResampler& r = SharedResampler();
  const float expected0[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  const float expectedHalf[4] = {-0.0625f, 0.5625f, 0.5625f, -0.0625f};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(r.CubicTable(c)[0], expected0[c]) << c;
    EXPECT_EQ(r.CubicTable(c)[2048], expectedHalf[c]) << c;
  }
  for (int phase = 0; phase < 4096; phase += 13) {
    const double x = phase / 4096.0;
    const double weights[4] = {-0.5 * x * x * x + x * x - 0.5 * x, 1.5 * x * x * x - 2.5 * x * x + 1,
                               -1.5 * x * x * x + 2 * x * x + 0.5 * x, 0.5 * x * x * x - 0.5 * x * x};
    double sum = 0.0;
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(r.CubicTable(c)[phase], weights[c], 1e-7) << phase << " " << c;
      sum += r.CubicTable(c)[phase];
    }
    // The kernels read the same weights side by side.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(r.CubicRow(uint32_t(phase))[c], r.CubicTable(c)[phase]);
    EXPECT_NEAR(sum, 1.0, 1e-6) << phase;
  }
}

TEST(ResamplerTables, LinearEntriesAreTheFraction) {
  const TResampler& r = SharedResampler();
  EXPECT_EQ(r.LinearTable()[0], 0.0f);
  EXPECT_EQ(r.LinearTable()[2048], 0.5f);
  EXPECT_EQ(r.LinearTable()[4095], 4095.0f / 4096.0f);
  // The phase is the top 12 bits of the fraction.
  EXPECT_EQ(0xffffffffu >> 20, 4095u);
  EXPECT_EQ(0x000fffffu >> 20, 0u);
}

// Every engine reads one process-wide set: once its sinc rows are needed
// (more than once) it must hold what a set of its own would, bit for bit,
// so that sharing changes no output sample.
TEST(ResamplerTables, TheSharedSetIsOneAndEqualsAFreshlyBuiltOne) {
  const TResampler& shared = SharedResampler();
  EXPECT_EQ(&shared, &SharedResampler());
  const auto fresh = std::make_unique<TResampler>();
  EXPECT_EQ(
      0, std::memcmp(shared.SincRow(0), fresh->SincRow(0), sizeof(float) * TResampler::kTableSize));
  EXPECT_EQ(0, std::memcmp(shared.CubicRow(0), fresh->CubicRow(0),
                           sizeof(float) * TResampler::kCubicTableSize));
}

TEST(ResamplerTables, SizesAreFixed) {
  EXPECT_EQ(TResampler::kTableSize, 282624);
  EXPECT_GE(sizeof(TResampler), size_t(1130496));
}

}  // namespace

}  // namespace velmora
