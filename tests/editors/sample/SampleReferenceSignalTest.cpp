/*
 * Checks the sample operations against a known sine, using figures computed on the test side
 * rather than stored results. A test adds the sine through AddSine, reads channels or raw bytes
 * before and after running an operation on the fixture's processor, and compares the two by peak,
 * RMS, mean, zero crossings or an exact formula. The "before" data has to be read ahead of the
 * call, since the operation changes the sample in place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "SampleEditorTestSupport.h"
#include "model/instrument/SampleBuffer.h"

namespace velmora {

// A 1 kHz sine at -20 dBFS, 2 s at 44.1 kHz, 16-bit stereo (the right
// channel a quarter period later), through the operations.
class SampleReferenceSignalTest : public SampleEditorTest {
 protected:
  // At 44100 frames a second a period is 44.1 frames, so the sample holds exactly 2000 periods and
  // its second half exactly 1000. Means and levels over either stretch therefore carry no share of
  // a broken period.
  static constexpr int kFrames = 88200;
  static float Sine(int channel, int i, float offset = 0.0f) {
    const double phase =
        2.0 * std::numbers::pi * 1000.0 * i / 44100.0 + channel * std::numbers::pi / 2.0;
    // The offset is added after rounding, so a whole offset keeps the values on the 16-bit grid.
    // The largest value without one is 3277, reached by the right channel at frame 0.
    return float(std::lround(3276.7 * std::sin(phase))) + offset;
  }
  TSample& AddSine(int bits = 16, float offset = 0.0f) {
    return AddSample(kFrames, 2, bits, 44100,
                     [offset](int c, int i) { return Sine(c, i, offset); });
  }
  static double Peak(const std::vector<float>& values) {
    double peak = 0.0;
    for (float v : values) peak = std::max(peak, double(std::fabs(v)));
    return peak;
  }
  // `first` must lie below the size, since the sum is divided by the number of values left.
  static double Rms(const std::vector<float>& values, size_t first = 0) {
    double sum = 0.0;
    for (size_t i = first; i < values.size(); ++i) sum += double(values[i]) * values[i];
    return std::sqrt(sum / double(values.size() - first));
  }
  static double Mean(const std::vector<float>& values, size_t first) {
    double sum = 0.0;
    for (size_t i = first; i < values.size(); ++i) sum += values[i];
    return sum / double(values.size() - first);
  }
  // Zero counts as positive here, so a step from -1 to 0 is a crossing and one from 0 to 1 is not.
  static int ZeroCrossings(const std::vector<float>& values) {
    int crossings = 0;
    for (size_t i = 1; i < values.size(); ++i)
      crossings += (values[i - 1] < 0.0f) != (values[i] < 0.0f);
    return crossings;
  }
};

TEST_F(SampleReferenceSignalTest, NormalizeBringsThePeakToFullScaleWithOneGain) {
  AddSine();
  const std::vector<float> left = Channel(0);
  const std::vector<float> right = Channel(1);
  // The gain comes from the louder of both channels: 32767 / 3277, about 9.999. A gain per channel
  // would change the balance between them.
  const double gain = 32767.0 / std::max(Peak(left), Peak(right));
  mpProcessor->Process(kSampleNormalize);
  EXPECT_EQ(std::max(Peak(Channel(0)), Peak(Channel(1))), 32767.0);
  for (int c = 0; c < 2; ++c) {
    const std::vector<float>& before = c == 0 ? left : right;
    const std::vector<float> after = Channel(c);
    for (size_t i = 0; i < after.size(); ++i) {
      // One gain, then cut to the 16-bit grid.
      ASSERT_NEAR(after[i], before[i] * gain, 1.0) << c << " " << i;
    }
    // The smallest nonzero value, 1 or -1, grows to about 10, so cutting to the grid cannot change
    // a sign.
    EXPECT_EQ(ZeroCrossings(after), ZeroCrossings(before));
  }
}

TEST_F(SampleReferenceSignalTest, NormalizingTheLeftChannelLeavesTheRightBitIdentical) {
  TSample& sample = AddSine();
  const std::vector<uint8_t> before = Bytes();
  sample.SetSelectionRange(TRange<int>{0, kFrames});
  sample.SetSelectedChannel(TAudioTypes::kChannelLeft);
  mpProcessor->Process(kSampleNormalize);
  const std::vector<uint8_t> after = Bytes();
  // The second half of the bytes stands for the right channel, which holds as long as the channels
  // lie one after the other.
  const size_t half = before.size() / 2;
  EXPECT_TRUE(std::equal(before.begin() + long(half), before.end(), after.begin() + long(half)));
  EXPECT_EQ(Peak(Channel(0)), 32767.0);
}

TEST_F(SampleReferenceSignalTest, DoublingTheVolumeAddsSixDecibels) {
  AddSine();
  const double before = Rms(Channel(0));
  mpProcessor->AdjustVolume(2.0f);
  // 20 log10(2) is 6.0206. The doubled peak of 6554 stays far below full scale, and doubled whole
  // numbers need no rounding.
  EXPECT_NEAR(20.0 * std::log10(Rms(Channel(0)) / before), 6.0206, 1e-3);
}

// On 32-bit data nothing is quantized, so the results meet the formulas in
// double up to float rounding.
TEST_F(SampleReferenceSignalTest, FadesAndSmoothNullAgainstTheirFormulas) {
  const auto fade = [](TSampleOperation kind, int k) {
    const double length = kFrames;
    const bool in = kind == kSampleFadeIn || kind == kSampleFadeInLogarithmic;
    // The two directions mirror each other: a fade in runs from 1/88200 to 1, a fade out from 1 to
    // 1/88200, so neither reaches zero.
    const double x = in ? (k + 1) / length : 1.0 - k / length;
    const bool logarithmic = kind == kSampleFadeInLogarithmic || kind == kSampleFadeOutLogarithmic;
    // The curve still meets 0 at x = 0 and 1 at x = 1, but sags between them: x = 0.5 gives (4.472
    // - 1) / 19, about 0.183.
    return logarithmic ? (std::pow(20.0, x) - 1.0) / 19.0 : x;
  };
  for (TSampleOperation kind :
       {kSampleFadeIn, kSampleFadeOut, kSampleFadeInLogarithmic, kSampleFadeOutLogarithmic}) {
    // Each kind gets a new sine, so that one fade is not measured on top of another.
    AddSine(32);
    const std::vector<float> before = Channel(1);
    mpProcessor->Process(kind);
    const std::vector<float> after = Channel(1);
    double worst = 0.0;
    for (int k = 0; k < kFrames; ++k) {
      worst = std::max(worst, std::fabs(after[size_t(k)] - before[size_t(k)] * fade(kind, k)));
    }
    EXPECT_LT(worst, 3276.7 * 1e-6) << kind;
  }
  AddSine(32);
  const std::vector<float> before = Channel(0);
  mpProcessor->Process(kSampleSmooth);
  const std::vector<float> after = Channel(0);
  std::vector<double> smoothed(before.begin(), before.end());
  double worst = 0.0;
  for (size_t j = 1; j + 1 < smoothed.size(); ++j) {
    // Smoothing works in place: the left neighbour is already smoothed, the right one is not. From
    // 0, 6, 0, 0 the second value becomes 2 and the third 2/3, where a mean of the untouched
    // values would give 2. The first and last frames have no full neighbourhood and are not
    // compared.
    smoothed[j] = (smoothed[j] + smoothed[j + 1] + smoothed[j - 1]) / 3.0;
    worst = std::max(worst, std::fabs(after[j] - smoothed[j]));
  }
  EXPECT_LT(worst, 3276.7 * 1e-5);
}

TEST_F(SampleReferenceSignalTest, ReverseTwiceAndInvertTwiceGiveTheSameBytes) {
  for (TSampleOperation kind : {kSampleReverse, kSampleInvert}) {
    AddSine();
    const std::vector<uint8_t> before = Bytes();
    mpProcessor->Process(kind);
    // Without this an operation that does nothing would pass as its own inverse.
    EXPECT_NE(Bytes(), before);
    mpProcessor->Process(kind);
    EXPECT_EQ(Bytes(), before) << kind;
  }
}

TEST_F(SampleReferenceSignalTest, DcAdjustRemovesAnOffsetAndKeepsTheLevel) {
  std::vector<float> sine;
  for (int i = 0; i < kFrames; ++i) sine.push_back(Sine(0, i));
  // Level and mean are taken from the second half, so what the operation does during the first
  // second is not judged.
  const double level = Rms(sine, kFrames / 2);
  AddSine(16, 1000.0f);
  mpProcessor->Process(kSampleDcAdjust);
  for (int c = 0; c < 2; ++c) {
    const std::vector<float> after = Channel(c);
    // The 16-bit grid cuts toward minus infinity: half a step at most.
    EXPECT_LT(std::fabs(Mean(after, kFrames / 2)), 1.0) << c;
    // An offset of 1000 left in place would raise the level by about 0.74 dB, well past this
    // limit.
    EXPECT_NEAR(20.0 * std::log10(Rms(after, kFrames / 2) / level), 0.0, 0.05) << c;
  }
}

}  // namespace velmora
