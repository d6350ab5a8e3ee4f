/*
 * Checks the two Linkwitz-Riley splitters, the typed tests running once per kind, and the pair
 * that holds a low and a high splitter. A test sets rate and position, then feeds noise, a
 * constant or an impulse, and compares the bands with the ideal response, with a twin splitter or
 * with a limit. Position gives the wanted split frequency, while rate and position together give
 * the designed one, which may be lower. The curve tables must be filled before a splitter is used.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "devices/registry/routing/BandSplitters.h"
#include "dsp/library/CurveTables.h"
#include "dsp/library/filters/CrossoverSplitter.h"
#include "dsp/library/filters/CrossoverTestSupport.h"

namespace velmora {

namespace {

// Shared by both splitter kinds. The choice of kOrder only tells TLR4Splitter from the rest, so a
// further kind in the type list would be measured as order 4 unless that line is extended.
template <typename TSplitter>
class BandSplitterTest : public ::testing::Test {
 protected:
  BandSplitterTest() { InitCurveLookupTables(); }

  // The Butterworth order of each band, half the Linkwitz-Riley order.
  static constexpr int32_t kOrder = std::is_same_v<TSplitter, TLR4Splitter> ? 2 : 4;

  // Adapts a stereo splitter to the mono step the crossover helpers take. The right input is
  // silent and its outputs must be exactly zero, so each helper run also checks that the left
  // channel does not leak into the right. The lambda holds a reference, so the splitter must
  // outlive it.
  static CrossoverTest::TSplitStep LeftOf(TSplitter& splitter) {
    return [&splitter](float x, float& low, float& high) {
      float lowRight = 0.0f;
      float highRight = 0.0f;
      splitter.ProcessSample(x, 0.0f, &low, &lowRight, &high, &highRight);
      EXPECT_EQ(0.0f, lowRight);
      EXPECT_EQ(0.0f, highRight);
    };
  }
};

using TSplitterKinds = ::testing::Types<TLR4Splitter, TLR8Splitter>;
TYPED_TEST_SUITE(BandSplitterTest, TSplitterKinds);

TYPED_TEST(BandSplitterTest, PositionsMapOnto12HzTo22000Hz) {
  TypeParam splitter;
  EXPECT_EQ(12.0, splitter.SplitFrequency());
  EXPECT_EQ(44100.0, splitter.SampleRate());
  // At the initial 44100 Hz half the rate is 22050 Hz, so the top split of 22000 Hz still fits and
  // the designed frequency equals the wanted one.
  splitter.SetSplitPosition(1.0f);
  EXPECT_NEAR(22000.0, splitter.SplitFrequency(), 1e-6);
  EXPECT_EQ(splitter.SplitFrequency(), splitter.DesignedFrequency());
  splitter.SetSplitPosition(0.0f);
  EXPECT_NEAR(12.0, splitter.SplitFrequency(), 1e-9);
}

TYPED_TEST(BandSplitterTest, BandsFollowTheLinkwitzRileyResponseAndSumFlat) {
  for (double rate : {44100.0, 96000.0}) {
    for (float position : {0.1f, 0.5f, 0.8f}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, position " << position);
      // A new splitter for each rate and position, so that the impulse meets empty filter state
      // and the result is the pure response of these settings.
      TypeParam splitter;
      splitter.SetSampleRate(float(rate));
      splitter.SetSplitPosition(position);
      const CrossoverTest::TBands bands =
          CrossoverTest::SplitImpulse(TestFixture::LeftOf(splitter), 16384);
      CrossoverTest::ExpectLinkwitzRiley(bands, TestFixture::kOrder, splitter.SplitFrequency(),
                                         rate);
    }
  }
}

// 24 dB per octave for the fourth order, 48 for the eighth, measured two
// octaves into each stop band (from one to two octaves for the eighth
// order, whose third octave lies under the float noise).
TYPED_TEST(BandSplitterTest, BandsFallByTheirOrderPerOctave) {
  const double rate = 96000.0;
  // Each Butterworth order adds 12 dB per octave because the Linkwitz-Riley filter has twice that
  // order: 12 * 2 = 24 and 12 * 4 = 48.
  const double slope = 12.0 * TestFixture::kOrder;
  // First distance from the split, as a frequency ratio. Order 2 is measured from fc / 4 to fc / 8
  // in the high band, order 4 from fc / 2 to fc / 4; the low band mirrors this upwards.
  const double near = TestFixture::kOrder == 4 ? 2.0 : 4.0;
  for (float position : {0.3f, 0.6f}) {
    TypeParam splitter;
    splitter.SetSampleRate(float(rate));
    splitter.SetSplitPosition(position);
    const double fc = splitter.SplitFrequency();
    const CrossoverTest::TBands bands =
        CrossoverTest::SplitImpulse(TestFixture::LeftOf(splitter), 16384);
    EXPECT_NEAR(slope, CrossoverTest::StopSlope(bands.mHigh, fc / near, fc / near / 2.0, rate),
                0.5);
    // Only where the bilinear warping leaves the slope alone.
    if (fc * near * 2.0 < 0.05 * rate) {
      // The limit is 0.05 * 96000 = 4800 Hz for the farther point, so the low band is measured
      // only for splits below 600 Hz at order 2 and below 1200 Hz at order 4.
      EXPECT_NEAR(slope, CrossoverTest::StopSlope(bands.mLow, fc * near, fc * near * 2.0, rate),
                  0.5);
    }
  }
}

TYPED_TEST(BandSplitterTest, RateChangesKeepTheState) {
  TypeParam splitter;
  TypeParam twin;
  splitter.SetSplitPosition(0.5f);
  twin.SetSplitPosition(0.5f);
  // A tenth of a second of constant input at 44100 Hz, long enough for the low band to settle near
  // 1. Left and right may share an output buffer here because both channels carry the same signal.
  std::vector<float> dc(4410, 1.0f);
  std::vector<float> low(dc.size());
  std::vector<float> high(dc.size());
  std::vector<float> twinLow(dc.size());
  std::vector<float> twinHigh(dc.size());
  const int32_t frames = int32_t(dc.size());
  splitter.Process(dc.data(), dc.data(), low.data(), low.data(), high.data(), high.data(), frames);
  twin.Process(dc.data(), dc.data(), twinLow.data(), twinLow.data(), twinHigh.data(),
               twinHigh.data(), frames);
  // Setting the rate already in use must change nothing. The twin skips this call, and the next 64
  // frames must match it bit for bit.
  splitter.SetSampleRate(44100.0f);
  splitter.Process(dc.data(), dc.data(), low.data(), low.data(), high.data(), high.data(), 64);
  twin.Process(dc.data(), dc.data(), twinLow.data(), twinLow.data(), twinHigh.data(),
               twinHigh.data(), 64);
  EXPECT_EQ(twinLow, low);
  EXPECT_EQ(twinHigh, high);

  // A real rate change redesigns the filters but must keep their state: the low band goes on near
  // 1 in the very next sample. Cleared state would give almost 0, as the check after Reset()
  // shows.
  splitter.SetSampleRate(96000.0f);
  float lowLeft = 0.0f;
  float lowRight = 0.0f;
  float highLeft = 0.0f;
  float highRight = 0.0f;
  splitter.ProcessSample(1.0f, 1.0f, &lowLeft, &lowRight, &highLeft, &highRight);
  EXPECT_GT(lowLeft, 0.95f);
  splitter.Reset();
  splitter.ProcessSample(1.0f, 1.0f, &lowLeft, &lowRight, &highLeft, &highRight);
  EXPECT_LT(lowLeft, 0.01f);
}

// The multiband send writes the middle band over the split rest in place.
TYPED_TEST(BandSplitterTest, OutputsMayBeTheInputs) {
  // Two seeds give the channels different signals, so swapped channels would fail the comparison.
  const std::vector<float> left = DspTest::Noise(256, 3);
  const std::vector<float> right = DspTest::Noise(256, 4);
  TypeParam apart;
  TypeParam inPlace;
  apart.SetSplitPosition(0.4f);
  inPlace.SetSplitPosition(0.4f);
  std::vector<float> low[2] = {std::vector<float>(256), std::vector<float>(256)};
  std::vector<float> high[2] = {std::vector<float>(256), std::vector<float>(256)};
  apart.Process(left.data(), right.data(), low[0].data(), low[1].data(), high[0].data(),
                high[1].data(), 256);
  std::vector<float> lowLeft(256);
  std::vector<float> lowRight(256);
  std::vector<float> l = left;
  std::vector<float> r = right;
  // The high outputs overwrite the inputs, so each input sample has to be read before its high
  // band is written. Results must equal those of separate buffers exactly.
  inPlace.Process(l.data(), r.data(), lowLeft.data(), lowRight.data(), l.data(), r.data(), 256);
  EXPECT_EQ(low[0], lowLeft);
  EXPECT_EQ(low[1], lowRight);
  EXPECT_EQ(high[0], l);
  EXPECT_EQ(high[1], r);
}

// Below 44000 Hz the top of the position range lies at or above half the
// rate: the split is held just below it and the filters stay stable.
TYPED_TEST(BandSplitterTest, SplitsAtOrAboveHalfTheRateAreHeldBelowIt) {
  // At 44000 Hz the wanted 22000 Hz is exactly half the rate; at the other two it lies above. For
  // 32000 Hz the designed split must fall between 15968 and 16000 Hz.
  for (float rate : {22050.0f, 32000.0f, 44000.0f}) {
    SCOPED_TRACE(rate);
    TypeParam splitter;
    splitter.SetSampleRate(rate);
    splitter.SetSplitPosition(1.0f);
    EXPECT_LT(splitter.DesignedFrequency(), 0.5 * rate);
    EXPECT_GT(splitter.DesignedFrequency(), 0.499 * rate);
    const CrossoverTest::TBands bands =
        CrossoverTest::SplitImpulse(TestFixture::LeftOf(splitter), 1 << 16);
    // After 65536 samples the impulse must have died away in both bands; an unstable filter would
    // still ring or grow.
    EXPECT_LT(std::abs(bands.mLow.back()) + std::abs(bands.mHigh.back()), 1e-6f);
    std::vector<float> sum(bands.mLow.size());
    for (size_t n = 0; n < sum.size(); ++n) sum[n] = bands.mLow[n] + bands.mHigh[n];
    for (double f : {100.0, 1000.0, 0.4 * rate})
      EXPECT_NEAR(1.0, std::abs(DspTest::SpectrumAt(sum, f, rate)), 1e-3) << f;
  }
}

TEST(StereoSplitterPair, RateAndResetReachBothSplitters) {
  InitCurveLookupTables();
  TStereoSplitterPair<TLR8Splitter> pair;
  pair.mLow.SetSplitPosition(0.331f);
  pair.mHigh.SetSplitPosition(0.784f);
  pair.SetSampleRate(96000);
  EXPECT_EQ(96000.0, pair.mLow.SampleRate());
  EXPECT_EQ(96000.0, pair.mHigh.SampleRate());
  float out[4] = {};
  // Fills both splitters with state, so that Reset() has something to clear.
  pair.mLow.ProcessSample(1.0f, 1.0f, &out[0], &out[1], &out[2], &out[3]);
  pair.mHigh.ProcessSample(1.0f, 1.0f, &out[0], &out[1], &out[2], &out[3]);
  pair.Reset();
  // After the reset each splitter must match a new one with the same rate and position exactly,
  // which shows that Reset() clears the state and leaves the settings alone. Opposite signs on
  // left and right keep the channels apart.
  for (auto* splitter : {&pair.mLow, &pair.mHigh}) {
    TLR8Splitter fresh;
    fresh.SetSampleRate(96000.0f);
    fresh.SetSplitPosition(splitter == &pair.mLow ? 0.331f : 0.784f);
    float expected[4] = {};
    splitter->ProcessSample(0.5f, -0.5f, &out[0], &out[1], &out[2], &out[3]);
    fresh.ProcessSample(0.5f, -0.5f, &expected[0], &expected[1], &expected[2], &expected[3]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(expected[i], out[i]);
  }
}

}  // namespace

}  // namespace velmora
