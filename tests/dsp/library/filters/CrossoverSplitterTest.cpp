/*
 * Checks the splitter that divides each sample into a low and a high band meant to add up to a
 * flat response. Most tests set a position between 0 and 1, feed channel 0 through LeftOf and hand
 * the recorded bands to the shared CrossoverTest helpers. The others check the position curve, the
 * separate state of each channel, what survives a rate change or a reset, and splits that would
 * reach half the sample rate. The requested and the designed frequency are read separately, as
 * they part in that last case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/library/CurveTables.h"
#include "dsp/library/filters/CrossoverSplitter.h"
#include "dsp/library/filters/CrossoverTestSupport.h"

namespace velmora {

namespace {

// Fills the lookup tables before each test body, so a splitter built there finds them ready.
class CrossoverSplitterTest : public ::testing::Test {
 protected:
  CrossoverSplitterTest() { InitCurveLookupTables(); }
};

// Adapts channel 0 to the step the helpers call for each sample. It holds a reference, so the
// splitter must outlive the step, and its state advances with each call.
CrossoverTest::TSplitStep LeftOf(TCrossoverSplitter& splitter) {
  return [&splitter](float x, float& low, float& high) { splitter.ProcessSample(0, x, low, high); };
}

TEST_F(CrossoverSplitterTest, PositionsMapOntoTenHzTo22040Hz) {
  struct TCase {
    float mPosition;
    double mFrequency;
    double mTolerance;
  };
  // The halfway position gives 2012.7 Hz, far below the linear midpoint of 11025 Hz, so the map is
  // a curve.
  for (const TCase& test :
       {TCase{0.0f, 10.0, 1e-9}, TCase{0.5f, 2012.7, 0.05}, TCase{1.0f, 22040.0, 1e-6}}) {
    TCrossoverSplitter splitter;
    splitter.SetSplitPosition(test.mPosition);
    EXPECT_NEAR(test.mFrequency, splitter.SplitFrequency(), test.mTolerance) << test.mPosition;
    // At the default 44.1 kHz half the rate is 22050 Hz, so even the top split of 22040 Hz is
    // designed as requested.
    EXPECT_EQ(splitter.SplitFrequency(), splitter.DesignedFrequency());
  }
  TCrossoverSplitter fresh;
  EXPECT_EQ(10.0, fresh.SplitFrequency());
  EXPECT_EQ(44100.0, fresh.SampleRate());
}

TEST_F(CrossoverSplitterTest, BandsFollowTheSecondOrderLinkwitzRileyResponse) {
  for (double rate : {44100.0, 96000.0}) {
    for (float position : {0.1f, 0.5f, 0.8f}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, position " << position);
      TCrossoverSplitter splitter;
      splitter.SetSampleRate(float(rate));
      splitter.SetSplitPosition(position);
      const CrossoverTest::TBands bands = CrossoverTest::SplitImpulse(LeftOf(splitter), 16384);
      // Order 1 stands for first-order sections squared. At the split each band is 1 / (1 + 1),
      // half the input, and the two add up to 1.
      CrossoverTest::ExpectLinkwitzRiley(bands, 1, splitter.SplitFrequency(), rate);
    }
  }
}

TEST_F(CrossoverSplitterTest, BandsFallTwelveDecibelsPerOctave) {
  const double rate = 96000.0;
  TCrossoverSplitter splitter;
  splitter.SetSampleRate(float(rate));
  splitter.SetSplitPosition(0.3f);
  const double fc = splitter.SplitFrequency();
  const CrossoverTest::TBands bands = CrossoverTest::SplitImpulse(LeftOf(splitter), 32768);
  // With r at 1/4 and 1/8 the high band is about 1/17 and 1/65, a ratio of 3.82 or 11.65 dB. The
  // slope reaches 12 dB only far from the split, hence the tolerance of 0.5.
  EXPECT_NEAR(12.0, CrossoverTest::StopSlope(bands.mHigh, fc / 4.0, fc / 8.0, rate), 0.5);
  EXPECT_NEAR(12.0, CrossoverTest::StopSlope(bands.mLow, fc * 4.0, fc * 8.0, rate), 0.5);
}

TEST_F(CrossoverSplitterTest, ChannelsKeepStatesOfTheirOwn) {
  TCrossoverSplitter splitter;
  splitter.SetSplitPosition(0.5f);
  float low = 0.0f;
  float high = 0.0f;
  splitter.ProcessSample(0, 1.0f, low, high);
  // Channel 0 now holds a ringing state. Zeros on channel 1 must still give exact zeros in both
  // bands.
  for (int32_t n = 0; n < 64; ++n) {
    splitter.ProcessSample(1, 0.0f, low, high);
    EXPECT_EQ(0.0f, low);
    EXPECT_EQ(0.0f, high);
  }
}

// A steady DC input sits wholly in the low band. A rate change redesigns the
// sections around the held state: the same rate continues exactly as an
// untouched twin, another rate goes on near the settled level, while a reset
// drops the low band to the first sample of a step response.
TEST_F(CrossoverSplitterTest, RateChangesKeepTheState) {
  TCrossoverSplitter splitter;
  TCrossoverSplitter twin;
  splitter.SetSplitPosition(0.5f);
  twin.SetSplitPosition(0.5f);
  float low = 0.0f;
  float high = 0.0f;
  float twinLow = 0.0f;
  float twinHigh = 0.0f;
  // 4410 samples are a tenth of a second at the default rate, long enough for the low band to
  // settle on the input.
  for (int32_t n = 0; n < 4410; ++n) {
    splitter.ProcessSample(0, 1.0f, low, high);
    twin.ProcessSample(0, 1.0f, twinLow, twinHigh);
  }
  EXPECT_NEAR(1.0f, low, 1e-5f);
  splitter.SetSampleRate(44100.0f);
  splitter.ProcessSample(0, 1.0f, low, high);
  twin.ProcessSample(0, 1.0f, twinLow, twinHigh);
  EXPECT_EQ(twinLow, low);
  EXPECT_EQ(twinHigh, high);

  splitter.SetSampleRate(96000.0f);
  splitter.ProcessSample(0, 1.0f, low, high);
  EXPECT_GT(low, 0.95f);
  EXPECT_LT(std::abs(high), 0.2f);
  splitter.Reset();
  splitter.ProcessSample(0, 1.0f, low, high);
  // A squared first-order bilinear low-pass answers a step at 2012.7 Hz with about 0.0038 on its
  // first sample at 96 kHz. At 44.1 kHz it would be about 0.016, so the bound also needs the new
  // rate to outlast the reset.
  EXPECT_LT(low, 0.01f);
}

// Below 44080 Hz the top of the position range lies at or above half the
// rate: the design holds the split just below it and stays stable.
TEST_F(CrossoverSplitterTest, SplitsAtOrAboveHalfTheRateAreHeldBelowIt) {
  for (float rate : {22050.0f, 32000.0f, 44000.0f}) {
    SCOPED_TRACE(rate);
    TCrossoverSplitter splitter;
    splitter.SetSampleRate(rate);
    splitter.SetSplitPosition(1.0f);
    // The request is reported unchanged and just the design moves: at 44000 Hz it must lie between
    // 21956 and 22000 Hz.
    EXPECT_EQ(22040.0, splitter.SplitFrequency());
    EXPECT_LT(splitter.DesignedFrequency(), 0.5 * rate);
    EXPECT_GT(splitter.DesignedFrequency(), 0.499 * rate);
    const CrossoverTest::TBands bands = CrossoverTest::SplitImpulse(LeftOf(splitter), 1 << 16);
    // An unstable or barely damped design would still be ringing after 65536 samples.
    EXPECT_LT(std::abs(bands.mLow.back()) + std::abs(bands.mHigh.back()), 1e-6f);
    for (double f : {100.0, 1000.0, 0.4 * rate}) {
      std::vector<float> sum(bands.mLow.size());
      // The bands are added sample by sample before the spectrum is taken, because their phases
      // decide whether the sum is flat.
      for (size_t n = 0; n < sum.size(); ++n) sum[n] = bands.mLow[n] + bands.mHigh[n];
      EXPECT_NEAR(1.0, std::abs(DspTest::SpectrumAt(sum, f, rate)), 1e-3) << f;
    }
  }
  TCrossoverSplitter splitter;
  // Zero and negative rates are ignored, and the default stays in place.
  splitter.SetSampleRate(0.0f);
  splitter.SetSampleRate(-1.0f);
  EXPECT_EQ(44100.0, splitter.SampleRate());
}

}  // namespace

}  // namespace velmora
