#include "dsp/library/filters/FilterBank2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora {

namespace {

// f(i) / 22050 as written down, in double.
double ReferenceCutoff(int i) {
  return (std::pow((i * 127.0 / 1023.0) / 127.0, 1.7) * 18000.0 + 20.0) / 22050.0;
}

int Nearest(double x) { return int(x >= 0.0 ? x + 0.5 : x - 0.5); }

// Type 1 in double: the two-pole section twice per sample on one state.
std::vector<double> LowPass2x2(const std::vector<float>& input, double cutoff, double resonance,
                               double rate) {
  const double f = std::min(1.0, ReferenceCutoff(Nearest(cutoff / 127.0 * 1023.0)) * 44100.0 / rate);
  const double g = 1.0 - f;
  const double fb = g >= 0.01 ? (1.0 / g + 1.0) * resonance / 128.0 : 1.0;
  double s1 = 0.0, s2 = 0.0;
  const auto section = [&](double u) {
    s1 = (fb * (s1 - s2) + u) * f + s1 * (1.0 - f);
    s2 = s1 * f + s2 * (1.0 - f);
    return s2;
  };
  std::vector<double> output;
  for (float x : input) output.push_back(section(section(x)));
  return output;
}

std::vector<float> Signal(int frames) {
  std::vector<float> samples;
  for (int i = 0; i < frames; ++i) samples.push_back(float((i * 7919) % 2001 - 1000) * 20.0f);
  return samples;
}

// The tables are the process's: every test leaves them at 44100 Hz.
class FilterBank2 : public ::testing::Test {
 protected:
  void SetUp() override { InitFilterBank2TablesForRate(44100); }
  void TearDown() override { InitFilterBank2TablesForRate(44100); }
};

TEST_F(FilterBank2, CutoffTablesFollowTheCurveAndTheRate) {
  const float* reference = FilterBank2ReferenceCutoffTable();
  const float* rate = FilterBank2RateCutoffTable();
  EXPECT_FLOAT_EQ(44100.0f, FilterBank2TableRate());
  EXPECT_FLOAT_EQ(1.0f, FilterBank2RateRatio());
  EXPECT_FLOAT_EQ(20.0f / 22050.0f, reference[0]);
  EXPECT_FLOAT_EQ(18020.0f / 22050.0f, reference[1023]);
  for (int i = 0; i < kFilterBank2CutoffTableSize; ++i) {
    EXPECT_FLOAT_EQ(float(ReferenceCutoff(i)), reference[i]) << i;
    // At 44.1 kHz the rate table is the reference table.
    EXPECT_EQ(reference[i], rate[i]) << i;
  }

  InitFilterBank2Tables(22050);
  EXPECT_FLOAT_EQ(2.0f, FilterBank2RateRatio());
  for (int i = 0; i < kFilterBank2CutoffTableSize; ++i) {
    const double hz = ReferenceCutoff(i) * 22050.0;
    if (hz >= 11025.0) {
      EXPECT_EQ(1.0f, rate[i]) << i;
    } else {
      EXPECT_FLOAT_EQ(float(ReferenceCutoff(i) * 2.0), rate[i]) << i;
    }
    EXPECT_FLOAT_EQ(float(ReferenceCutoff(i)), reference[i]) << i;
  }
  // A rate that is no rate keeps the tables.
  for (int bad : {0, -48000}) {
    InitFilterBank2Tables(bad);
    EXPECT_FLOAT_EQ(22050.0f, FilterBank2TableRate());
    EXPECT_FLOAT_EQ(2.0f, FilterBank2RateRatio());
  }
  InitFilterBank2Tables(96000);
  EXPECT_FLOAT_EQ(44100.0f / 96000.0f, FilterBank2RateRatio());
  EXPECT_FLOAT_EQ(float(ReferenceCutoff(700) * 44100.0 / 96000.0), rate[700]);
}

TEST_F(FilterBank2, AnotherTypeClearsTheMemoryTheSameTypeKeepsIt) {
  TFilterBank2 bank;
  EXPECT_EQ(4, bank.Type());
  EXPECT_TRUE(bank.LimitMoogOutput());
  bank.SetType(TFilterBank2::kLowPass2x2Pole);
  float sample = 1000.0f;
  bank.ProcessSample(60.0f, 0.0f, &sample);
  ASSERT_NE(0.0f, bank.State()[1]);
  const float s1 = bank.State()[1];
  bank.SetType(TFilterBank2::kLowPass2x2Pole);
  EXPECT_EQ(s1, bank.State()[1]);
  // Cutoff, resonance and the limit flag never clear it.
  bank.SetLimitMoogOutput(false);
  EXPECT_FALSE(bank.LimitMoogOutput());
  EXPECT_EQ(s1, bank.State()[1]);
  bank.SetType(TFilterBank2::kNone);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(0.0f, bank.State()[i]) << i;
  bank.SetType(TFilterBank2::kLowPass2x2Pole);
  bank.ProcessSample(60.0f, 0.0f, &sample);
  bank.Reset();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(0.0f, bank.State()[i]) << i;
}

TEST_F(FilterBank2, TypeNoneLeavesEverySampleAndTheMemoryAlone) {
  TFilterBank2 bank;
  bank.SetType(TFilterBank2::kNone);
  std::vector<float> samples = Signal(64);
  const std::vector<float> input = samples;
  bank.ProcessMono(100.0f, 50.0f, samples.data(), 64);
  for (float& sample : samples) bank.ProcessSample(20.0f, 127.0f, &sample);
  EXPECT_EQ(input, samples);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(0.0f, bank.State()[i]);
}

struct TLowPassCase {
  float mCutoff;
  float mResonance;
  int mRate;
};

TEST_F(FilterBank2, TypeOneRunsTheTwoPoleSectionTwiceOnOneState) {
  // The width stage's settings (resonance 0, cutoff 127 - width) and a few
  // resonant ones, at two rates.
  const std::vector<TLowPassCase> cases = {{126.0f, 0.0f, 44100}, {100.0f, 0.0f, 44100},
                                           {27.0f, 0.0f, 44100},  {0.0f, 0.0f, 44100},
                                           {127.0f, 0.0f, 44100}, {60.0f, 64.0f, 44100},
                                           {90.0f, 120.0f, 48000}, {40.0f, 100.0f, 22050}};
  for (const TLowPassCase& test : cases) {
    SCOPED_TRACE(testing::Message() << test.mCutoff << " " << test.mResonance << " " << test.mRate);
    InitFilterBank2TablesForRate(test.mRate);
    const std::vector<float> input = Signal(2000);
    const std::vector<double> expected = LowPass2x2(input, test.mCutoff, test.mResonance, test.mRate);
    TFilterBank2 perSample;
    perSample.SetType(TFilterBank2::kLowPass2x2Pole);
    TFilterBank2 block;
    block.SetType(TFilterBank2::kLowPass2x2Pole);
    std::vector<float> samples = input;
    std::vector<float> blocked = input;
    for (float& sample : samples) perSample.ProcessSample(test.mCutoff, test.mResonance, &sample);
    block.ProcessMono(test.mCutoff, test.mResonance, blocked.data(), 1000);
    block.ProcessMono(test.mCutoff, test.mResonance, blocked.data() + 1000, 1000);
    EXPECT_EQ(samples, blocked);
    for (size_t i = 0; i < input.size(); ++i) {
      ASSERT_NEAR(expected[i], samples[i], 1e-3 * 20000.0) << i;
    }
  }
}

TEST_F(FilterBank2, TypeOneWithoutResonancePassesDcAndDampsTheTop) {
  TFilterBank2 bank;
  bank.SetType(TFilterBank2::kLowPass2x2Pole);
  std::vector<float> dc(4000, 10000.0f);
  bank.ProcessMono(30.0f, 0.0f, dc.data(), 4000);
  EXPECT_NEAR(10000.0f, dc.back(), 0.5f);
  bank.Reset();
  // Alternating full-scale samples: the Nyquist tone.
  std::vector<float> top(4000);
  for (size_t i = 0; i < top.size(); ++i) top[i] = i % 2 ? -10000.0f : 10000.0f;
  bank.ProcessMono(30.0f, 0.0f, top.data(), 4000);
  EXPECT_LT(std::fabs(top.back()), 100.0f);
}

}  // namespace

}  // namespace velmora
