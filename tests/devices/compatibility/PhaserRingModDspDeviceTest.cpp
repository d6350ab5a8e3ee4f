#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "devices/compatibility/CompatibilityTestSupport.h"
#include "devices/compatibility/PhaserDevice.h"
#include "devices/compatibility/PhaserDspDevice.h"
#include "devices/compatibility/RingModDevice.h"
#include "devices/compatibility/RingModDspDevice.h"
#include "devices/support/DspDeviceRig.h"
#include "dsp/library/DspTestSupport.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DeviceRig::TBlock;
using DspTest::RandomBlock;
using DspTest::SameBits;

// ---- Phaser

class PhaserDsp : public DeviceRig::DspEffectTest<TPhaserDevice, TPhaserDspDevice> {};

// The phase of n all-pass stages (z^-1 - a) / (1 - a z^-1) at w, unwrapped:
// 0 at DC, falling to -n pi at the half rate.
double AllPassPhase(double a, double w, int stages) {
  const std::complex<double> z = std::polar(1.0, -w);
  const std::complex<double> stage = (z - a) / (1.0 - a * z);
  double phase = std::arg(stage);
  if (phase > 0.0) phase -= 2.0 * M_PI;
  return phase * stages;
}

// The frequency in radians where the chain's phase reaches the target.
double WhereThePhaseIs(double a, int stages, double target) {
  double low = 0.0;
  double high = M_PI;
  for (int i = 0; i < 60; ++i) {
    const double middle = 0.5 * (low + high);
    (AllPassPhase(a, middle, stages) > target ? low : high) = middle;
  }
  return 0.5 * (low + high);
}

// The output's level against the input's for a sine, once settled.
double SineGainDb(TDspDevice& dsp, double w, int32_t frames) {
  TBlock block(frames);
  for (int32_t n = 0; n < frames; ++n) {
    block.mLeft[size_t(n)] = float(8000.0 * std::sin(w * n));
    block.mRight[size_t(n)] = block.mLeft[size_t(n)];
  }
  const TBlock input = block;
  dsp.Process(block.Left(), block.Right(), frames);
  double in = 0.0;
  double out = 0.0;
  for (int32_t n = frames / 2; n < frames; ++n) {
    in += double(input.mLeft[size_t(n)]) * input.mLeft[size_t(n)];
    out += double(block.mLeft[size_t(n)]) * block.mLeft[size_t(n)];
  }
  return 10.0 * std::log10(out / in);
}

// Half wet without feedback and the sweep parked at the low end: unity at
// DC and notches where the stages' phase is an odd multiple of pi.
TEST_F(PhaserDsp, ParkedSweepNotchesWhereThePhaseIsOddMultiplesOfPi) {
  constexpr int kStages = 6;
  mpModel->mpCeilling->SetValue(2000.0f);
  mpModel->mpFloor->SetValue(100.0f);
  mpModel->mpDepth->SetValue(8.0f);
  mpModel->mpFeedback->SetValue(0.0f);
  mpModel->mpStages->SetValue(float(kStages));
  TPhaserDspDevice& dsp = Build();
  EXPECT_EQ(0.5f, dsp.mWetMix);
  EXPECT_EQ(0.0001f, dsp.mSweepSpan);
  const double f = double(dsp.mSweepBase) + 0.00005;
  const double a = (1.0 - f) / (1.0 + f);
  TBlock constant(8192, 1000.0f);
  dsp.Process(constant.Left(), constant.Right(), 8192);
  EXPECT_NEAR(1000.0f, constant.mLeft.back(), 0.01f);
  for (int m = 0; m < kStages / 2; ++m) {
    const double w = WhereThePhaseIs(a, kStages, -(2 * m + 1) * M_PI);
    SCOPED_TRACE(w * 44100.0 / (2.0 * M_PI));
    dsp.Reset();
    EXPECT_LT(SineGainDb(dsp, w, 16384), -30.0);
  }
}

TEST_F(PhaserDsp, NoDepthPassesTheInputBitForBit) {
  mpModel->mpDepth->SetValue(0.0f);
  Build();
  TBlock block = RandomBlock(1024, 2);
  const TBlock input = block;
  mChain.Run(block);
  EXPECT_TRUE(SameBits(input.mLeft, block.mLeft));
  EXPECT_TRUE(SameBits(input.mRight, block.mRight));
}

TEST_F(PhaserDsp, RaisedStagesTakeTheStateOfStageTwoAndCountsAreHeld) {
  mpModel->mpStages->SetValue(2.0f);
  TPhaserDspDevice& dsp = Build();
  EXPECT_EQ(2, dsp.mStages);
  TBlock block = RandomBlock(300, 3);
  mChain.Run(block);
  const float second = dsp.mLeftStages[2];
  const float secondRight = dsp.mRightStages[2];
  ASSERT_NE(0.0f, second);
  SetFromGui(*mpModel->mpStages, 5.0f);
  for (int k = 3; k <= 5; ++k) {
    EXPECT_EQ(second, dsp.mLeftStages[k]) << k;
    EXPECT_EQ(secondRight, dsp.mRightStages[k]) << k;
  }
  EXPECT_EQ(second, dsp.mLeftLast);
  // Lowering keeps the states above the new count.
  const float fifth = dsp.mLeftStages[5];
  SetFromGui(*mpModel->mpStages, 1.0f);
  EXPECT_EQ(fifth, dsp.mLeftStages[5]);
  EXPECT_EQ(dsp.mLeftStages[1], dsp.mLeftLast);
  for (const auto& [value, count] :
       {std::pair{40.0f, 24}, std::pair{-3.0f, 1}, std::pair{23.5f, 24}, std::pair{6.4f, 6}}) {
    SetFromGui(*mpModel->mpStages, value);
    EXPECT_EQ(count, dsp.mStages) << value;
  }
}

// The member stored as "Ceilling" is the low end of the sweep.
TEST_F(PhaserDsp, TheStoredEndsSetTheSweep) {
  mpModel->mpCeilling->SetValue(100.0f);
  mpModel->mpFloor->SetValue(5000.0f);
  TPhaserDspDevice& dsp = Build();
  EXPECT_FLOAT_EQ(100.0f / 22050.0f, dsp.mSweepBase);
  EXPECT_FLOAT_EQ(4900.0f / 22050.0f, dsp.mSweepSpan);
  // The sweep's coefficient stays between the ends' frequencies.
  mEngine.SetSampleRate(48000);
  EXPECT_FLOAT_EQ(100.0f / 24000.0f, dsp.mSweepBase);
  mEngine.SetSampleRate(44100);
}

// ---- RingMod

class RingModDsp : public DeviceRig::DspEffectTest<TRingModDevice, TRingModDspDevice> {};

// The frequency of a run of samples from its upward zero crossings.
double MeasuredHertz(const std::vector<float>& samples, double rate) {
  double first = -1.0;
  double last = -1.0;
  int crossings = 0;
  for (size_t n = 1; n < samples.size(); ++n) {
    if (samples[n - 1] < 0.0f && samples[n] >= 0.0f) {
      const double t = double(n - 1) + double(samples[n - 1]) / double(samples[n - 1] - samples[n]);
      if (first < 0.0) first = t;
      last = t;
      ++crossings;
    }
  }
  return (crossings - 1) / (last - first) * rate;
}

// A constant input with the whole amount comes out as the oscillator: the
// default sine at 440 Hz, still after three minutes.
TEST_F(RingModDsp, TheDefaultSineRunsAt440HzAfterMinutes) {
  mpModel->mpAmount->SetValue(1.0f);
  TRingModDspDevice& dsp = Build();
  constexpr int32_t kBlock = 4096;
  TBlock block(kBlock);
  for (int32_t done = 0; done < 180 * 44100; done += kBlock) {
    std::fill(block.mLeft.begin(), block.mLeft.end(), 1000.0f);
    std::fill(block.mRight.begin(), block.mRight.end(), 1000.0f);
    dsp.Process(block.Left(), block.Right(), kBlock);
  }
  std::vector<float> second;
  for (int32_t done = 0; done < 10 * 44100; done += kBlock) {
    std::fill(block.mLeft.begin(), block.mLeft.end(), 1000.0f);
    std::fill(block.mRight.begin(), block.mRight.end(), 1000.0f);
    dsp.Process(block.Left(), block.Right(), kBlock);
    second.insert(second.end(), block.mLeft.begin(), block.mLeft.end());
  }
  EXPECT_NEAR(440.0, MeasuredHertz(second, 44100.0), 440.0 * 0.0005);
  const auto [low, high] = std::minmax_element(second.begin(), second.end());
  EXPECT_NEAR(-1000.0f, *low, 0.1f);
  EXPECT_NEAR(1000.0f, *high, 0.1f);
}

TEST_F(RingModDsp, NoAmountPassesTheInput) {
  mpModel->mpAmount->SetValue(0.0f);
  Build();
  TBlock block = RandomBlock(1024, 4);
  const TBlock input = block;
  mChain.Run(block);
  EXPECT_TRUE(SameBits(input.mLeft, block.mLeft));
  EXPECT_TRUE(SameBits(input.mRight, block.mRight));
}

// 0 and 1 give 0.1 Hz and 22050 Hz at every rate.
TEST_F(RingModDsp, TheEndsOfTheScaleAreFixedHertz) {
  for (const int32_t rate : {44100, 48000, 96000}) {
    for (const auto& [position, hertz] : {std::pair{0.0f, 0.1}, std::pair{1.0f, 22050.0}}) {
      SCOPED_TRACE(std::to_string(rate) + " " + std::to_string(position));
      mEngine.SetSampleRate(rate);
      TPtr<TRingModDevice> model(new TRingModDevice());
      model->mpFrequency->SetValue(position);
      TPtr<TRingModDspDevice> dsp(new TRingModDspDevice(model.Get()));
      dsp->SetSampleRate(rate);
      TBlock block(8, 1.0f);
      dsp->Process(block.Left(), block.Right(), 8);
      EXPECT_DOUBLE_EQ(hertz / rate * 1024.0, dsp->mLeftOscillator.Increment());
      EXPECT_DOUBLE_EQ(hertz / rate * 1024.0, dsp->mRightOscillator.Increment());
    }
  }
  mEngine.SetSampleRate(44100);
  // Positions beyond the scale read its ends.
  const double* table = BuildRingModFrequencyTable();
  EXPECT_EQ(1.0, RingModFrequencyCurve(table, 7.0f));
  EXPECT_EQ(0.0, RingModFrequencyCurve(table, -2.0f));
}

// 2.5 rounds to index 3, the saw; the right oscillator runs at the phase.
TEST_F(RingModDsp, OscillatorTwoAndAHalfIsTheSawtooth) {
  mpModel->mpAmount->SetValue(1.0f);
  mpModel->mpOscillatorType->SetValue(2.5f);
  TRingModDspDevice& dsp = Build();
  TBlock block(512, 1.0f);
  dsp.Process(block.Left(), block.Right(), 512);
  const double hertz =
      RingModFrequencyCurve(BuildRingModFrequencyTable(), kRingModDefaultFrequency) * 22050.0;
  TWavetableOscillator saw(44100.0);
  saw.SetWaveform(3);
  saw.SetFrequency(hertz);
  TWavetableOscillator shifted(44100.0);
  shifted.SetWaveform(3);
  shifted.SetFrequency(hertz);
  shifted.SetPhase(45.0);
  for (size_t n = 0; n < 512; ++n) {
    ASSERT_EQ(float(saw.Next()), block.mLeft[n]) << n;
    ASSERT_EQ(float(shifted.Next()), block.mRight[n]) << n;
  }
}

// The ramps start at the model's values and glide by the inertia's steps,
// asleep too.
TEST_F(RingModDsp, RampsStartAtTheModelAndGlideByTheInertia) {
  mpModel->mpFrequency->SetValue(0.3f);
  TRingModDspDevice& dsp = Build();
  EXPECT_EQ(0.3f, dsp.mFrequency.mCurrent);
  EXPECT_EQ(0.75f, dsp.mAmount.mCurrent);
  EXPECT_EQ(45.0f, dsp.mPhase.mCurrent);
  EXPECT_EQ(1.0f / 64.0f, dsp.mFrequency.mStep);
  EXPECT_EQ(1.0f / 64.0f, dsp.mAmount.mStep);
  EXPECT_EQ(1.0f / 32.0f, dsp.mPhase.mStep);
  EXPECT_FALSE(dsp.WantsIdleProcessing());
  SetFromGui(*mpModel->mpAmount, 0.25f);
  EXPECT_EQ(0.75f, dsp.mAmount.mCurrent);
  EXPECT_TRUE(dsp.WantsIdleProcessing());
  TBlock block(1, 1000.0f);
  dsp.Process(block.Left(), block.Right(), 1);
  EXPECT_FLOAT_EQ(0.75f - 0.5f / 64.0f, dsp.mAmount.mCurrent);
  dsp.ProcessIdle(nullptr, nullptr, 100000);
  EXPECT_TRUE(dsp.mAmount.IsSettled(1.0f));
  EXPECT_NEAR(0.25f, dsp.mAmount.mCurrent, 1e-5f);
  EXPECT_FALSE(dsp.WantsIdleProcessing());
  SetFromGui(*mpModel->mpInertia, 1.0f / 16384.0f);
  EXPECT_FLOAT_EQ(RingModInertiaStep(1.0f / 16384.0f), dsp.mFrequency.mStep);
  EXPECT_FLOAT_EQ(2.0f * RingModInertiaStep(1.0f / 16384.0f), dsp.mPhase.mStep);
  EXPECT_EQ(1.0f / 64.0f, RingModInertiaStep(1.0f));
}

}  // namespace

}  // namespace velmora
