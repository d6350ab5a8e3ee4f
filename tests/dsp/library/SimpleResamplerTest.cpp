#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "dsp/library/DspTestSupport.h"
#include "dsp/library/SimpleResampler.h"
#include "dsp/library/SoxSignals.h"

namespace velmora {

namespace {

using DspTest::kPi;

TEST(SimpleResampler, OutputLengths) {
  const std::vector<float> input = DspTest::Noise(1000, 1);
  TSimpleResampler same(1.0f);
  same.Process(input.data(), 1000);
  EXPECT_EQ(same.OutputLength(), 1000);
  TSimpleResampler up(48000.0f / 44100.0f);
  up.Process(input.data(), 1000);
  EXPECT_EQ(up.OutputLength(), 1089);
  up.Process(input.data(), 0);
  EXPECT_EQ(up.OutputLength(), 0);
  // A second block starts afresh: the same block gives the same output.
  up.Process(input.data(), 1000);
  const std::vector<float> first(up.Output(), up.Output() + up.OutputLength());
  up.Process(input.data(), 1000);
  EXPECT_EQ(std::vector<float>(up.Output(), up.Output() + up.OutputLength()), first);

  for (float ratio : {0.0f, -1.0f, std::nanf("")}) {
    TSimpleResampler refused(ratio);
    EXPECT_FALSE(refused.IsOpen());
    refused.Process(input.data(), 1000);
    EXPECT_EQ(refused.OutputLength(), 0);
  }
}

// The complex amplitude of a tone over a window of whole periods.
std::complex<double> ToneAt(const float* samples, int32_t count, double frequency, double rate) {
  std::complex<double> sum = 0.0;
  for (int32_t n = 0; n < count; ++n)
    sum += double(samples[n]) * std::polar(1.0, -2.0 * kPi * frequency * n / rate);
  return 2.0 * sum / double(count);
}

TEST(SimpleResampler, ASoxSineKeepsFrequencyAndLevelToTheEnd) {
  const std::vector<float> sine =
      DspTest::SoxSignal("sine", 44100, {"synth", "1", "sine", "1000", "vol", "0.5"});
  if (sine.empty()) GTEST_SKIP() << "sox is needed";
  ASSERT_EQ(sine.size(), 44100u);
  const double level = std::abs(ToneAt(sine.data() + 4410, 4410, 1000.0, 44100.0));
  TSimpleResampler resampler(48000.0f / 44100.0f);
  resampler.Process(sine.data(), 44100);
  ASSERT_EQ(resampler.OutputLength(), 48000);
  // Windows of 0.1 s (100 periods) from start to end: the level holds in
  // each, and the phase advances by whole periods, which puts the
  // frequency within 0.01 %.
  std::vector<std::complex<double>> windows;
  for (int32_t start = 0; start + 4800 <= 48000; start += 4800)
    windows.push_back(ToneAt(resampler.Output() + start, 4800, 1000.0, 48000.0));
  for (size_t i = 1; i < windows.size(); ++i) {
    EXPECT_NEAR(20.0 * std::log10(std::abs(windows[i]) / level), 0.0, 0.1) << "window " << i;
    const double drift = std::arg(windows[i] / windows[i - 1]) / (2.0 * kPi * 0.1);
    EXPECT_LT(std::fabs(drift), 0.1) << "window " << i;
  }
  // No silent stretch at the end.
  for (int32_t n = 48000 - 100; n + 6 < 48000; n += 12)
    EXPECT_GT(std::fabs(resampler.Output()[n]) + std::fabs(resampler.Output()[n + 6]), 0.01f) << n;
}

}  // namespace

}  // namespace velmora
