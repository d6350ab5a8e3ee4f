#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <limits>
#include <vector>

#include "devices/modulation_character/Chorus2Device.h"
#include "devices/modulation_character/Chorus2DspDevice.h"
#include "devices/modulation_character/Flanger2Device.h"
#include "devices/modulation_character/Flanger2DspDevice.h"
#include "devices/modulation_character/Phaser2Device.h"
#include "devices/modulation_character/Phaser2DspDevice.h"
#include "devices/support/DspDeviceRig.h"
#include "dsp/library/CurveTables.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DeviceRig::TBlock;
using DspTest::RandomBlock;

constexpr double kSweepPi = 3.141592653589793;
constexpr float kNoNumber = std::numeric_limits<float>::quiet_NaN();

// Runs consecutive blocks of 256 frames through the chain; the input and
// output of each channel, whole.
struct TRun {
  std::vector<float> mInLeft, mInRight, mOutLeft, mOutRight;
};

template <typename TInput>
TRun RunFrames(DeviceRig::TChainHarness& chain, int frames, TInput input) {
  TRun run;
  for (int start = 0; start < frames; start += 256) {
    TBlock block(256);
    for (int i = 0; i < 256; ++i) {
      block.mLeft[size_t(i)] = input(start + i, 0);
      block.mRight[size_t(i)] = input(start + i, 1);
    }
    run.mInLeft.insert(run.mInLeft.end(), block.mLeft.begin(), block.mLeft.end());
    run.mInRight.insert(run.mInRight.end(), block.mRight.begin(), block.mRight.end());
    chain.Run(block);
    run.mOutLeft.insert(run.mOutLeft.end(), block.mLeft.begin(), block.mLeft.end());
    run.mOutRight.insert(run.mOutRight.end(), block.mRight.begin(), block.mRight.end());
  }
  return run;
}

float Noise(int frame, int channel) {
  return float((int(unsigned(frame * 2 + channel) * 2654435761u >> 8) % 60001) - 30000);
}

using Chorus2Dsp = DeviceRig::DspEffectTest<TChorus2Device, TChorus2DspDevice>;
using Flanger2Dsp = DeviceRig::DspEffectTest<TFlanger2Device, TFlanger2DspDevice>;
using Phaser2Dsp = DeviceRig::DspEffectTest<TPhaser2Device, TPhaser2DspDevice>;

// Without depth and base delay the lines are two samples long: the wet
// part is the input two frames back, mixed with the unfiltered dry input.
TEST_F(Chorus2Dsp, WithoutDepthAndDelayTheWetPartIsTheInputTwoFramesBack) {
  for (const float mix : {0.0f, 0.25f, 1.0f}) {
    SCOPED_TRACE(mix);
    mpModel = new TChorus2Device();
    mpModel->mpDepth->SetValue(0.0f);
    mpModel->mpDryWetMix->SetValue(mix);
    DeviceRig::TChainHarness chain(mEngine);
    TPtr<TChorus2DspDevice> pDsp(new TChorus2DspDevice(mpModel.Get()));
    chain.Add(pDsp.Get());
    const TRun run = RunFrames(chain, 1024, Noise);
    for (size_t n = 0; n < run.mOutLeft.size(); ++n) {
      const float back = n >= 2 ? run.mInLeft[n - 2] : 0.0f;
      ASSERT_FLOAT_EQ((1.0f - mix) * run.mInLeft[n] + back * mix, run.mOutLeft[n]) << n;
      const float backRight = n >= 2 ? run.mInRight[n - 2] : 0.0f;
      ASSERT_FLOAT_EQ((1.0f - mix) * run.mInRight[n] + backRight * mix, run.mOutRight[n]) << n;
    }
  }
}

// A unit impulse comes back, within a sample, where the LFO puts the read
// position: (sin(phase + n w) + 1) D + B frames later, the right LFO half a
// turn ahead.
TEST_F(Chorus2Dsp, AnImpulseEchoesAtTheLfosDelay) {
  mpModel->mpDepth->SetValue(0.5f);
  mpModel->mpDelay->SetValue(0.1f);
  mpModel->mpDryWetMix->SetValue(1.0f);
  Build();
  const int impulse = 10000;
  const TRun run = RunFrames(mChain, 11008, [&](int n, int) { return n == impulse ? 1.0f : 0.0f; });
  const double swing = 0.5 * 256.0;
  const double base = double(44100.0f * (0.1f * 0.1f * 100.0f) * 0.001f) + 2.0;
  const double w = 2.0 * kSweepPi / 44100.0;
  for (int channel = 0; channel < 2; ++channel) {
    SCOPED_TRACE(channel);
    const std::vector<float>& out = channel == 0 ? run.mOutLeft : run.mOutRight;
    const double offset = channel == 0 ? 0.0 : double(3.1415927f);
    int peak = impulse;
    for (int n = impulse; n < int(out.size()); ++n) {
      if (std::fabs(out[size_t(n)]) > std::fabs(out[size_t(peak)])) peak = n;
    }
    double expected = 0.0;
    double best = 1e9;
    for (double n = impulse; n < impulse + 600; n += 0.01) {
      const double miss =
          std::fabs(n - impulse - ((std::sin(offset + n * w) + 1.0) * swing + base));
      if (miss < best) {
        best = miss;
        expected = n;
      }
    }
    EXPECT_NEAR(expected, double(peak), 1.0);
    EXPECT_GT(out[size_t(peak)], 0.5f);
  }
}

// Feedback at the ends works just inside them; no number is the lower end.
// The flanger's rate never falls below its range.
TEST_F(Chorus2Dsp, FeedbackAndRateStayInsideTheirLimits) {
  TChorus2DspDevice& chorus = Build();
  TPtr<TFlanger2Device> pFlangerModel(new TFlanger2Device());
  TPtr<TFlanger2DspDevice> pFlanger(new TFlanger2DspDevice(pFlangerModel.Get()));
  const std::pair<float, float> feedbacks[] = {
      {1.0f, 0.999f}, {-1.0f, -0.999f}, {kNoNumber, -0.999f}, {0.5f, 0.5f}, {7.0f, 0.999f}};
  for (const auto& [value, used] : feedbacks) {
    SCOPED_TRACE(value);
    SetFromGui(*mpModel->mpFeedback, value);
    EXPECT_EQ(used, chorus.mFeedback.mTarget);
    SetFromGui(*pFlangerModel->mpFeedBack, value);
    EXPECT_EQ(used, pFlanger->mFeedback.mTarget);
  }
  const std::pair<float, float> rates[] = {{0.0f, 0.000001f},
                                           {kNoNumber, 0.000001f},
                                           {-3.0f, 0.000001f},
                                           {1e-9f, 0.000001f},
                                           {0.5f, 0.5f}};
  for (const auto& [value, used] : rates) {
    SCOPED_TRACE(value);
    SetFromGui(*pFlangerModel->mpRate, value);
    EXPECT_EQ(used, pFlanger->Rate());
  }
  // A comb takes the slow cutoff glide, the others their own.
  SetFromGui(*mpModel->mpFilterType, 14.0f);
  EXPECT_EQ(1.0f / 1024.0f, chorus.mFilter.mFrequency.mStep);
  EXPECT_EQ(1.0f / 64.0f, chorus.mFilter.mResonance.mStep);
  EXPECT_EQ(1.0f / 64.0f, chorus.mFilter.mDrive.mStep);
  SetFromGui(*mpModel->mpFilterType, 1.0f);
  EXPECT_EQ(1.0f / 128.0f, chorus.mFilter.mFrequency.mStep);
}

// With the ramps away from their targets when the device falls asleep,
// waking jumps them there.
TEST_F(Chorus2Dsp, WakingJumpsTheRampsToTheirTargets) {
  TChorus2DspDevice& dsp = Build();
  TBlock block = RandomBlock(256, 1);
  mChain.Run(block);
  SetFromGui(*mpModel->mpDepth, 0.9f);
  SetFromGui(*mpModel->mpFilterFreq, 30.0f);
  while (dsp.IsRunning()) {
    TBlock silent(256);
    mChain.Run(silent, false);
  }
  ASSERT_NE(0.9f, dsp.mDepth.mCurrent);
  TBlock back = RandomBlock(16, 2);
  mChain.Run(back);
  EXPECT_EQ(0.9f, dsp.mDepth.mCurrent);
  EXPECT_EQ(30.0f, dsp.mFilter.mFrequency.mCurrent);
}

// With no delay, swing, feedback or filter the flanger adds the input two
// frames back, scaled by the amount, to the whole dry signal.
TEST_F(Flanger2Dsp, WithoutSweepTheOutputIsTheInputPlusItsScaledEchoTwoFramesBack) {
  for (const float amount : {-1.0f, 0.0f, 1.0f}) {
    SCOPED_TRACE(amount);
    mpModel = new TFlanger2Device();
    mpModel->mpAmount->SetValue(amount);
    mpModel->mpDelay->SetValue(0.0f);
    mpModel->mpAmplitude->SetValue(0.0f);
    DeviceRig::TChainHarness chain(mEngine);
    TPtr<TFlanger2DspDevice> pDsp(new TFlanger2DspDevice(mpModel.Get()));
    chain.Add(pDsp.Get());
    const TRun run = RunFrames(chain, 1024, Noise);
    for (size_t n = 0; n < run.mOutLeft.size(); ++n) {
      const float back = n >= 2 ? amount * run.mInLeft[n - 2] : 0.0f;
      ASSERT_EQ(run.mInLeft[n] + back, run.mOutLeft[n]) << n;
      const float backRight = n >= 2 ? amount * run.mInRight[n - 2] : 0.0f;
      ASSERT_EQ(run.mInRight[n] + backRight, run.mOutRight[n]) << n;
    }
    EXPECT_EQ(0.0f, mpModel->LfoPosition());
  }
}

// The filter shapes the wet part only: a closed low-pass takes the echo
// of a high tone away and leaves the dry tone.
TEST_F(Flanger2Dsp, TheFilterActsOnTheWetSignalOnly) {
  mpModel->mpDelay->SetValue(0.0f);
  mpModel->mpAmplitude->SetValue(0.0f);
  mpModel->mpFilterType->SetValue(1.0f);
  mpModel->mpFilterFreq->SetValue(0.0f);
  Build();
  const auto tone = [](int n, int) {
    return float(10000.0 * std::sin(2.0 * kSweepPi * 9000.0 / 44100.0 * n));
  };
  const TRun run = RunFrames(mChain, 8192, tone);
  double difference = 0.0;
  double dry = 0.0;
  for (size_t n = 4096; n < run.mOutLeft.size(); ++n) {
    difference += std::pow(double(run.mOutLeft[n] - run.mInLeft[n]), 2.0);
    dry += std::pow(double(run.mInLeft[n]), 2.0);
  }
  EXPECT_LT(difference, dry * 1e-4);
}

// The complex gain of a tone through N all-passes at a fixed break, with
// half of it wet: (1 + H^N) / 2, H = (z^-1 - a) / (1 - a z^-1).
TEST_F(Phaser2Dsp, AFixedSweepGivesHalfTheDrySignalPlusTheAllPassChain) {
  for (const int stages : {1, 6, 36}) {
    SCOPED_TRACE(stages);
    mpModel = new TPhaser2Device();
    mpModel->mpFloor->SetValue(0.5f);
    mpModel->mpCeilling->SetValue(0.5f);
    mpModel->mpFeedback->SetValue(0.0f);
    mpModel->mpDepth->SetValue(0.5f);
    mpModel->mpStages->SetValue(float(stages));
    DeviceRig::TChainHarness chain(mEngine);
    TPtr<TPhaser2DspDevice> pDsp(new TPhaser2DspDevice(mpModel.Get()));
    chain.Add(pDsp.Get());
    const double hz = std::floor((std::pow(100.0, 0.5) - 1.0) / 99.0 * 19980.0 + 20.0);
    const double f = hz / 22050.0;
    const double a = (1.0 - f) / (f + 1.0);
    // Whole periods in the measured 4096 frames: about 300 Hz, 1.84 kHz, 7 kHz.
    for (const int periods : {28, 171, 650}) {
      SCOPED_TRACE(periods);
      const double w = 2.0 * kSweepPi * periods / 4096.0;
      const TRun run =
          RunFrames(chain, 8192, [&](int n, int) { return float(10000.0 * std::cos(w * n)); });
      std::complex<double> measured = 0.0;

      for (int n = 4096; n < 8192; ++n) {
        measured += double(run.mOutLeft[size_t(n)]) * std::polar(1.0, -w * n);
      }
      measured *= 2.0 / (4096.0 * 10000.0);
      const std::complex<double> z = std::polar(1.0, -w);
      const std::complex<double> h = (z - a) / (1.0 - a * z);
      const std::complex<double> expected = (1.0 + std::pow(h, stages)) * 0.5;
      EXPECT_NEAR(expected.real(), measured.real(), 2e-3);
      EXPECT_NEAR(expected.imag(), measured.imag(), 2e-3);
    }
  }
}

// New stages start from the last running one's state; the count stays
// inside 1 .. 36 whatever a document or automation writes.
TEST_F(Phaser2Dsp, RaisingTheStagesCopiesTheLastStateAndTheCountStaysInRange) {
  TPhaser2DspDevice& dsp = Build();
  RunFrames(mChain, 1024, Noise);
  ASSERT_EQ(6, dsp.Stages());
  const double left5 = dsp.mLeftStates[5];
  const double right5 = dsp.mRightStates[5];
  ASSERT_NE(0.0, left5);
  SetFromGui(*mpModel->mpStages, 8.0f);
  EXPECT_EQ(8, dsp.Stages());
  for (const int k : {6, 7}) {
    EXPECT_EQ(left5, dsp.mLeftStates[k]);
    EXPECT_EQ(right5, dsp.mRightStates[k]);
  }
  const std::pair<float, int> counts[] = {
      {100.0f, 36}, {0.0f, 1}, {-4.0f, 1}, {2.5f, 3}, {36.0f, 36}};
  for (const auto& [value, count] : counts) {
    SCOPED_TRACE(value);
    SetFromGui(*mpModel->mpStages, value);
    EXPECT_EQ(count, dsp.Stages());
    const TRun run = RunFrames(mChain, 256, Noise);
    for (const float sample : run.mOutLeft) ASSERT_TRUE(std::isfinite(sample));
  }
  // Feedback from a document beyond the range is taken at its ends; the
  // ends themselves are used as they are.
  const std::pair<float, float> feedbacks[] = {
      {1.5f, 1.0f}, {-1.0f, -1.0f}, {-3.0f, -1.0f}, {0.3f, 0.3f}};
  for (const auto& [value, used] : feedbacks) {
    SetFromGui(*mpModel->mpFeedback, value);
    EXPECT_EQ(used, dsp.mFeedback.mTarget);
  }
}

// A floor above the ceiling sweeps down from the floor; a sample-rate
// change recomputes both from the stored frequencies.
TEST_F(Phaser2Dsp, TheSweepRangeFollowsFloorCeilingAndSampleRate) {
  TPhaser2DspDevice& dsp = Build();
  EXPECT_DOUBLE_EQ(20.0 / 22050.0, dsp.Floor());
  EXPECT_DOUBLE_EQ(20000.0 / 22050.0 - 20.0 / 22050.0, dsp.Range());
  SetFromGui(*mpModel->mpFloor, 1.0f);
  SetFromGui(*mpModel->mpCeilling, 0.0f);
  EXPECT_DOUBLE_EQ(20000.0 / 22050.0, dsp.Floor());
  EXPECT_LT(dsp.Range(), 0.0);
  mEngine.SetSampleRate(48000);
  EXPECT_DOUBLE_EQ(20000.0 / 24000.0, dsp.Floor());
  EXPECT_DOUBLE_EQ(20.0 / 24000.0 - 20000.0 / 24000.0, dsp.Range());
  mEngine.SetSampleRate(44100);
}

}  // namespace

}  // namespace velmora
