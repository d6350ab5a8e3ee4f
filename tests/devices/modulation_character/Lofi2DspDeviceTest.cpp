/*
 * Feeds whole signals through a sample-and-hold bit reducer and checks the hold lengths, the
 * rounding to quantiser steps, the random gain, the blend between holds, and the phase that runs
 * on while no sound is processed. Apart from the realtime test, the parameters are set on the
 * model before the audio device is built, so no ramp blurs the expected numbers. Playback starts
 * after the build and fixes where the first hold falls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CharacterTestSupport.h"
#include "devices/modulation_character/Lofi2Device.h"
#include "devices/modulation_character/Lofi2DspDevice.h"

namespace velmora {

namespace {

using namespace CharacterTest;
using DeviceRig::SetFromGui;
using DeviceRig::TBlock;

class Lofi2DspDevice : public DeviceRig::DspEffectTest<TLofi2Device, TLofi2DspDevice> {
 protected:
  // Built with the ramps at their targets and playback started.
  TLofi2DspDevice& BuildPlaying() {
    // The device must be in the chain before playback starts, because the hold patterns below
    // count from the first frame of playback.
    TLofi2DspDevice& device = Build();
    mEngine.StartPlaying();
    return device;
  }
  std::vector<float> Run(const std::vector<float>& signal) {
    return RunThrough(mChain, mEngine.BlockSize(), signal);
  }
};

// A rising input, so each hold shows as a run of one value.
std::vector<float> Rising(int32_t samples) {
  std::vector<float> out(size_t(samples), 0.0f);
  for (int32_t i = 0; i < samples; ++i) out[size_t(i)] = float(i % 20000);
  return out;
}

// Counts only runs that a change of value has closed, so the run cut off by the end of the signal
// is left out. An empty signal gives no lengths.
std::vector<int32_t> RunLengths(const std::vector<float>& out) {
  std::vector<int32_t> lengths;
  int32_t length = 1;
  for (size_t i = 1; i < out.size(); ++i) {
    if (out[i] == out[i - 1]) {
      ++length;
    } else {
      lengths.push_back(length);
      length = 1;
    }
  }
  return lengths;
}

// The fractional period alternates whole holds around it; the first frame
// of playback holds.
TEST_F(Lofi2DspDevice, HoldPeriodsFollowRateAndEngineRate) {
  struct TCase {
    int32_t mRate;
    float mValue;
    std::vector<int32_t> mLengths;
  };
  const TCase cases[] = {
      {44100, 0.0f, {1104, 1103, 1104, 1103}},
      {44100, 1.0f, {2, 2, 2, 2}},
      {88200, 1.0f, {3, 3, 3, 3}},
      {44100, 0.7718657f, {3, 3, 3, 3}},
  };
  mpModel->mpBits->SetValue(16.0f);
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mRate);
    SCOPED_TRACE(test.mValue);
    mEngine.SetSampleRate(test.mRate);
    mpModel->mpRate->SetValue(test.mValue);
    BuildPlaying();
    const std::vector<float> input = Rising(6000);
    const std::vector<float> out = Run(input);
    EXPECT_NEAR(input[0], out[0], 0.25f);
    const std::vector<int32_t> lengths = RunLengths(out);
    // A fifth closed run shows that the four compared ones are whole. The slowest case needs about
    // 5 x 1103.5 = 5518 frames for it, which the 6000 input frames just cover; a shorter input
    // would fail here.
    ASSERT_GE(lengths.size(), 5u);
    EXPECT_EQ(test.mLengths, std::vector<int32_t>(lengths.begin(), lengths.begin() + 4));
    mChain.Chain().RemoveDevice(0);
  }
}

TEST_F(Lofi2DspDevice, OneBitQuantisesToMultiplesOfHalfFullScale) {
  mpModel->mpBits->SetValue(1.0f);
  mpModel->mpRate->SetValue(1.0f);
  TLofi2DspDevice& device = BuildPlaying();
  EXPECT_FLOAT_EQ(16383.5f, device.QuantiserStep());
  const std::vector<float> out = Run(DspTest::RandomBlock(512, 3).mLeft);
  int32_t nonZero = 0;
  for (const float value : out) {
    const float steps = value / 16383.5f;
    ASSERT_EQ(std::round(steps), steps) << value;
    // Counts the frames that are not zero, since a silent output would also pass the check for
    // whole steps.
    nonZero += value != 0.0f;
  }
  EXPECT_GT(nonZero, 100);
}

TEST_F(Lofi2DspDevice, FullNoiseScalesEachHoldByAGainFromHalfToOneAndAHalf) {
  mpModel->mpBits->SetValue(16.0f);
  mpModel->mpRate->SetValue(1.0f);
  mpModel->mpNoise->SetValue(1.0f);
  BuildPlaying();
  // At 44100 Hz this rate holds for 2 frames, so 4000 frames draw about 2000 gains, enough for the
  // extremes to come within 500 of the 5000 and 15000 limits.
  const std::vector<float> out = Run(std::vector<float>(4000, 10000.0f));
  float lowest = 1e9f;
  float highest = -1e9f;
  for (const float value : out) {
    lowest = std::min(lowest, value);
    highest = std::max(highest, value);
  }
  EXPECT_GE(lowest, 5000.0f - 0.25f);
  EXPECT_LE(highest, 15000.0f + 0.25f);
  EXPECT_LT(lowest, 5500.0f);
  EXPECT_GT(highest, 14500.0f);
}

// Between holds the live input blends in: (c + c + c) x 0.4.
TEST_F(Lofi2DspDevice, SmoothGivesOnePointTwoTimesAConstantBetweenHolds) {
  mpModel->mpBits->SetValue(16.0f);
  mpModel->mpInterpolate->SetValue(1.0f);
  TLofi2DspDevice& device = BuildPlaying();
  ASSERT_NEAR(3.0, device.HoldPeriod(), 1e-6);
  const std::vector<float> out = Run(std::vector<float>(9, 1000.0f));
  const float q = device.QuantiserStep();
  const float held = std::round(1000.0f / q) * q;
  const float blended = std::round(1200.0f / q) * q;
  EXPECT_EQ(
      (std::vector<float>{held, blended, blended, held, blended, blended, held, blended, blended}),
      out);
}

// Asleep or bypassed, the phase runs on and a hold passed there clears the
// held sample.
TEST_F(Lofi2DspDevice, PhaseRunsOnWhileIdle) {
  mpModel->mpBits->SetValue(16.0f);
  mpModel->mpRate->SetValue(0.0f);
  TLofi2DspDevice& device = BuildPlaying();
  Run(std::vector<float>(100, 5000.0f));
  const double phase = device.Phase();
  TBlock silence(256);
  mChain.Run(silence, false);
  EXPECT_DOUBLE_EQ(phase + 256.0, device.Phase());
  // Six idle blocks make 1536 frames, more than one period of about 1103.5, so the phase wraps
  // once. It then stands far enough from the next hold that the 100 frames run below take no new
  // sample.
  for (int i = 0; i < 5; ++i) mChain.Run(silence, false);
  EXPECT_DOUBLE_EQ(std::fmod(phase + 6.0 * 256.0, device.HoldPeriod()), device.Phase());
  // The hold passed asleep let go of the held 5000.
  EXPECT_EQ(std::vector<float>(100, 0.0f), Run(std::vector<float>(100, 5000.0f)));
  mpModel->SetIsActive(false);
  DeviceRig::DrainAudioRole();
  const double before = device.Phase();
  TBlock block(256, 300.0f);
  mChain.Run(block);
  EXPECT_EQ(std::vector<float>(256, 300.0f), block.mLeft);
  EXPECT_DOUBLE_EQ(std::fmod(before + 256.0, device.HoldPeriod()), device.Phase());
}

TEST_F(Lofi2DspDevice, MovingParametersStayRealtime) {
  Build();
  TBlock block = DspTest::RandomBlock(256, 6);
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      200,
      [&](int round) {
        mpModel->mpBits->SetValue(1.0f + float(round % 16));
        mpModel->mpRate->SetValue(float(round % 5) / 4.0f);
        mpModel->mpNoise->SetValue(float(round % 3) / 2.0f);
        mpModel->mpWetOut->SetValue(float(round % 2));
        mpModel->mpDryOut->SetValue(float(round % 4) / 3.0f);
        mpModel->mpInterpolate->SetValue(float(round % 2));
      },
      [&](int round) { mChain.Run(block, round % 11 != 0); }));
  ExpectFinite(block);
}

}  // namespace

}  // namespace velmora
