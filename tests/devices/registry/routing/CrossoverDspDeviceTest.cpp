#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "devices/registry/routing/CrossoverDevice.h"
#include "devices/registry/routing/CrossoverDspDevice.h"
#include "devices/registry/routing/RoutingSongRig.h"
#include "foundation/threads/ThreadManager.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using RoutingRig::TBlock;
using TType = TCrossoverDevice::TCrossoverType;

using RoutingRig::kFrames;

class CrossoverDspDevice : public RoutingRig::RoutingSongTest {
 protected:
  TCrossoverDspDevice& Build(int32_t track = 0) {
    mpDsp = new TCrossoverDspDevice(mpModel.Get());
    Add(track, mpDsp.Get());
    return *mpDsp;
  }
  void SetType(TType type) {
    {
      TScopedThreadRole role(kThreadRoleGui);
      mpModel->CrossoverTypeObservable().SetEnumValue(type);
    }
    DeviceRig::DrainAudioRole();
  }
  void KeepEveryBand() {
    for (int band = 0; band < 3; ++band) SetFromGui(mpModel->MuteSourceObservable(band), false);
  }
  // The steady amplitude of a sine through track 0's chain, over the
  // input's.
  double SineGain(double frequency, int32_t blocks = 24) {
    std::complex<double> sum = 0.0;
    int32_t measured = 0;
    for (int32_t b = 0; b < blocks; ++b) {
      TBlock block(kFrames);
      for (int32_t i = 0; i < kFrames; ++i) {
        const double phase = 2.0 * std::numbers::pi * frequency * double(b * kFrames + i) / 44100.0;
        block.mLeft[size_t(i)] = block.mRight[size_t(i)] = float(10000.0 * std::sin(phase));
      }
      Run(0, block);
      if (b < blocks / 2) continue;
      for (int32_t i = 0; i < kFrames; ++i) {
        const double phase = 2.0 * std::numbers::pi * frequency * double(b * kFrames + i) / 44100.0;
        sum += double(block.mLeft[size_t(i)]) * std::polar(1.0, -phase);
        ++measured;
      }
    }
    return 2.0 * std::abs(sum) / measured / 10000.0;
  }

  TPtr<TCrossoverDevice> mpModel{new TCrossoverDevice()};
  TPtr<TCrossoverDspDevice> mpDsp;
};

// The default device ("LR8", every band muting its source, receivers 0)
// sends the whole split signal to the first send track: what arrives there
// is what the chain would keep with every band kept.
TEST_F(CrossoverDspDevice, TheDefaultDeviceSendsEveryBandToTheFirstSendTrack) {
  TCrossoverDspDevice& device = Build(0);
  EXPECT_EQ(TCrossoverDevice::kLR8, device.CrossoverType());
  EXPECT_EQ(0, device.Latency());
  TPtr<TCrossoverDevice> pKeeping(new TCrossoverDevice());
  for (int band = 0; band < 3; ++band) {
    pKeeping->MuteSourceObservable(band) = false;
    pKeeping->ReceiverParameter(band).SetValue(-1.0f);
  }
  TPtr<TCrossoverDspDevice> pTwin(new TCrossoverDspDevice(pKeeping.Get()));
  Add(1, pTwin.Get());
  for (unsigned seed : {3u, 4u}) {
    const TBlock input = DspTest::RandomBlock(kFrames, seed);
    TBlock block = input;
    TBlock twin = input;
    Run(0, block);
    Run(1, twin);
    EXPECT_EQ(std::vector<float>(kFrames, 0.0f), block.mLeft);
    EXPECT_EQ(std::vector<float>(kFrames, 0.0f), block.mRight);
    const TBlock sent = Received(0, kFrames);
    EXPECT_FALSE(HasInput(1));
    for (int32_t i = 0; i < kFrames; ++i) {
      ASSERT_NEAR(twin.mLeft[size_t(i)], sent.mLeft[size_t(i)], 0.02f) << i;
      ASSERT_NEAR(twin.mRight[size_t(i)], sent.mRight[size_t(i)], 0.02f) << i;
    }
  }
  // Only the first of the chain's muting sends meters the source.
  EXPECT_EQ(2 * kFrames, mSong.mMeteredFrames);
}

// An amount of 0 ("-INF") sends nothing of its band; the other bands still
// reach their receivers.
TEST_F(CrossoverDspDevice, AnAmountOfZeroSendsNothingOfItsBand) {
  SetFromGui(mpModel->AmountParameter(1), 0.0f);
  SetFromGui(mpModel->ReceiverParameter(1), 1.0f);
  EXPECT_EQ("-INF", VelmoraTest::Utf8(mpModel->AmountParameter(1).FormatValue(0.0f)));
  Build(0);
  TBlock block = DspTest::RandomBlock(kFrames, 7);
  Run(0, block);
  EXPECT_TRUE(HasInput(0));
  EXPECT_FALSE(HasInput(1));
}

// With every band kept the LR types give back the input's level: the low
// band and the all-pass of the two upper ones (LR2 with its high bands
// inverted; a band left uninverted there would cancel at the split).
TEST_F(CrossoverDspDevice, KeptBandsOfTheLRTypesKeepTheInputsLevel) {
  KeepEveryBand();
  Build(0);
  for (TType type : {TCrossoverDevice::kLR2, TCrossoverDevice::kLR4, TCrossoverDevice::kLR8}) {
    SetType(type);
    for (double frequency : {100.0, 800.0, 2500.0, 8000.0, 15000.0}) {
      EXPECT_NEAR(1.0, SineGain(frequency), 0.04) << int(type) << " at " << frequency;
    }
  }
}

// "Fast FIR" and "Steep FIR" sum to the input delayed by their latency,
// report it, keep it while bypassed, and order swapped splits themselves.
TEST_F(CrossoverDspDevice, FirTypesDelayByTheirLatencyAlsoBypassed) {
  struct TCase {
    const char* mName;
    TType mType;
    float mLow;
    float mHigh;
    int32_t mLatency;
  };
  const TCase cases[] = {
      {"Steep FIR", TCrossoverDevice::kSteepFir, 0.331f, 0.784f, 32},
      {"Fast FIR", TCrossoverDevice::kFastFir, 0.331f, 0.784f, 16},
      {"Steep FIR, Low above High", TCrossoverDevice::kSteepFir, 0.784f, 0.331f, 32},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    mpModel = new TCrossoverDevice();
    KeepEveryBand();
    SetFromGui(mpModel->LowFrequencyParameter(), test.mLow);
    SetFromGui(mpModel->HighFrequencyParameter(), test.mHigh);
    SetType(test.mType);
    TCrossoverDspDevice& device = Build(1);
    EXPECT_EQ(test.mLatency, device.Latency());
    EXPECT_TRUE(device.WantsBypassedProcessing());
    const size_t lag = size_t(test.mLatency);
    for (bool bypassed : {false, false, true}) {
      // A line that starts fades its input in.
      const size_t from = bypassed ? lag + TDelayCompensationLine::kFadeLength : lag;
      if (bypassed) {
        SetFromGui(*mpModel->IsActiveParameter(), 0.0f);
        EXPECT_EQ(test.mLatency, device.Latency());
      }
      const TBlock input = DspTest::RandomBlock(kFrames, 21);
      TBlock block = input;
      Run(1, block);
      for (size_t i = from; i < size_t(kFrames); ++i) {
        ASSERT_NEAR(input.mLeft[i - lag], block.mLeft[i], 0.5f) << i;
        ASSERT_NEAR(input.mRight[i - lag], block.mRight[i], 0.5f) << i;
      }
    }
    mChains[1]->RemoveDevice(mChains[1]->DeviceCount() - 1);
  }
}

// A type change takes effect at the next block with the current splits,
// and tells the delay compensation of the new latency.
TEST_F(CrossoverDspDevice, ATypeChangeAppliesAtTheNextBlock) {
  KeepEveryBand();
  TCrossoverDspDevice& device = Build(0);
  int latencyNotices = 0;
  struct TCounter : TObserver {
    TCounter() : TObserver(kThreadRoleAudio) {}
    void Count(TObservable*, TNotificationKind kind) { *mpCount += kind == kNotifyAfterChange; }
    int* mpCount = nullptr;
  } counter;
  counter.mpCount = &latencyNotices;
  device.IoObservable().AddObserver(&counter, &TCounter::Count);
  TBlock warm = DspTest::RandomBlock(kFrames, 1);
  Run(0, warm);
  SetType(TCrossoverDevice::kSteepFir);
  EXPECT_EQ(1, latencyNotices);
  EXPECT_EQ(32, device.Latency());
  const TBlock input = DspTest::RandomBlock(kFrames, 2);
  TBlock block = input;
  Run(0, block);
  for (size_t i = 32; i < size_t(kFrames); ++i) {
    ASSERT_NEAR(input.mLeft[i - 32], block.mLeft[i], 0.5f) << i;
  }
  SetType(TCrossoverDevice::kLR4);
  EXPECT_EQ(2, latencyNotices);
  EXPECT_EQ(0, device.Latency());
  EXPECT_FALSE(device.WantsBypassedProcessing());
  device.IoObservable().RemoveObserverObject(&counter);
}

// The first value of a split is taken at once; a change glides.
TEST_F(CrossoverDspDevice, SplitChangesGlide) {
  TCrossoverDspDevice& device = Build(0);
  EXPECT_EQ(mpModel->LowFrequencyParameter().Value(), device.mSplitLowRamp.mCurrent);
  // Awake first: waking snaps the ramps.
  TBlock block = DspTest::RandomBlock(kFrames, 5);
  Run(0, block);
  SetFromGui(mpModel->LowFrequencyParameter(), 0.9f);
  Run(0, block);
  EXPECT_GT(device.mSplitLowRamp.mCurrent, 0.34f);
  EXPECT_LT(device.mSplitLowRamp.mCurrent, 0.89f);
  for (int i = 0; i < 40; ++i) Run(0, block);
  EXPECT_NEAR(0.9f, device.mSplitLowRamp.mCurrent, 1e-4f);
}

// Amounts are dB over 96 dB below unity; the bottom is silence.
TEST_F(CrossoverDspDevice, AmountsGiveGainsByTheirDecibels) {
  TCrossoverDspDevice& device = Build(0);
  EXPECT_EQ(1.0f, device.AmountGain(1.0f));
  EXPECT_EQ(0.0f, device.AmountGain(0.0f));
  EXPECT_NEAR(std::pow(10.0, -48.0 / 20.0), device.AmountGain(0.5f), 1e-7);
  EXPECT_NEAR(std::pow(10.0, -6.0 / 20.0), device.AmountGain(1.0f - 6.0f / 96.0f), 1e-6);
  EXPECT_EQ(0.0f, device.AmountGain(std::nanf("")));
}

TEST_F(CrossoverDspDevice, ProcessesWithoutAllocatingLockingOrCallingTheSystem) {
  for (TType type : {TCrossoverDevice::kLR2, TCrossoverDevice::kLR4, TCrossoverDevice::kLR8,
                     TCrossoverDevice::kFastFir, TCrossoverDevice::kSteepFir}) {
    SCOPED_TRACE(int(type));
    mpModel = new TCrossoverDevice();
    SetType(type);
    Build(0);
    const TBlock input = DspTest::RandomBlock(kFrames, 9);
    TBlock block = input;
    TBlock received(kFrames);
    DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
        60,
        [&](int round) {
          mpModel->LowFrequencyParameter().SetValue(float(round % 4) * 0.25f);
          mpModel->HighFrequencyParameter().SetValue(1.0f - float(round % 3) * 0.3f);
          mpModel->AmountParameter(round % 3).SetValue(float(round % 5) * 0.25f);
          mpModel->ReceiverParameter(round % 3).SetValue(float(round % 3) - 1.0f);
          mpModel->MuteSourceObservable(round % 3) = round % 2 == 0;
          mpModel->SetIsActive(round % 7 != 0);
        },
        [&](int) {
          block = input;
          Run(0, block);
          TakeReceived(0, received);
          TakeReceived(1, received);
        }));
    mChains[0]->RemoveDevice(mChains[0]->DeviceCount() - 1);
  }
}

}  // namespace

}  // namespace velmora
