#include <gtest/gtest.h>

#include <string>

#include "PhraseEditorViewTestSupport.h"
#include "editors/phrase/InstrumentPhraseEditorPropertiesView.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using C = TPatternLineContainer;

constexpr int kPropertiesLine = 7;

std::string PropertiesPairText(TPatternLineCharPair pair) {
  return std::string{char(FirstChar(pair)), char(SecondChar(pair))};
}

// The cursor on line 7; the values under it read and written through the
// properties view, whose changes the fixture counts per line.
class PhraseEditorPropertiesTest : public PhraseEditorViewFixture {
 protected:
  PhraseEditorPropertiesTest() {
    View().SetCursorLine(kPropertiesLine, 1);
    CursorOnNoteField(1, C::kVolumeField);
    Settle();
  }

  TInstrumentPhraseEditorPropertiesView& Properties() const { return View().PropertiesView(); }
  const TPatternLineNoteColumn& StoredColumn(int column = 1) const {
    return Phrase().Line(kPropertiesLine).NoteColumn(column);
  }
  int LineWrites() const {
    const auto found = mLineChanges.find(kPropertiesLine);
    return found == mLineChanges.end() ? 0 : found->second;
  }
};

TEST_F(PhraseEditorPropertiesTest, VolumeAndPanningShowLevelsEmptyValuesAndCommandAmounts) {
  struct TCase {
    const char* field;
    int volume;
    int panning;
  };
  const TCase cases[] = {
      {"FF", 128, 64},  // empty
      {"00", 0, 0},
      {"40", 64, 64},
      {"80", 128, 128},
      // Above 128 the field is a command: the amount digit 8 scales to 68.
      {"I8", 68, 68},
      {"90", 0, 0},
      {"9F", 128, 128},
      {"G3", 25, 25},
  };
  for (const TCase& c : cases) {
    Put(kPropertiesLine, 1, 48, 0, c.field, c.field);
    EXPECT_EQ(Properties().VolumeValue(), c.volume) << c.field;
    EXPECT_EQ(Properties().PanningValue(), c.panning) << c.field;
  }
}

TEST_F(PhraseEditorPropertiesTest, VolumeAndPanningSettersStoreLevelsOrCommandDigits) {
  struct TCase {
    bool panning;
    const char* before;
    int value;
    const char* after;
  };
  const TCase cases[] = {
      // The default level is stored as the empty field, not "80" or "40".
      {false, "40", 128, "FF"},
      {true, "20", 64, "FF"},
      {false, "FF", 100, "64"},
      {true, "FF", 0, "00"},
      {false, "80", 127, "7F"},
      // A command keeps its letter and takes only the new amount digit.
      {false, "I8", 128, "IF"},
      {true, "J8", 60, "J7"},
      {false, "90", 128, "9F"},
      {true, "90", 0, "90"},
      // Out of range values are clamped.
      {false, "10", 500, "FF"},
      {true, "10", -3, "00"},
  };
  for (const TCase& c : cases) {
    Put(kPropertiesLine, 1, 48, 2, c.before, c.before);
    Settle();
    if (c.panning) {
      Properties().SetPanningValue(c.value);
    } else {
      Properties().SetVolumeValue(c.value);
    }
    const TPatternLineNoteColumn& stored = StoredColumn();
    EXPECT_EQ(PropertiesPairText((c.panning ? stored.mPanning : stored.mVolume).mValue), c.after)
        << c.before << " <- " << c.value;
    // The other field and the rest of the column stay.
    EXPECT_EQ(PropertiesPairText((c.panning ? stored.mVolume : stored.mPanning).mValue), c.before);
    EXPECT_EQ(stored.mNote.mValue, 48);
    EXPECT_EQ(stored.mInstrument.mValue, 2);
    EXPECT_EQ(LineWrites(), 1);
  }
}

TEST_F(PhraseEditorPropertiesTest, PopupsCountTheEmptyValueAsEntryZero) {
  Put(kPropertiesLine, 1, kPatternLineNoteEmpty, kPatternLineValueEmpty, "FF", "FF");
  EXPECT_EQ(Properties().NoteValue(), 0);
  EXPECT_EQ(Properties().SampleValue(), 0);
  Put(kPropertiesLine, 1, kPatternLineNoteOff, 3, "FF", "FF");
  EXPECT_EQ(Properties().NoteValue(), 121);
  EXPECT_EQ(Properties().SampleValue(), 4);

  Properties().SetNoteValue(49);
  Properties().SetSampleValue(0);
  EXPECT_EQ(StoredColumn().mNote.mValue, 48);
  EXPECT_EQ(StoredColumn().mInstrument.mValue, kPatternLineValueEmpty);
  Properties().SetNoteValue(0);
  Properties().SetSampleValue(255);
  EXPECT_EQ(StoredColumn().mNote.mValue, kPatternLineNoteEmpty);
  EXPECT_EQ(StoredColumn().mInstrument.mValue, 254);
  Properties().SetNoteValue(121);
  EXPECT_EQ(StoredColumn().mNote.mValue, kPatternLineNoteOff);
}

TEST_F(PhraseEditorPropertiesTest, EachChangeWritesOneLineAsOneStep) {
  Put(kPropertiesLine, 1, 48, 0, "FF", "FF", 0, "0A", 9);
  Settle();
  Gesture([&] { Properties().SetDelayValue(0x30); });
  EXPECT_EQ(LineWrites(), 1);
  EXPECT_EQ(StepCount(), 1);
  EXPECT_EQ(Properties().DelayValue(), 0x30);
  EXPECT_EQ(StoredColumn().mDelay.mValue, 0x30);
  // Other lines and columns stay untouched.
  EXPECT_EQ(mLineChanges.size(), 1u);
  EXPECT_EQ(StoredColumn().mEffectValue.mValue, 9);
}

TEST_F(PhraseEditorPropertiesTest, EffectAmountFollowsTheCursorsColumn) {
  Put(kPropertiesLine, 1, 48, 0, "FF", "FF", 0, "0A", 9);
  PutFx(kPropertiesLine, 1, "0B", 20);
  // In a note column with the sample effects shown: the sample effect.
  EXPECT_EQ(Properties().EffectAmountValue(), 9);
  Properties().SetEffectAmountValue(11);
  EXPECT_EQ(StoredColumn().mEffectValue.mValue, 11);

  // In a note column with them hidden: the effect column under the cursor,
  // which is none, so nothing is written.
  Phrase().SetSampleEffectsColumnVisible(false);
  CursorOnNoteField(1, C::kVolumeField);
  Settle();
  EXPECT_EQ(Properties().EffectAmountValue(), 0);
  Properties().SetEffectAmountValue(99);
  EXPECT_EQ(LineWrites(), 0);

  // In an effect column: its amount; the note values read empty there and
  // their setters write nothing.
  Phrase().SetCursorInEffectColumn(1, 1);
  EXPECT_EQ(Properties().EffectAmountValue(), 20);
  Properties().SetEffectAmountValue(0x7F);
  EXPECT_EQ(Phrase().Line(kPropertiesLine).EffectColumn(1).mValue.mValue, 0x7F);
  EXPECT_EQ(Phrase().Line(kPropertiesLine).EffectColumn(1).mNumber.mValue, MakeCharPair('0', 'B'));
  EXPECT_EQ(Properties().NoteValue(), 0);
  EXPECT_EQ(Properties().VolumeValue(), 128);
  Settle();
  Properties().SetNoteValue(10);
  Properties().SetDelayValue(10);
  EXPECT_EQ(LineWrites(), 0);
  EXPECT_EQ(StoredColumn().mNote.mValue, 48);
}

TEST_F(PhraseEditorPropertiesTest, CursorBeyondTheLinesColumnsReadsTheEmptyColumn) {
  Put(kPropertiesLine, 0, 40, 1, "20", "30");
  CursorOnNoteField(1, C::kNoteField);
  EXPECT_EQ(Properties().CursorLine().NoteColumnCount(), 1);
  EXPECT_TRUE(Properties().CursorNoteColumn().IsEmpty());
  Properties().SetVolumeValue(16);
  EXPECT_EQ(PropertiesPairText(StoredColumn().mVolume.mValue), "10");
  EXPECT_EQ(StoredColumn().mNote.mValue, kPatternLineNoteEmpty);
  EXPECT_EQ(StoredColumn(0).mNote.mValue, 40);
}

TEST_F(PhraseEditorPropertiesTest, WithoutAPhraseGettersAreEmptyAndSettersWriteNothing) {
  Put(kPropertiesLine, 1, 48, 3, "20", "30", 5, "0A", 9);
  Generator().SetSelectedPhraseIndex(-1);
  ASSERT_EQ(Properties().Phrase(), nullptr);
  Settle();
  EXPECT_TRUE(Properties().CursorLine().IsEmpty());
  EXPECT_EQ(Properties().NoteValue(), 0);
  EXPECT_EQ(Properties().SampleValue(), 0);
  EXPECT_EQ(Properties().VolumeValue(), 128);
  EXPECT_EQ(Properties().PanningValue(), 64);
  EXPECT_EQ(Properties().DelayValue(), 0);
  EXPECT_EQ(Properties().EffectAmountValue(), 0);
  Properties().SetNoteValue(1);
  Properties().SetSampleValue(1);
  Properties().SetVolumeValue(1);
  Properties().SetPanningValue(1);
  Properties().SetDelayValue(1);
  Properties().SetEffectAmountValue(1);
  Properties().StoreCursorLine(TPatternLine());
  EXPECT_TRUE(mLineChanges.empty());
  EXPECT_EQ(StepCount(), 0);
  EXPECT_EQ(StoredColumn().mDelay.mValue, 5);
}

TEST_F(PhraseEditorPropertiesTest, LabelsNameKnownCommandsUnderTheCursor) {
  struct TCase {
    const char* volPan;
    const char* effect;
    const char* volume;
    const char* panning;
    const char* effectLabel;
  };
  const TCase cases[] = {
      {"FF", "00", "Volume", "Panning", "No FX"},
      {"40", "0A", "Volume", "Panning", "Arpeggio"},
      // Letters without a table entry, and "90" whose '9' is no letter.
      {"J8", "0Z", "Volume", "Pan Left", "No FX"},
      {"90", "0U", "Volume", "Panning", "Pitch Up"},
      {"I8", "0D", "Fade In", "Fade In", "Pitch Down"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.volPan);
    Put(kPropertiesLine, 1, 48, 0, c.volPan, c.volPan, 0, c.effect, 1);
    EXPECT_EQ(VelmoraTest::Utf8(Properties().VolumeLabelText()), c.volume);
    EXPECT_EQ(VelmoraTest::Utf8(Properties().PanningLabelText()), c.panning);
    EXPECT_EQ(VelmoraTest::Utf8(Properties().EffectLabelText()), c.effectLabel);
  }
  // With the sample effects hidden the note column's number is not shown;
  // in an effect column that column's number is, hidden or not.
  Phrase().SetSampleEffectsColumnVisible(false);
  CursorOnNoteField(1, C::kNoteField);
  EXPECT_EQ(VelmoraTest::Utf8(Properties().EffectLabelText()), "No FX");
  PutFx(kPropertiesLine, 0, "0G", 3);
  Phrase().SetCursorInEffectColumn(0, 0);
  EXPECT_EQ(VelmoraTest::Utf8(Properties().EffectLabelText()), "Glide");
  PutFx(kPropertiesLine, 0, "00", 3);
  EXPECT_EQ(VelmoraTest::Utf8(Properties().EffectLabelText()), "No FX");
}

}  // namespace

}  // namespace velmora
