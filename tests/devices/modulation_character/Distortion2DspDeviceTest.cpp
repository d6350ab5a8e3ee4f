#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

#include "CharacterTestSupport.h"
#include "devices/modulation_character/Distortion2Device.h"
#include "devices/modulation_character/Distortion2DspDevice.h"

namespace velmora {

namespace {

using namespace CharacterTest;
using DeviceRig::SetFromGui;
using DeviceRig::TBlock;

class Distortion2DspDevice
    : public DeviceRig::DspEffectTest<TDistortion2Device, TDistortion2DspDevice> {
 protected:
  // Built with the model as it stands, the ramps at their targets.
  TDistortion2DspDevice& BuildSettled() {
    TDistortion2DspDevice& device = Build();
    mEngine.StartPlaying();
    return device;
  }
  std::vector<float> Run(const std::vector<float>& signal) {
    return RunThrough(mChain, mEngine.BlockSize(), signal);
  }
};

// The cookbook high shelf in double: its magnitude at a frequency.
double CookbookHighShelfDb(double gainDb, double frequency, double rate) {
  const double a = std::pow(10.0, gainDb / 40.0);
  const double w0 = 2.0 * std::numbers::pi * 1200.0 / rate;
  const double alpha = std::sin(w0) / (2.0 * 1.5);
  const double c = std::cos(w0);
  const double b0 = a * ((a + 1) + (a - 1) * c + 2 * std::sqrt(a) * alpha);
  const double b1 = -2 * a * ((a - 1) + (a + 1) * c);
  const double b2 = a * ((a + 1) + (a - 1) * c - 2 * std::sqrt(a) * alpha);
  const double a0 = (a + 1) - (a - 1) * c + 2 * std::sqrt(a) * alpha;
  const double a1 = 2 * ((a - 1) - (a + 1) * c);
  const double a2 = (a + 1) - (a - 1) * c - 2 * std::sqrt(a) * alpha;
  const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * frequency / rate);
  const std::complex<double> h = (b0 + b1 * z + b2 * z * z) / (a0 + a1 * z + a2 * z * z);
  return 20.0 * std::log10(std::abs(h));
}

// Rounded, then the arithmetic shift floors and the division truncates
// toward zero: +1 is lost, -1 kept, and the clip sits at 21290 at drive 0.
// At drive 1 the product leaves 32 bits and still clips at 91 x 101; no
// number shapes as 0 (only the dry term carries it) and leaves no trace.
TEST_F(Distortion2DspDevice, RazorRoundsFloorsAndClipsOnWholeNumbers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct TCase {
    float mDrive;
    std::vector<float> mIn;
    std::vector<float> mOut;
  };
  const TCase cases[] = {
      {0.0f,
       {1.0f, -1.0f, 2.0f, -2.0f, 30000.0f, -30000.0f, 0.4f, -0.6f},
       {0.0f, -1.0f, 1.0f, -2.0f, 21290.0f, -21290.0f, 0.0f, -1.0f}},
      {1.0f,
       {60000.0f, -60000.0f, 1e30f, nan, -3e9f, 40.0f},
       {9191.0f, -9191.0f, 9191.0f, nan, -9191.0f, 39.0f * 101.0f}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mDrive);
    mpModel->mpDrive->SetValue(test.mDrive);
    BuildSettled();
    const std::vector<float> out = Run(test.mIn);
    for (size_t i = 0; i < out.size(); ++i) {
      if (std::isnan(test.mOut[i])) {
        EXPECT_TRUE(std::isnan(out[i])) << i;
      } else {
        EXPECT_NEAR(test.mOut[i], out[i], 0.05f) << i;
      }
    }
    mChain.Chain().RemoveDevice(0);
  }
}

// Every whole input and every half between at four drives against the
// integer arithmetic itself: shift, clip, then a division toward zero.
TEST_F(Distortion2DspDevice, RazorMatchesItsIntegerArithmeticAcrossTheRange) {
  for (const float drive : {0.0f, 0.3f, 0.77f, 1.0f}) {
    SCOPED_TRACE(drive);
    mpModel->mpDrive->SetValue(drive);
    BuildSettled();
    const float d = drive > 0.0001f ? drive : 0.0001f;
    const float base = 100.0f * d + 7.0f;
    const int64_t t = int64_t(base * base) * 4 + 1;
    const float u = 100.0f * d * d + 1.0f;
    std::vector<float> in;
    for (int32_t x = -23000; x <= 23000; x += 1)
      in.push_back(float(x) + (x % 3 == 0 ? 0.5f : 0.0f));
    const std::vector<float> out = Run(in);
    for (size_t i = 0; i < in.size(); ++i) {
      const int64_t rounded = int64_t(in[i] + (in[i] < 0.0f ? -0.5f : 0.5f));
      const int64_t b = std::clamp<int64_t>((t * rounded) >> 7, -32767, 32767);
      const double expected = double((b * 128) / t) * double(u);
      ASSERT_NEAR(expected, out[i], 1e-3 * u) << in[i];
    }
    mChain.Chain().RemoveDevice(0);
  }
}

TEST_F(Distortion2DspDevice, ShapeIsLinearForSmallSignalsWithItsLevelCompensation) {
  mpModel->mpType->SetValue(1.0f);
  BuildSettled();
  const std::vector<float> out = Run({100.0f, -50.0f, 10.0f});
  EXPECT_NEAR(0.8799, out[0] / 100.0, 1e-4);
  EXPECT_NEAR(0.8799, out[1] / -50.0, 1e-4);
  EXPECT_NEAR(0.8799, out[2] / 10.0, 1e-4);
}

// Full-wave rectification doubles the fundamental; the blocker removes the
// offset it makes once settled.
TEST_F(Distortion2DspDevice, ShiftDoublesTheFrequencyWithoutDc) {
  mpModel->mpType->SetValue(3.0f);
  BuildSettled();
  const std::vector<float> out = Tail(Run(Sine(65536, 16.0 / 1024.0, 10000.0f)), 1024);
  EXPECT_EQ(32, StrongestBin(out));
  EXPECT_LT(BinAmplitude(out, 16), 1.0);
  EXPECT_NEAR(0.0, Mean(out), 20.0);
}

// Against the cookbook shelf at 10 kHz, through the linear small-signal
// "Shape" whose gain the flat tone gives.
TEST_F(Distortion2DspDevice, ToneIsAHighShelfOfEightDecibelsEachWay) {
  mpModel->mpType->SetValue(1.0f);
  BuildSettled();
  const double cycles = 232.0 / 1024.0;  // about 9992 Hz
  auto level = [&](float tone) {
    SetFromGui(*mpModel->mpTone, tone);
    mpDsp->Reset();
    return BinAmplitude(Tail(Run(Sine(8192, cycles, 100.0f)), 1024), 232);
  };
  const double flat = level(0.5f);
  EXPECT_NEAR(100.0 * 0.8799, flat, 0.01);
  for (const float tone : {0.0f, 1.0f}) {
    const double expected = CookbookHighShelfDb(16.0 * tone - 8.0, cycles * 44100.0, 44100.0);
    EXPECT_NEAR(expected, 20.0 * std::log10(level(tone) / flat), 0.01) << tone;
    EXPECT_NEAR(tone == 0.0f ? -8.0 : 8.0, expected, 0.5);
  }
}

// At 8x the round trip delays by 15 frames and three quarters (the
// impulse's centre); the bypassed signal waits the 15 whole frames the
// device reports, and every switch tells the engine.
TEST_F(Distortion2DspDevice, OversamplingDelaysProcessedAndBypassedSignalAlike) {
  mpModel->mpType->SetValue(1.0f);
  TDistortion2DspDevice& device = BuildSettled();
  TBangCounter latency;
  device.IoObservable().AddObserver(&latency, &TBangCounter::Heard);
  EXPECT_EQ(0, device.Latency());
  EXPECT_FALSE(device.WantsBypassedProcessing());
  SetFromGui(mpModel->mOversample, true);
  EXPECT_EQ(1, latency.mCount);
  EXPECT_EQ(15, device.Latency());
  EXPECT_TRUE(device.WantsBypassedProcessing());
  EXPECT_EQ(TOversampler::kFactor8x, device.Oversampler().FactorEnum());

  std::vector<float> impulse(512, 0.0f);
  impulse[100] = 100.0f;
  const std::vector<float> out = Run(impulse);
  double weighted = 0.0;
  double sum = 0.0;
  for (size_t i = 0; i < out.size(); ++i) {
    weighted += double(i) * double(out[i]);
    sum += double(out[i]);
  }
  EXPECT_NEAR(100.0 * 0.8799, sum, 0.1);
  EXPECT_NEAR(115.75, weighted / sum, 0.01);

  mpModel->SetIsActive(false);
  DeviceRig::DrainAudioRole();
  const std::vector<float> signal = Sine(512, 3.0 / 512.0, 1000.0f);
  const std::vector<float> bypassed = Run(signal);
  for (size_t i = 64; i < bypassed.size(); ++i) ASSERT_EQ(signal[i - 15], bypassed[i]) << i;

  SetFromGui(mpModel->mOversample, false);
  EXPECT_EQ(2, latency.mCount);
  EXPECT_EQ(0, device.Latency());
  device.IoObservable().RemoveObserver(&latency, &TBangCounter::Heard);
}

TEST_F(Distortion2DspDevice, MovingParametersAndOversamplingStayRealtime) {
  Build();
  TBlock block = DspTest::RandomBlock(256, 4);
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      200,
      [&](int round) {
        mpModel->mpType->SetValue(float(round % 4));
        mpModel->mpDrive->SetValue(float(round % 7) / 6.0f);
        mpModel->mpTone->SetValue(float(round % 5) / 4.0f);
        mpModel->mpWetOut->SetValue(float(round % 3) / 2.0f);
        mpModel->mpDryOut->SetValue(float(round % 2));
        mpModel->mOversample = round % 9 < 4;
      },
      [&](int round) { mChain.Run(block, round % 11 != 0); }));
  ExpectFinite(block);
}

}  // namespace

}  // namespace velmora
