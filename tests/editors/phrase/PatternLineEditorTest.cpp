/*
 * Checks the block operations of TPatternLineEditor on the notes, levels, delays and effects of a
 * phrase's lines. A test puts values into lines, runs an operation inside Gesture over a
 * TTestLineIterator and reads the lines back as numbers or text. Gesture groups the edits into one
 * undo step, whose name, number and exact undo are checked as well. Where steps or line writes are
 * counted, Settle has to come after the last Put and before the operation, or the set-up itself
 * would be counted.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "document/undo/ActionRecord.h"
#include "document/undo/RestorableState.h"
#include "document/undo/UndoChain.h"
#include "editors/phrase/PatternLineEditorTestSupport.h"
#include "support/TestText.h"

namespace velmora {

using LineEditTest::FullFieldMask;
using LineEditTest::LineEditFixture;
using LineEditTest::MaskOf;
using LineEditTest::TTestLineIterator;
using VelmoraTest::Utf8;

namespace {

constexpr int kOff = kPatternLineNoteOff;
constexpr int kNone = kPatternLineNoteEmpty;
using TFlag = TPatternLineEditor::TFieldFlag;

// Parses a level read back as two hex digits, so "7C" gives 124. std::stoi throws for ".." and for
// a command such as "G3", so a level that was wrongly emptied or replaced fails the test instead
// of passing as a number.
int HexValue(const std::string& text) { return std::stoi(text, nullptr, 16); }

}  // namespace

class PatternLineEditorTest : public LineEditFixture {
 protected:
  // The last step's records of the phrase's lines: one of the whole line
  // list, none of a single line (a block edit must stay cheap to record).
  void ExpectLinesRecordedAsOne() const {
    // The step is read at the chain's current position, so this has to run after the gesture and
    // before an Undo. A failed ASSERT_TRUE returns from this helper alone, not from the test that
    // called it.
    const TUndoChain& chain = *mpSong->UndoChain();
    TPtr<TManeuver> step = chain.FileChain()->ReadManeuver(chain.Position());
    ASSERT_TRUE(step);
    int contentRecords = 0;
    for (int i = 0; i < step->RecordCount(); ++i) {
      TRestorableState* pState = step->RecordAt(i)->UndoState();
      // Other values of the phrase may be recorded beside the line list, as long as their path has
      // no '[', which would mean an element inside a list. A state of neither kind fails with its
      // class name.
      if (dynamic_cast<TObservableListContentState*>(pState)) {
        ++contentRecords;
      } else if (auto* pValue = dynamic_cast<TObservableState*>(pState)) {
        EXPECT_EQ(pValue->mObservablePath.Value().FindChar(u'['), -1)
            << Utf8(pValue->mObservablePath.Value());
      } else {
        ADD_FAILURE() << Utf8(RestorableStateClassName(pState));
      }
    }
    EXPECT_EQ(contentRecords, 1);
  }

  TTestLineIterator Block(int first, int end, bool whole = false) {
    return TTestLineIterator(&Phrase(), {first, end}, 2, 2, whole);
  }
  // Lines 0-5: plain, empty and command levels, delays, a trigger command,
  // and on line 5 an M1 in the last note column with its MIDI value.
  void PutVaryFixture(int midiValue) {
    Put(0, 0, 48, 0, "7C", "20", 0x30, "0A", 0x33);
    Put(1, 0, 50, 0, "FF", "FF");
    Put(2, 0, 52, 0, "G3", "J1");
    Put(3, 0, kOff, 255, "40", "FF");
    Put(4, 0, 55, 0, "FF", "FF", 0, "0C", 5);
    PutFx(0, 0, "0B", 0x21);
    Put(5, 1, 60, 1, "FF", "M1");
    const TPatternLineEffectColumn midi = EffectColumnOfMidiValue(midiValue);
    // The effect column is set on a copy of the line, so the note column with the M1 written just
    // above is kept.
    TPatternLine line(Phrase().Line(5), 5);
    line.PutEffectColumn(0, midi, false);
    Phrase().SetLine(5, line, true);
    Settle();
  }
  int MidiValueAt(int line) const {
    return MidiValueOfEffectColumn(Phrase().Line(line).EffectColumn(0));
  }
};

TEST_F(PatternLineEditorTest, ClearWithTheVolumeFlagEmptiesTheVolumeAlone) {
  Put(2, 0, 48, 3, "40", "20", 0x10, "0A", 0x5C);
  PutFx(2, 0, "0B", 0x21);
  Settle();
  TTestLineIterator block = Block(0, 4);
  Gesture([&] { mpEditor->Clear(block, MaskOf({TFlag::kVolumeFlag})); });
  const TPatternLineNoteColumn& column = Phrase().Line(2).NoteColumn(0);
  EXPECT_EQ(VolumeAt(2), "..");
  EXPECT_EQ(column.mNote.mValue, 48);
  EXPECT_EQ(column.mInstrument.mValue, 3);
  EXPECT_EQ(PanningAt(2), "20");
  EXPECT_EQ(DelayAt(2), 0x10);
  EXPECT_EQ(column.mEffectNumber.mValue, MakeCharPair('0', 'A'));
  EXPECT_EQ(column.mEffectValue.mValue, 0x5C);
  EXPECT_EQ(Phrase().Line(2).EffectColumn(0).mValue.mValue, 0x21);

  // The effect column's amount flag empties the amount alone.
  Gesture([&] { mpEditor->Clear(block, MaskOf({TFlag::kAmountFlag})); });
  EXPECT_EQ(Phrase().Line(2).EffectColumn(0).mNumber.mValue, MakeCharPair('0', 'B'));
  EXPECT_EQ(Phrase().Line(2).EffectColumn(0).mValue.mValue, 0);
}

// A random result can't be compared with fixed values, so forty seeds are tried and the rules that
// hold for every draw are checked. The grid is 16 wide, which leaves the last hex digit at 0.
TEST_F(PatternLineEditorTest, RandomizeStaysOnTheGridAndLeavesEmptiesAndCommands) {
  bool midiLeftTheLowBits = false;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    // The lines are put back for each seed, since the draw before has overwritten them.
    PutVaryFixture(0x1234);
    TPatternLineEditor::SeedRandom(seed);
    TTestLineIterator block = Block(0, 6);
    Gesture([&] { mpEditor->Randomize(block, FullFieldMask()); });
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (const auto& [line, level] :
         {std::pair{0, VolumeAt(0)}, {0, PanningAt(0)}, {3, VolumeAt(3)}}) {
      SCOPED_TRACE("line " + std::to_string(line));
      // The highest allowed level is 0x70, the last multiple of 16 below 0x80.
      EXPECT_LE(HexValue(level), 0x70);
      EXPECT_EQ(HexValue(level) % 16, 0);
    }
    EXPECT_EQ(VolumeAt(1), "..");
    EXPECT_EQ(PanningAt(1), "..");
    EXPECT_EQ(VolumeAt(2), "G3");
    EXPECT_EQ(PanningAt(2), "J1");
    EXPECT_EQ(PanningAt(3), "..");
    // A delay that is set never becomes 0, as that would be the same as no delay. The loop below
    // checks the other direction: lines without a delay don't gain one.
    EXPECT_GE(DelayAt(0), 0x10);
    EXPECT_EQ(DelayAt(0) % 16, 0);
    for (int line = 1; line < 5; ++line) EXPECT_EQ(DelayAt(line), 0);
    // Notes and instruments never change; a trigger's amount stays.
    EXPECT_EQ(NoteAt(0), 48);
    EXPECT_EQ(NoteAt(3), kOff);
    EXPECT_EQ(Phrase().Line(4).NoteColumn(0).mEffectValue.mValue, 5);
    EXPECT_EQ(Phrase().Line(0).NoteColumn(0).mEffectValue.mValue % 16, 0);
    EXPECT_EQ(Phrase().Line(0).EffectColumn(0).mValue.mValue % 16, 0);
    // The MIDI value is drawn whole: 14 bits on the step.
    const int midi = MidiValueAt(5);
    EXPECT_EQ(midi % 16, 0);
    // The top of 14 bits, 0x3FFF, is no multiple of 16, so the highest value on the grid is
    // 0x3FF0.
    EXPECT_LT(midi, 0x3FFF);
    midiLeftTheLowBits |= midi > 0x7F;
  }
  EXPECT_TRUE(midiLeftTheLowBits);
}

TEST_F(PatternLineEditorTest, HumanizeVariesWithinItsAmount) {
  PutVaryFixture(0x1280);
  const std::string before = PhraseXml();
  TTestLineIterator block = Block(0, 6);
  // An amount of 0 must leave the phrase untouched, and a gesture without a change must leave no
  // step behind.
  Gesture([&] { mpEditor->Humanize(block, FullFieldMask(), 0, 1); });
  EXPECT_EQ(PhraseXml(), before);
  EXPECT_EQ(StepCount(), 0);

  bool midiCrossedItsBytes = false;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    PutVaryFixture(0x1280);
    TPatternLineEditor::SeedRandom(seed);
    Gesture([&] { mpEditor->Humanize(block, FullFieldMask(), 15, 2); });  // 7.5 -> 8
    SCOPED_TRACE("seed " + std::to_string(seed));
    EXPECT_GE(HexValue(VolumeAt(0)), 0x7C - 8);
    // The level is limited at 0x80: 0x7C + 8 would be 0x84. Downwards the full amount is open, to
    // 0x74.
    EXPECT_LE(HexValue(VolumeAt(0)), 0x80);
    // An empty volume on a note starts from full level, an empty panning
    // from the centre; on a note-off it stays empty.
    EXPECT_GE(HexValue(VolumeAt(1)), 0x78);
    EXPECT_LE(HexValue(VolumeAt(1)), 0x80);
    // The centre is 0x40, so the panning ends between 0x38 and 0x48.
    EXPECT_LE(std::abs(HexValue(PanningAt(1)) - 0x40), 8);
    EXPECT_EQ(PanningAt(3), "..");
    EXPECT_EQ(VolumeAt(2), "G3");
    EXPECT_EQ(Phrase().Line(4).NoteColumn(0).mEffectValue.mValue, 5);
    EXPECT_LE(std::abs(MidiValueAt(5) - 0x1280), 8);
    // 0x1280 is 37 * 128, so its low seven bits are 0 and a lower value such as 0x127F also
    // changes the bits above them. At least one seed has to go there, which shows that the value
    // is varied as one number.
    midiCrossedItsBytes |= MidiValueAt(5) < 0x1280;
  }
  EXPECT_TRUE(midiCrossedItsBytes);
}

TEST_F(PatternLineEditorTest, TransposeMovesOnlyNotesThatFit) {
  // Moved up by 12, 48 fits at 60 but 115 does not fit at 127. With mOnlyIfAllFit that one note
  // holds back the whole block; without it 48 moves and 115 stays. The note-off and the empty line
  // are no notes to move and don't count as misfits.
  const struct {
    bool mOnlyIfAllFit;
    std::vector<int> mExpected;
  } cases[] = {
      {true, {48, 115, kOff, kNone}},
      {false, {60, 115, kOff, kNone}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mOnlyIfAllFit ? "only if all fit" : "as far as they fit");
    Put(0, 0, 48, 0, "FF", "FF");
    Put(1, 0, 115, 0, "FF", "FF");
    Put(2, 0, kOff, 255, "FF", "FF");
    Settle();
    const std::string before = PhraseXml();
    TTestLineIterator block = Block(0, 4);
    Gesture([&] { mpEditor->TransposeNotes(block, 12, false, 0, c.mOnlyIfAllFit); });
    EXPECT_EQ((std::vector<int>{NoteAt(0), NoteAt(1), NoteAt(2), NoteAt(3)}), c.mExpected);
    // The iterator counts the calls of PrepareTranspose. A refused transpose must not reach it,
    // and one that goes ahead calls it once.
    EXPECT_EQ(block.mPrepared, c.mOnlyIfAllFit ? 0 : 1);
    if (c.mOnlyIfAllFit) {
      // Nothing changed, so no step is kept.
      EXPECT_EQ(PhraseXml(), before);
      EXPECT_EQ(StepCount(), 0);
    } else {
      EXPECT_EQ(LastStepName(), "Transpose Notes in Pattern Lines");
    }
  }
  // Restricted to instrument 2, a note of instrument 0 stays.
  Put(0, 0, 48, 0, "FF", "FF");
  Put(0, 1, 50, 2, "FF", "FF");
  TTestLineIterator block = Block(0, 1);
  // Both columns end at 48 for different reasons: column 0 is skipped because of its instrument 0,
  // while column 1 goes from 50 down by 2.
  Gesture([&] { mpEditor->TransposeNotes(block, -2, true, 2, true); });
  EXPECT_EQ(NoteAt(0, 0), 48);
  EXPECT_EQ(NoteAt(0, 1), 48);
}

TEST_F(PatternLineEditorTest, FlipSwapsOnlyTheFlaggedFields) {
  const char* const volumes[] = {"10", "20", "30", "40"};
  for (int line = 0; line < 4; ++line) Put(line, 0, 10 * (line + 1), 0, volumes[line], "FF");
  Put(4, 0, 77, 0, "FF", "FF");
  Settle();
  TTestLineIterator block = Block(0, 4);
  Gesture([&] { mpEditor->Flip(block, MaskOf({TFlag::kNoteFlag})); });
  EXPECT_EQ((std::vector<int>{NoteAt(0), NoteAt(1), NoteAt(2), NoteAt(3), NoteAt(4)}),
            (std::vector<int>{40, 30, 20, 10, 77}));
  EXPECT_EQ((std::vector<std::string>{VolumeAt(0), VolumeAt(1), VolumeAt(2), VolumeAt(3)}),
            (std::vector<std::string>{"10", "20", "30", "40"}));
  // An odd range keeps its middle line.
  TTestLineIterator odd = Block(0, 3);
  Gesture([&] { mpEditor->Flip(odd, FullFieldMask()); });
  EXPECT_EQ((std::vector<int>{NoteAt(0), NoteAt(1), NoteAt(2)}), (std::vector<int>{20, 30, 40}));
  EXPECT_EQ(VolumeAt(0), "30");
}

TEST_F(PatternLineEditorTest, ShrinkMergesPairsIntoTheFirstHalf) {
  Put(0, 0, 10, 0, "FF", "FF");
  Put(1, 0, kOff, 255, "FF", "FF");
  Put(2, 0, 30, 0, "FF", "FF");
  Put(4, 0, 50, 0, "44", "FF");
  Put(6, 0, kOff, 255, "FF", "FF");  // outside the block
  Settle();
  TTestLineIterator block = Block(0, 5);
  Gesture([&] { mpEditor->Shrink(block, FullFieldMask()); });
  EXPECT_EQ((std::vector<int>{NoteAt(0), NoteAt(1), NoteAt(2), NoteAt(3), NoteAt(4), NoteAt(6)}),
            (std::vector<int>{10, 30, 50, kNone, kNone, kOff}));
  EXPECT_EQ(VolumeAt(2), "44");
  EXPECT_TRUE(Phrase().Line(3).IsEmpty());
  EXPECT_TRUE(Phrase().Line(4).IsEmpty());
  // The block is not the whole phrase, so the phrase keeps its length.
  EXPECT_EQ(Phrase().NumberOfLines(), 64);
  EXPECT_EQ(LastStepName(), "Shrink Pattern Lines");

  // A note-off after no note is taken.
  Put(10, 0, kOff, 255, "FF", "FF");
  Put(8, 0, kNone, 255, "FF", "FF");
  TTestLineIterator pair = Block(8, 10 + 1);
  Gesture([&] { mpEditor->Shrink(pair, MaskOf({TFlag::kNoteFlag})); });
  EXPECT_EQ(NoteAt(9), kOff);
}

TEST_F(PatternLineEditorTest, ShrinkAndExpandOfTheWholePhraseChangeItsLength) {
  Put(62, 0, 62, 0, "FF", "FF");
  Settle();
  TTestLineIterator whole = Block(0, 64, true);
  Gesture([&] { mpEditor->Shrink(whole, FullFieldMask()); });
  EXPECT_EQ(Phrase().NumberOfLines(), 32);
  EXPECT_EQ(NoteAt(31), 62);

  Phrase().SetNumberOfLines(300);
  Put(255, 0, 55, 0, "FF", "FF");
  Put(256, 0, 56, 0, "FF", "FF");
  Put(299, 0, 99, 0, "FF", "FF");
  Settle();
  TTestLineIterator longPhrase = Block(0, 300, true);
  Gesture([&] { mpEditor->Expand(longPhrase, FullFieldMask()); });
  EXPECT_EQ(Phrase().NumberOfLines(), 512);
  EXPECT_EQ(NoteAt(62), 62);
  EXPECT_EQ(NoteAt(510), 55);
  for (int line = 256; line < 512; ++line) {
    if (line != 510 && line != 62 * 2) {
      ASSERT_TRUE(Phrase().Line(line).IsEmpty()) << line;
    }
  }
}

TEST_F(PatternLineEditorTest, ExpandSpreadsTheBlockOverTwiceItsLines) {
  for (int line = 0; line < 4; ++line) Put(line, 0, 10 * (line + 1), 0, "FF", "FF");
  Put(5, 0, 77, 0, "FF", "FF");
  Settle();
  TTestLineIterator block = Block(0, 4);
  Gesture([&] { mpEditor->Expand(block, FullFieldMask()); });
  std::vector<int> notes;
  for (int line = 0; line < 8; ++line) notes.push_back(NoteAt(line));
  EXPECT_EQ(notes, (std::vector<int>{10, kNone, 20, kNone, 30, kNone, 40, kNone}));
  EXPECT_EQ(Phrase().NumberOfLines(), 64);
  EXPECT_EQ(LastStepName(), "Expand Pattern Lines");
}

// Each operation is one step of its own name, writes each line once and
// undoes to the phrase as it was.
TEST_F(PatternLineEditorTest, EachOperationIsOneStepThatUndoesExactly) {
  // The lambdas below hold the mask by reference, so it has to live as long as the table of cases.
  const TPatternLineEditor::TMask mask = FullFieldMask();
  const struct {
    const char* mName;
    std::function<void(TPatternLineEditor&, TTestLineIterator&)> mRun;
    // When false, the number of writes is not checked, as for Shrink and Expand.
    bool mOneWritePerLine;
  } cases[] = {
      {"Clear Pattern Lines", [&](auto& e, auto& i) { e.Clear(i, mask); }, true},
      {"Randomize Pattern Lines", [&](auto& e, auto& i) { e.Randomize(i, mask); }, true},
      {"Humanize Pattern Lines", [&](auto& e, auto& i) { e.Humanize(i, mask, 8, 1); }, true},
      {"Transpose Notes in Pattern Lines",
       [](auto& e, auto& i) { e.TransposeNotes(i, -3, false, 0, false); }, true},
      {"Flip Pattern Lines", [&](auto& e, auto& i) { e.Flip(i, mask); }, true},
      {"Shrink Pattern Lines", [&](auto& e, auto& i) { e.Shrink(i, mask); }, false},
      {"Expand Pattern Lines", [&](auto& e, auto& i) { e.Expand(i, mask); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    PutVaryFixture(0x1234);
    Put(9, 0, 70, 1, "30", "50", 0x40);
    Settle();
    const std::string before = PhraseXml();
    TTestLineIterator block = Block(0, 12, true);
    Gesture([&] { c.mRun(*mpEditor, block); });
    EXPECT_NE(PhraseXml(), before);
    EXPECT_EQ(StepCount(), 1);
    EXPECT_EQ(LastStepName(), c.mName);
    // This reads the step at the chain's position, so it comes before the Undo below.
    ExpectLinesRecordedAsOne();
    if (c.mOneWritePerLine) {
      // The map holds just the lines that were reported, so an untouched line is absent and
      // passes.
      for (const auto& [line, changes] : mLineChanges) EXPECT_EQ(changes, 1) << "line " << line;
    }
    mpSong->Undo();
    EXPECT_EQ(PhraseXml(), before);
  }
}

// A caller's name for the step stays; the operation's own is given only
// when nothing named the step before it.
TEST_F(PatternLineEditorTest, TheFirstNameOfAStepStays) {
  Put(0, 0, 48, 0, "40", "FF");
  Settle();
  TTestLineIterator block = Block(0, 4);
  Gesture([&] {
    // The name is given inside the same gesture as the Clear, ahead of it, so the editor finds the
    // step already named.
    mpSong->SetUndoActionName(TString(u"Cut in Phrase"), false, 0.0f);
    mpEditor->Clear(block, FullFieldMask());
  });
  EXPECT_EQ(LastStepName(), "Cut in Phrase");
  EXPECT_EQ(StepCount(), 1);
  // An empty range changes nothing but still names the step.
  TTestLineIterator none(&Phrase(), {-1, -1}, 2, 2);
  Gesture([&] { mpEditor->Clear(none, FullFieldMask()); });
  EXPECT_EQ(NoteAt(0), kNone);
}

TEST_F(PatternLineEditorTest, InterpolateFollowsTheCurves) {
  using TCurve = TPatternLineEditor::TCurve;
  // From 00 to 40 over five lines there are four steps. Linear, each adds 0x40 / 4 = 0x10. The
  // logarithmic curve adds 22, 17, 13 and 12, rising fast at first; the exponential one adds 12,
  // 14, 17 and 21. Commands interpolate their digit when the letter is the same, as G1 to G9 gives
  // G5. Between different commands, or towards an empty end, the middle stays empty.
  const struct {
    const char* mName;
    int mLines;
    const char* mFirst;
    const char* mLast;
    TCurve mCurve;
    std::vector<std::string> mExpected;
  } cases[] = {
      {"two lines", 2, "00", "40", TPatternLineEditor::kLinearCurve, {"00", "40"}},
      {"three lines", 3, "00", "40", TPatternLineEditor::kLinearCurve, {"00", "20", "40"}},
      {"linear", 5, "00", "40", TPatternLineEditor::kLinearCurve, {"00", "10", "20", "30", "40"}},
      {"logarithmic",
       5,
       "00",
       "40",
       TPatternLineEditor::kLogarithmicCurve,
       {"00", "16", "27", "34", "40"}},
      {"exponential",
       5,
       "00",
       "40",
       TPatternLineEditor::kExponentialCurve,
       {"00", "0C", "1A", "2B", "40"}},
      {"a command's digit", 3, "G1", "G9", TPatternLineEditor::kLinearCurve, {"G1", "G5", "G9"}},
      {"two commands", 3, "G1", "U9", TPatternLineEditor::kLinearCurve, {"G1", "..", "U9"}},
      {"an empty end", 3, "10", "FF", TPatternLineEditor::kLinearCurve, {"10", "..", ".."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    // The cases differ in length, so lines left over from a longer one have to go first.
    for (int line = 0; line < 8; ++line) Phrase().SetLine(line, TPatternLine(), false);
    Put(0, 0, 48, 0, c.mFirst, "FF");
    Put(c.mLines - 1, 0, 50, 0, c.mLast, "FF");
    Settle();
    const std::string before = PhraseXml();
    TTestLineIterator block = Block(0, c.mLines);
    Gesture([&] { mpEditor->Interpolate(block, FullFieldMask(), c.mCurve); });
    std::vector<std::string> volumes;
    for (int line = 0; line < c.mLines; ++line) volumes.push_back(VolumeAt(line));
    EXPECT_EQ(volumes, c.mExpected);
    // With two lines nothing lies between the ends, and the ends themselves are never rewritten
    // with other values.
    if (c.mLines == 2) EXPECT_EQ(PhraseXml(), before);
  }
}

TEST_F(PatternLineEditorTest, InterpolateWritesEachLineOnceOverSeveralColumns) {
  for (const int column : {0, 1}) {
    Put(0, column, 48, 0, "00", "00");
    Put(4, column, 50, 0, "40", "80");
  }
  PutFx(0, 0, "0V", 0x00);
  PutFx(4, 0, "0V", 0x40);
  Settle();
  TTestLineIterator block = Block(0, 5);
  Gesture([&] { mpEditor->Interpolate(block, FullFieldMask(), TPatternLineEditor::kLinearCurve); });
  EXPECT_EQ(VolumeAt(2, 1), "20");
  EXPECT_EQ(PanningAt(2, 1), "40");
  EXPECT_EQ(Phrase().Line(2).EffectColumn(0).mValue.mValue, 0x20);
  for (const int line : {1, 2, 3}) {
    // Indexing the map adds a 0 for a line that was never reported, so a missing write fails here
    // as well.
    EXPECT_EQ(mLineChanges[line], 1) << line;
  }
  EXPECT_EQ(StepCount(), 1);
  ExpectLinesRecordedAsOne();
}

TEST_F(PatternLineEditorTest, InterpolateFillsTheMidiValueForms) {
  // The ends are given as one number for all three commands. M1 is checked through its decoded
  // value, halfway from 0 to 0x2000 being 0x1000, so its list of texts stays empty.
  const struct {
    const char* mCommand;
    int mFrom;
    int mTo;
    std::vector<std::string> mExpected;  // number:amount of lines 0-2, M0 and M3
  } cases[] = {
      {"M1", 0x0000, 0x2000, {}},
      {"M0", 0x0700, 0x0740, {"07:0", "07:32", "07:64"}},
      {"M3", 0x0010, 0x0030, {"00:16", "00:32", "00:48"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mCommand);
    for (int line = 0; line < 3; ++line) Phrase().SetLine(line, TPatternLine(), false);
    Put(0, 1, 48, 7, "FF", c.mCommand);
    Put(2, 1, 48, 7, "FF", c.mCommand);
    for (const auto& [line, value] : {std::pair{0, c.mFrom}, {2, c.mTo}}) {
      TPatternLine stored(Phrase().Line(line), line);
      TPatternLineEffectColumn column = EffectColumnOfMidiValue(value);
      if (std::string(c.mCommand) != "M1") {
        // For M0 and M3 the high byte goes into the effect number and the low byte into the
        // amount: 0x0740 is stored as 07 with 0x40, which is 64.
        column.mNumber = TPatternLineEffectNumber(SetHexPair(value >> 8));
        column.mValue = TPatternLineEffectValue(uint8_t(value & 0xFF));
      }
      stored.PutEffectColumn(0, column, false);
      Phrase().SetLine(line, stored, true);
    }
    Settle();
    TTestLineIterator block = Block(0, 3);
    Gesture(
        [&] { mpEditor->Interpolate(block, FullFieldMask(), TPatternLineEditor::kLinearCurve); });
    std::vector<std::string> columns;
    for (int line = 0; line < 3; ++line) {
      const TPatternLineEffectColumn& column = Phrase().Line(line).EffectColumn(0);
      columns.push_back(VelmoraTest::Utf8(EffectNumberToText(column.mNumber)) + ":" +
                        std::to_string(column.mValue.mValue));
    }
    if (std::string(c.mCommand) == "M1") {
      EXPECT_EQ(MidiValueOfEffectColumn(Phrase().Line(1).EffectColumn(0)), 0x1000);
    } else {
      EXPECT_EQ(columns, c.mExpected);
    }
    EXPECT_EQ(PanningAt(1, 1), c.mCommand);
    EXPECT_EQ(Phrase().Line(1).NoteColumn(1).mInstrument.mValue, 7);
  }
}

TEST_F(PatternLineEditorTest, QuantizeMovesNotesToTheGrid) {
  const struct {
    const char* mName;
    int mLine;
    int mDelay;
    int mExpectedLine;
  } cases[] = {
      {"past the half", 3, 0x90, 4},
      {"before the half", 3, 0x70, 3},
      {"on the last line", 63, 0x90, 63},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    for (int line = 0; line < 64; ++line) Phrase().SetLine(line, TPatternLine(), false);
    Put(c.mLine, 0, 48, 0, "FF", "FF", c.mDelay);
    Settle();
    TTestLineIterator whole = Block(0, 64);
    Gesture([&] { mpEditor->QuantizeNotes(256, whole, false, false, 0); });
    EXPECT_EQ(NoteAt(c.mExpectedLine), 48);
    EXPECT_EQ(DelayAt(c.mExpectedLine), 0);
    EXPECT_EQ(LastStepName(), "Quantize Notes in Pattern Lines");
  }
  // A grid of 1 does nothing and names nothing.
  Put(10, 0, 50, 0, "FF", "FF", 0x33);
  Settle();
  TTestLineIterator whole = Block(0, 64);
  Gesture([&] { mpEditor->QuantizeNotes(1, whole, false, false, 0); });
  EXPECT_EQ(DelayAt(10), 0x33);
  EXPECT_EQ(StepCount(), 0);
}

TEST_F(PatternLineEditorTest, QuantizeMovesNoteOffsWithOrWithoutTheLength) {
  const struct {
    bool mPreserve;
    int mOffDelay;
  } cases[] = {{true, 0x80}, {false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mPreserve ? "preserve lengths" : "quantize the end");
    for (int line = 0; line < 8; ++line) Phrase().SetLine(line, TPatternLine(), false);
    Put(1, 0, 48, 0, "FF", "FF", 0x90);
    Put(3, 0, kOff, 255, "FF", "FF", 0x10);
    Settle();
    TTestLineIterator whole = Block(0, 64);
    Gesture([&] { mpEditor->QuantizeNotes(256, whole, c.mPreserve, false, 0); });
    EXPECT_EQ(NoteAt(1), kNone);
    EXPECT_EQ(NoteAt(2), 48);
    EXPECT_EQ(DelayAt(2), 0);
    EXPECT_EQ(NoteAt(3), kOff);
    EXPECT_EQ(DelayAt(3), c.mOffDelay);
  }
}

TEST_F(PatternLineEditorTest, QuantizedNotesOnOneLineSpreadOverColumns) {
  Phrase().SetNumberOfVisibleNoteColumns(1);
  Put(4, 0, 48, 0, "FF", "FF");
  Put(3, 0, 50, 0, "FF", "FF", 0xA0);
  Settle();
  const std::string before = PhraseXml();
  TTestLineIterator whole(&Phrase(), {0, 64}, 1, 0);
  Gesture([&] { mpEditor->QuantizeNotes(256, whole, false, false, 0); });
  EXPECT_EQ(NoteAt(4, 0), 48);
  EXPECT_EQ(NoteAt(4, 1), 50);
  EXPECT_EQ(NoteAt(3, 0), kNone);
  EXPECT_EQ(Phrase().NumberOfVisibleNoteColumns(), 2);
  // Taken out, put back and ended by a note-off on line 5, each line is
  // still written once.
  EXPECT_EQ(mLineChanges, (std::map<int, int>{{3, 1}, {4, 1}, {5, 1}}));
  ExpectLinesRecordedAsOne();
  mpSong->Undo();
  // The column that the edit made visible belongs to the same step, so one Undo hides it again.
  EXPECT_EQ(Phrase().NumberOfVisibleNoteColumns(), 1);
  EXPECT_EQ(NoteAt(3, 0), 50);
  EXPECT_EQ(PhraseXml(), before);
}

}  // namespace velmora
