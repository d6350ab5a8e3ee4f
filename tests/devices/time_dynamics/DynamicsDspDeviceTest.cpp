/*
 * Feeds synthetic blocks (squares, sines, random samples and silence) through four dynamics
 * devices and compares output, meters and inner state with values computed here from closed
 * formulas. A test sets parameters on a model, puts the DSP device made from it into a chain
 * harness, and runs blocks that the chain overwrites with the output. Envelopes and delay lines
 * persist from one run to the next, so the order of the runs within a test is part of its setup.
 * Tests that go through several cases build a new model, device and chain for each, so nothing
 * settles over from the case before. Samples are in 16-bit units, with 32767 as full scale,
 * although they are floats.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "devices/support/DspDeviceRig.h"
#include "devices/time_dynamics/BusCompressorDevice.h"
#include "devices/time_dynamics/BusCompressorDspDevice.h"
#include "devices/time_dynamics/CompressorDevice.h"
#include "devices/time_dynamics/CompressorDspDevice.h"
#include "devices/time_dynamics/Gate2Device.h"
#include "devices/time_dynamics/Gate2DspDevice.h"
#include "devices/time_dynamics/MaximizerDevice.h"
#include "devices/time_dynamics/MaximizerDspDevice.h"
#include "dsp/library/filters/BiquadFilters.h"
#include "dsp/library/filters/FilterBank2Texts.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DeviceRig::TBlock;
using DspTest::RandomBlock;

// A block of a square wave of the amplitude (period in frames; 0 for DC).
TBlock DynSquare(int32_t frames, float amplitude, int32_t period = 0) {
  TBlock block(frames);
  for (int32_t i = 0; i < frames; ++i) {
    // Each half wave lasts period / 2 frames: with a period of 100, frames 0 to 49 are positive
    // and 50 to 99 negative. A period of 1 is not allowed, as its half is 0 and would be a
    // divisor.
    const float value = period > 0 && (i / (period / 2)) % 2 == 1 ? -amplitude : amplitude;
    block.mLeft[size_t(i)] = value;
    block.mRight[size_t(i)] = value;
  }
  return block;
}

// `start` is the position of the first frame within a longer tone, so that consecutive blocks join
// without a jump in phase. The frequency is only right at a sample rate of 44100 Hz.
TBlock DynSine(int32_t frames, float amplitude, double frequency, int32_t start = 0) {
  TBlock block(frames);
  for (int32_t i = 0; i < frames; ++i) {
    const float value =
        amplitude * float(std::sin(2.0 * M_PI * frequency * double(start + i) / 44100.0));
    block.mLeft[size_t(i)] = value;
    block.mRight[size_t(i)] = value;
  }
  return block;
}

// `from` skips the start of the block and must be less than the number of samples, or the mean
// divides by zero.
double DynRms(const std::vector<float>& samples, size_t from) {
  double sum = 0.0;
  for (size_t i = from; i < samples.size(); ++i) sum += double(samples[i]) * samples[i];
  return std::sqrt(sum / double(samples.size() - from));
}

// ---- latency and bypass of all four

struct TDynamicsCase {
  const char* mName;
  // Makes a new device for each case, so no state is shared between cases or between the tests
  // that use the table.
  std::function<TPtr<TDspDevice>()> mMake;
  // Latency at 44.1, 48 and 96 kHz.
  int32_t mLatency[3];
};

// The model pointer in each factory ends with the lambda, and the tests reach the model later
// through Device(), so they rely on the DSP device keeping it alive. The latencies fit a
// look-ahead of 2 ms or 1 ms cut to whole frames: at 44.1 kHz, 88.2 becomes 88 and 44.1 becomes
// 44.
std::vector<TDynamicsCase> DynamicsCases() {
  return {
      {"Compressor",
       [] {
         TPtr<TCompressorDevice> pModel(new TCompressorDevice());
         return TPtr<TDspDevice>(new TCompressorDspDevice(pModel.Get()));
       },
       {88, 96, 192}},
      {"Bus Compressor",
       [] {
         TPtr<TBusCompressorDevice> pModel(new TBusCompressorDevice());
         return TPtr<TDspDevice>(new TBusCompressorDspDevice(pModel.Get()));
       },
       {44, 48, 96}},
      {"Gate 2",
       [] {
         TPtr<TGate2Device> pModel(new TGate2Device());
         return TPtr<TDspDevice>(new TGate2DspDevice(pModel.Get()));
       },
       {44, 48, 96}},
      {"Maximizer",
       [] {
         TPtr<TMaximizerDevice> pModel(new TMaximizerDevice());
         return TPtr<TDspDevice>(new TMaximizerDspDevice(pModel.Get()));
       },
       {0, 0, 0}},
  };
}

using DynamicsDspDevices = DeviceRig::DspDeviceTest;

TEST_F(DynamicsDspDevices, LatencyFollowsTheRate) {
  for (const TDynamicsCase& test : DynamicsCases()) {
    SCOPED_TRACE(test.mName);
    DeviceRig::TChainHarness chain(mEngine);
    const TPtr<TDspDevice> pDevice = test.mMake();
    // The device joins the chain before the rate changes, so the loop checks that a device already
    // in use follows a new rate.
    chain.Add(pDevice.Get());
    const int32_t rates[3] = {44100, 48000, 96000};
    for (int i = 0; i < 3; ++i) {
      mEngine.SetSampleRate(rates[i]);
      EXPECT_EQ(test.mLatency[i], pDevice->Latency()) << rates[i];
    }
    // The next case uses the same engine, so it has to find the usual rate again.
    mEngine.SetSampleRate(44100);
  }
}

// Bypassed, the audio is only delayed by the latency, the meters fall and
// the gain meter reads no reduction.
TEST_F(DynamicsDspDevices, BypassedTheAudioIsOnlyDelayed) {
  for (const TDynamicsCase& test : DynamicsCases()) {
    SCOPED_TRACE(test.mName);
    DeviceRig::TChainHarness chain(mEngine);
    const TPtr<TDspDevice> pDevice = test.mMake();
    chain.Add(pDevice.Get());
    TBlock loud = RandomBlock(4096, 11);
    chain.Run(loud);
    // Null for a model without this meter interface; the meter checks are then left out, and the
    // delay is still checked.
    auto* pMeters = dynamic_cast<TDynamicsMeterModel*>(pDevice->Device());
    float before[4] = {};
    // Read after the loud block and before the bypass: the later comparison needs levels that had
    // risen first.
    if (pMeters) pMeters->OutputMeterLevels(before[0], before[1], before[2], before[3]);
    SetFromGui(*pDevice->Device()->IsActiveParameter(), 0.0f);
    const int32_t latency = pDevice->Latency();
    // What the lines still hold comes out first.
    TBlock flush(latency + 1);
    chain.Run(flush);
    const TBlock input = RandomBlock(2048, 12);
    TBlock block = input;
    chain.Run(block);
    // The first `latency` frames still come from the silent flush block. Frame i then has to equal
    // input frame i - latency exactly, so even a rounding error on the bypassed path fails.
    for (int32_t i = latency; i < 2048; ++i) {
      ASSERT_EQ(input.mLeft[size_t(i - latency)], block.mLeft[size_t(i)]) << i;
      ASSERT_EQ(input.mRight[size_t(i - latency)], block.mRight[size_t(i)]) << i;
    }
    if (pMeters) {
      float after[4] = {};
      pMeters->OutputMeterLevels(after[0], after[1], after[2], after[3]);
      EXPECT_GT(before[0], 0.0f);
      EXPECT_LT(after[0], before[0]);
      EXPECT_LT(after[3], before[3]);
      // On this meter 32768 stands for a gain of 1.
      EXPECT_EQ(32768.0f, pMeters->GainMeterValue());
    }
  }
}

// ---- Compressor

using CompressorDspDevice = DeviceRig::DspEffectTest<TCompressorDevice, TCompressorDspDevice>;

// Inputs of constant magnitude (DC and a square wave) from -60 to 0 dBFS:
// once the envelope settled, output over input is ((16 - r) A / L + r T / s)
// / 16 above the threshold and 1 below it.
TEST_F(CompressorDspDevice, StaticCurveOfConstantMagnitudeInputs) {
  mpModel->mpGain->SetValue(1.0f);
  // Ratio 16 is the special case of the curve: the first term of the formula vanishes and the gain
  // becomes limit / s, which holds the output at the threshold.
  for (const float ratio : {1.0f, 2.0f, 4.5f, 16.0f}) {
    for (const int32_t period : {0, 100}) {
      // 7.5 is exact in a float, so the loop reaches 0 dB without drift, after nine levels.
      for (float db = -60.0f; db <= 0.0f; db += 7.5f) {
        const float amplitude = 32767.0f * float(std::pow(10.0, db / 20.0));
        SCOPED_TRACE(std::to_string(ratio) + " " + std::to_string(period) + " " +
                     std::to_string(db));
        TPtr<TCompressorDevice> pModel(new TCompressorDevice());
        pModel->mpGain->SetValue(1.0f);
        pModel->mpRatio->SetValue(ratio);
        DeviceRig::TChainHarness chain(mEngine);
        TPtr<TCompressorDspDevice> pDevice(new TCompressorDspDevice(pModel.Get()));
        chain.Add(pDevice.Get());
        // 8800 frames are about 200 ms, or 100 times the latency, which gives the envelope time to
        // settle before the last sample is read.
        TBlock block = DynSquare(8800, amplitude, period);
        chain.Run(block);
        const double s = amplitude;
        const double level = std::log2(s);
        // The threshold is a base 2 logarithm of sample units, like `level`; full scale lies just
        // below 15. It is read from the model, so the expected curve follows the parameter's
        // initial value.
        const double threshold = pModel->mpLogThreshold->Value();
        double expected = 1.0;
        if (level > threshold) {
          const double limit = double(std::exp2(float(threshold)));
          // The level after compression, still as a logarithm. With level 15, threshold 11 and
          // ratio 2 it is 11 + 4 / 4 = 12.
          const double a =
              ratio < 16.0f ? threshold + (level - threshold) / (double(ratio) * ratio) : threshold;
          // Continuing that example, limit / s is 2^-4 and the gain is (14 * 12 / 15 + 2 / 16) /
          // 16, about 0.708. At ratio 1 the first term is 15, yet the limiting term still takes
          // part with a weight of 1 / 16.
          expected = ((16.0 - ratio) * a / level + double(ratio) * limit / s) / 16.0;
        }
        // The magnitude makes the check independent of the half wave on which the block ends.
        EXPECT_NEAR(expected, std::fabs(block.mLeft.back()) / amplitude, 1e-5);
        EXPECT_NEAR(expected, std::fabs(block.mRight.back()) / amplitude, 1e-5);
        EXPECT_NEAR(float(expected) * 32768.0f, pModel->GainMeterValue(), 0.5f);
      }
    }
  }
}

TEST_F(CompressorDspDevice, BelowTheThresholdTheInputIsDelayedAndMadeUp) {
  Build();
  const TBlock input = RandomBlock(1024, 21);
  TBlock quiet = input;
  // Scaled down so that the signal stays below the threshold and only the make-up gain acts on it.
  for (float& sample : quiet.mLeft) sample *= 0.01f;
  for (float& sample : quiet.mRight) sample *= 0.01f;
  TBlock block = quiet;
  mChain.Run(block);
  // A new line fades its first 32 frames in.
  for (int32_t i = 88 + 32; i < 1024; ++i) {
    // 1.4125376 is 10^(3 / 20), a make-up of 3 dB. The model's gain is not set here, so this is
    // the gain it starts with.
    ASSERT_FLOAT_EQ(quiet.mLeft[size_t(i - 88)] * 1.4125376f, block.mLeft[size_t(i)]) << i;
  }
}

// Silence puts it to sleep, which clears its meters and envelope; waking
// starts from unity gain.
TEST_F(CompressorDspDevice, SleepClearsAndWakingStartsAtUnityGain) {
  mpModel->mpRatio->SetValue(16.0f);
  Build();
  TBlock loud = DynSquare(4096, 30000.0f);
  mChain.Run(loud);
  // Proves that the gain really was pulled down; otherwise the unity gain at the end would show
  // nothing.
  EXPECT_LT(mpDsp->GainRamp().mCurrent, 0.2f);
  // Falling asleep may take several silent blocks, but no more than four of 256 frames.
  for (int i = 0; i < 4 && mpDsp->IsRunning(); ++i) {
    TBlock silence(256);
    mChain.Run(silence, false);
  }
  ASSERT_FALSE(mpDsp->IsRunning());
  EXPECT_EQ(0.0, mpDsp->Follower().mSmoothed);
  // Starts at 1 so that a call that writes nothing cannot pass as cleared meters.
  float levels[4] = {1, 1, 1, 1};
  mpModel->InputMeterLevels(levels[0], levels[1], levels[2], levels[3]);
  EXPECT_EQ(0.0f, levels[0] + levels[1] + levels[2] + levels[3]);
  EXPECT_EQ(32768.0f, mpModel->GainMeterValue());
  // One frame leaves no time for a gradual recovery, so a gain of exactly 1 shows that the device
  // starts from there.
  TBlock quiet = DynSquare(1, 1.0f);
  mChain.Run(quiet);
  EXPECT_EQ(1.0f, mpDsp->GainRamp().mCurrent);
}

// ---- Bus Compressor

using BusCompressorDspDevice =
    DeviceRig::DspEffectTest<TBusCompressorDevice, TBusCompressorDspDevice>;

TEST_F(BusCompressorDspDevice, RatioZeroLeavesOnlyTheDelayedMadeUpInput) {
  // Ratio 0 makes the slope in the gain formula 1, so the reduction is 0 dB at any level and only
  // delay and make-up remain.
  mpModel->mpRatio->SetValue(0.0f);
  mpModel->mpMakeUp->SetValue(6.0f);
  Build();
  const TBlock input = RandomBlock(4096, 31);
  TBlock block = input;
  mChain.Run(block);
  const double makeup = std::pow(10.0, 6.0 / 20.0);
  // Skips the 44 frames of latency and the 32 frames over which a new delay line fades in.
  for (int32_t i = 44 + 32; i < 4096; ++i) {
    const double expected = double(input.mLeft[size_t(i - 44)]) * makeup;
    // The relative part of the tolerance covers rounding on large samples, the fixed part covers
    // samples near zero.
    ASSERT_NEAR(expected, block.mLeft[size_t(i)], 1e-3 + 1e-6 * std::fabs(expected)) << i;
  }
}

// A steady 1 kHz sine: the RMS detector holds its level A |H(1 kHz)| / √2
// behind the 600 Hz high-pass, the gain computer settles on the level above
// the knee's start, and the applied gain is the square of the knee's
// reduction at that point; the peak detector stays below its own start.
TEST_F(BusCompressorDspDevice, SteadyGainOnASineIsTheSquaredKneeReduction) {
  struct TCase {
    float mRatio;
    float mKnee;
    float mThreshold;
    // dB above the RMS core's knee start.
    double mAbove;
  };
  for (const TCase& test : {TCase{1.0f, 30.0f, 0.0f, 7.0}, TCase{0.5f, 30.0f, -20.0f, 6.0},
                            TCase{1.0f, 24.0f, -12.0f, 5.0}}) {
    SCOPED_TRACE(std::to_string(test.mRatio) + " " + std::to_string(test.mKnee));
    TPtr<TBusCompressorDevice> pModel(new TBusCompressorDevice());
    pModel->mpRatio->SetValue(test.mRatio);
    pModel->mpKnee->SetValue(test.mKnee);
    pModel->mpThreshold->SetValue(test.mThreshold);
    DeviceRig::TChainHarness chain(mEngine);
    TPtr<TBusCompressorDspDevice> pDevice(new TBusCompressorDspDevice(pModel.Get()));
    chain.Add(pDevice.Get());
    // The knee's width is itself converted from decibels: 30 becomes about 31.6. With a threshold
    // of 0 the knee then starts at 0 - 10 - 31.6 = -41.6 dB, and the first case aims 7 dB above
    // that.
    const double knee = std::pow(10.0, double(test.mKnee) / 20.0);
    const double kneeStart = double(test.mThreshold) - 10.0 - knee;
    TRbjBiquad highPass;
    highPass.Design(1, 600.0, 44100.0, 0.55, 0.0);
    const double rms = std::pow(10.0, (kneeStart + test.mAbove) / 20.0);
    // Works back from the level wanted at the detector to the amplitude of the input: the root of
    // 2 turns RMS into peak, the division undoes the loss in the high-pass at 1 kHz, and 32767
    // converts to sample units.
    const float amplitude = float(rms * std::sqrt(2.0) / highPass.MagnitudeAt(1000.0) * 32767.0);
    std::vector<float> out;
    std::vector<float> in;
    // Three seconds let the slow RMS detector settle. `done` keeps the sine continuous across the
    // blocks, and only the last block remains in `in` and `out`.
    for (int32_t done = 0; done < 44100 * 3; done += 4410) {
      TBlock block = DynSine(4410, amplitude, 1000.0, done);
      in = block.mLeft;
      chain.Run(block);
      out = block.mLeft;
    }
    const float b = 1.0f - (1.0f - 0.95f * test.mRatio);
    const double slope = 1.0 - 0.5 * double(b);
    // For the first case b is 0.95 and the slope 0.525, so the reduction is -0.475 * 49 / 126.5,
    // about -0.184 dB. Applied twice, that is a gain of about 0.959.
    const double reductionDb = (slope - 1.0) * test.mAbove * test.mAbove / (4.0 * knee);
    const double expected = std::pow(10.0, 2.0 * reductionDb / 20.0);
    // The peak detector has to stay idle, or the measured gain would be the product of two
    // reductions.
    EXPECT_LT(pDevice->PeakCore().mGainComputer, 1e-9);
    EXPECT_NEAR(test.mAbove, pDevice->RmsCore().mGainComputer, 0.02);
    // RMS values are compared because the output is delayed. The 44 frames of delay are almost one
    // period of 44.1 frames, so both windows cover nearly the same phases.
    EXPECT_NEAR(expected, DynRms(out, 100) / DynRms(in, 100), 5e-4);
  }
}

// ---- Gate 2

using Gate2DspDevice = DeviceRig::DspEffectTest<TGate2Device, TGate2DspDevice>;

TEST_F(Gate2DspDevice, LatencyAndTailAtFortyFourKilohertz) {
  Build();
  EXPECT_EQ(44, mpDsp->Latency());
  EXPECT_EQ(3573, mpDsp->TailLength());
  // 20 ms at 44.1 kHz are 882 frames, the length of the quiet block that the next test uses to
  // span the hold.
  EXPECT_EQ(882, mpDsp->HoldLength());
}

// Opened by a loud tone, a tone below the threshold keeps the gate open
// for the 20 ms hold, then the envelope falls by the release coefficient
// per frame.
TEST_F(Gate2DspDevice, BelowTheThresholdItHoldsThenReleases) {
  Build();
  TBlock loud = DynSquare(2048, 16000.0f, 64);
  mChain.Run(loud);
  const float open = mpDsp->Envelope(0);
  EXPECT_GT(open, 0.999f);
  TBlock quiet = DynSquare(882, 100.0f, 64);
  mChain.Run(quiet);
  // Exact equality: the envelope must have stopped moving by the end of the loud block and must
  // not fall before the hold has run out.
  EXPECT_EQ(open, mpDsp->Envelope(0));
  float envelope = open;
  // The factor per frame that leaves 1 % after a release of 100 ms: 0.01^(1 / 4410), about
  // 0.99896.
  const float release = float(std::pow(0.01, 1000.0 / (44100.0 * 100.0)));
  EXPECT_FLOAT_EQ(release, mpDsp->ReleaseCoefficient());
  // Blocks of a single frame make every step of the envelope readable.
  for (int frame = 0; frame < 500; ++frame) {
    TBlock one = DynSquare(1, 100.0f);
    mChain.Run(one);
    envelope = envelope * release;
    ASSERT_FLOAT_EQ(envelope, mpDsp->Envelope(0)) << frame;
  }
}

// The attack covers 99 % of the way in its time, and so does the release
// once the hold ran out.
TEST_F(Gate2DspDevice, AttackAndReleaseCoverTheirTimes) {
  mpModel->mpAttack->SetValue(10.0f);
  mpModel->mpRelease->SetValue(50.0f);
  mpModel->mpHold->SetValue(0.0f);
  Build();
  // Puts the envelope at its start value of 0.25, on which the expected result of the attack
  // depends.
  mpDsp->Reset();
  TBlock loud = DynSquare(441, 16000.0f);
  mChain.Run(loud);
  // 10 ms are 441 frames. The way from 0.25 to 1 is 0.75, and 1 % of it is left, so the envelope
  // stands at 0.9925.
  EXPECT_NEAR(1.0 - 0.75 * 0.01, mpDsp->Envelope(0), 1e-4);
  TBlock settle = DynSquare(4410, 16000.0f);
  mChain.Run(settle);
  const float open = mpDsp->Envelope(1);
  // 50 ms are 2205 frames. With a hold of 0 the release starts at once, so this block covers
  // exactly one release time.
  TBlock quiet = DynSquare(2205, 10.0f);
  mChain.Run(quiet);
  EXPECT_NEAR(open * 0.01, mpDsp->Envelope(1), 1e-4);
}

TEST_F(Gate2DspDevice, DuckingDrivesTheGainToTheFloorAboveTheThreshold) {
  mpModel->mpType->SetValue(1.0f);
  Build();
  TBlock loud = DynSquare(8192, 16000.0f, 64);
  mChain.Run(loud);
  // The first 4096 frames are left to the envelope to reach the floor; after them the output has
  // to be silent.
  for (int32_t i = 4096; i < 8192; ++i)
    ASSERT_NEAR(0.0f, loud.mLeft[size_t(i)], 16000.0f * 1e-6f) << i;
  // A second below the threshold must bring the ducker back to unity gain, so the tone of 10 comes
  // out at 10.
  TBlock quiet = DynSquare(44100, 10.0f, 64);
  mChain.Run(quiet);
  EXPECT_NEAR(10.0f, std::fabs(quiet.mLeft.back()), 1e-3f);
}

// "Mono" gives both channels the gain of their mean; "Stereo" leaves a
// silent right channel closed.
TEST_F(Gate2DspDevice, MixModesDecideWhichSignalGatesEachChannel) {
  for (const float mode : {0.0f, 1.0f}) {
    SCOPED_TRACE(mode);
    TPtr<TGate2Device> pModel(new TGate2Device());
    pModel->mpMixMode->SetValue(mode);
    DeviceRig::TChainHarness chain(mEngine);
    TPtr<TGate2DspDevice> pDevice(new TGate2DspDevice(pModel.Get()));
    chain.Add(pDevice.Get());
    TBlock block = DynSquare(8192, 16000.0f, 64);
    // The right channel has an amplitude of 16 against 16000 on the left, so it is too quiet to
    // open the gate by itself.
    for (float& sample : block.mRight) sample *= 0.001f;
    chain.Run(block);
    // In mono mode both envelopes must be identical, in stereo mode they must differ.
    EXPECT_EQ(pDevice->Envelope(0) == pDevice->Envelope(1), mode == 0.0f);
    const float rightGain = std::fabs(block.mRight.back()) / 16.0f;
    EXPECT_NEAR(mode == 0.0f ? 1.0f : 0.0f, rightGain, 1e-3f);
    float gated[2];
    pModel->GatedLevels(gated[0], gated[1]);
    // Mono: the fast level of the mean of both channels.
    EXPECT_NEAR(mode == 0.0f ? 8008.0f : 16000.0f, gated[0], 16.0f);
  }
}

// Listening outputs the detector through both side-chain filters, in
// sample units and without the look-ahead; the gated levels read 0.
TEST_F(Gate2DspDevice, ListeningOutputsTheFilteredSideChainUndelayed) {
  mpModel->mListenToSideChain = true;
  mpModel->mpSideChainHpFreq->SetValue(60.0f);
  mpModel->mpSideChainLpFreq->SetValue(90.0f);
  Build();
  EXPECT_TRUE(mpDsp->FiltersInUse());
  const TBlock input = RandomBlock(2048, 41);
  TBlock block = input;
  mChain.Run(block);
  // Reference filters with the device's design. The high-pass comes first, and each channel has
  // its own state through the index given to Tick.
  TRbjBiquad highPass;
  TRbjBiquad lowPass;
  highPass.Design(1, SideChainCutoffFromValue(60.0f), 44100.0, 1.25, 0.0);
  lowPass.Design(0, SideChainCutoffFromValue(90.0f), 44100.0, 1.25, 0.0);
  for (int32_t i = 0; i < 2048; ++i) {
    const float left = float(lowPass.Tick(0, highPass.Tick(0, input.mLeft[size_t(i)])));
    const float right = float(lowPass.Tick(1, highPass.Tick(1, input.mRight[size_t(i)])));
    // Input and output share the index i, which proves that no delay is applied. Equality is
    // exact, so the order of the filters and the rounding to float only at the end both matter.
    ASSERT_EQ(left, block.mLeft[size_t(i)]) << i;
    ASSERT_EQ(right, block.mRight[size_t(i)]) << i;
  }
  float gated[2] = {1.0f, 1.0f};
  mpModel->GatedLevels(gated[0], gated[1]);
  EXPECT_EQ(0.0f, gated[0] + gated[1]);
}

// After Reset the envelopes stand at 0.25: with a target there too the
// output is the delayed input scaled by 0.25 (a gate) or 0.75 (a ducker).
TEST_F(Gate2DspDevice, AfterResetTheFirstFramesAreScaledByTheStartEnvelope) {
  struct TCase {
    float mType;
    float mFloor;
    float mAmplitude;
    float mGain;
  };
  // In each case the floor is the gain that already applies after Reset, and the input drives the
  // gate toward that floor, so the gain stays constant.
  for (const TCase& test :
       {TCase{0.0f, 0.25f, 100.0f, 0.25f}, TCase{1.0f, 0.75f, 16000.0f, 0.75f}}) {
    SCOPED_TRACE(test.mType);
    TPtr<TGate2Device> pModel(new TGate2Device());
    pModel->mpType->SetValue(test.mType);
    pModel->mpFloor->SetValue(test.mFloor);
    DeviceRig::TChainHarness chain(mEngine);
    TPtr<TGate2DspDevice> pDevice(new TGate2DspDevice(pModel.Get()));
    chain.Add(pDevice.Get());
    // Drives the envelope away from its start value with a signal on the other side of the
    // threshold. Without this, the test would pass even if Reset did nothing.
    TBlock other = DynSquare(4096, test.mType == 0.0f ? 16000.0f : 10.0f, 64);
    chain.Run(other);
    pDevice->Reset();
    const TBlock input = DynSquare(512, test.mAmplitude, 64);
    TBlock block = input;
    chain.Run(block);
    // Silence here shows that Reset also emptied the delay line of the earlier block.
    for (int32_t i = 0; i < 44; ++i) ASSERT_EQ(0.0f, block.mLeft[size_t(i)]) << i;
    for (int32_t i = 44; i < 512; ++i) {
      // Checked from the first delayed frame on, so no fade may follow a Reset. The products are
      // exact in float: 100 becomes 25 and 16000 becomes 12000.
      ASSERT_EQ(input.mLeft[size_t(i - 44)] * test.mGain, block.mLeft[size_t(i)]) << i;
    }
  }
}

// ---- Maximizer

using MaximizerDspDevice = DeviceRig::DspEffectTest<TMaximizerDevice, TMaximizerDspDevice>;

TEST_F(MaximizerDspDevice, AtZeroDecibelsASignalBelowFullScalePassesUnchanged) {
  mpModel->mpThreshold->SetValue(0.0f);
  Build();
  EXPECT_EQ(0, mpDsp->Latency());
  const TBlock input = RandomBlock(4096, 51);
  TBlock block = input;
  mChain.Run(block);
  for (int32_t i = 0; i < 4096; ++i) {
    // With no latency, input and output are compared at the same index.
    ASSERT_FLOAT_EQ(input.mLeft[size_t(i)], block.mLeft[size_t(i)]) << i;
  }
}

TEST_F(MaximizerDspDevice, ABoostedFullScaleSquareIsHeldAtTheThreshold) {
  mpModel->mpInputGain->SetValue(6.0f);
  Build();
  TBlock block = DynSquare(44100, 32767.0f, 100);
  mChain.Run(block);
  // About 32691.6, which is 0.02 dB below full scale. The boosted input lies 6 dB above full
  // scale, so the reduction adds up to 6.02 dB, or about half on the gain meter.
  const float held = float(32767.0 * std::pow(10.0, -0.02 / 20.0));
  // The check begins at frame 1; with no look-ahead the limiter has to hold the level from the
  // second frame on.
  for (int32_t i = 1; i < 44100; ++i) {
    ASSERT_NEAR(held, std::fabs(block.mLeft[size_t(i)]), 0.05f) << i;
  }
  EXPECT_NEAR(float(std::pow(10.0, -6.02 / 20.0)) * 32768.0f, mpModel->GainMeterValue(), 1.0f);
}

// A click lifts the envelope far above the slow level: it releases with
// the peak release and lights the lamp for R / 8 frames. A sustained loud
// passage pulls the slow level up, and the drop after it releases slowly.
TEST_F(MaximizerDspDevice, ClicksReleaseFastAndSustainedPassagesSlowly) {
  Build();
  const double threshold = mpDsp->Threshold();
  // Time constants of 1 ms and 80 ms: the distance to the target shrinks per frame by a factor of
  // about 0.9776 for the peak release and 0.99972 for the slow one.
  const double peak = std::exp(-1000.0 / (1.0 * 44100.0));
  const double slow = std::exp(-1000.0 / (80.0 * 44100.0));
  TBlock quiet = DynSquare(4410, 1000.0f, 100);
  mChain.Run(quiet);
  // A single frame is enough to raise the envelope but too short to pull the slow level up with
  // it.
  TBlock click = DynSquare(1, 32767.0f * 4.0f);
  mChain.Run(click);
  double envelope = mpDsp->Envelope();
  for (int32_t frame = 0; frame < 20; ++frame) {
    TBlock one = DynSquare(1, 1000.0f);
    mChain.Run(one);
    // The quiet signal lies below the threshold, so the envelope falls to the threshold and not to
    // the signal's own level.
    envelope = (envelope - threshold) * peak + threshold;
    ASSERT_NEAR(envelope, mpDsp->Envelope(), 1e-12) << frame;
  }
  EXPECT_TRUE(mpModel->TransientReleaseActive());
  // The lamp stays lit R / 8 frames after the last frame that used the
  // peak release.
  TBlock rest = DynSquare(44100 / 8 - 21, 1000.0f, 100);
  mChain.Run(rest);
  EXPECT_TRUE(mpModel->TransientReleaseActive());
  TBlock later = DynSquare(4410, 1000.0f, 100);
  mChain.Run(later);
  EXPECT_FALSE(mpModel->TransientReleaseActive());

  TBlock sustained = DynSquare(44100, 32767.0f * 3.0f, 100);
  mChain.Run(sustained);
  envelope = mpDsp->Envelope();
  for (int32_t frame = 0; frame < 20; ++frame) {
    TBlock one = DynSquare(1, 32767.0f * 2.0f);
    mChain.Run(one);
    // The envelope counts in units of full scale, so an input of twice full scale gives c of about
    // 2. Here the release runs toward this input level instead of the threshold.
    const double c = double(32767.0f * 2.0f * 0.00003051851f);
    envelope = (envelope - c) * slow + c;
    ASSERT_NEAR(envelope, mpDsp->Envelope(), 1e-12) << frame;
  }
}

TEST_F(MaximizerDspDevice, AThresholdMovedWhileNothingExceedsItKeepsUnityGain) {
  Build();
  TBlock quiet = DynSquare(1024, 100.0f, 64);
  mChain.Run(quiet);
  // -30 dB corresponds to about 1036 in sample units, still far above the signal of 100, so the
  // moved threshold must not change the gain even for a moment.
  SetFromGui(*mpModel->mpThreshold, -30.0f);
  TBlock block = DynSquare(1024, 100.0f, 64);
  mChain.Run(block);
  for (float sample : block.mLeft) ASSERT_FLOAT_EQ(100.0f, std::fabs(sample));
}

// ---- all four

TEST_F(DynamicsDspDevices, ProcessingAndParameterChangesStayRealtime) {
  TPtr<TCompressorDevice> pCompressor(new TCompressorDevice());
  TPtr<TBusCompressorDevice> pBus(new TBusCompressorDevice());
  TPtr<TGate2Device> pGate(new TGate2Device());
  TPtr<TMaximizerDevice> pMaximizer(new TMaximizerDevice());
  mChain.Add(new TCompressorDspDevice(pCompressor.Get()));
  mChain.Add(new TBusCompressorDspDevice(pBus.Get()));
  mChain.Add(new TGate2DspDevice(pGate.Get()));
  mChain.Add(new TMaximizerDspDevice(pMaximizer.Get()));
  TBlock block = RandomBlock(256, 61);
  // The first callback changes parameters, the second processes. The differing divisors keep the
  // settings from repeating in step, and the gate goes through its four combinations of type and
  // mix mode in any four successive rounds.
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      200,
      [&](int round) {
        pCompressor->mpLogThreshold->SetValue(float(round % 15));
        pCompressor->mpRatio->SetValue(float(1 + round % 16));
        pCompressor->mpAttack->SetValue(0.01f + float(round % 10));
        pCompressor->mpRelease->SetValue(1.0f + float(round % 100));
        pBus->mpThreshold->SetValue(-float(round % 60));
        pBus->mpRatio->SetValue(float(round % 5) / 4.0f);
        pBus->mpAttack->SetValue(float(round % 7) / 6.0f);
        pBus->mpKnee->SetValue(float(round % 30));
        pGate->mpThreshold->SetValue(-float(round % 60));
        pGate->mpSideChainHpFreq->SetValue(float(round % 127));
        pGate->mpType->SetValue(float(round % 2));
        pGate->mpMixMode->SetValue(float(round / 2 % 2));
        pGate->mListenToSideChain = round % 11 == 0;
        pMaximizer->mpInputGain->SetValue(float(round % 18));
        pMaximizer->mpThreshold->SetValue(-float(round % 60));
        pMaximizer->mpTransientRelease->SetValue(float(1 + round % 160));
        pCompressor->SetIsActive(round % 9 != 0);
      },
      [&](int round) { mChain.Run(block, round % 13 != 0); }));
  // The block is processed in place, so each round's output is the next round's input and this
  // check sees the result of the whole sequence.
  for (size_t i = 0; i < 256; ++i) {
    ASSERT_TRUE(std::isfinite(block.mLeft[i]) && std::isfinite(block.mRight[i]));
  }
}

}  // namespace

}  // namespace velmora
