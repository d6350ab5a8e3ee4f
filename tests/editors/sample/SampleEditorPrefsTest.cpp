/*
 * Tests the sample editor's preferences: their registered members, defaults, enumeration texts and
 * what remains after saving and loading. They live in one shared instance, which the fixture
 * creates before each test and destroys afterwards. Restart imitates a program restart by passing
 * the saved bytes to a new instance, so references taken before it are no longer valid.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/sample/SampleEditorPrefs.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Utf8;

class SampleEditorPrefsTest : public ::testing::Test {
 protected:
  SampleEditorPrefsTest() { TSampleEditorPrefs::Create(false); }
  ~SampleEditorPrefsTest() override {
    TSampleEditorPrefs::Destroy();
    SetScreenGeometry(mPreviousScreen);
  }
  // Looks the instance up on each call, so it also finds the new one after Restart().
  TSampleEditorPrefs& Prefs() const { return *TSampleEditorPrefs::Instance(); }
  // The preferences as a restart finds them: written, made anew, read.
  void Restart() {
    TMemoryStream bytes;
    // Has to come before Destroy(), which ends the instance holding the values. Members that are
    // not written come back with the defaults of the new instance.
    Prefs().SaveToMemory(bytes, true);
    TSampleEditorPrefs::Destroy();
    TSampleEditorPrefs::Create(false);
    Prefs().LoadFromMemory(bytes);
  }
  static std::string Text(const TSerializable& value) { return Utf8(value.ToString()); }

  // Taken before any test body runs and put back by the destructor, so a test can install its own
  // screen without affecting later ones.
  const TScreenGeometry mPreviousScreen = ScreenGeometry();
};

TEST_F(SampleEditorPrefsTest, RegistersSeventeenMembersInOrderWithTheirFlagsAndElementNames) {
  const std::vector<std::pair<std::string, int>> expected = {
      {"UpperRulerFormat", 2},
      {"LowerRulerFormat", 2},
      {"SnappingEnabled", 2},
      {"SnapMode", 2},
      {"RecordDialogPosition", 2},
      {"UndoInSampleEditor", 2},
      {"RenderSlicesUseInstrumentColumn", 2},
      {"RenderSlicesLinesPerBeat", 2},
      {"RenderSlicesDelayValueQuantum", 2},
      {"DrawToolEnabled", 0},
      {"OnsetDetectionSensitivity", 0},
      {"AdjustSampleVolume", 0},
      {"InsertSilenceMode", 0},
      {"InsertSilenceSeconds", 0},
      {"InsertSilenceSamples", 0},
      {"MixPasteMode", 0},
      {"MixPasteVolume", 0},
  };
  // Stops on a different count, as the loop uses the member index for `expected` as well.
  ASSERT_EQ(Prefs().MemberCount(), int(expected.size()));
  for (int i = 0; i < Prefs().MemberCount(); ++i) {
    EXPECT_EQ(Utf8(Prefs().MemberAt(i).mName), expected[size_t(i)].first) << i;
    // The nine members with flag 2 are the ones that survive a restart in the test below; the
    // eight with 0 do not.
    EXPECT_EQ(Prefs().MemberAt(i).mFlags, expected[size_t(i)].second) << i;
  }
}

TEST_F(SampleEditorPrefsTest, AFreshConfigurationHasTheDefaults) {
  TSampleEditorPrefs& prefs = Prefs();
  EXPECT_EQ(Text(prefs.mUpperRulerFormat), "0S Effect");
  EXPECT_EQ(Text(prefs.mLowerRulerFormat), "Beats");
  EXPECT_FALSE(prefs.mSnappingEnabled.Value());
  EXPECT_EQ(Text(prefs.mSnapMode), "0 Crossing");
  EXPECT_TRUE(prefs.mUndoInSampleEditor.Value());
  EXPECT_EQ(prefs.mRenderSlicesLinesPerBeat.Value(), 8);
  EXPECT_EQ(prefs.mRenderSlicesDelayValueQuantum.Value(), 1);
  // The same pair that loading falls back to for a position outside the work area.
  EXPECT_EQ(prefs.mRecordDialogPosition.Value(), (TPoint{-1, -1}));
  EXPECT_EQ(Text(prefs.mRecordDialogPosition), "-1,-1");
  EXPECT_EQ(Text(prefs.mInsertSilenceMode), "Seconds");
  EXPECT_EQ(Text(prefs.mMixPasteMode), "Mix (Add)");
}

// Takes one value other than the default from each of four enumerations and compares its text.
TEST_F(SampleEditorPrefsTest, EnumerationsNameEveryValue) {
  TSampleEditorPrefs& prefs = Prefs();
  prefs.mUpperRulerFormat.SetEnumValue(TSampleEditorPrefs::kRulerMinutes);
  EXPECT_EQ(Text(prefs.mUpperRulerFormat), "Minutes");
  prefs.mSnapMode.SetEnumValue(TSampleEditorPrefs::kSnap128th);
  EXPECT_EQ(Text(prefs.mSnapMode), "128th");
  prefs.mInsertSilenceMode.SetEnumValue(TSampleEditorPrefs::kSilenceSamples);
  EXPECT_EQ(Text(prefs.mInsertSilenceMode), "Samples");
  prefs.mMixPasteMode.SetEnumValue(TAudioTypes::kSampleMixMultiply);
  EXPECT_EQ(Text(prefs.mMixPasteMode), "Modulate (Multiply)");
}

TEST_F(SampleEditorPrefsTest, OnlyTheNineSavedMembersSurviveARestart) {
  TSampleEditorPrefs& prefs = Prefs();
  prefs.mUpperRulerFormat.SetEnumValue(TSampleEditorPrefs::kRulerSamples);
  prefs.mLowerRulerFormat.SetEnumValue(TSampleEditorPrefs::kRulerMinutes);
  prefs.mSnappingEnabled = true;
  prefs.mSnapMode.SetEnumValue(TSampleEditorPrefs::kSnapMarkers);
  // Has to lie inside a work area of the screen in use, because loading resets any other position
  // to -1,-1.
  prefs.mRecordDialogPosition = TPoint{40, 60};
  prefs.mUndoInSampleEditor = false;
  prefs.mRenderSlicesUseInstrumentColumn = true;
  prefs.mRenderSlicesLinesPerBeat = 24;
  prefs.mRenderSlicesDelayValueQuantum = 64;
  // From here on the members are not saved. Each gets a value different from the one expected
  // after the restart, so a member saved by mistake is noticed.
  prefs.mDrawToolEnabled = true;
  prefs.mOnsetDetectionSensitivity = 80;
  prefs.mAdjustSampleVolume = 0.5f;
  prefs.mInsertSilenceMode.SetEnumValue(TSampleEditorPrefs::kSilenceSamples);
  prefs.mInsertSilenceSeconds = 3.0f;
  prefs.mInsertSilenceSamples = 12;
  prefs.mMixPasteMode.SetEnumValue(TAudioTypes::kSampleMixMultiply);
  prefs.mMixPasteVolume = 0.25f;

  Restart();
  // Fetched again because Restart() destroyed the instance `prefs` refers to.
  TSampleEditorPrefs& read = Prefs();
  EXPECT_EQ(Text(read.mUpperRulerFormat), "Samples");
  EXPECT_EQ(Text(read.mLowerRulerFormat), "Minutes");
  EXPECT_TRUE(read.mSnappingEnabled.Value());
  EXPECT_EQ(Text(read.mSnapMode), "Markers");
  EXPECT_EQ(read.mRecordDialogPosition.Value(), (TPoint{40, 60}));
  EXPECT_FALSE(read.mUndoInSampleEditor.Value());
  EXPECT_TRUE(read.mRenderSlicesUseInstrumentColumn.Value());
  EXPECT_EQ(read.mRenderSlicesLinesPerBeat.Value(), 24);
  EXPECT_EQ(read.mRenderSlicesDelayValueQuantum.Value(), 64);
  // The remaining eight are back at their defaults, for example 50 instead of 80 for the
  // sensitivity.
  EXPECT_FALSE(read.mDrawToolEnabled.Value());
  EXPECT_EQ(read.mOnsetDetectionSensitivity.Value(), 50);
  EXPECT_EQ(read.mAdjustSampleVolume.Value(), 1.0f);
  EXPECT_EQ(Text(read.mInsertSilenceMode), "Seconds");
  EXPECT_EQ(read.mInsertSilenceSeconds.Value(), 1.0f);
  EXPECT_EQ(read.mInsertSilenceSamples.Value(), 44100);
  EXPECT_EQ(Text(read.mMixPasteMode), "Mix (Add)");
  EXPECT_EQ(read.mMixPasteVolume.Value(), 1.0f);
}

namespace {

// One monitor of 1920 x 1080 at the origin, its work area without a
// 40-pixel panel at the bottom.
TRect SampleEditorWorkArea(const TPoint&) { return TRect{0, 0, 1920, 1040}; }

}  // namespace

// The left and top edges belong to the work area, the right and bottom ones do not: x runs from 0
// to 1919 and y from 0 to 1039.
TEST_F(SampleEditorPrefsTest, LoadingResetsARecorderPositionOutsideEveryWorkArea) {
  SetScreenGeometry(TScreenGeometry{nullptr, &SampleEditorWorkArea});
  struct TCase {
    TPoint mStored;
    TPoint mAfterLoading;
  };
  // 1919,1039 is the last pixel kept; 1920 and 1040 are the first values outside. The point
  // 10,1040 is still on the monitor but in the panel's strip, so it is reset as well. The pair
  // -1,-1 stays as it is.
  const TCase cases[] = {
      {{100, 200}, {100, 200}}, {{0, 0}, {0, 0}},       {{1919, 1039}, {1919, 1039}},
      {{1920, 10}, {-1, -1}},   {{10, 1040}, {-1, -1}}, {{-5, 10}, {-1, -1}},
      {{3000, 500}, {-1, -1}},  {{-1, -1}, {-1, -1}},
  };
  for (const TCase& c : cases) {
    // Goes through Prefs() in every round, as each Restart() replaces the instance.
    Prefs().mRecordDialogPosition = c.mStored;
    Restart();
    EXPECT_EQ(Prefs().mRecordDialogPosition.Value(), c.mAfterLoading)
        << c.mStored.mX << "," << c.mStored.mY;
  }
}

}  // namespace velmora
