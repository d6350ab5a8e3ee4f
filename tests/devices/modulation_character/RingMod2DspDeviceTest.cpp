#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "devices/modulation_character/Chorus2Device.h"
#include "devices/modulation_character/Chorus2DspDevice.h"
#include "devices/modulation_character/Flanger2Device.h"
#include "devices/modulation_character/Flanger2DspDevice.h"
#include "devices/modulation_character/Phaser2Device.h"
#include "devices/modulation_character/Phaser2DspDevice.h"
#include "devices/modulation_character/RingMod2Device.h"
#include "devices/modulation_character/RingMod2DspDevice.h"
#include "devices/support/DspDeviceRig.h"
#include "dsp/library/CurveTables.h"
#include "dsp/library/filters/VACombDelayLinePool.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DeviceRig::TBlock;
using DspTest::RandomBlock;

constexpr double kRingModTau = 2.0 * 3.141592653589793;

bool SameSampleBits(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// The level of a tone in the samples (a whole number of periods).
double ToneLevel(const std::vector<float>& samples, double hz) {
  std::complex<double> sum = 0.0;
  for (size_t n = 0; n < samples.size(); ++n) {
    sum += double(samples[n]) * std::polar(1.0, -kRingModTau * hz / 44100.0 * double(n));
  }
  return 2.0 * std::abs(sum) / double(samples.size());
}

class RingMod2Dsp : public DeviceRig::DspEffectTest<TRingMod2Device, TRingMod2DspDevice> {
 protected:
  // One second through the chain, the left channel out.
  template <typename TInput>
  std::vector<float> RunSecond(TInput input) {
    std::vector<float> out;
    for (int start = 0; start < 44100; start += 252) {
      TBlock block(252);
      for (int i = 0; i < 252; ++i)
        block.mLeft[size_t(i)] = block.mRight[size_t(i)] = input(start + i);
      mChain.Run(block);
      out.insert(out.end(), block.mLeft.begin(), block.mLeft.end());
    }
    return out;
  }
};

// Note 69 is a 440 Hz carrier: a 1 kHz tone becomes 560 Hz and 1440 Hz of
// equal level, nothing left at 1 kHz.
TEST_F(RingMod2Dsp, ANoteTunesTheCarrierToItsPitch) {
  mpModel->mpNote->SetValue(69.0f);
  mpModel->mpDryWet->SetValue(1.0f);
  Build();
  mEngine.StartPlaying();
  const std::vector<float> out = RunSecond(
      [](int n) { return float(10000.0 * std::sin(kRingModTau * 1000.0 / 44100.0 * n)); });
  const double low = ToneLevel(out, 560.0);
  const double high = ToneLevel(out, 1440.0);
  EXPECT_NEAR(5000.0, low, 5.0);
  EXPECT_NEAR(low, high, 1.0);
  EXPECT_LT(ToneLevel(out, 1000.0), 1.0);
}

// Note 0 down an octave stays at the lowest note, 8.18 Hz: a constant
// input traces the carrier.
TEST_F(RingMod2Dsp, TheLowestCarrierRunsAtEightHertz) {
  mpModel->mpNote->SetValue(0.0f);
  mpModel->mpTranspose->SetValue(-12.0f);
  mpModel->mpDryWet->SetValue(1.0f);
  TRingMod2DspDevice& dsp = Build();
  mEngine.StartPlaying();
  EXPECT_NEAR(8.1758, dsp.mFrequency.mCurrent, 1e-3);
  const std::vector<float> out = RunSecond([](int) { return 1000.0f; });
  std::vector<int> rising;
  for (size_t n = 1; n < out.size(); ++n) {
    if (out[n - 1] < 0.0f && out[n] >= 0.0f) rising.push_back(int(n));
  }
  ASSERT_GE(rising.size(), 2u);
  EXPECT_NEAR(44100.0 / 8.1758, double(rising[1] - rising[0]), 2.0);
}

// Dry/Wet 0 leaves the input as it was; 1 gives the pure product with
// the carrier.
TEST_F(RingMod2Dsp, DryWetEndsPassTheInputOrThePureProduct) {
  mpModel->mpNote->SetValue(57.0f);
  mpModel->mpDryWet->SetValue(0.0f);
  TRingMod2DspDevice& dsp = Build();
  mEngine.StartPlaying();
  TBlock dry = RandomBlock(256, 4);
  const TBlock input = dry;
  mChain.Run(dry);
  for (size_t i = 0; i < 256; ++i) {
    ASSERT_TRUE(SameSampleBits(input.mLeft[i], dry.mLeft[i])) << i;
    ASSERT_TRUE(SameSampleBits(input.mRight[i], dry.mRight[i])) << i;
  }
  SetFromGui(*mpModel->mpDryWet, 1.0f);
  dsp.mDryWet.Finish();
  TPolyBlepOscillator carrier = dsp.mLeftOscillator;
  TBlock wet = RandomBlock(256, 5);
  const TBlock wetInput = wet;
  mChain.Run(wet);
  for (size_t i = 0; i < 256; ++i) {
    const double c = carrier.Next();
    ASSERT_EQ(float(double(wetInput.mLeft[i]) * c), wet.mLeft[i]) << i;
    ASSERT_EQ(float(double(wetInput.mRight[i]) * c), wet.mRight[i]) << i;
  }
}

// "Inertia" at its ends glides the frequency with steps 1/16 and 2^-14:
// the gap to the target falls to 1/e in about 1/step frames.
TEST_F(RingMod2Dsp, InertiaEndsGlideWithTheirTimeConstants) {
  const std::pair<float, double> cases[] = {{0.0625f, 1.0 / 16.0},
                                            {1.0f / 16384.0f, 1.0 / 16384.0}};
  for (const auto& [inertia, step] : cases) {
    SCOPED_TRACE(inertia);
    mpModel = new TRingMod2Device();
    mpModel->mpInertia->SetValue(inertia);
    DeviceRig::TChainHarness chain(mEngine);
    TPtr<TRingMod2DspDevice> pDsp(new TRingMod2DspDevice(mpModel.Get()));
    chain.Add(pDsp.Get());
    mEngine.StartPlaying();
    const float from = pDsp->mFrequency.mCurrent;
    SetFromGui(*mpModel->mpNote, 60.0f);
    const float to = pDsp->mFrequency.mTarget;
    int frames = 0;
    while ((pDsp->mFrequency.mCurrent - to) / (from - to) > float(std::exp(-1.0))) {
      TBlock block(1, 100.0f);
      chain.Run(block);
      ++frames;
      ASSERT_LT(frames, 40000);
    }
    const double expected = -1.0 / std::log(1.0 - step);
    EXPECT_NEAR(expected, double(frames), 1.0 + expected * 1e-3);
    mEngine.StopPlaying();
  }
}

// Asleep after the tail, a glide goes on; waking jumps the mix, not the
// frequency.
TEST_F(RingMod2Dsp, AGlideGoesOnWhileAsleepAndOnlyTheMixJumpsOnWaking) {
  mpModel->mpInertia->SetValue(1.0f / 4096.0f);
  TRingMod2DspDevice& dsp = Build();
  mEngine.StartPlaying();
  TBlock block(128, 100.0f);
  mChain.Run(block);
  SetFromGui(*mpModel->mpNote, 80.0f);
  TBlock silent(256);
  mChain.Run(silent, false);
  mChain.Run(silent, false);
  ASSERT_FALSE(dsp.IsRunning());
  ASSERT_TRUE(dsp.WantsIdleProcessing());
  const float asleep = dsp.mFrequency.mCurrent;
  mChain.Run(silent, false);
  EXPECT_GT(dsp.mFrequency.mCurrent, asleep);
  SetFromGui(*mpModel->mpDryWet, 0.2f);
  const float before = dsp.mFrequency.mCurrent;
  TBlock back(1, 100.0f);
  mChain.Run(back);
  EXPECT_EQ(0.2f, dsp.mDryWet.mCurrent);
  EXPECT_LT(dsp.mFrequency.mCurrent, dsp.mFrequency.mTarget);
  EXPECT_GT(dsp.mFrequency.mCurrent, before);
}

// At the top note raised an octave the carrier passes the rate / pi,
// where the triangle's leaky integration would diverge: it stays bounded.
TEST_F(RingMod2Dsp, TheTriangleStaysBoundedAboveARateOverPi) {
  mpModel->mpOscillatorType->SetValue(1.0f);
  mpModel->mpNote->SetValue(119.0f);
  mpModel->mpTranspose->SetValue(12.0f);
  mpModel->mpDryWet->SetValue(1.0f);
  TRingMod2DspDevice& dsp = Build();
  mEngine.StartPlaying();
  ASSERT_GT(dsp.mFrequency.mCurrent, 44100.0 / 3.141592653589793);
  const std::vector<float> out = RunSecond([](int) { return 1.0f; });
  for (const float sample : out) {
    ASSERT_TRUE(std::isfinite(sample));
    ASSERT_LT(std::fabs(sample), 400.0f);
  }
}

// The four with parameters, triggers and filter types moving (the comb's
// lines come from the pool) take no lock, allocate nothing and make no
// system call.
TEST_F(RingMod2Dsp, TheFourStayRealTimeWithEverythingMoving) {
  InitCurveLookupTables();
  // The comb's rings, as the plug-in's audio base keeps them.
  struct TCombPool {
    TCombPool() { TVACombFilterDelayLineAllocator::CreateSingleton(); }
    ~TCombPool() { TVACombFilterDelayLineAllocator::ReleaseSingleton(); }
  } pool;
  Build();
  TPtr<TChorus2Device> pChorus(new TChorus2Device());
  TPtr<TFlanger2Device> pFlanger(new TFlanger2Device());
  TPtr<TPhaser2Device> pPhaser(new TPhaser2Device());
  TPtr<TChorus2DspDevice> pChorusDsp(new TChorus2DspDevice(pChorus.Get()));
  TPtr<TFlanger2DspDevice> pFlangerDsp(new TFlanger2DspDevice(pFlanger.Get()));
  TPtr<TPhaser2DspDevice> pPhaserDsp(new TPhaser2DspDevice(pPhaser.Get()));
  mChain.Add(pChorusDsp.Get());
  mChain.Add(pFlangerDsp.Get());
  mChain.Add(pPhaserDsp.Get());
  TBlock block = RandomBlock(256, 9);
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      200,
      [&](int round) {
        pChorus->mpFilterType->SetValue(float(round % 22));
        pFlanger->mpFilterType->SetValue(float((round + 7) % 22));
        pChorus->mpFilterFreq->SetValue(float(round % 127));
        pFlanger->mpFilterResonance->SetValue(float(round % 100));
        pChorus->mpRate->SetValue(0.5f + float(round % 9));
        pFlanger->mpDelay->SetValue(float(round % 10) * 0.1f);
        pChorus->mpReset->SetValue(float(round % 256));
        pFlanger->mpReset->SetValue(float(round % 3));
        pPhaser->mpReset->SetValue(float(round % 5));
        pPhaser->mpStages->SetValue(float(1 + round % 36));
        pPhaser->mpFloor->SetValue(float(round % 10) * 0.1f);
        mpModel->mpNote->SetValue(float(round % 120));
        mpModel->mpOscillatorType->SetValue(float(round % 4));
        mpModel->mpInertia->SetValue(round % 2 ? 0.0625f : 0.001f);
      },
      [&](int round) { mChain.Run(block, round % 17 != 0); }));
  for (size_t i = 0; i < 256; ++i) {
    ASSERT_TRUE(std::isfinite(block.mLeft[i]) && std::isfinite(block.mRight[i]));
  }
  // The rings go back before the pool.
  SetFromGui(*pChorus->mpFilterType, 0.0f);
  SetFromGui(*pFlanger->mpFilterType, 0.0f);
}

}  // namespace

}  // namespace velmora
