/*
 * Pins down what the compatibility devices share: their table of rows, the texts a device takes
 * from its row, the check whether ramps still move, the two-channel driver built on that idea, and
 * the conversions from float to whole numbers and filter controls. The work is mostly tables of
 * cases run through one function and compared exactly, floats included. The ramp factor is
 * process-wide state, so tests that need another rate set it through a scope object. Hand-built
 * ramps and a small counting channel stand in for real filters, so the driver can be followed step
 * by step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "devices/compatibility/CompatibilityFrame.h"
#include "devices/registry/NativeDevices.h"
#include "dsp/library/DspTestSupport.h"
#include "model/devices/DeviceTestSupport.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Utf8;

// The registry's table and this one list the same classes, in one order.
TEST(CompatibilityFrame, SixteenRowsInTheRegistrysOrderWithTheirGateModes) {
  const auto rows = CompatibilityDeviceRows();
  ASSERT_EQ(16u, rows.size());
  const auto native = NativeDeviceRows();
  std::vector<int> gateModes;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(Utf8(TString(rows[i].mName)));
    EXPECT_EQ(int(i) + 1, native[i].mNumber);
    EXPECT_EQ(Utf8(TString(native[i].mModelClass)), Utf8(TString(rows[i].mModelClass)));
    EXPECT_EQ("Compatibility", Utf8(TString(native[i].mGroup)));
    // Compares addresses, so the lookup has to hand back the table's own row and not a copy. Two
    // rows with the same class name would fail here as well.
    EXPECT_EQ(&rows[i], &CompatibilityDeviceRow(rows[i].mModelClass));
    gateModes.push_back(rows[i].mGateMode);
  }
  EXPECT_EQ((std::vector<int>{0, 2, 2, 1, 0, 2, 1, 0, 0, 0, 1, 1, 1, 2, 3, 3}), gateModes);
}

// A model takes its row's texts; empty ones fall back to the one before.
TEST(CompatibilityFrame, ModelsTakeTheTextsOfTheirRow) {
  TDeviceModelScope model;
  struct TCase {
    const char16_t* mModelClass;
    const char* mType;
    const char* mDisplay;
    const char* mShort;
  };
  const std::vector<TCase> cases = {
      {u"TFilter2Device", "Filter 2", "Filter", "Filter"},
      {u"TCombDevice", "Comb Filter", "Comb Filter", "Comb"},
      {u"TFormulaMetaDevice", "*Formula", "*Formula", "*Formula"},
      {u"TRingModDevice", "RingMod", "RingMod", "RingMod"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mType);
    TPtr<TCompatibilityEffectDevice> device(
        new TCompatibilityEffectDevice(CompatibilityDeviceRow(test.mModelClass)));
    EXPECT_EQ(test.mType, Utf8(device->DeviceTypeName()));
    EXPECT_EQ(test.mDisplay, Utf8(device->DisplayName()));
    EXPECT_EQ(test.mShort, Utf8(device->ShortDisplayName()));
  }
}

// Sets the process-wide ramp factor for one test.
class TRampRate {
 public:
  explicit TRampRate(int32_t rate) { SetDspSampleRateFactor(rate); }
  // Goes back to 44100, not to the value found before, so scopes must not be nested: the end of
  // the inner one would change the rate of the outer one.
  ~TRampRate() { SetDspSampleRateFactor(44100); }
};

TRampable<float> Ramp(float current, float target, float step) {
  TRampable<float> ramp;
  ramp.SetCurrentAndTarget(current);
  // Written directly because SetTarget can move the current value at once, as it does with step
  // zero; the ramp has to start at `current` whatever its step.
  ramp.mTarget = target;
  ramp.SetStep(step);
  return ramp;
}

// A step covers a share of the distance left, so a ramp can rest without having reached its
// target: it is settled as soon as the share is too small to change the float.
TEST(CompatibilityFrame, ARampIsSettledWhenOneStepAtTheRatesFactorLeavesItsBits) {
  struct TCase {
    int32_t mRate;
    float mCurrent;
    float mTarget;
    float mStep;
    bool mSettled;
  };
  const float nextAfterOne = std::nextafter(1.0f, 2.0f);
  // From 100 to 100.01 a 256th of the distance is about 0.00004, more than the float spacing of
  // 0.0000076 there, so the ramp moves. A sixteenth of that is about 0.0000024, under half the
  // spacing, and rounds away. With step 0 the ramp stays at 127 for good and counts as settled,
  // far from its target.
  const std::vector<TCase> cases = {
      {44100, 1.0f, 1.0f, 1.0f / 256.0f, true},
      {44100, 1.0f, nextAfterOne, 1.0f / 256.0f, true},
      {44100, 1.0f, nextAfterOne, 1.0f, false},
      {44100, 100.0f, 100.01f, 1.0f / 256.0f, false},
      // Sixteen times the rate: a sixteenth of the step no longer moves it.
      {705600, 100.0f, 100.01f, 1.0f / 256.0f, true},
      {22050, 0.0f, 1e-30f, 1.0f / 16384.0f, false},
      {48000, 127.0f, 0.0f, 0.0f, true},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::to_string(test.mRate) + " " + std::to_string(test.mTarget));
    TRampRate rate(test.mRate);
    const TRampable<float> moving = Ramp(test.mCurrent, test.mTarget, test.mStep);
    const TRampable<float> resting = Ramp(5.0f, 5.0f, 1.0f / 128.0f);
    EXPECT_EQ(test.mSettled, RampsSettled({&moving, &resting}));
    // Both orders are tried because one moving ramp must decide the answer wherever it stands in
    // the list.
    EXPECT_EQ(test.mSettled, RampsSettled({&resting, &moving}));
  }
}

TEST(CompatibilityFrame, ATargetThatOneStepCannotReachJumpsAndStepZeroJumpsAtOnce) {
  TRampable<float> ramp;
  ramp.SetCurrentAndTarget(10.0f);
  ramp.SetStep(0.0f);
  ramp.SetTarget(90.0f);
  EXPECT_EQ(90.0f, ramp.mCurrent);
  ramp.SetStep(1.0f / 128.0f);
  ramp.SetTarget(90.0f);
  EXPECT_EQ(90.0f, ramp.mCurrent);
  EXPECT_TRUE(RampsSettled({&ramp}));
  // Now the step is not zero: the first advance would cover 70 / 128, about 0.55, so the value
  // stays at 90 and the ramp reports that it still has to move.
  ramp.SetTarget(20.0f);
  EXPECT_EQ(90.0f, ramp.mCurrent);
  EXPECT_FALSE(RampsSettled({&ramp}));
}

// y = x * cutoff + resonance, counting how each call was used.
struct TScaleChannel {
  void ProcessMono(float cutoff, float resonance, float* buffer, int32_t frames) {
    ++mConstantCalls;
    for (int32_t i = 0; i < frames; ++i) buffer[i] = buffer[i] * cutoff + resonance;
  }
  // Advances the caller's ramps before each sample, so they end `frames` steps further on. A
  // second channel given the same ramps afterwards would start where the first one stopped.
  void ProcessRamped(TRampable<float>* cutoff, TRampable<float>* resonance, float* buffer,
                     int32_t frames) {
    ++mRampedCalls;
    const float factor = DspSampleRateFactor();
    for (int32_t i = 0; i < frames; ++i) {
      cutoff->Advance(factor * cutoff->mStep);
      resonance->Advance(factor * resonance->mStep);
      buffer[i] = buffer[i] * cutoff->mCurrent + resonance->mCurrent;
    }
  }
  int mConstantCalls = 0;
  int mRampedCalls = 0;
};

TEST(CompatibilityFrame, WhileRampsMoveBothChannelsFollowOnePath) {
  for (int32_t rate : {44100, 48000, 96000}) {
    SCOPED_TRACE(rate);
    TRampRate ramps(rate);
    TScaleChannel left;
    TScaleChannel right;
    // Both ramps are chosen to outlast the three blocks: after 192 frames at 44100 the cutoff is
    // still about 27 away from 3, so no block can take the constant path.
    TRampable<float> cutoff = Ramp(127.0f, 3.0f, 1.0f / 128.0f);
    TRampable<float> resonance = Ramp(0.0f, 50.0f, 1.0f / 256.0f);
    TRampable<float> cutoffPath = cutoff;
    TRampable<float> resonancePath = resonance;
    const std::vector<float> input = DspTest::Noise(64, 5, 1000.0f);
    for (int block = 0; block < 3; ++block) {
      std::vector<float> l = input;
      std::vector<float> r = input;
      ProcessRampedChannels(left, right, cutoff, resonance, l.data(), r.data(), 64);
      // Equal input must give equal output, which holds only if the right channel starts from the
      // same ramp values as the left one.
      ASSERT_TRUE(DspTest::SameBits(l, r));
      const float factor = DspSampleRateFactor();
      for (int i = 0; i < 64; ++i) {
        // The reference path takes 64 steps per block, not 128: two channels must not move the
        // shared ramps twice. The comparison is exact, so the step is computed as in
        // TScaleChannel.
        cutoffPath.Advance(factor * cutoffPath.mStep);
        resonancePath.Advance(factor * resonancePath.mStep);
      }
      EXPECT_EQ(cutoffPath.mCurrent, cutoff.mCurrent);
      EXPECT_EQ(resonancePath.mCurrent, resonance.mCurrent);
    }
    EXPECT_EQ(3, left.mRampedCalls);
    EXPECT_EQ(3, right.mRampedCalls);
    EXPECT_EQ(0, left.mConstantCalls);

    // Settled: constant values, one call per channel.
    cutoff.SetCurrentAndTarget(2.0f);
    resonance.SetCurrentAndTarget(1.0f);
    std::vector<float> l = input;
    // Unlike the input on the left, so a mix-up of the buffers would show: 4 * 2 + 1 gives the 9
    // expected below.
    std::vector<float> r(64, 4.0f);
    ProcessRampedChannels(left, right, cutoff, resonance, l.data(), r.data(), 64);
    EXPECT_EQ(1, left.mConstantCalls);
    EXPECT_EQ(1, right.mConstantCalls);
    EXPECT_EQ(input[7] * 2.0f + 1.0f, l[7]);
    EXPECT_EQ(9.0f, r[63]);
  }
}

TEST(CompatibilityFrame, WholeNumbersAndBankControlsOfAnyFloat) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct TCase {
    float mValue;
    int32_t mTruncated;
    int32_t mRounded;
    int32_t mBank2Type;
    float mBankControl;
  };
  // The bank type is the rounded value plus one, held to 1 .. 20: 2.5 rounds to 3 and gives 4,
  // while 19.5 rounds to 20 and is held at 20. Whole numbers stop at 2147483520, the largest float
  // below 2^31, because converting a float outside the int32 range is undefined in C++. NaN takes
  // the low end in all four columns.
  const std::vector<TCase> cases = {
      {0.0f, 0, 0, 1, 0.0f},
      {2.5f, 2, 3, 4, 2.5f},
      {-0.4f, 0, 0, 1, 0.0f},
      {-0.6f, 0, -1, 1, 0.0f},
      {-2.5f, -2, -3, 1, 0.0f},
      {19.5f, 19, 20, 20, 19.5f},
      {127.0f, 127, 127, 20, 127.0f},
      {200.0f, 200, 200, 20, 127.0f},
      {3e9f, 2147483520, 2147483520, 20, 127.0f},
      {-3e9f, -2147483520, -2147483520, 1, 0.0f},
      {inf, 2147483520, 2147483520, 20, 127.0f},
      {nan, -2147483520, -2147483520, 1, 0.0f},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mValue);
    EXPECT_EQ(test.mTruncated, TruncateToInt(test.mValue));
    EXPECT_EQ(test.mRounded, RoundHalfAwayFromZero(test.mValue));
    EXPECT_EQ(test.mBank2Type, FilterBank2TypeOfValue(test.mValue));
    EXPECT_EQ(test.mBankControl, ClampFilterBankControl(test.mValue));
  }
}

}  // namespace

}  // namespace velmora
