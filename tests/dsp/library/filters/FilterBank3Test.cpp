/*
 * Checks the FilterBank3 filter bank from the outside and, through Model<T>(), inside the filter
 * model it currently holds. Most cases build a bank for a type, run the same generated signal
 * through two paths that must agree, such as single samples against blocks or ramps against steps
 * made by hand, and compare the results bit for bit. The swept path is the exception and is held
 * to a tolerance. Other cases cover when a model is kept, rebuilt or copied, where comb delay
 * lines come from and go back to, and the control texts. Ramp tests change a process-wide rate
 * factor, which has to be back at 44100 for the cases after them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "dsp/library/DspTestSupport.h"
#include "dsp/library/Ramps.h"
#include "dsp/library/filters/FilterBank2.h"
#include "dsp/library/filters/FilterBank3.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DspTest::TAudioBase;
using DspTest::TAudioThreadScope;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

constexpr double kRate = 44100.0;

// The two sines reach at most 12000 + 6000 = 18000, inside 16-bit full scale. The phase moves only
// the faster one, which is enough to tell left from right. Equal arguments give equal samples, so
// tests call it again to get the unprocessed input for comparison.
std::vector<float> SineMix(int32_t frames, double phase = 0.0) {
  std::vector<float> samples(static_cast<size_t>(frames));
  for (int32_t i = 0; i < frames; ++i)
    samples[size_t(i)] = float(std::sin(i * 0.37 + phase) * 12000.0 + std::sin(i * 0.013) * 6000.0);
  return samples;
}

class FilterBank3Test : public ::testing::Test {
 protected:
  // Returned by value and not yet run, so each call gives a bank with no filter history. The rate
  // is set here because a bank without one passes audio through unchanged.
  TFilterBank3 Bank(int32_t type) const {
    TFilterBank3 bank;
    bank.SetSampleRate(kRate);
    bank.SetType(type);
    return bank;
  }
  // Supplies the index that a test thread registers with and the pool whose blocks the comb tests
  // count.
  TAudioBase mBase;
};

TEST_F(FilterBank3Test, NewBankAndTypesOutOfRangeLeaveAudioUnchanged) {
  // 22 is the first number past the last type, "AM Pulse" at 21.
  for (int32_t type : {0, -1, 22, 1000}) {
    TFilterBank3 bank = Bank(type);
    std::vector<float> left = SineMix(64), right = SineMix(64, 1.0);
    bank.ProcessMonoBlock(64, 64, 64, left.data(), 64);
    bank.ProcessStereoBlock(64, 64, 64, left.data(), right.data(), 64);
    float sample = 1234.0f;
    bank.ProcessSampleLeft(64, 64, 64, &sample);
    bank.ProcessSampleRight(64, 64, 64, &sample);
    bank.Reset();
    EXPECT_EQ(left, SineMix(64)) << type;
    EXPECT_EQ(right, SineMix(64, 1.0)) << type;
    EXPECT_EQ(sample, 1234.0f) << type;
    // Model<T>() gives null when the bank holds no model of class T, which other tests use to find
    // out which class was built.
    EXPECT_EQ(bank.Model<TVA2PoleFilter>(), nullptr);
  }
}

TEST_F(FilterBank3Test, WithoutASampleRateNothingIsFilteredAndTheStateStaysSound) {
  for (int32_t type = 1; type < TFilterBank3::kNumTypes; ++type) {
    TFilterBank3 bank;
    bank.SetType(type);
    std::vector<float> left = SineMix(64), right = SineMix(64, 1.0);
    bank.ProcessMonoBlock(64, 64, 64, left.data(), 64);
    bank.ProcessStereoBlock(64, 64, 64, left.data(), right.data(), 64);
    TRampable<float> cutoff, resonance, drive;
    cutoff.SetCurrentAndTarget(10.0f);
    cutoff.SetTarget(90.0f);
    bank.ProcessStereoRamped(cutoff, resonance, drive, left.data(), right.data(), 64);
    float sample = 1234.0f;
    bank.ProcessSampleLeft(64, 64, 64, &sample);
    bank.ProcessSampleRight(64, 64, 64, &sample);
    EXPECT_EQ(left, SineMix(64)) << type;
    EXPECT_EQ(right, SineMix(64, 1.0)) << type;
    EXPECT_EQ(sample, 1234.0f) << type;
    // The ramp must not move either: a call that cannot filter leaves the cutoff at 10, although
    // its target is 90.
    EXPECT_EQ(cutoff.mCurrent, 10.0f) << type;
    // Once the rate is set the model starts from a sound state.
    bank.SetSampleRate(kRate);
    bank.ProcessStereoBlock(64, 64, 64, left.data(), right.data(), 64);
    for (size_t i = 0; i < left.size(); ++i) {
      ASSERT_TRUE(std::isfinite(left[i])) << type << " " << i;
      ASSERT_TRUE(std::isfinite(right[i])) << type << " " << i;
    }
  }
}

TEST_F(FilterBank3Test, EveryTypeRunsItsModelInItsMode) {
  // The model each type builds, and what it hands it for a cutoff of 127.
  for (int32_t type = 1; type < TFilterBank3::kNumTypes; ++type) {
    TFilterBank3 bank = Bank(type);
    std::vector<float> samples = SineMix(256);
    bank.ProcessMonoBlock(127, 40, 10, samples.data(), 256);
    EXPECT_NE(samples, SineMix(256)) << type;
    // The check covers every sample because an unstable filter may turn infinite or NaN only after
    // many frames.
    for (float sample : samples) ASSERT_TRUE(std::isfinite(sample)) << type;
  }
  TFilterBank3 highPass = Bank(7);
  float sample = 0.0f;
  // One silent sample is enough here: the call hands the control values to the model, whose fields
  // can then be read.
  highPass.ProcessSampleLeft(127, 0, 0, &sample);
  ASSERT_NE(highPass.Model<TVAMoogLadderFilter>(), nullptr);
  EXPECT_EQ(highPass.Model<TVAMoogLadderFilter>()->mMode, 5);
  EXPECT_EQ(highPass.Model<TVAMoogLadderFilter>()->mCutoff, 18000.0);
  EXPECT_EQ(highPass.Model<TVAMoogLadderFilter>()->mOutputScale, 32767.0);
  TFilterBank3 comb = Bank(14);
  comb.ProcessSampleLeft(127, 127, 0, &sample);
  // Note models spread the control over 0 to 119, so 127 is note 119.
  EXPECT_EQ(comb.Model<TVACombFilter>()->mNote, 119.0);
  TFilterBank3 modulation = Bank(19);
  modulation.ProcessSampleLeft(0, 127, 0, &sample);
  EXPECT_EQ(modulation.Model<TVAModulationFilter>()->mNote, 0.0);
  EXPECT_EQ(modulation.Model<TVAModulationFilter>()->mMode, 3);
  TFilterBank3 lowPass = Bank(1);
  lowPass.ProcessSampleLeft(0, 0, 0, &sample);
  EXPECT_EQ(lowPass.Model<TVA2PoleFilter>()->mCutoff, 40.0);
  lowPass.ProcessSampleLeft(63.5f, 0, 0, &sample);
  // The curve is strongly bent: halfway up the control it gives 1672.7 Hz, where a straight line
  // from 40 to 18000 would give 9020 Hz.
  EXPECT_NEAR(lowPass.Model<TVA2PoleFilter>()->mCutoff, 1672.7, 0.05);
}

// What each type builds and hands its model for a cutoff of 127 (F 18000 Hz,
// note 119, position 1), with the names its controls show.
template <typename TModel>
std::pair<int32_t, double> ModeAndFirst(const TFilterBank3& bank, double TModel::*first) {
  const TModel* model = bank.Model<TModel>();
  // No row of the table expects mode -2, so a bank holding another model class fails the mode
  // check and does not crash on a null pointer.
  if (!model) return {-2, -1.0};
  int32_t mode = -1;
  // Models without an mMode member must still compile, so the member is only read where it exists.
  // The others report -1, which is what their rows hold.
  if constexpr (requires { model->mMode; }) mode = model->mMode;
  return {mode, model->*first};
}

TEST_F(FilterBank3Test, TypeTable) {
  // Tells the switch below which model class, and which of its fields, a row is about.
  enum { kTwoPole, kK35, kLadder, kDiode, kVowel, kComb, kDecimator, kDistortion, kModulation };
  // Rows stand in type order without one for type 0, so type n is row n - 1. A new type needs its
  // row at the matching place, or all later rows are checked against the wrong type.
  const struct {
    const char* mName;
    int mModel;
    int32_t mMode;
    double mFirst;
    const char* mCutoffName;
    const char* mResonanceName;
  } table[] = {{"LP Clean", kTwoPole, 0, 18000, "Cutoff", "Resonance"},
               {"LP K35", kK35, 0, 18000, "Cutoff", "Resonance"},
               {"LP Moog", kLadder, 0, 18000, "Cutoff", "Resonance"},
               {"LP Diode", kDiode, -1, 18000, "Cutoff", "Resonance"},
               {"HP Clean", kTwoPole, 1, 18000, "Cutoff", "Resonance"},
               {"HP K35", kK35, 2, 18000, "Cutoff", "Resonance"},
               {"HP Moog", kLadder, 5, 18000, "Cutoff", "Resonance"},
               {"BP Clean", kTwoPole, 2, 18000, "Frequency", "Resonance"},
               {"BP K35", kK35, 1, 18000, "Frequency", "Resonance"},
               {"BP Moog", kLadder, 8, 18000, "Frequency", "Resonance"},
               {"BandPass", kTwoPole, 3, 18000, "Frequency", "Bandwidth"},
               {"BandStop", kTwoPole, 4, 18000, "Frequency", "Bandwidth"},
               {"Vowel", kVowel, -1, 1, "Vowel", "Resonance"},
               {"Comb", kComb, -1, 119, "Note", "Feedback"},
               {"Decimator", kDecimator, -1, 18000, "Frequency", "BitDepth"},
               {"Dist Shape", kDistortion, 0, 1, "Tone", "Amount"},
               {"Dist Fold", kDistortion, 1, 1, "Tone", "Amount"},
               {"AM Sine", kModulation, 0, 119, "Note", "Dry/Wet"},
               {"AM Triangle", kModulation, 3, 119, "Note", "Dry/Wet"},
               {"AM Saw", kModulation, 1, 119, "Note", "Dry/Wet"},
               {"AM Pulse", kModulation, 2, 119, "Note", "Dry/Wet"}};
  EXPECT_EQ(Utf8(FilterBank3TypeName(0)), "None");
  for (int32_t type = 1; type < TFilterBank3::kNumTypes; ++type) {
    const auto& row = table[type - 1];
    EXPECT_EQ(Utf8(FilterBank3TypeName(type)), row.mName) << type;
    EXPECT_EQ(Utf8(FilterBank3CutoffParameterName(type)), row.mCutoffName) << type;
    EXPECT_EQ(Utf8(FilterBank3ResonanceParameterName(type)), row.mResonanceName) << type;
    TFilterBank3 bank = Bank(type);
    float sample = 100.0f;
    // The first control is at its top, so the field read back holds the upper end of its mapping:
    // 18000 Hz, note 119, or 1 for a position or tone.
    bank.ProcessSampleLeft(127, 64, 0, &sample);
    std::pair<int32_t, double> seen;
    switch (row.mModel) {
      case kTwoPole: seen = ModeAndFirst(bank, &TVA2PoleFilter::mCutoff); break;
      // The class is named here because a pointer to an inherited member has the base class in its
      // type. Deduction from it would then ask the bank for the base and not for this model.
      case kK35: seen = ModeAndFirst<TVAKorg35Filter>(bank, &TVAKorg35Filter::mCutoff); break;
      case kLadder: seen = ModeAndFirst<TVAMoogLadderFilter>(bank, &TVAMoogLadderFilter::mCutoff); break;
      case kDiode: seen = ModeAndFirst(bank, &TVARolandDiodeFilter::mCutoff); break;
      case kVowel: seen = ModeAndFirst(bank, &TVAVowelFilter::mPosition); break;
      case kComb: seen = ModeAndFirst(bank, &TVACombFilter::mNote); break;
      case kDecimator: seen = ModeAndFirst(bank, &TVADecimatorFilter::mHoldRate); break;
      case kDistortion: seen = ModeAndFirst(bank, &TVADistortionFilter::mTone); break;
      default: seen = ModeAndFirst(bank, &TVAModulationFilter::mNote); break;
    }
    // Matching the mode also proves the class, since a missing model reports -2.
    EXPECT_EQ(seen.first, row.mMode) << row.mName;
    EXPECT_DOUBLE_EQ(seen.second, row.mFirst) << row.mName;
  }
}

TEST_F(FilterBank3Test, TypeChangesWithinAModelClassKeepTheState) {
  TFilterBank3 bank = Bank(1);
  std::vector<float> samples = SineMix(300);
  bank.ProcessMonoBlock(60, 50, 0, samples.data(), 300);
  const TVA2PoleFilter* before = bank.Model<TVA2PoleFilter>();
  const double state = before->mS1[0];
  // With a state of zero, a model that was kept could not be told from one that was cleared.
  ASSERT_NE(state, 0.0);
  bank.SetType(5);  // "HP Clean"
  ASSERT_EQ(bank.Model<TVA2PoleFilter>(), before);
  EXPECT_EQ(bank.Model<TVA2PoleFilter>()->mS1[0], state);
  // The two-pole model is replaced here, so the pointer taken before must not be used from this
  // point on.
  bank.SetType(2);  // "LP K35": a fresh model.
  ASSERT_NE(bank.Model<TVAKorg35Filter>(), nullptr);
  EXPECT_EQ(bank.Model<TVAKorg35Filter>()->mStages[0].mState[0], 0.0);
  // The output scale is there before any sample has run, so it belongs to building the model and
  // not to the first set-up.
  EXPECT_EQ(bank.Model<TVAKorg35Filter>()->mOutputScale, 32767.0);
  bank.SetType(2);
  EXPECT_NE(bank.Model<TVAKorg35Filter>(), nullptr);
}

// A two-pole model built again (after another model class, or copied in)
// is set up for values it was given before: it filters as a new bank does.
TEST_F(FilterBank3Test, ARebuiltTwoPoleModelIsSetUpAgainForTheSameValues) {
  const std::vector<float> input = SineMix(200);
  std::vector<float> expected = input;
  Bank(1).ProcessMonoBlock(60, 50, 10, expected.data(), 200);
  TFilterBank3 rebuilt = Bank(1);
  TFilterBank3 assigned = Bank(1);
  // Both banks first run with the very values used again later. A bank that remembered them and
  // skipped the set-up would leave its new model without coefficients for them.
  for (TFilterBank3* bank : {&rebuilt, &assigned}) {
    std::vector<float> first = input;
    bank->ProcessMonoBlock(60, 50, 10, first.data(), 200);
  }
  // Type 3 uses the ladder class, which drops the two-pole model; going back to type 1 has to
  // build a new one.
  rebuilt.SetType(3);
  std::vector<float> ladder = input;
  rebuilt.ProcessMonoBlock(60, 50, 10, ladder.data(), 200);
  rebuilt.SetType(1);
  // Assigning an unused bank replaces the filter history as well, so the next run must start from
  // silence like the expected one.
  assigned = Bank(1);
  for (TFilterBank3* bank : {&rebuilt, &assigned}) {
    std::vector<float> samples = input;
    bank->ProcessMonoBlock(60, 50, 10, samples.data(), 200);
    EXPECT_EQ(samples, expected) << (bank == &rebuilt ? "rebuilt" : "assigned");
  }
}

// The same values at another sample rate set the model up anew.
TEST_F(FilterBank3Test, ATwoPoleModelFollowsARateChangeAtTheSameValues) {
  const std::vector<float> input = SineMix(200);
  TFilterBank3 fresh = Bank(1);
  fresh.SetSampleRate(kRate * 2.0);
  std::vector<float> expected = input;
  fresh.ProcessMonoBlock(60, 50, 10, expected.data(), 200);
  TFilterBank3 bank = Bank(1);
  std::vector<float> samples = input;
  bank.ProcessMonoBlock(60, 50, 10, samples.data(), 200);
  // Clears the history of the first run, so that the coefficients are all that could still differ
  // from the fresh bank.
  bank.Reset();
  bank.SetSampleRate(kRate * 2.0);
  samples = input;
  bank.ProcessMonoBlock(60, 50, 10, samples.data(), 200);
  EXPECT_EQ(samples, expected);
}

// A type of another mode of the same model, at the same values, filters in
// its own mode: as one set up for other values first.
TEST_F(FilterBank3Test, ATwoPoleModelFollowsAModeChangeAtTheSameValues) {
  const std::vector<float> input = SineMix(200);
  TFilterBank3 bank = Bank(1);
  std::vector<float> samples = input;
  bank.ProcessMonoBlock(60, 50, 10, samples.data(), 200);
  // Copied after the first run, so both banks enter the mode change with the same history and the
  // same set-up.
  TFilterBank3 detour = bank;
  bank.SetType(5);
  detour.SetType(5);
  // Zero frames set the model up for other values without filtering, so its state does not move.
  // The next call then has to compute the coefficients anew, which gives the reference for the
  // bank that never saw other values.
  detour.ProcessMonoBlock(90, 20, 0, samples.data(), 0);
  std::vector<float> expected = input;
  detour.ProcessMonoBlock(60, 50, 10, expected.data(), 200);
  samples = input;
  bank.ProcessMonoBlock(60, 50, 10, samples.data(), 200);
  EXPECT_EQ(samples, expected);
}

TEST_F(FilterBank3Test, ResetClearsTheStateButKeepsTheSetUp) {
  TFilterBank3 bank = Bank(3);
  std::vector<float> samples = SineMix(300);
  bank.ProcessMonoBlock(60, 50, 20, samples.data(), 300);
  bank.Reset();
  const TVAMoogLadderFilter* ladder = bank.Model<TVAMoogLadderFilter>();
  for (const TVAOnePoleStage& stage : ladder->mStages) EXPECT_EQ(stage.mState[0], 0.0);
  // The scaled resonance survives: control 50 is held as 50 / 127, about 0.394.
  EXPECT_EQ(ladder->mResonance, 50.0 / 127.0);
}

TEST_F(FilterBank3Test, RampedCallsFilterInStepsOfFourWhileTheRampsMove) {
  // At 88.2 kHz the process-wide ramp rate factor halves every step.
  for (int32_t run = 0; run < 4; ++run) {
    // The four runs are mono and stereo at 44.1 kHz, then mono and stereo at 88.2 kHz. The banks
    // themselves stay at kRate; only the ramp factor changes.
    const int32_t rate = run < 2 ? 44100 : 88200;
    const bool stereo = run % 2 == 1;
    SetDspSampleRateFactor(rate);
    const float factor = 44100.0f / float(rate);
    TFilterBank3 bank = Bank(1), reference = Bank(1);
    TRampable<float> cutoff, resonance, drive;
    cutoff.SetStep(FilterBank3CutoffRampStep(1));
    resonance.SetStep(FilterBank3ResonanceRampStep());
    drive.SetStep(FilterBank3ResonanceRampStep());
    cutoff.SetCurrentAndTarget(20.0f);
    cutoff.SetTarget(100.0f);
    resonance.SetCurrentAndTarget(30.0f);
    drive.SetCurrentAndTarget(0.0f);
    // Taken before the bank runs, because the ramped call moves the ramps it is given.
    TRampable<float> c2 = cutoff, r2 = resonance, d2 = drive;

    std::vector<float> left = SineMix(10), right = SineMix(10, 2.0);
    std::vector<float> expectedLeft = left, expectedRight = right;
    if (stereo)
      bank.ProcessStereoRamped(cutoff, resonance, drive, left.data(), right.data(), 10);
    else
      bank.ProcessMonoRamped(cutoff, resonance, drive, left.data(), 10);
    // The same by hand: a step of each ramp before each of 4, 4 and 2 frames.
    int32_t start = 0;
    for (int32_t n : {4, 4, 2}) {
      // The step comes before its frames are filtered and is a full one even for the last 2
      // frames. At 88.2 kHz the factor is 44100 / 88200 = 0.5. Resonance and drive already rest at
      // their targets, so stepping them changes nothing.
      for (TRampable<float>* ramp : {&c2, &r2, &d2}) ramp->Advance(factor * ramp->mStep);
      if (stereo)
        reference.ProcessStereoBlock(c2.mCurrent, r2.mCurrent, d2.mCurrent, expectedLeft.data() + start,
                                     expectedRight.data() + start, n);
      else
        reference.ProcessMonoBlock(c2.mCurrent, r2.mCurrent, d2.mCurrent, expectedLeft.data() + start, n);
      start += n;
    }
    // The factor is shared by the whole process, so it goes back before the checks and the next
    // run.
    SetDspSampleRateFactor(44100);
    EXPECT_EQ(left, expectedLeft) << stereo << " " << rate;
    if (stereo) {
      EXPECT_EQ(right, expectedRight) << rate;
    }
    EXPECT_EQ(cutoff.mCurrent, c2.mCurrent) << rate;
  }
}

// A cutoff that moves while resonance and drive rest may run along a
// sweep of gains, computed from the tangent table, instead of set-ups
// per sub-block of each piece: the ramps step as the ramped operations
// step them, to the bit, and the output stays within kSweptTolerance of
// full scale of theirs. Swept by a 5 Hz sine and by jumps to and past the
// cutoff's limits, at low and high rates and the highest resonance, in
// blocks of one piece and of several.
TEST_F(FilterBank3Test, ASweptCutoffStaysWithinItsToleranceOfTheRampedPath) {
  constexpr double kSweptTolerance = 1e-4;
  constexpr int32_t kBlock = 64;
  struct TCase {
    const char* mWhat;
    int32_t mType;
    double mRate;
    float mResonance, mDrive;
    // Sine sweep around the centre, or (no swing) jumps between the two.
    float mCentre, mSwing;
    float mLow, mHigh;
    // The pieces have to add up to kBlock, since the sweep is filtered over the whole block at
    // once. Lengths such as 10 or 7 are no multiple of 4, so a short step falls inside the block
    // and the next piece starts its steps afresh.
    std::vector<int32_t> mPieces;
    bool mStereo;
  };
  const TCase cases[] = {
      {"low-pass, 5 Hz sweep", 1, 48000.0, 20.0f, 0.0f, 70.0f, 32.0f, 0, 0, {64}, false},
      {"high-pass, odd pieces", 5, 44100.0, 90.0f, 30.0f, 64.0f, 50.0f, 0, 0, {10, 30, 24}, true},
      {"band-pass, 96 kHz", 8, 96000.0, 60.0f, 0.0f, 90.0f, 30.0f, 0, 0, {7, 57}, false},
      {"band-stop, jumps", 12, 44100.0, 40.0f, 0.0f, 0, 0, 0.0f, 127.0f, {64}, true},
      {"past the limits, top resonance",
       1,
       22050.0,
       127.0f,
       0.0f,
       0,
       0,
       -40.0f,
       200.0f,
       {3, 61},
       true},
      {"low-pass, limits at 44.1 kHz", 1, 44100.0, 127.0f, 60.0f, 0, 0, 0.0f, 127.0f, {64}, false},
      // High rates: the lowest cutoffs fall within the table's first cells.
      {"low-pass, 192 kHz", 1, 192000.0, 110.0f, 0.0f, 0, 0, -10.0f, 140.0f, {5, 59}, true},
      {"band-stop, 192 kHz", 12, 192000.0, 100.0f, 20.0f, 64.0f, 63.0f, 0, 0, {64}, true},
      {"high-pass, 96 kHz", 5, 96000.0, 127.0f, 0.0f, 0, 0, 0.0f, 127.0f, {32, 32}, false},
  };
  for (const TCase& c : cases) {
    SetDspSampleRateFactor(int32_t(c.mRate));
    TFilterBank3 exact, swept;
    for (TFilterBank3* bank : {&exact, &swept}) {
      bank->SetSampleRate(c.mRate);
      bank->SetType(c.mType);
    }
    TRampable<float> cutoff, resonance, drive;
    cutoff.SetStep(FilterBank3CutoffRampStep(c.mType));
    resonance.SetStep(FilterBank3ResonanceRampStep());
    drive.SetStep(FilterBank3ResonanceRampStep());
    cutoff.SetCurrentAndTarget(c.mSwing > 0.0f ? c.mCentre : c.mLow);
    resonance.SetCurrentAndTarget(c.mResonance);
    drive.SetCurrentAndTarget(c.mDrive);
    // Only the cutoff needs a ramp for each path. Resonance and drive rest at their targets, so
    // both paths can read the same two.
    TRampable<float> sweptCutoff = cutoff;
    double worst = 0.0;
    TVA2PoleSweep sweep;
    for (int32_t block = 0; block < 300; ++block) {
      // The target changes once per block. At 48 kHz, 300 blocks of 64 frames last 0.4 s, or two
      // turns of the 5 Hz sine. Without a swing, blocks 0 to 39 aim low, 40 to 79 high, and so on.
      const float target =
          c.mSwing > 0.0f
              ? c.mCentre + c.mSwing * float(std::sin(2.0 * M_PI * 5.0 * block * kBlock / c.mRate))
              : (block / 40 % 2 ? c.mHigh : c.mLow);
      cutoff.SetTarget(target);
      sweptCutoff.SetTarget(target);
      // The second argument runs from 1 to 300 for the left and from 1000 to 1299 for the right,
      // so the two channels never share one.
      std::vector<float> left = DspTest::Noise(kBlock, 1 + uint32_t(block), 30000.0f);
      std::vector<float> right = DspTest::Noise(kBlock, 1000 + uint32_t(block), 20000.0f);
      std::vector<float> sweptLeft = left, sweptRight = right;
      int32_t at = 0;
      // The sweep object is reused, and the pieces of a block add to it, so it has to be emptied
      // before each block.
      sweep.mCount = 0;
      for (int32_t n : c.mPieces) {
        if (c.mStereo) {
          exact.ProcessStereoRamped(cutoff, resonance, drive, left.data() + at, right.data() + at,
                                    n);
        } else {
          exact.ProcessMonoRamped(cutoff, resonance, drive, left.data() + at, n);
        }
        // This only moves the ramp and records the steps at their place in the block. Filtering
        // waits until all pieces are recorded.
        swept.StepSweep(sweptCutoff, at, n, sweep);
        at += n;
      }
      // Set up once per block, after the stepping, with the values the ramps have reached at its
      // end.
      TVA2PoleFilter* filter =
          swept.SetUpSweptTwoPole(sweptCutoff.mCurrent, resonance.mCurrent, drive.mCurrent);
      ASSERT_NE(filter, nullptr) << c.mWhat;
      filter->ProcessSwept(sweep, sweptLeft.data(), c.mStereo ? sweptRight.data() : nullptr,
                           kBlock);
      // The ramps must agree exactly; the tolerance is for the audio alone. A small difference
      // here would grow from block to block.
      ASSERT_EQ(sweptCutoff.mCurrent, cutoff.mCurrent) << c.mWhat << ", block " << block;
      for (int32_t i = 0; i < kBlock; ++i) {
        // This check is needed next to the maximum below: std::max(worst, NaN) returns worst, so a
        // NaN would go unnoticed there.
        ASSERT_TRUE(std::isfinite(sweptLeft[size_t(i)]) && std::isfinite(sweptRight[size_t(i)]))
            << c.mWhat;
        worst = std::max(worst, double(std::fabs(sweptLeft[size_t(i)] - left[size_t(i)])));
        if (c.mStereo) {
          worst = std::max(worst, double(std::fabs(sweptRight[size_t(i)] - right[size_t(i)])));
        }
      }
    }
    // 1e-4 of 32768 is about 3.3 sample units, taken over all blocks of the case.
    EXPECT_LT(worst, kSweptTolerance * 32768.0) << c.mWhat;
  }
  SetDspSampleRateFactor(44100);
}

// A mono swept block leaves the right state as the left, as a mono
// block does, and the next set-up starts from what the cells left.
TEST_F(FilterBank3Test, ASweptBlockHandsOnToTheNextSetUp) {
  TFilterBank3 swept = Bank(1), exact = Bank(1);
  TRampable<float> cutoff, resonance, drive;
  cutoff.SetStep(FilterBank3CutoffRampStep(1));
  cutoff.SetCurrentAndTarget(30.0f);
  cutoff.SetTarget(90.0f);
  resonance.SetCurrentAndTarget(50.0f);
  // Copied before StepSweep moves the cutoff, so both paths start their ramps at 30.
  TRampable<float> exactCutoff = cutoff, exactResonance = resonance, exactDrive = drive;
  TVA2PoleSweep sweep;
  std::vector<float> samples = SineMix(64), expected = SineMix(64);
  swept.StepSweep(cutoff, 0, 64, sweep);
  // One entry for every four frames: 64 / 4 = 16.
  EXPECT_EQ(sweep.mCount, 16);
  swept.SetUpSweptTwoPole(cutoff.mCurrent, 50.0f, 0.0f)
      ->ProcessSwept(sweep, samples.data(), nullptr, 64);
  exact.ProcessMonoRamped(exactCutoff, exactResonance, exactDrive, expected.data(), 64);
  const TVA2PoleFilter& model = *swept.Model<TVA2PoleFilter>();
  // Without a right buffer only the left channel is filtered, and its state is copied across so
  // that a stereo block can follow without a jump.
  EXPECT_EQ(model.mS1[1], model.mS1[0]);
  EXPECT_EQ(model.mS2[1], model.mS2[0]);
  EXPECT_EQ(model.mC[1], model.mC[0]);
  // Settled at 90 from here on: both banks set up anew and agree closely.
  std::vector<float> tail = SineMix(200, 1.0), expectedTail = SineMix(200, 1.0);
  swept.ProcessMonoBlock(90.0f, 50.0f, 0.0f, tail.data(), 200);
  exact.ProcessMonoBlock(90.0f, 50.0f, 0.0f, expectedTail.data(), 200);
  // The histories differ slightly after the swept block, so the outputs agree only to within 3
  // units and not to the bit.
  for (size_t i = 0; i < tail.size(); ++i) EXPECT_NEAR(tail[i], expectedTail[i], 3.0) << i;
  EXPECT_EQ(swept.Model<TVA2PoleFilter>()->mCutoff, exact.Model<TVA2PoleFilter>()->mCutoff);
}

TEST_F(FilterBank3Test, SettledRampsFilterTheWholeBlockWithTheirTargets) {
  TFilterBank3 bank = Bank(9), reference = Bank(9);
  TRampable<float> cutoff, resonance, drive;
  // Setting current and target together leaves a ramp at rest, so the ramped call has no reason to
  // split the block and must equal one plain call to the bit.
  cutoff.SetCurrentAndTarget(70.0f);
  resonance.SetCurrentAndTarget(90.0f);
  drive.SetCurrentAndTarget(12.0f);
  std::vector<float> samples = SineMix(100), expected = SineMix(100);
  bank.ProcessMonoRamped(cutoff, resonance, drive, samples.data(), 100);
  reference.ProcessMonoBlock(70.0f, 90.0f, 12.0f, expected.data(), 100);
  EXPECT_EQ(samples, expected);
}

TEST_F(FilterBank3Test, NoneSnapsTheRampsAndTypesOutOfRangeLeaveThem) {
  for (int32_t type : {0, -1, 22}) {
    TFilterBank3 bank = Bank(type);
    TRampable<float> cutoff, resonance, drive;
    cutoff.SetCurrentAndTarget(10.0f);
    cutoff.SetTarget(90.0f);
    resonance.SetCurrentAndTarget(5.0f);
    resonance.SetTarget(6.0f);
    std::vector<float> samples = SineMix(32);
    bank.ProcessStereoRamped(cutoff, resonance, drive, samples.data(), samples.data(), 32);
    EXPECT_EQ(samples, SineMix(32));
    // Type 0 has nothing to filter but still finishes the ramps, so cutoff jumps from 10 to 90 and
    // resonance from 5 to 6. Numbers outside the range leave both where they were.
    EXPECT_EQ(cutoff.mCurrent, type == 0 ? 90.0f : 10.0f) << type;
    EXPECT_EQ(resonance.mCurrent, type == 0 ? 6.0f : 5.0f) << type;
  }
}

TEST_F(FilterBank3Test, SingleSamplesMoveOnlyTheirOwnChannel) {
  for (int32_t type = 1; type < TFilterBank3::kNumTypes; ++type) {
    // Two banks that see the same left samples; one also gets right
    // samples in between. Their left outputs must agree.
    TFilterBank3 leftOnly = Bank(type), both = Bank(type);
    // The phase of 5.0 makes the right samples differ from the left, so any state leaking across
    // would change the output.
    const std::vector<float> left = SineMix(400), right = SineMix(400, 5.0);
    for (int32_t i = 0; i < 400; ++i) {
      float a = left[size_t(i)], b = left[size_t(i)], r = right[size_t(i)];
      leftOnly.ProcessSampleLeft(80, 60, 30, &a);
      both.ProcessSampleLeft(80, 60, 30, &b);
      both.ProcessSampleRight(80, 60, 30, &r);
      ASSERT_EQ(a, b) << "type " << type << " sample " << i;
    }
    // And the other way round.
    TFilterBank3 rightOnly = Bank(type), again = Bank(type);
    for (int32_t i = 0; i < 400; ++i) {
      float a = right[size_t(i)], b = right[size_t(i)], l = left[size_t(i)];
      rightOnly.ProcessSampleRight(80, 60, 30, &a);
      again.ProcessSampleLeft(80, 60, 30, &l);
      again.ProcessSampleRight(80, 60, 30, &b);
      ASSERT_EQ(a, b) << "type " << type << " sample " << i;
    }
  }
}

TEST_F(FilterBank3Test, SingleSamplesMatchStereoBlocks) {
  for (int32_t type = 1; type < TFilterBank3::kNumTypes; ++type) {
    TFilterBank3 perSample = Bank(type), block = Bank(type);
    std::vector<float> left = SineMix(200), right = SineMix(200, 3.0);
    std::vector<float> blockLeft = left, blockRight = right;
    // Left and right take turns sample by sample, as the frames of a stereo block do. Exact
    // equality means that neither form does anything extra per call or per block.
    for (int32_t i = 0; i < 200; ++i) {
      perSample.ProcessSampleLeft(90, 70, 40, &left[size_t(i)]);
      perSample.ProcessSampleRight(90, 70, 40, &right[size_t(i)]);
    }
    block.ProcessStereoBlock(90, 70, 40, blockLeft.data(), blockRight.data(), 200);
    EXPECT_EQ(left, blockLeft) << type;
    EXPECT_EQ(right, blockRight) << type;
  }
}

TEST_F(FilterBank3Test, LeavingCombReturnsItsLinesWhereTheyCameFrom) {
  std::thread([&] {
    // Declared before the bank, so it is destroyed after it: the bank's delay lines go back while
    // the thread is still registered.
    TAudioThreadScope audio(mBase.Index());
    TFilterBank3 bank = Bank(14);
    EXPECT_TRUE(bank.Model<TVACombFilter>()->IsPooled());
    // A comb takes two blocks, one for each channel.
    EXPECT_EQ(mBase.Pool().BlocksInUse(), 2);
    bank.SetType(15);
    EXPECT_EQ(mBase.Pool().BlocksInUse(), 0);
    // Takes lines once more, so that the destructor has something to return when the thread ends.
    bank.SetType(14);
  }).join();
  EXPECT_EQ(mBase.Pool().BlocksInUse(), 0);  // The bank's destructor gave them back.
}

TEST_F(FilterBank3Test, CopiedBankGetsDelayLinesOfItsOwnHoldingTheSameSamples) {
  std::thread([&] {
    TAudioThreadScope audio(mBase.Index());
    TFilterBank3 bank = Bank(14);
    std::vector<float> left = SineMix(700), right = SineMix(700, 1.0);
    bank.ProcessStereoBlock(50, 100, 20, left.data(), right.data(), 700);
    TFilterBank3 copy(bank);
    // Starts as a two-pole bank, so the assignment has to change the model class and fetch new
    // lines as well.
    TFilterBank3 assigned = Bank(1);
    assigned = bank;
    // Three combs with two lines each.
    EXPECT_EQ(mBase.Pool().BlocksInUse(), 6);
    for (const TFilterBank3* other : {&copy, &assigned}) {
      const TVACombFilter* a = bank.Model<TVACombFilter>();
      const TVACombFilter* b = other->Model<TVACombFilter>();
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(other->Type(), 14);
      EXPECT_EQ(other->SampleRate(), kRate);
      EXPECT_TRUE(b->IsPooled());
      for (int c = 0; c < 2; ++c) {
        EXPECT_NE(a->Ring(c), b->Ring(c));
        // Compares the whole ring and not just the part written last, since feedback can read any
        // older sample in it.
        EXPECT_EQ(std::memcmp(a->Ring(c), b->Ring(c), sizeof(float) * TVACombFilter::kRingSize), 0);
      }
    }
    // A comb copied onto a comb keeps its own lines.
    const float* ring = assigned.Model<TVACombFilter>()->Ring(0);
    assigned = copy;
    EXPECT_EQ(assigned.Model<TVACombFilter>()->Ring(0), ring);
    EXPECT_EQ(mBase.Pool().BlocksInUse(), 6);
    // Each goes on alike on its own lines.
    std::vector<float> a = SineMix(50), b = SineMix(50);
    bank.ProcessMonoBlock(50, 100, 20, a.data(), 50);
    copy.ProcessMonoBlock(50, 100, 20, b.data(), 50);
    // Equal output after the copy shows that the read and write positions were carried over too,
    // not only the samples.
    EXPECT_EQ(a, b);
  }).join();
  EXPECT_EQ(mBase.Pool().BlocksInUse(), 0);
}

TEST_F(FilterBank3Test, ConverterTexts) {
  const TRange<float> range{0.0f, 127.0f};
  // The texts are for 0, 63.5 and 127. For notes, 63.5 is 63.5 * 119 / 127 = 59.5, which rounds up
  // to 60, or C-5, and 127 is note 119, B-9. Type 16 is centred, so its middle reads 0 %. Types 0
  // and 22 fall back to a plain percentage.
  const struct {
    int32_t mType;
    const char* mTexts[3];
  } cases[] = {{1, {"0.04 kHz", "1.67 kHz", "18.00 kHz"}},
               {15, {"0.04 kHz", "1.67 kHz", "18.00 kHz"}},
               {13, {"0.000 %", "50.000 %", "100.000 %"}},
               {14, {"C-0", "C-5", "B-9"}},
               {21, {"C-0", "C-5", "B-9"}},
               {16, {"-100.000 %", "0.000 %", "100.000 %"}},
               {0, {"0.000 %", "50.000 %", "100.000 %"}},
               {22, {"0.000 %", "50.000 %", "100.000 %"}}};
  for (const auto& c : cases) {
    const TPtr<TValueConverter<float>> converter = FilterBank3CutoffConverter(c.mType);
    EXPECT_EQ(Utf8(converter->ToString(0.0f, range)), c.mTexts[0]) << c.mType;
    EXPECT_EQ(Utf8(converter->ToString(63.5f, range)), c.mTexts[1]) << c.mType;
    EXPECT_EQ(Utf8(converter->ToString(127.0f, range)), c.mTexts[2]) << c.mType;
  }
  const TPtr<TValueConverter<float>> resonance = FilterBank3ResonanceConverter(7);
  EXPECT_EQ(Utf8(resonance->ToString(0.0f, range)), "0.000 %");
  EXPECT_EQ(Utf8(resonance->ToString(127.0f, range)), "100.000 %");
}

TEST_F(FilterBank3Test, ConvertersReadTextsBack) {
  const TRange<float> range{0.0f, 127.0f};
  float value = 1.0f;
  const TPtr<TValueConverter<float>> frequency = FilterBank3CutoffConverter(1);
  ASSERT_TRUE(frequency->FromString(value, Text("1.67"), range));
  // The text was rounded from 1672.7 Hz to 1.67 kHz, so the value comes back close to 63.5 but not
  // exactly.
  EXPECT_NEAR(value, 63.5f, 0.05f);
  ASSERT_TRUE(frequency->FromString(value, Text("18 kHz"), range));
  EXPECT_NEAR(value, 127.0f, 1e-4f);
  // Frequencies outside the display range land on its ends, never NaN.
  ASSERT_TRUE(frequency->FromString(value, Text("-5"), range));
  EXPECT_EQ(value, 0.0f);

  const TPtr<TValueConverter<float>> note = FilterBank3CutoffConverter(14);
  ASSERT_TRUE(note->FromString(value, Text("c-5"), range));
  // Note names are read in either case. C-5 is note 5 * 12 = 60, or about 64.03 on the control.
  EXPECT_FLOAT_EQ(value, 60.0f / 119.0f * 127.0f);
  ASSERT_TRUE(note->FromString(value, Text("OFF"), range));
  // "OFF" reads as note 120, one past the top note, and gives about 128.07. The result is not
  // limited to the range.
  EXPECT_FLOAT_EQ(value, 120.0f / 119.0f * 127.0f);

  // No number, no note name: false and the value kept.
  for (int32_t type : {1, 14, 13}) {
    value = 33.0f;
    EXPECT_FALSE(FilterBank3CutoffConverter(type)->FromString(value, Text("abc"), range)) << type;
    EXPECT_EQ(value, 33.0f) << type;
  }
  value = 33.0f;
  EXPECT_FALSE(FilterBank3ResonanceConverter(1)->FromString(value, Text(""), range));
  EXPECT_EQ(value, 33.0f);
}

TEST_F(FilterBank3Test, NamesRampStepsAndTheMappingOfOlderTypes) {
  EXPECT_EQ(Utf8(FilterBank3TypeName(21)), "AM Pulse");
  EXPECT_EQ(Utf8(FilterBank3CutoffParameterName(11)), "Frequency");
  EXPECT_EQ(Utf8(FilterBank3ResonanceParameterName(11)), "Bandwidth");
  EXPECT_EQ(Utf8(FilterBank3ResonanceParameterName(15)), "BitDepth");
  EXPECT_EQ(Utf8(FilterBank3CutoffParameterName(-1)), "Cutoff");
  EXPECT_EQ(Utf8(FilterBank3ResonanceParameterName(22)), "Resonance");
  // The step depends on the type: 1/1024 for the comb's note, up to 1/16 for type 18. An unknown
  // type gets 1/64, the same as resonance.
  EXPECT_EQ(FilterBank3CutoffRampStep(14), 1.0f / 1024.0f);
  EXPECT_EQ(FilterBank3CutoffRampStep(18), 1.0f / 16.0f);
  EXPECT_EQ(FilterBank3CutoffRampStep(13), 1.0f / 128.0f);
  EXPECT_EQ(FilterBank3CutoffRampStep(22), 1.0f / 64.0f);
  EXPECT_EQ(FilterBank3ResonanceRampStep(), 1.0f / 64.0f);
  // Pairs of an older type and its new one. The distance varies (20 to 18, 13 to 8, 4 to 3), so no
  // fixed offset would do. Numbers outside the older range become 0.
  const int32_t mapping[][2] = {{20, 18}, {13, 8}, {17, 15}, {21, 0}, {0, 0}, {4, 3}, {-3, 0}};
  for (const auto& m : mapping) EXPECT_EQ(MapFilterTypeToFilterBank3(m[0]), m[1]) << m[0];
  // Types 1 to 20 stay as they are. Anything else becomes 0 and not the nearest limit: 25 gives 0,
  // not 20.
  const int32_t clamped[][2] = {{1, 1}, {20, 20}, {0, 0}, {21, 0}, {25, 0}, {-1, 0}};
  for (const auto& c : clamped) EXPECT_EQ(ClampFilterBank2Type(c[0]), c[1]) << c[0];
}

}  // namespace

}  // namespace velmora
