/*
 * Checks the level meter arithmetic and the mapping between decibels and positions. Each channel
 * carries two levels that jump up to a louder sample and then fall exponentially, the hold with a
 * half-life of T samples and the peak with a tenth of that. The caller keeps these levels and
 * passes pointers to them, so successive blocks continue from one another. The scale tests turn
 * decibels into positions from 0 to 1 and, for the root scales, back again.
 */
#include "dsp/library/MeterLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace velmora {

namespace {

// With T = 44100, a block of 4410 frames multiplies the hold by 0.5^0.1, about 0.933, and the peak
// by 0.5.
TEST(MeterLevels, DecayCoefficientsHalveTheHoldInTAndThePeakInATenth) {
  for (int32_t frames : {1, 64, 4410, 44100}) {
    const TMeterFallCoefficients decay = MeterDecayCoefficients(44100.0f, frames);
    EXPECT_FLOAT_EQ(float(std::pow(0.5, frames / 44100.0)), decay.mHold) << frames;
    EXPECT_FLOAT_EQ(float(std::pow(0.5, frames / 4410.0)), decay.mPeak) << frames;
  }
  EXPECT_FLOAT_EQ(0.5f, MeterDecayCoefficients(44100.0f, 44100).mHold);
  EXPECT_FLOAT_EQ(0.5f, MeterDecayCoefficients(44100.0f, 4410).mPeak);
  // Silence of no length changes nothing.
  EXPECT_FLOAT_EQ(1.0f, MeterDecayCoefficients(44100.0f, 0).mHold);
}

TEST(MeterLevels, UpdateTracksEachChannelOnItsOwn) {
  // Below 32 frames every sample is followed on its own.
  std::vector<float> left(24, 0.0f), right(24, 0.0f);
  // A negative sample, since the meter follows the magnitude.
  left[3] = -20000.0f;
  right[20] = 3000.0f;
  // The right levels start above 0, as if left by an earlier block; 3000 is louder than what
  // remains of them and replaces it.
  float peakLeft = 0.0f, peakRight = 500.0f, holdLeft = 0.0f, holdRight = 500.0f;
  UpdateStereoLevelMeter(left.data(), right.data(), 24, 441.0f, &peakLeft, &peakRight, &holdLeft,
                         &holdRight);
  // Left: the jump at 3, then 20 samples of fall, computed in double.
  EXPECT_NEAR(20000.0 * std::pow(0.5, 20.0 / 44.1), peakLeft, 0.05);
  // Samples 4 to 23 are the 20 of fall: the peak drops to about 14600, the hold only to about
  // 19400.
  EXPECT_NEAR(20000.0 * std::pow(0.5, 20.0 / 441.0), holdLeft, 0.05);
  // Right: 20 samples of fall from 500, the jump at 20 and three of fall.
  EXPECT_NEAR(3000.0 * std::pow(0.5, 3.0 / 44.1), peakRight, 0.01);
  EXPECT_NEAR(3000.0 * std::pow(0.5, 3.0 / 441.0), holdRight, 0.01);

  // What the single channel routine makes of the same block.
  float fast = 0.0f, slow = 0.0f;
  TrackPeakWithRelease(left.data(), 24, 441.0f, &fast, &slow);
  // Compared exactly: the stereo routine must give the same floats as the single channel one.
  EXPECT_EQ(fast, peakLeft);
  EXPECT_EQ(slow, holdLeft);
}

struct TDecayCase {
  const char* mName;
  float mLevels[4];  // peak left, peak right, hold left, hold right
  float mExpected[4];
};

TEST(MeterLevels, DecayOverSilenceDropsQuietLevelsAndLetsLoudOnesFall) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float hold = float(std::pow(0.5, 4410.0 / 44100.0));
  const float peak = float(std::pow(0.5, 4410.0 / 4410.0));
  // A channel with both levels at or below 0.001 goes straight to 0: in "one loud" the right hold
  // of 0.001 would otherwise have fallen only to about 0.00093. Louder channels fall first and are
  // then cut at 0.0001, as in "faint", where 0.00015 x 0.5 gives 0.000075.
  const std::vector<TDecayCase> cases = {
      {"all quiet", {0.001f, 0.0005f, 0.001f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
      {"one loud", {1000.0f, 0.0005f, 2000.0f, 0.001f}, {1000.0f * peak, 0.0f, 2000.0f * hold, 0.0f}},
      {"both loud", {100.0f, 200.0f, 300.0f, 400.0f},
       {100.0f * peak, 200.0f * peak, 300.0f * hold, 400.0f * hold}},
      // Falling below 0.0001 shows as 0; garbage shows as full scale.
      {"faint", {0.00015f, 0.0f, 0.002f, 0.0f}, {0.0f, 0.0f, 0.002f * hold, 0.0f}},
      {"garbage", {nan, 1.0f, inf, 2e6f}, {32767.0f, 1.0f * peak, 32767.0f, 32767.0f}},
  };
  for (const TDecayCase& test : cases) {
    SCOPED_TRACE(test.mName);
    // The levels are changed in place, so each const case is copied first.
    float l[4] = {test.mLevels[0], test.mLevels[1], test.mLevels[2], test.mLevels[3]};
    DecayStereoLevelMeter(4410, 44100.0f, &l[0], &l[1], &l[2], &l[3]);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(test.mExpected[i], l[i]) << i;
  }
}

TEST(MeterLevels, WithTOf44100AHeldLevelHalvesInASecondOfSilence) {
  float peakLeft = 10000.0f, peakRight = 10000.0f, holdLeft = 10000.0f, holdRight = 10000.0f;
  // 0.1 s in blocks of 441: the peak has halved, the hold barely moved.
  for (int block = 0; block < 10; ++block) {
    DecayStereoLevelMeter(441, 44100.0f, &peakLeft, &peakRight, &holdLeft, &holdRight);
  }
  EXPECT_NEAR(5000.0f, peakLeft, 0.05f);
  EXPECT_NEAR(10000.0 * std::pow(0.5, 0.1), holdRight, 0.05);
  for (int block = 10; block < 100; ++block) {
    DecayStereoLevelMeter(441, 44100.0f, &peakLeft, &peakRight, &holdLeft, &holdRight);
  }
  EXPECT_NEAR(5000.0f, holdLeft, 0.05f);
  EXPECT_NEAR(5000.0f, holdRight, 0.05f);
}

TEST(MeterLevels, ScalesMapDecibelsToPositions) {
  const float inf = std::numeric_limits<float>::infinity();
  struct TCase {
    TMeterScale mScale;
    float mDb;
    float mPosition;
  };
  const TMeterScale meter48{-48.0f, 0.0f, TMeterScale::kSquareRoot};
  const TMeterScale mixer48{-48.0f, 3.0f, TMeterScale::kSquareRoot};
  const TMeterScale linear{-200.0f, 3.0f, TMeterScale::kAmplitude};
  // Minimum and maximum coincide, which leaves no range to divide by; the scale acts as a switch
  // at 0 dB.
  const TMeterScale noRange{0.0f, 0.0f, TMeterScale::kSquareRoot};
  // Below 0 dB the root scale gives zero point x (1 - sqrt(dB / minimum)): -12 on the -48..0 scale
  // is 1 - sqrt(0.25) = 0.5, and 0.8 x 0.5 = 0.4 where the zero point lies at 0.8. NaN and the
  // unknown kind 7 land at 0.
  for (const TCase& c : {
           TCase{meter48, 0.0f, 1.0f},
           TCase{meter48, -12.0f, 0.5f},
           TCase{meter48, -48.0f, 0.0f},
           TCase{meter48, -60.0f, 0.0f},
           TCase{meter48, 6.0f, 1.0f},
           TCase{meter48, inf, 1.0f},
           TCase{meter48, -inf, 0.0f},
           TCase{meter48, std::nanf(""), 0.0f},
           // The zero point of -48..+3 lies at sqrt 48 / (sqrt 3 + sqrt 48).
           TCase{mixer48, 0.0f, 0.8f},
           TCase{mixer48, 3.0f, 1.0f},
           TCase{mixer48, 12.0f, 1.0f},
           TCase{mixer48, -48.0f, 0.0f},
           TCase{mixer48, -12.0f, 0.4f},
           // Amplitude: -6.0206 dB is half of full scale, in a 1.4125 range.
           TCase{linear, -200.0f, 0.0f},
           TCase{linear, 3.0f, 1.0f},
           TCase{linear, 0.0f, 1.0f / 1.4125376f},
           TCase{linear, -6.0205999f, 0.5f / 1.4125376f},
           TCase{noRange, 0.0f, 1.0f},
           TCase{noRange, -0.5f, 0.0f},
           TCase{TMeterScale{-48.0f, 0.0f, 7}, 0.0f, 0.0f},
       }) {
    EXPECT_NEAR(MapLevelByMeterScale(c.mDb, c.mScale), c.mPosition, 1e-5f)
        << c.mScale.mMin << ".." << c.mScale.mMax << " kind " << c.mScale.mKind << " at " << c.mDb;
  }
}

TEST(MeterLevels, MeterScalesByIndexReachFromTheirMinimumToZero) {
  const float minimums[kNumMeterScales] = {0.0f, -24.0f, -48.0f, -96.0f};
  // Index 0 has no range and is checked after the loop.
  for (int32_t index = 1; index < kNumMeterScales; ++index) {
    EXPECT_EQ(MeterScaleAt(index).mMin, minimums[index]);
    EXPECT_FLOAT_EQ(MeterPositionForLevel(0.0f, index), 1.0f) << index;
    EXPECT_FLOAT_EQ(MeterPositionForLevel(minimums[index], index), 0.0f) << index;
    // A quarter of the range down is half way by the square root.
    EXPECT_FLOAT_EQ(MeterPositionForLevel(minimums[index] / 4.0f, index), 0.5f) << index;
  }
  EXPECT_EQ(MeterPositionForLevel(0.0f, 0), 1.0f);
  EXPECT_EQ(MeterPositionForLevel(-1.0f, 0), 0.0f);
  // The first index past either end: even 0 dB maps to 0.
  for (int32_t index : {-1, kNumMeterScales}) {
    EXPECT_EQ(MeterPositionForLevel(0.0f, index), 0.0f) << index;
  }
}

TEST(MeterLevels, MixerSliderScalesPutUnityGainAtTheirZeroPoint) {
  struct TCase {
    int32_t mMode;
    float mMin;
    int32_t mKind;
    float mUnity;  // the position of 0 dB
  };
  // Unity lies at sqrt(-min) / (sqrt 3 + sqrt(-min)) on the root scales, 4.899 / 6.631 = 0.739 for
  // -24, and at 1 / 1.4125 on the amplitude one. Mode 7 gets the same scale as mode 0.
  for (const TCase& c : {TCase{0, -48.0f, TMeterScale::kSquareRoot, 0.800f},
                         TCase{1, -24.0f, TMeterScale::kSquareRoot, 0.739f},
                         TCase{2, -48.0f, TMeterScale::kSquareRoot, 0.800f},
                         TCase{3, -96.0f, TMeterScale::kSquareRoot, 0.850f},
                         TCase{4, -200.0f, TMeterScale::kAmplitude, 0.708f},
                         TCase{7, -48.0f, TMeterScale::kSquareRoot, 0.800f}}) {
    const TMeterScale scale = MixerSliderScaleAt(c.mMode);
    EXPECT_EQ(scale.mMin, c.mMin) << c.mMode;
    EXPECT_EQ(scale.mMax, 3.0f) << c.mMode;
    EXPECT_EQ(scale.mKind, c.mKind) << c.mMode;
    EXPECT_NEAR(MapLevelByMeterScale(0.0f, scale), c.mUnity, 0.0005f) << c.mMode;
  }
}

TEST(MeterLevels, LevelForMixerPositionInvertsTheRootMapping) {
  // Modes 1 to 3 are root scales; mode 4 measures amplitude and is left out.
  for (int32_t mode = 1; mode <= 3; ++mode) {
    const TMeterScale scale = MixerSliderScaleAt(mode);
    // The values lie on both sides of the zero point, where the formula changes. None is below the
    // -24 minimum of mode 1, since a clamped level could not be recovered.
    for (const float db : {3.0f, 1.5f, 0.0f, -0.5f, -6.0f, -20.0f, scale.mMin}) {
      EXPECT_NEAR(LevelForMixerPosition(MapLevelByMeterScale(db, scale), scale), db, 0.001f)
          << mode << " " << db;
    }
    // Limited to the ends of the travel and of the scale.
    EXPECT_EQ(LevelForMixerPosition(1.5f, scale), 3.0f);
    EXPECT_EQ(LevelForMixerPosition(-0.5f, scale), scale.mMin);
    EXPECT_EQ(LevelForMixerPosition(std::numeric_limits<float>::quiet_NaN(), scale), scale.mMin);
  }
  // A scale topping at 0 dB keeps its zero point at the top.
  EXPECT_EQ(LevelForMixerPosition(1.0f, MeterScaleAt(2)), 0.0f);
  // The inverse squares the distance from the top: -48 x (1 - 0.5)^2 = -12.
  EXPECT_NEAR(LevelForMixerPosition(0.5f, MeterScaleAt(2)), -12.0f, 0.001f);
}

}  // namespace

}  // namespace velmora
