/*
 * Checks the linear-phase filter bank that cuts a stereo signal into three bands at two split
 * positions. Noise shows that the bands add up to the delayed input, and an impulse shows which
 * frequencies each band lets through. Each case builds its own bank, since a bank carries its
 * filter history from one call to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "devices/registry/routing/CrossoverFirBank.h"
#include "dsp/library/CurveTables.h"
#include "dsp/library/DspTestSupport.h"

namespace velmora {

namespace {

struct TBankBands {
  std::vector<float> mLeft[3];
  std::vector<float> mRight[3];
};

// Runs the whole signal as one block. The length of left sets the frame count, so right must be at
// least as long. Output pointers are taken after assign(), which may move the storage.
TBankBands RunBank(TCrossoverFirBank& bank, const std::vector<float>& left,
                   const std::vector<float>& right) {
  TBankBands bands;
  float* outLeft[3];
  float* outRight[3];
  for (int band = 0; band < 3; ++band) {
    bands.mLeft[band].assign(left.size(), 0.0f);
    bands.mRight[band].assign(left.size(), 0.0f);
    outLeft[band] = bands.mLeft[band].data();
    outRight[band] = bands.mRight[band].data();
  }
  bank.ProcessStereo(left.data(), right.data(), outLeft, outRight, int32_t(left.size()));
  return bands;
}

class CrossoverFirBankTest : public ::testing::Test {
 protected:
  CrossoverFirBankTest() { InitCurveLookupTables(); }
};

// "Fast FIR" and "Steep FIR": the three bands sum to the input delayed by
// half the length, whichever split comes first, where the top band reaches
// half the rate (at 44100 Hz and below; above, it stops at 22050 Hz).
TEST_F(CrossoverFirBankTest, BandsSumToTheDelayedInput) {
  struct TCase {
    int32_t mTaps;
    float mAttenuation;
    int32_t mLatency;
    float mFirst;
    float mSecond;
    float mRate;
  };
  // The latency is (taps - 1) / 2: 65 taps give 32 and 33 give 16. The last two cases swap the
  // splits and place both at the top position, where they coincide.
  for (const TCase& test : {TCase{65, 48.0f, 32, 0.331f, 0.784f, 44100.0f},
                            TCase{33, 24.0f, 16, 0.331f, 0.784f, 44100.0f},
                            TCase{65, 48.0f, 32, 0.784f, 0.331f, 44100.0f},
                            TCase{65, 48.0f, 32, 1.0f, 1.0f, 32000.0f}}) {
    SCOPED_TRACE(testing::Message() << test.mTaps << " taps, " << test.mFirst << " " << test.mSecond
                                    << " at " << test.mRate);
    TCrossoverFirBank bank(test.mTaps, test.mAttenuation);
    bank.SetSampleRate(test.mRate);
    bank.SetSplits(test.mFirst, test.mSecond);
    EXPECT_EQ(test.mLatency, bank.Latency());
    const std::vector<float> left = DspTest::Noise(512, 11);
    const std::vector<float> right = DspTest::Noise(512, 12);
    const TBankBands bands = RunBank(bank, left, right);
    for (size_t n = 0; n < left.size(); ++n) {
      const float sumLeft = bands.mLeft[0][n] + bands.mLeft[1][n] + bands.mLeft[2][n];
      const float sumRight = bands.mRight[0][n] + bands.mRight[1][n] + bands.mRight[2][n];
      const size_t lag = size_t(test.mLatency);
      // With a lag of 32, output 40 must equal input 8. The first 32 outputs must be silent, and
      // testing n < lag first keeps the unsigned index n - lag from wrapping.
      ASSERT_NEAR(n < lag ? 0.0f : left[n - lag], sumLeft, 1e-5f) << n;
      ASSERT_NEAR(n < lag ? 0.0f : right[n - lag], sumRight, 1e-5f) << n;
    }
  }
}

// Each band passes its own region and stops the others; swapped positions
// give the same edges.
TEST_F(CrossoverFirBankTest, BandsPassTheirRegionsWhicheverSplitComesFirst) {
  const double rate = 44100.0;
  for (bool swapped : {false, true}) {
    // The rate is left at the bank's initial value, and the gains below are measured on the
    // assumption that this is 44100 Hz.
    TCrossoverFirBank bank(65, 48.0f);
    swapped ? bank.SetSplits(0.784f, 0.331f) : bank.SetSplits(0.331f, 0.784f);
    // The impulse response of 65 taps fits well within 1024 samples, so the spectrum of a band's
    // output is its gain at that frequency.
    std::vector<float> impulse(1024, 0.0f);
    impulse[0] = 1.0f;
    const TBankBands bands = RunBank(bank, impulse, impulse);
    const auto gain = [&](int band, double f) {
      return std::abs(DspTest::SpectrumAt(bands.mLeft[band], f, rate));
    };
    // Splits at about 800 Hz and 8000 Hz.
    EXPECT_GT(gain(0, 100.0), 0.9);
    EXPECT_LT(gain(0, 12000.0), 0.05);
    EXPECT_GT(gain(1, 3000.0), 0.9);
    EXPECT_LT(gain(1, 18000.0), 0.05);
    EXPECT_GT(gain(2, 16000.0), 0.9);
    EXPECT_LT(gain(2, 100.0), 0.05);
    // Takes the lower of the two, so the check holds in both orders and does not fix which getter
    // returns it.
    EXPECT_EQ(std::min(bank.FirstSplit(), bank.SecondSplit()), 0.331f);
  }
}

}  // namespace

}  // namespace velmora
