#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "devices/compatibility/ChorusDevice.h"
#include "devices/compatibility/ChorusDspDevice.h"
#include "devices/compatibility/CompatibilityTestSupport.h"
#include "devices/compatibility/FlangerDevice.h"
#include "devices/compatibility/FlangerDspDevice.h"
#include "devices/support/DspDeviceRig.h"
#include "dsp/library/DspTestSupport.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DeviceRig::TBlock;
using DspTest::RandomBlock;
using DspTest::SameBits;

// A rising ramp, which the cubic read reproduces exactly: what comes out
// tells the read distance.
TBlock RisingRamp(int32_t frames, int32_t start) {
  TBlock block(frames);
  for (int32_t i = 0; i < frames; ++i) {
    block.mLeft[size_t(i)] = float(start + i);
    block.mRight[size_t(i)] = float(start + i);
  }
  return block;
}

// Runs the ramp through the chain in blocks and answers the read distance
// of each frame: what the output lags behind the input, given how the
// device mixes the read into its output.
template <typename TDistanceOf>
std::vector<std::pair<double, double>> ReadDistances(DeviceRig::TChainHarness& chain,
                                                     int32_t frames, TDistanceOf distanceOf) {
  std::vector<std::pair<double, double>> distances;
  for (int32_t start = 0; start < frames; start += 256) {
    TBlock block = RisingRamp(256, start);
    chain.Run(block);
    for (int32_t i = 0; i < 256; ++i) {
      const double x = double(start + i);
      distances.emplace_back(distanceOf(x, block.mLeft[size_t(i)]),
                             distanceOf(x, block.mRight[size_t(i)]));
    }
  }
  return distances;
}

class ChorusDsp : public DeviceRig::DspEffectTest<TChorusDevice, TChorusDspDevice> {
 protected:
  void SetUp() override { VelmoraTest::InitFilterTables(); }
};

TEST_F(ChorusDsp, NoDepthAndNoDelayDelaysByExactlyOneFrame) {
  mpModel->mpLfoDepth->SetValue(0.0f);
  mpModel->mpFeedback->SetValue(0.0f);
  mpModel->mpDryWetMix->SetValue(1.0f);
  TChorusDspDevice& dsp = Build();
  mEngine.StartPlaying();
  EXPECT_EQ(65536, dsp.mLeftLine.mBuffer.Size());
  EXPECT_EQ(44875, ChorusRingFrames(44100));
  TBlock block = RandomBlock(512, 4);
  const TBlock input = block;
  mChain.Run(block);
  EXPECT_EQ(0.0f, block.mLeft[0]);
  for (size_t i = 1; i < 512; ++i) {
    ASSERT_EQ(input.mLeft[i - 1], block.mLeft[i]) << i;
    ASSERT_EQ(input.mRight[i - 1], block.mRight[i]) << i;
  }
}

// With depth the read distance swings between amp + 1 + base and
// 3 amp + 1 + base frames at the rate; "Phase" pi puts the right channel
// half a period behind, 0 in step.
TEST_F(ChorusDsp, TheDistanceSwingsWithTheSineAndTheRightOneFollowsThePhase) {
  for (const float phase : {3.14159274f, 0.0f}) {
    SCOPED_TRACE(phase);
    TPtr<TChorusDevice> model(new TChorusDevice());
    model->mpLfoRate->SetValue(5.0f);
    model->mpLfoDepth->SetValue(0.5f);
    model->mpFeedback->SetValue(0.0f);
    model->mpDelay->SetValue(0.1f);
    model->mpDryWetMix->SetValue(1.0f);
    model->mpPhase->SetValue(phase);
    DeviceRig::TChainHarness chain(mEngine);
    TPtr<TChorusDspDevice> dsp(new TChorusDspDevice(model.Get()));
    chain.Add(dsp.Get());
    mEngine.StartPlaying();
    const double amp = 0.5 * 256.0;
    const double base = 44100.0 * 0.001 * 10.0;
    const double w = double(5.0f / 44100.0f * 6.28318548f);
    const auto distances = ReadDistances(chain, 44100, [](double x, float y) { return x - y; });
    double lowest = 1e9;
    double highest = 0.0;
    for (size_t n = 2048; n < distances.size(); ++n) {
      const double expected = (std::sin(double(n) * w) + 1.0) * amp + amp + 1.0 + base;
      ASSERT_NEAR(expected, distances[n].first, 0.02) << n;
      const double right = phase == 0.0f ? expected : 2.0 * (2.0 * amp + 1.0 + base) - expected;
      ASSERT_NEAR(right, distances[n].second, 0.03) << n;
      lowest = std::min(lowest, distances[n].first);
      highest = std::max(highest, distances[n].first);
    }
    EXPECT_NEAR(amp + 1.0 + base, lowest, 0.05);
    EXPECT_NEAR(3.0 * amp + 1.0 + base, highest, 0.05);
    mEngine.StopPlaying();
  }
}

TEST_F(ChorusDsp, FeedbackIsHeldInsideOneAndTheDelayIsSquared) {
  TChorusDspDevice& dsp = Build();
  for (const auto& [value, held] :
       {std::pair{1.0f, 0.999f}, std::pair{-1.0f, -0.999f}, std::pair{0.5f, 0.5f}}) {
    SetFromGui(*mpModel->mpFeedback, value);
    EXPECT_EQ(held, dsp.mFeedback.mTarget);
  }
  SetFromGui(*mpModel->mpDelay, 0.5f);
  EXPECT_EQ(250.0f, dsp.mDelay.mTarget);
  // Values from documents beyond the range read inside the ring.
  SetFromGui(*mpModel->mpDelay, 7.0f);
  SetFromGui(*mpModel->mpLfoDepth, 30.0f);
  EXPECT_EQ(1000.0f, dsp.mDelay.mTarget);
  EXPECT_EQ(1.0f, dsp.mDepth.mTarget);
}

// The default filter setting is skipped once its ramps rest: the output is
// the unfiltered chorus bit for bit. Any other setting filters.
TEST_F(ChorusDsp, TheDefaultFilterIsSkippedAndOthersFilter) {
  const auto render = [&](float type, float frequency, float resonance) {
    TPtr<TChorusDevice> model(new TChorusDevice());
    model->mpLfoDepth->SetValue(0.0f);
    model->mpFeedback->SetValue(0.0f);
    model->mpDryWetMix->SetValue(1.0f);
    model->mpFilterType->SetValue(type);
    model->mpFilterFreq->SetValue(frequency);
    model->mpFilterResonance->SetValue(resonance);
    DeviceRig::TChainHarness chain(mEngine);
    TPtr<TChorusDspDevice> dsp(new TChorusDspDevice(model.Get()));
    chain.Add(dsp.Get());
    mEngine.StartPlaying();
    TBlock block = RandomBlock(512, 6);
    chain.Run(block);
    mEngine.StopPlaying();
    return block;
  };
  const TBlock input = RandomBlock(512, 6);
  const TBlock open = render(3.0f, 127.0f, 0.0f);
  for (size_t i = 1; i < 512; ++i) ASSERT_EQ(input.mLeft[i - 1], open.mLeft[i]) << i;
  for (const auto& [type, frequency, resonance] :
       {std::tuple{3.0f, 126.0f, 0.0f}, std::tuple{3.0f, 127.0f, 1.0f},
        std::tuple{0.0f, 127.0f, 0.0f}, std::tuple{3.0f, 400.0f, -9.0f}}) {
    const TBlock filtered = render(type, frequency, resonance);
    const bool same = SameBits(open.mLeft, filtered.mLeft);
    // Held to 0 .. 127, the last one is the default setting again.
    EXPECT_EQ(frequency > 127.0f, same) << type << " " << frequency << " " << resonance;
  }
}

// ---- Flanger

class FlangerDsp : public DeviceRig::DspEffectTest<TFlangerDevice, TFlangerDspDevice> {
 protected:
  void SetUp() override { VelmoraTest::InitFilterTables(); }

  // The device's response to a unit impulse, settled before it arrives.
  std::vector<float> ImpulseResponse(int32_t frames) {
    mEngine.StartPlaying();
    TBlock block(frames);
    block.mLeft[0] = 1.0f;
    block.mRight[0] = 1.0f;
    mChain.Run(block);
    EXPECT_TRUE(SameBits(block.mLeft, block.mRight));
    return block.mLeft;
  }
};

TEST_F(FlangerDsp, AmplitudeSwingsTheDistanceFromOneTo161Frames) {
  mpModel->mpAmount->SetValue(1.0f);
  mpModel->mpFeedBack->SetValue(0.0f);
  mpModel->mpDelay->SetValue(0.0f);
  mpModel->mpRate->SetValue(1.5f);
  TFlangerDspDevice& dsp = Build();
  EXPECT_EQ(8192, dsp.mLeftLine.mBuffer.Size());
  EXPECT_EQ(4494, FlangerLineFrames(44100));
  mEngine.StartPlaying();
  // The output is the input plus the line's read of it. Below two frames
  // the read's fourth point is the slot about to be written, so the ramp
  // tells the distance from two frames on.
  const auto distances =
      ReadDistances(mChain, 44100, [](double x, float y) { return 2.0 * x - double(y); });
  const double w = double(1.5f / 44100.0f * 6.2831855f);
  double lowest = 1e9;
  double highest = 0.0;
  for (size_t n = 256; n < distances.size(); ++n) {
    const double expected = 81.0 - 80.0 * std::sin(double(n) * w);
    lowest = std::min(lowest, expected);
    highest = std::max(highest, distances[n].first);
    if (expected >= 2.0) {
      ASSERT_NEAR(expected, distances[n].first, 0.05) << n;
    }
  }
  EXPECT_NEAR(1.0, lowest, 0.001);
  EXPECT_NEAR(161.0, highest, 0.05);
}

// Amplitude 0 and feedback 0: the comb 1 + Amount z^-d. At 1 ms and Amount
// -1 (d = 44) it notches at multiples of 1002.3 Hz and gains 6.02 dB
// between.
TEST_F(FlangerDsp, WithoutSweepAndFeedbackItIsAComb) {
  mpModel->mpAmplitude->SetValue(0.0f);
  mpModel->mpFeedBack->SetValue(0.0f);
  Build();
  const std::vector<float> response = ImpulseResponse(256);
  const auto gainAt = [&](double hertz) {
    std::complex<double> sum;
    for (size_t n = 0; n < response.size(); ++n) {
      sum += double(response[n]) * std::polar(1.0, -2.0 * M_PI * hertz * double(n) / 44100.0);
    }
    return 20.0 * std::log10(std::abs(sum) + 1e-12);
  };
  const double spacing = 44100.0 / 44.0;
  EXPECT_NEAR(1002.3, spacing, 0.05);
  for (int k = 1; k <= 10; ++k) {
    EXPECT_LT(gainAt(spacing * k), -60.0) << k;
    EXPECT_NEAR(6.0206, gainAt(spacing * (k - 0.5)), 0.01) << k;
  }
}

TEST_F(FlangerDsp, FullFeedbackRunsAt0999AndKeeps390FramesOfDelay) {
  mpModel->mpAmount->SetValue(1.0f);
  mpModel->mpAmplitude->SetValue(0.0f);
  mpModel->mpDelay->SetValue(0.0f);
  mpModel->mpFeedBack->SetValue(1.0f);
  TFlangerDspDevice& dsp = Build();
  EXPECT_EQ(0.999f, dsp.mFeedback.mTarget);
  const std::vector<float> response = ImpulseResponse(1024);
  for (size_t n = 1; n < response.size(); ++n) {
    const float expected = n == 390 ? 1.0f : (n == 780 ? 0.999f : 0.0f);
    ASSERT_NEAR(expected, response[n], 1e-6f) << n;
  }
  SetFromGui(*mpModel->mpFeedBack, -1.0f);
  EXPECT_EQ(-0.999f, dsp.mFeedback.mTarget);
}

// The default filter setting leaves the comb as it is; any other filters
// the wet part.
TEST_F(FlangerDsp, TheDefaultFilterIsSkippedAndOthersFilter) {
  const auto render = [&](float type, float frequency, float resonance) {
    TPtr<TFlangerDevice> model(new TFlangerDevice());
    model->mpAmplitude->SetValue(0.0f);
    model->mpFeedBack->SetValue(0.0f);
    model->mpFilterType->SetValue(type);
    model->mpFilterFreq->SetValue(frequency);
    model->mpFilterResonance->SetValue(resonance);
    DeviceRig::TChainHarness chain(mEngine);
    TPtr<TFlangerDspDevice> dsp(new TFlangerDspDevice(model.Get()));
    chain.Add(dsp.Get());
    mEngine.StartPlaying();
    TBlock block = RandomBlock(512, 7);
    chain.Run(block);
    mEngine.StopPlaying();
    return block;
  };
  const TBlock input = RandomBlock(512, 7);
  const TBlock open = render(3.0f, 127.0f, 0.0f);
  for (size_t i = 0; i < 512; ++i) {
    const float delayed = i >= 44 ? input.mLeft[i - 44] : 0.0f;
    ASSERT_EQ(float(double(input.mLeft[i]) + double(-1.0f * delayed)), open.mLeft[i]) << i;
  }
  for (const auto& [type, frequency, resonance] :
       {std::tuple{3.0f, 126.0f, 0.0f}, std::tuple{3.0f, 127.0f, 1.0f},
        std::tuple{12.0f, 127.0f, 0.0f}}) {
    EXPECT_FALSE(SameBits(open.mLeft, render(type, frequency, resonance).mLeft))
        << type << " " << frequency << " " << resonance;
  }
}

}  // namespace

}  // namespace velmora
