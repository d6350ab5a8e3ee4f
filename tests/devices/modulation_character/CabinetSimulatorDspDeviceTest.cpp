/*
 * Runs the cabinet simulator's DSP device in a test chain and compares its output with values
 * worked out separately from the cabinet records and the preamp curve. Settings go to the model
 * before the device is built, or through SetFromGui once it exists; Run then feeds a signal
 * through in engine blocks and joins the output. Tests that build a device per setting remove it
 * at the end of the pass. The remaining tests cover another engine rate, index conversion, the
 * mono option, the dry path and realtime behaviour.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CharacterTestSupport.h"
#include "devices/modulation_character/CabinetSimulatorDevice.h"
#include "devices/modulation_character/CabinetSimulatorDspDevice.h"

namespace velmora {

namespace {

using namespace CharacterTest;
using DeviceRig::SetFromGui;
using DeviceRig::TBlock;

class CabinetSimulatorDspDevice
    : public DeviceRig::DspEffectTest<TCabinetSimulatorDevice, TCabinetSimulatorDspDevice> {
 protected:
  TCabinetSimulatorDspDevice& BuildPlaying() {
    TCabinetSimulatorDspDevice& device = Build();
    mEngine.StartPlaying();
    return device;
  }
  std::vector<float> Run(const std::vector<float>& left, const std::vector<float>& right,
                         std::vector<float>* rightOut = nullptr) {
    return RunThrough(mChain, mEngine.BlockSize(), left, right, rightOut);
  }
};

// in convolved with the cabinet's impulse, in double.
std::vector<double> Convolved(const std::vector<float>& in, const TCabinetRecord& record) {
  // A direct sum in which samples before the start count as silence and the output is cut to the
  // input's length. For 3000 input samples, cabinet 15's 6849 frames never run out, so k <= n ends
  // the sum; cabinet 3's 577 frames do run out, and then the record's length ends it.
  std::vector<double> out(in.size(), 0.0);
  for (size_t n = 0; n < in.size(); ++n) {
    for (size_t k = 0; k <= n && k < size_t(record.mFrames); ++k) {
      out[n] += double(in[n - k]) * double(record.mpSamples[k]);
    }
  }
  return out;
}

// At gain 0 the preamp is a small signal's -0.853 (the input scale 1.25
// times the curve's centre slope); the rest is the cabinet's impulse and
// gain, without latency.
TEST_F(CabinetSimulatorDspDevice, SmallSignalIsTheInvertedCabinetImpulse) {
  for (const float cabinet : {3.0f, 15.0f}) {
    SCOPED_TRACE(cabinet);
    mpModel->mpCabinet->SetValue(cabinet);
    BuildPlaying();
    const TCabinetRecord& record = kCabinetRecords[int32_t(cabinet)];
    std::vector<float> in = DspTest::RandomBlock(3000, 8).mLeft;
    // Kept tiny so that only the curve's slope at index 566 matters. With 1102 entries per unit of
    // input, 1.25 * 1102 * -0.0006191 gives the -0.853 used below.
    for (float& sample : in) sample *= 1e-4f;
    const std::vector<float> out = Run(in, in);
    const std::vector<double> expected = Convolved(in, record);
    double peak = 0.0;
    for (const double value : expected) peak = std::max(peak, std::fabs(value));
    for (size_t i = 0; i < out.size(); ++i) {
      // The bound is 1 % of the loudest expected sample rather than of each one, because expected
      // values near zero would leave no room at all. Comparing equal indexes is what rules out
      // latency.
      ASSERT_NEAR(-0.853 * double(record.mGain) * expected[i], out[i],
                  0.01 * 0.853 * record.mGain * peak)
          << i;
    }
    mChain.Chain().RemoveDevice(0);
  }
}

// A constant through "Equalizer > Cabinet > Preamp" meets the curve after
// the cabinet's sum, through "Preamp > Cabinet > Equalizer" before it.
TEST_F(CabinetSimulatorDspDevice, RoutingSetsWhereTheCurveActs) {
  // Linear interpolation between two entries. The level 8000 used below gives x = 0.3052 and v =
  // 902.31, so the result is 69 % of entry 902 and 31 % of entry 903.
  auto curveAt = [](double x) {
    const double v = x * 1102.0 + 566.0;
    const int32_t k = int32_t(v);
    return (1.0 - (v - k)) * kPreampCurve[k] + (v - k) * kPreampCurve[k + 1];
  };
  const TCabinetRecord& record = kCabinetRecords[1];
  // A constant input settles at itself times the sum of the impulse's samples, once the impulse is
  // filled. Cabinet 1 has 64 frames, so the last of 512 samples is well past that point. The
  // equalizer is absent from the expected value because its gains stay at 0 dB.
  double sum = 0.0;
  for (int32_t i = 0; i < record.mFrames; ++i) sum += double(record.mpSamples[i]);
  const float level = 8000.0f;
  const double x = double(level) * 1.25 / 32767.0;
  mpModel->mpCabinet->SetValue(1.0f);
  for (const int routing : {3, 1}) {
    SCOPED_TRACE(routing);
    mpModel->mpRouting->SetValue(float(routing));
    BuildPlaying();
    const std::vector<float> constant(512, level);
    const float settled = Run(constant, constant).back();
    const double gain = double(record.mGain);
    const double expected =
        32767.0 * (routing == 3 ? curveAt(x * gain * sum) : gain * sum * curveAt(x));
    EXPECT_NEAR(expected, settled, 2e-3 * std::fabs(expected));
    mChain.Chain().RemoveDevice(0);
  }
}

TEST_F(CabinetSimulatorDspDevice, MonoCabinetDropsTheRightChannel) {
  mpModel->mStereo = false;
  BuildPlaying();
  const std::vector<float> silence(1024, 0.0f);
  const std::vector<float> noise = DspTest::RandomBlock(1024, 2).mLeft;
  std::vector<float> right;
  // Only the right input carries sound, so silence on both outputs shows that the mono cabinet is
  // fed from the left input alone.
  const std::vector<float> left = Run(silence, noise, &right);
  EXPECT_EQ(silence, left);
  EXPECT_EQ(silence, right);
  // Stereo again, the right channel sounds on its own side.
  SetFromGui(mpModel->mStereo, true);
  EXPECT_EQ(silence, Run(silence, noise, &right));
  EXPECT_NE(silence, right);
}

// At 96 kHz every impulse is resampled and its gain scaled for its new
// length.
TEST_F(CabinetSimulatorDspDevice, ImpulsesFollowTheEngineRate) {
  TCabinetSimulatorDspDevice& device = Build();
  for (int32_t cabinet = 0; cabinet < kCabinetCount; ++cabinet) {
    EXPECT_EQ(kCabinetRecords[cabinet].mFrames, device.ImpulseLength(cabinet));
    EXPECT_EQ(kCabinetRecords[cabinet].mGain, device.ImpulseGain(cabinet));
  }
  EXPECT_EQ(877 + 64, device.TailLength());
  mEngine.SetSampleRate(96000);
  const float ratio = 96000.0f / 44100.0f;
  for (int32_t cabinet = 0; cabinet < kCabinetCount; ++cabinet) {
    const TCabinetRecord& record = kCabinetRecords[cabinet];
    // Cabinet 0's 877 frames become 1909.1, rounded up to 1910. More frames make a larger
    // convolution sum, so the gain shrinks by 44100 / 96000 = 0.459375, here from 0.20 to
    // 0.091875. The 64 in the tail length is the same at both rates.
    EXPECT_EQ(int32_t(std::ceil(double(record.mFrames) * double(ratio))),
              device.ImpulseLength(cabinet))
        << cabinet;
    EXPECT_FLOAT_EQ(record.mGain * 0.459375f, device.ImpulseGain(cabinet)) << cabinet;
  }
  EXPECT_EQ(device.ImpulseLength(0) + 64, device.TailLength());
}

// The cabinet truncates and is held to the table; the routing rounds.
TEST_F(CabinetSimulatorDspDevice, CabinetTruncatesAndRoutingRounds) {
  TCabinetSimulatorDspDevice& device = Build();
  struct TCase {
    float mCabinet;
    float mRouting;
    int32_t mCabinetIndex;
    int32_t mRoutingIndex;
  };
  // Values beyond the top end differ: cabinet 25 is held to 17, while routing 9 falls back to 0
  // and not to the last routing, 5.
  const TCase cases[] = {
      {17.9f, 4.5f, 17, 5}, {2.5f, 4.49f, 2, 4}, {25.0f, 9.0f, 17, 0}, {-1.0f, -0.5f, 0, 0}};
  for (const TCase& test : cases) {
    SetFromGui(*mpModel->mpCabinet, test.mCabinet);
    SetFromGui(*mpModel->mpRouting, test.mRouting);
    EXPECT_EQ(test.mCabinetIndex, device.CabinetIndex()) << test.mCabinet;
    EXPECT_EQ(test.mRoutingIndex, device.Routing()) << test.mRouting;
    EXPECT_EQ(device.ImpulseLength(test.mCabinetIndex) + 64, device.TailLength());
  }
}

TEST_F(CabinetSimulatorDspDevice, DryOnlyPassesTheInputWhileTheStagesRun) {
  mpModel->mpWet->SetValue(0.0f);
  mpModel->mpDry->SetValue(1.0f);
  // Full distortion makes a leak from the wet path show. The exact comparison below also demands
  // that the dry path adds neither delay nor rounding.
  mpModel->mpDistortion->SetValue(1.0f);
  BuildPlaying();
  const TBlock input = DspTest::RandomBlock(700, 12);
  std::vector<float> right;
  EXPECT_EQ(input.mLeft, Run(input.mLeft, input.mRight, &right));
  EXPECT_EQ(input.mRight, right);
}

TEST_F(CabinetSimulatorDspDevice, MovingCabinetParametersAndOptionsStayRealtime) {
  Build();
  TBlock block = DspTest::RandomBlock(256, 7);
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      200,
      [&](int round) {
        // The different divisors keep the settings moving against each other. Round 23 sets
        // cabinet 5, routing 5, distortion 0.75, wet 1, dry 1 and stereo on, and gives band 3 a
        // gain of -8 dB, 3550 Hz and a width of 0.8. Widths end at 0.8 because the outer bands
        // allow no more than 1.
        mpModel->mpCabinet->SetValue(float(round % 18));
        mpModel->mpRouting->SetValue(float(round % 6));
        mpModel->mpDistortion->SetValue(float(round % 5) / 4.0f);
        mpModel->mpWet->SetValue(float(round % 3) / 2.0f);
        mpModel->mpDry->SetValue(float(round % 2));
        mpModel->mStereo = round % 7 < 4;
        mpModel->mGains[round % 5]->SetValue(float(round % 21) - 10.0f);
        mpModel->mFrequencies[round % 5] = 100.0f + float(round % 50) * 150.0f;
        mpModel->mBandWidths[round % 5] = 0.2f + float(round % 4) * 0.2f;
      },
      [&](int round) { mChain.Run(block, round % 11 != 0); }));
  ExpectFinite(block);
}

}  // namespace

}  // namespace velmora
