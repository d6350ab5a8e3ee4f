/*
 * Drives the oversampler at 2x, 4x and 8x, and at 1x where it passes the caller's buffers through.
 * A block goes up with UpsampleStereo, which hands out pointers to the high-rate signal, and comes
 * back with DownsampleStereo, which takes no frame count and so relies on the call before it.
 * Impulses, constants and sines are sent around this path, and level, delay and images are
 * compared with what the interpolation taps predict. Filter history runs on between blocks, so the
 * measurements skip the start of the signal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "dsp/library/DspTestSupport.h"
#include "dsp/library/fir/Oversamplers.h"

namespace velmora {

namespace {

using DspTest::kPi;

// One factor with its numeric value and the length of its filters. The lengths follow 16 x F - 1,
// which keeps the delay at the base rate close to 15 samples for the three factors.
struct TFactorCase {
  TOversampler::TFactor mFactor;
  int32_t mValue;
  int32_t mTaps;
};

const TFactorCase kFactors[] = {{TOversampler::kFactor2x, 2, 31},
                                {TOversampler::kFactor4x, 4, 63},
                                {TOversampler::kFactor8x, 8, 127}};

// The complex amplitude of a sine of the given cycles per sample over a
// whole number of its periods.
std::complex<double> Amplitude(const float* samples, int32_t count, double cyclesPerSample) {
  // Correlates with a turning phasor. A real sine splits its level between a positive and a
  // negative frequency, so the mean holds half the amplitude and the result is doubled. Over a
  // whole number of periods the other half cancels out.
  std::complex<double> sum = 0.0;
  for (int32_t n = 0; n < count; ++n)
    sum += double(samples[n]) * std::polar(1.0, -2.0 * kPi * cyclesPerSample * n);
  return 2.0 * sum / double(count);
}

// Up-samples and decimates a stereo signal block by block; the high-rate
// left channel is kept too.
struct TRoundTrip {
  std::vector<float> mLeft, mRight, mHighLeft;
};

// The block may not exceed the size set on the oversampler, as longer blocks are cut and the
// high-rate signal would then come out short. History is not reset here, so a fresh oversampler is
// needed for a run that starts from silence.
TRoundTrip RunRoundTrip(TOversampler& oversampler, const std::vector<float>& left,
                        const std::vector<float>& right, int32_t block) {
  TRoundTrip result{std::vector<float>(left.size()), std::vector<float>(right.size()), {}};
  // UpsampleStereo takes pointers to mutable samples, hence the copies of the constant inputs.
  std::vector<float> l = left, r = right;
  for (int32_t done = 0; done < int32_t(left.size()); done += block) {
    const int32_t frames = std::min(block, int32_t(left.size()) - done);
    float *highLeft = nullptr, *highRight = nullptr;
    int32_t highFrames = 0;
    oversampler.UpsampleStereo(l.data() + done, r.data() + done, frames, &highLeft, &highRight,
                               &highFrames);
    // Appended before the next call, which hands out its own pointers and frame count.
    result.mHighLeft.insert(result.mHighLeft.end(), highLeft, highLeft + highFrames);
    oversampler.DownsampleStereo(result.mLeft.data() + done, result.mRight.data() + done);
  }
  return result;
}

TEST(Oversampler, OneTimesHandsTheCallersBuffersBack) {
  TOversampler oversampler;
  oversampler.SetBlockSize(64);
  EXPECT_EQ(oversampler.FactorEnum(), TOversampler::kFactor1x);
  EXPECT_EQ(oversampler.Factor(), 1);
  EXPECT_EQ(oversampler.Latency(), 0);
  // The outputs hold 7.0 so that a write by DownsampleStereo would show. At 1x it has nothing to
  // do, because the high-rate buffers are the caller's own.
  std::vector<float> left(64, 1.0f), right(64, 2.0f), outLeft(64, 7.0f), outRight(64, 7.0f);
  float *highLeft = nullptr, *highRight = nullptr;
  int32_t highFrames = 0;
  oversampler.UpsampleStereo(left.data(), right.data(), 64, &highLeft, &highRight, &highFrames);
  EXPECT_EQ(highLeft, left.data());
  EXPECT_EQ(highRight, right.data());
  EXPECT_EQ(highFrames, 64);
  oversampler.DownsampleStereo(outLeft.data(), outRight.data());
  EXPECT_EQ(outLeft, std::vector<float>(64, 7.0f));
  EXPECT_EQ(outRight, std::vector<float>(64, 7.0f));
}

TEST(Oversampler, FactorsNamesAndLatencies) {
  EXPECT_STREQ(TOversampler::FactorName(TOversampler::kFactor1x), "1x");
  EXPECT_EQ(TOversampler::FactorFromEnum(7), -1);
  TOversampler oversampler;
  // A factor outside the enum must leave the oversampler at the 1x it starts with.
  oversampler.SetFactor(TOversampler::TFactor(9));
  EXPECT_EQ(oversampler.FactorEnum(), TOversampler::kFactor1x);
  for (const TFactorCase& c : kFactors) {
    oversampler.SetFactor(c.mFactor);
    EXPECT_EQ(oversampler.Factor(), c.mValue);
    EXPECT_STREQ(TOversampler::FactorName(c.mFactor), (std::to_string(c.mValue) + "x").c_str());
    EXPECT_EQ(oversampler.CurrentOversampler()->Latency(), c.mTaps);
    // The reported latency is a whole number: 31 / 2, 63 / 4 and 127 / 8 all come to 15 once the
    // fraction is dropped.
    EXPECT_EQ(oversampler.Latency(), 15) << c.mValue;
  }
}

TEST(Oversampler, AnImpulseUpsampledAtTwoGivesTheInterpolationTaps) {
  TOversampler oversampler;
  oversampler.SetFactor(TOversampler::kFactor2x);
  oversampler.SetBlockSize(32);
  // 32 frames become 64 at the high rate, enough for the 31 taps and 33 zeros after them.
  std::vector<float> impulse(32, 0.0f), right(32, 0.0f);
  impulse[0] = 1.0f;
  const TRoundTrip trip = RunRoundTrip(oversampler, impulse, right, 32);
  const double* taps = oversampler.CurrentOversampler()->InterpolationTaps();
  for (int32_t k = 0; k < 31; ++k) EXPECT_EQ(trip.mHighLeft[size_t(k)], float(taps[k])) << k;
  for (size_t k = 31; k < trip.mHighLeft.size(); ++k) EXPECT_EQ(trip.mHighLeft[k], 0.0f) << k;
}

TEST(Oversampler, DirectCurrentSettlesToOneAtBothRates) {
  for (const TFactorCase& c : kFactors) {
    TOversampler oversampler;
    oversampler.SetFactor(c.mFactor);
    oversampler.SetBlockSize(100);
    const std::vector<float> one(400, 1.0f);
    const TRoundTrip trip = RunRoundTrip(oversampler, one, one, 100);
    // The first 200 base frames are skipped to let both filters fill with the constant. The index
    // counts high-rate samples, so the skip is scaled by the factor.
    for (size_t n = 200 * size_t(c.mValue); n < trip.mHighLeft.size(); ++n)
      ASSERT_NEAR(trip.mHighLeft[n], 1.0f, 1e-4) << c.mValue << " high " << n;
    for (size_t n = 200; n < 400; ++n) {
      ASSERT_NEAR(trip.mLeft[n], 1.0f, 1e-4) << c.mValue << " base " << n;
      ASSERT_NEAR(trip.mRight[n], 1.0f, 1e-4) << c.mValue << " base " << n;
    }
  }
}

TEST(Oversampler, ASineComesBackAtItsLevelDelayedByTheFilters) {
  const double rate = 44100.0, frequency = 1000.0;
  // 4410 samples hold exactly 100 periods of 1000 Hz at 44100 Hz, as Amplitude requires. The first
  // such stretch lets the filters settle and the second is measured.
  const int32_t frames = 4410 * 2;
  std::vector<float> sine(static_cast<size_t>(frames));
  for (int32_t n = 0; n < frames; ++n)
    sine[size_t(n)] = float(std::sin(2.0 * kPi * frequency * n / rate));
  const double cycles = frequency / rate;
  const std::complex<double> input = Amplitude(sine.data() + 4410, 4410, cycles);
  for (const TFactorCase& c : kFactors) {
    TOversampler oversampler;
    oversampler.SetFactor(c.mFactor);
    oversampler.SetBlockSize(256);
    const TRoundTrip trip = RunRoundTrip(oversampler, sine, sine, 256);
    const std::complex<double> output = Amplitude(trip.mLeft.data() + 4410, 4410, cycles);
    EXPECT_NEAR(20.0 * std::log10(std::abs(output) / std::abs(input)), 0.0, 0.01) << c.mValue;
    // The phase gives the delay modulo one period of 44.1 samples. The largest delay here, 15.75
    // samples, is about 0.36 of a turn, so the angle stays below half a turn and needs no
    // unwrapping.
    const double delay = -std::arg(output / input) / (2.0 * kPi * cycles);
    // Two symmetric filters delay by (taps - 1) / 2 high-rate samples each. At 4x that is 62
    // high-rate samples, or 15.5 base samples, which the whole-number latency cannot express.
    EXPECT_NEAR(delay, double(c.mTaps - 1) / c.mValue, 0.01) << c.mValue;
  }
}

TEST(Oversampler, TheImageLiesWhereTheInterpolationTapsPutIt) {
  const double rate = 44100.0, frequency = 1000.0;
  const int32_t frames = 4410 * 2;
  std::vector<float> sine(static_cast<size_t>(frames));
  for (int32_t n = 0; n < frames; ++n)
    sine[size_t(n)] = float(std::sin(2.0 * kPi * frequency * n / rate));
  for (const TFactorCase& c : kFactors) {
    TOversampler oversampler;
    oversampler.SetFactor(c.mFactor);
    oversampler.SetBlockSize(441);
    const TRoundTrip trip = RunRoundTrip(oversampler, sine, sine, 441);
    const double highRate = rate * c.mValue;
    // Zero-stuffing repeats the spectrum around multiples of the base rate, so the 1000 Hz sine
    // reappears at 43100 Hz. The measured stretch holds 4310 whole periods of it at each of the
    // factors.
    const double image = rate - frequency;
    const int32_t start = 4410 * c.mValue, count = 4410 * c.mValue;
    const double measured =
        std::abs(Amplitude(trip.mHighLeft.data() + start, count, image / highRate));
    // The zero-stuffed copy at the image has amplitude 1 / F, shaped by hI.
    const double* taps = oversampler.CurrentOversampler()->InterpolationTaps();
    // The frequency response of the interpolation taps at the image, summed directly from its
    // definition.
    std::complex<double> response = 0.0;
    for (int32_t k = 0; k < c.mTaps; ++k)
      response += taps[k] * std::polar(1.0, -2.0 * kPi * image / highRate * k);
    const double expected = std::abs(response) / c.mValue;
    EXPECT_LT(20.0 * std::log10(expected), -80.0) << c.mValue;
    // Compared in decibels, because both amplitudes are below 1e-4 and an absolute tolerance would
    // say little.
    EXPECT_NEAR(20.0 * std::log10(measured), 20.0 * std::log10(expected), 1.0) << c.mValue;
  }
}

TEST(Oversampler, ResetAndUnchangedSettings) {
  TOversampler oversampler;
  oversampler.SetFactor(TOversampler::kFactor4x);
  oversampler.SetBlockSize(16);
  std::vector<float> noise = DspTest::Noise(16, 1), silence(16, 0.0f);
  std::vector<float> outLeft(16), outRight(16);
  float *highLeft = nullptr, *highRight = nullptr;
  int32_t highFrames = 0;
  // Runs one block through both directions, leaving the high-rate pointers and count in the
  // captured variables for highIsSilent to read.
  auto block = [&](std::vector<float>& input) {
    oversampler.UpsampleStereo(input.data(), input.data(), 16, &highLeft, &highRight, &highFrames);
    oversampler.DownsampleStereo(outLeft.data(), outRight.data());
  };
  auto highIsSilent = [&] {
    for (int32_t i = 0; i < highFrames; ++i)
      if (highLeft[i] != 0.0f || highRight[i] != 0.0f) return false;
    return true;
  };
  block(noise);
  // Unchanged values keep the history: its tail still sounds.
  oversampler.SetFactor(TOversampler::kFactor4x);
  oversampler.SetBlockSize(16);
  block(silence);
  EXPECT_FALSE(highIsSilent());
  block(noise);
  // Noise has just been played, so the silent block can come out as exact zeros just if Reset
  // cleared the history.
  oversampler.Reset();
  block(silence);
  EXPECT_TRUE(highIsSilent());
  EXPECT_EQ(highFrames, 64);

  // Nothing up-sampled, nothing decimated.
  std::vector<float> untouched(16, 5.0f);
  oversampler.DownsampleStereo(untouched.data(), untouched.data());
  EXPECT_EQ(untouched, std::vector<float>(16, 5.0f));

  // A block beyond the size set is cut to it rather than overrunning the
  // work buffers.
  std::vector<float> longer(40, 1.0f);
  oversampler.UpsampleStereo(longer.data(), longer.data(), 40, &highLeft, &highRight, &highFrames);
  // 16 frames of the 40 are taken, giving 16 x 4 = 64 at the high rate.
  EXPECT_EQ(highFrames, 64);
}

}  // namespace

}  // namespace velmora
