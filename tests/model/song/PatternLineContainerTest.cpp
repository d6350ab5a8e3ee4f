/*
 * Checks the container that holds a pattern's lines, through a test container living in a document
 * with undo. Lines are written as short texts, and the results are read back as texts, as the list
 * of stored line numbers and from a log attached as both kinds of listener. The tests cover sparse
 * storage and lookup, notifications, undo, shifting and swapping, cursor positions with the digits
 * typed at them, MIDI commands and the scan for note-offs and cuts.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "document/undo/ActionRecord.h"
#include "document/undo/UndoChain.h"
#include "model/song/LineTestSupport.h"

namespace velmora {

namespace {

using TTexts = std::vector<std::string>;

// A digit typed at a cursor position of a column given as text.
struct TDigitCase {
  const char16_t* mBefore;
  // The position counts cursor places within one column from 0. The digit is a value from 0 to 35,
  // with 10 for A and 35 for Z; -1 clears the field.
  int mPosition;
  int mDigit;
  const char* mAfter;
};

// Collects what the line listeners and line-set listeners of a container hear.
class TLineLog : public TPatternLineContainer::TLineSetListener {
 public:
  // Each change becomes one text, line number, old columns and new columns, as in "5 - >
  // C-4......", where "-" is an empty line.
  static void Changed(void* context, TPatternLineContainer*, int index,
                      const TPatternLine& oldLine, const TPatternLine& newLine) {
    static_cast<TLineLog*>(context)->mChanges.push_back(std::to_string(index) + " " +
                                                        ColumnsText(oldLine) + " > " +
                                                        ColumnsText(newLine));
  }
  void LineWasSet(TPatternLineContainer*, int index) override { mSet.push_back(index); }

  // Swaps the log out, so that the next check sees only what came after this one.
  TTexts TakeChanges() {
    TTexts changes;
    changes.swap(mChanges);
    return changes;
  }

  TTexts mChanges;
  std::vector<int> mSet;
};

class PatternLineContainer : public TPatternLineSuite {
 protected:
  void SetUp() override {
    mContainer.AddLineListener(&mLog, &TLineLog::Changed);
    mContainer.AddLineSetListener(&mLog);
  }
  // The listeners are taken off while the log still exists; as the last member it is destroyed
  // before the document and its container.
  void TearDown() override {
    mContainer.RemoveLineListener(&mLog, &TLineLog::Changed);
    mContainer.RemoveLineSetListener(&mLog);
  }

  // Reads the stored list as it stands, so the result shows both which lines are kept and in what
  // order.
  std::vector<int> StoredIndices() const {
    std::vector<int> indices;
    for (int i = 0; i < mContainer.Lines().Count(); ++i) {
      indices.push_back(mContainer.Lines()[i].Index());
    }
    return indices;
  }
  std::string Text(int line) const { return ColumnsText(mContainer.Line(line)); }
  // The number 0 in the text does not matter, because SetLine gives the line the number it is
  // stored under. The false keeps line-set listeners out.
  void Set(int line, const char16_t* columns) {
    mContainer.SetLine(line, LineFromText((TString(u"0:") + columns).Chars()), false);
  }

  TTestLineDocument mDocument;
  // Refers into mDocument and must be declared after it.
  TTestLineContainer& mContainer = mDocument.mContainer;
  TLineLog mLog;
};

TEST_F(PatternLineContainer, StoresOnlyLinesThatAreNotEmptyInLineOrder) {
  Set(9, u"E-4......");
  Set(3, u"C-4......");
  Set(5, u"D-4......");
  Set(3, u"C#4......");
  Set(7, u"---......,0000");
  EXPECT_EQ(StoredIndices(), (std::vector<int>{3, 5, 9}));
  EXPECT_EQ(&mContainer.Line(5), &mContainer.Lines()[1]);
  EXPECT_EQ(Text(3), "C#4......");
  EXPECT_EQ(mContainer.Line(3).Index(), 3);
  // A line without content and a number past the end both give the one shared empty line, so a
  // caller gets a valid reference but must not edit through it.
  EXPECT_EQ(&mContainer.Line(7), &EmptyPatternLine());
  EXPECT_EQ(&mContainer.Line(600), &EmptyPatternLine());
  EXPECT_TRUE(mContainer.LineIsEmpty(600));
  EXPECT_FALSE(mContainer.LineIsEmpty(9));
  EXPECT_TRUE(mContainer.HasContentObservable().Value());
  EXPECT_EQ(mContainer.ScriptingHandle().Owner(), &mContainer);

  Set(5, u"");
  mContainer.SetLine(9, EmptyPatternLine(), false);
  // A text of empty columns removes the line just as the empty line itself does.
  Set(3, u"---......");
  EXPECT_EQ(StoredIndices(), std::vector<int>{});
  EXPECT_FALSE(mContainer.HasContentObservable().Value());
}

TEST_F(PatternLineContainer, LineListenersHearEveryChangeWithTheColumnsBeforeAndAfter) {
  Set(5, u"C-4......");
  Set(5, u"C-40140..");
  Set(5, u"");
  EXPECT_EQ(mLog.TakeChanges(), (TTexts{"5 - > C-4......", "5 C-4...... > C-40140..",
                                        "5 C-40140.. > -"}));
  EXPECT_EQ(mContainer.Lines().Count(), 0);

  // A stored line edited in place is heard too.
  Set(6, u"D-4......");
  mLog.TakeChanges();
  mContainer.Lines()[0].SetInstrument(0, TPatternLineInstr(2));
  EXPECT_EQ(mLog.TakeChanges(), TTexts{"6 D-4...... > D-402...."});

  mContainer.RemoveLineListener(&mLog, &TLineLog::Changed);
  Set(6, u"");
  EXPECT_EQ(mLog.TakeChanges(), TTexts{});
  // Each Set above passed false, so the line-set listener heard none of the edits that the line
  // listener did.
  EXPECT_TRUE(mLog.mSet.empty());
}

TEST_F(PatternLineContainer, LineSetListenersHearEachNotifyingSetEvenOfNothing) {
  mContainer.SetLine(5, EmptyPatternLine(), true);
  mContainer.SetLine(6, LineFromText(u"0:C-4......"), true);
  mContainer.SetLine(7, LineFromText(u"0:C-4......"), false);
  EXPECT_EQ(mLog.mSet, (std::vector<int>{5, 6}));
  EXPECT_EQ(StoredIndices(), (std::vector<int>{6, 7}));
  mContainer.RemoveLineSetListener(&mLog);
  mContainer.SetLine(5, EmptyPatternLine(), true);
  EXPECT_EQ(mLog.mSet.size(), 2u);
}

// Line numbers outside 0-511 would have sized the lookup or been written
// before it: they are ignored.
TEST_F(PatternLineContainer, NumbersOutsideTheLinesAreIgnored) {
  for (int index : {-1, -600, 512, 100000}) {
    mContainer.SetLine(index, LineFromText(u"0:C-4......"), true);
  }
  EXPECT_EQ(mContainer.Lines().Count(), 0);
  EXPECT_TRUE(mLog.mSet.empty());

  TTestLineContainer source;
  source.mNumberOfLines = 4;
  for (int i = 0; i < 4; ++i) {
    source.SetLine(i, LineFromText(u"0:C-4......"), false);
  }
  mContainer.PasteLinesAt(source, 510);
  mContainer.PasteLinesAt(source, -2);
  EXPECT_EQ(StoredIndices(), (std::vector<int>{0, 1, 510, 511}));
  // First lines at the ends of int: nothing lands, nothing wraps.
  mContainer.PasteLinesAt(source, std::numeric_limits<int>::max() - 1);
  mContainer.PasteLinesAt(source, std::numeric_limits<int>::min());
  EXPECT_EQ(StoredIndices(), (std::vector<int>{0, 1, 510, 511}));

  // A stored line read again with another number moves in the lookup; one
  // with a number no line has leaves it.
  mContainer.Lines()[1].FromString(u"9:D-4......");
  EXPECT_EQ(Text(9), "D-4......");
  EXPECT_TRUE(mContainer.LineIsEmpty(1));
  mLog.TakeChanges();
  mContainer.Lines()[1].FromString(u"700:E-4......");
  EXPECT_TRUE(mContainer.LineIsEmpty(9));
  EXPECT_EQ(mLog.TakeChanges(), TTexts{});
  // The line numbered 700 is still in the list, though no lookup reaches it.
  EXPECT_EQ(mContainer.Lines().Count(), 4);
}

TEST_F(PatternLineContainer, LineEditsAreOneUndoStepEach) {
  // The clock stands still, so the two steps below are kept apart by their scopes and not by time.
  mDocument.SetUndoClock([]() -> uint64_t { return 0; });
  {
    TUndoManeuverScope step(&mDocument);
    Set(5, u"C-4......");
  }
  EXPECT_EQ(VelmoraTest::Utf8(mDocument.UndoChain()->UndoName()), "Change Patternline");
  {
    TUndoManeuverScope step(&mDocument);
    Set(5, u"D-4......");
    Set(8, u"E-4......");
  }
  mLog.TakeChanges();
  mDocument.Undo();
  EXPECT_EQ(Text(5), "C-4......");
  EXPECT_TRUE(mContainer.LineIsEmpty(8));
  EXPECT_EQ(mLog.TakeChanges(), (TTexts{"8 E-4...... > -", "5 D-4...... > C-4......"}));
  mDocument.Undo();
  EXPECT_EQ(mContainer.Lines().Count(), 0);
  mDocument.Redo();
  mDocument.Redo();
  EXPECT_EQ(Text(5), "D-4......");
  EXPECT_EQ(Text(8), "E-4......");
  EXPECT_TRUE(mContainer.mSelectedPresetIsModified.Value());
}

TEST_F(PatternLineContainer, InsertingAndDeletingLinesShiftsTheRest) {
  Set(0, u"C-4......");
  Set(10, u"D-4......");
  Set(511, u"E-4......");
  mContainer.InsertLine(0);
  EXPECT_EQ(StoredIndices(), (std::vector<int>{1, 11}));
  mContainer.DeleteLine(5);
  EXPECT_EQ(StoredIndices(), (std::vector<int>{1, 10}));
  EXPECT_EQ(Text(10), "D-4......");

  Set(511, u"E-4......");
  Set(510, u"F-4......");
  // The last line has nothing after it to move up, so it is just emptied.
  mContainer.DeleteLine(511);
  EXPECT_EQ(StoredIndices(), (std::vector<int>{1, 10, 510}));
  mContainer.InsertLine(512);
  mContainer.DeleteLine(-1);
  EXPECT_EQ(StoredIndices(), (std::vector<int>{1, 10, 510}));
}

TEST_F(PatternLineContainer, CopiesAndClearsAllLines) {
  TTestLineContainer source;
  source.SetLine(3, LineFromText(u"0:C-4......"), false);
  source.SetLine(511, LineFromText(u"0:D-4......"), false);
  Set(4, u"E-4......");
  mContainer.CopyFrom(source);
  EXPECT_EQ(StoredIndices(), (std::vector<int>{3, 511}));
  mContainer.Clear();
  EXPECT_EQ(mContainer.Lines().Count(), 0);
  EXPECT_FALSE(mContainer.HasNonEmptyLines());
}

TEST_F(PatternLineContainer, SwapsColumnsInEveryLine) {
  Set(1, u"C-4......,D-4......,0A01");
  Set(2, u"---......,E-4......,0000,0B02");
  mContainer.SwapNoteColumns(0, 1);
  mContainer.SwapEffectColumns(0, 1);
  EXPECT_EQ(Text(1), "D-4......,C-4......,0000,0A01");
  EXPECT_EQ(Text(2), "E-4......,0B02");
  mContainer.SwapNoteColumns(0, -1);
  EXPECT_EQ(Text(2), "E-4......,0B02");
}

TEST_F(PatternLineContainer, CursorPositionsFollowTheShownSubColumns) {
  mContainer.mNoteColumns = 2;
  // One position for the note and two for each of the six other fields make 13. Two such columns
  // and one effect column of four positions make 30.
  EXPECT_EQ(mContainer.PositionsPerNoteColumn(), 13);
  EXPECT_EQ(mContainer.NumberOfSubColumns(), 30);
  mContainer.HideSubColumns();
  mContainer.mNoteColumns = 1;
  mContainer.mEffectColumns = 0;
  EXPECT_EQ(mContainer.NumberOfSubColumns(), 1);

  // Shown sub-columns (instrument, volume, panning, delay, effects), then
  // the field under positions 0 to 12 and the first position of each field.
  const struct {
    // A letter shows the sub-column, a dot hides it. Hidden fields take no positions, so with
    // ".VP.." the volume starts at 1 and the panning at 3. A hidden field still has a position,
    // the one where it would start: the delay gives 5 there.
    const char* mShown;
    std::vector<int> mFieldAt;
    std::vector<int> mFieldPosition;
  } cases[] = {
      {"IVPDS", {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}, {0, 1, 3, 5, 7, 9, 11}},
      {".VP..", {0, 2, 2, 3, 3, -1, -1, -1, -1, -1, -1, -1, -1}, {0, 1, 1, 3, 5, 5, 7}},
      {"I...S", {0, 1, 1, 5, 5, 6, 6, -1, -1, -1, -1, -1, -1}, {0, 1, 3, 3, 3, 3, 5}},
      {".....", {0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, {0, 1, 1, 1, 1, 1, 3}},
  };
  for (const auto& c : cases) {
    mContainer.mInstrument = c.mShown[0] == 'I';
    mContainer.mVolume = c.mShown[1] == 'V';
    mContainer.mPanning = c.mShown[2] == 'P';
    mContainer.mDelay = c.mShown[3] == 'D';
    mContainer.mSampleEffects = c.mShown[4] == 'S';
    std::vector<int> fieldAt;
    for (int position = 0; position < 13; ++position) {
      fieldAt.push_back(mContainer.NoteColumnFieldAt(position));
    }
    EXPECT_EQ(fieldAt, c.mFieldAt) << c.mShown;
    std::vector<int> fieldPosition;
    for (int field = 0; field < 7; ++field) {
      fieldPosition.push_back(mContainer.NoteColumnFieldPosition(field));
    }
    EXPECT_EQ(fieldPosition, c.mFieldPosition) << c.mShown;
    EXPECT_EQ(mContainer.NoteColumnFieldAt(-1), -1);
    EXPECT_EQ(mContainer.NoteColumnFieldPosition(7), -1);
  }
  std::vector<int> effectFields;
  for (int position = -1; position < 5; ++position) {
    effectFields.push_back(TPatternLineContainer::EffectColumnFieldAt(position));
  }
  EXPECT_EQ(effectFields, (std::vector<int>{-1, 0, 0, 1, 1, -1}));
  EXPECT_EQ(TPatternLineContainer::EffectColumnFieldPosition(1), 2);
  EXPECT_EQ(TPatternLineContainer::EffectColumnFieldPosition(2), -1);
}

// The second digit of a field goes up to 15 and a larger one is ignored, so 20 leaves C0 as it
// was. The first digit of the panning and both digits of the effect number take letters up to Z:
// 35 gives Z0, and 28 gives S0. Clearing with -1 empties the whole field, not one digit. The note
// at position 0 and the place past the end change nothing.
TEST_F(PatternLineContainer, TypedDigitsFillTheFieldUnderTheCursor) {
  // Every sub-column shown: instrument 1-2, volume 3-4, panning 5-6, delay
  // 7-8, sample effect number 9-10 and amount 11-12. The texts are note,
  // instrument, volume, panning, delay, effect number and amount.
  const TDigitCase cases[] = {
      {u"", 3, 12, "---..C0....0000"},       {u"---..C0", 4, 5, "---..C5....0000"},
      {u"---..C0", 4, 20, "---..C0....0000"}, {u"---..C5", 3, -1, "---........0000"},
      {u"---....", 5, 35, "---....Z0..0000"}, {u"", 1, 10, "---A0......0000"},
      {u"---A0", 2, 7, "---A7......0000"},    {u"---A0", 2, 16, "---A0......0000"},
      {u"", 7, 1, "---......100000"},         {u"", 9, 28, "---........S000"},
      {u"", 10, 30, "---........0U00"},       {u"", 12, 15, "---........000F"},
      {u"", 0, 5, "---........0000"},         {u"", 13, 5, "---........0000"},
  };
  for (const auto& c : cases) {
    TPatternLine before;
    before.PutNoteColumn(0, ParseNoteColumnText(c.mBefore), false);
    mContainer.SetLine(2, before, false);
    mContainer.SetNoteColumnFields(2, 0, c.mPosition, c.mDigit);
    const TPatternLineNoteColumn& after = mContainer.Line(2).NoteColumn(0);
    const std::string text = VelmoraTest::Utf8(
        NoteToText(after.mNote) + InstrumentToText(after.mInstrument) +
        VolPanToText(after.mVolume) + VolPanToText(after.mPanning) + DelayToText(after.mDelay) +
        EffectNumberToText(after.mEffectNumber) + EffectValueToText(after.mEffectValue));
    EXPECT_EQ(text, c.mAfter) << VelmoraTest::Utf8(TString(c.mBefore)) << " " << c.mPosition
                              << " " << c.mDigit;
  }

  // Clearing the sample effect number clears its amount too.
  TPatternLine line;
  line.PutNoteColumn(0, ParseNoteColumnText(u"C-4........0S40"), false);
  mContainer.SetLine(3, line, false);
  mContainer.SetNoteColumnFields(3, 0, 10, -1);
  EXPECT_EQ(ColumnsText(mContainer.Line(3)), "C-4......");
  EXPECT_TRUE(mContainer.Line(3).NoteColumn(0).mEffectValue.IsEmpty());
  // The lines here were set with false, so this entry comes from SetNoteColumnFields, which does
  // notify.
  EXPECT_EQ(mLog.mSet.back(), 3);
}

// Number digits go up to 35 and amount digits up to 15, so 16 changes nothing. Clearing the amount
// keeps the number, but clearing the number empties the whole column. Position 4 lies past the
// end.
TEST_F(PatternLineContainer, TypedDigitsFillEffectColumns) {
  const TDigitCase cases[] = {
      {u"0:0000", 0, 1, "1000"},  {u"0:1000", 1, 35, "1Z00"}, {u"0:1Z00", 2, 10, "1ZA0"},
      {u"0:1ZA0", 3, 3, "1ZA3"},  {u"0:1ZA3", 3, 16, "1ZA3"}, {u"0:1ZA3", 2, -1, "1Z00"},
      {u"0:1ZA3", 1, -1, "-"},    {u"0:0A20", 4, 3, "0A20"},
  };
  for (const auto& c : cases) {
    mContainer.SetLine(4, LineFromText(c.mBefore), false);
    mContainer.SetEffectColumnFields(4, 0, c.mPosition, c.mDigit);
    EXPECT_EQ(ColumnsText(mContainer.Line(4)), c.mAfter)
        << VelmoraTest::Utf8(TString(c.mBefore)) << " " << c.mPosition << " " << c.mDigit;
  }
}

TEST_F(PatternLineContainer, MidiCommandsMoveWithTheirInstrumentAndDelay) {
  TPatternLine line;
  line.PutNoteColumn(0, ParseNoteColumnText(u"OFF03..M110"), false);
  mContainer.SetLine(1, line, false);
  line.PutNoteColumn(0, ParseNoteColumnText(u"C-404..M220"), false);
  mContainer.SetLine(2, line, false);
  Set(3, u"D-405..C0");
  mContainer.MoveMidiCommands(0, 2);
  const TPatternLine& moved = mContainer.Line(1);
  EXPECT_EQ(moved.NoteColumn(0), ParseNoteColumnText(u"OFF......"));
  EXPECT_EQ(moved.NoteColumn(2), ParseNoteColumnText(u"---03..M110"));
  EXPECT_EQ(mContainer.Line(2).NoteColumn(0), ParseNoteColumnText(u"C-404....20"));
  EXPECT_EQ(mContainer.Line(2).NoteColumn(2), ParseNoteColumnText(u"---04..M220"));
  EXPECT_EQ(Text(3), "D-405..C0");

  // Moving a column onto itself or from a column that does not exist does nothing.
  mContainer.MoveMidiCommands(2, 2);
  mContainer.MoveMidiCommands(-1, 2);
  EXPECT_EQ(mContainer.Line(1).NoteColumn(2), ParseNoteColumnText(u"---03..M110"));
}

TEST_F(PatternLineContainer, EffectColumnZeroCarriesTheValueOfAMidiCommand) {
  mContainer.mNoteColumns = 2;
  Set(1, u"C-4......,---01..M1");
  Set(2, u"C-4......,---....M1");
  Set(3, u"---..M1..");
  const struct {
    int mLine;
    int mEffectColumn;
    bool mPanning;
    bool mInstrument;
    bool mHolds;
  } cases[] = {{1, 0, true, true, true},   {1, 1, true, true, false}, {1, 0, false, true, false},
               {2, 0, true, true, false},  {2, 0, true, false, true}, {3, 0, true, true, false},
               {4, 0, true, true, false}};
  for (const auto& c : cases) {
    mContainer.mPanning = c.mPanning;
    mContainer.mInstrument = c.mInstrument;
    EXPECT_EQ(mContainer.EffectColumnHoldsMidiValue(c.mLine, c.mEffectColumn), c.mHolds)
        << c.mLine << " " << c.mEffectColumn;
  }
  mContainer.mPanning = true;
  mContainer.mNoteColumns = 0;
  EXPECT_FALSE(mContainer.EffectColumnHoldsMidiValue(1, 0));
}

TEST_F(PatternLineContainer, ScanningRemovesNoteOffsAndCutsUpToTheNextNote) {
  Set(4, u"C-4......");
  Set(6, u"OFF......");
  Set(8, u"---..C0..");
  Set(9, u"---....C2");
  Set(12, u"D-4......");
  Set(14, u"OFF..C3C4");
  int position = -1;
  // The scan starts at the given line, goes backwards if the last argument is true, and puts the
  // line it stops at into position. From 5 it finds the note-off on 6 and returns 1; backwards
  // from 11 it finds the panning cut on 9 and returns 3. With nothing left to find it returns -1.
  EXPECT_EQ(mContainer.ScanColumn(0, 5, position, false), 1);
  EXPECT_EQ(position, 6);
  EXPECT_EQ(mContainer.ScanColumn(0, 11, position, true), 3);
  EXPECT_EQ(position, 9);
  EXPECT_EQ(mContainer.ScanColumn(0, 64, position, false), -1);
  EXPECT_EQ(mContainer.ScanColumn(0, 15, position, false), -1);

  EXPECT_EQ(mContainer.ScanColumnForward(0, 4), 0);
  EXPECT_EQ(StoredIndices(), (std::vector<int>{4, 12, 14}));
  EXPECT_EQ(mContainer.ScanColumnForward(0, 12), -1);
  EXPECT_EQ(StoredIndices(), (std::vector<int>{4, 12}));

  Set(2, u"OFF..C1..");
  Set(3, u"---....C2");
  EXPECT_EQ(mContainer.ScanColumnBackward(0, 4), -1);
  EXPECT_EQ(StoredIndices(), (std::vector<int>{4, 12}));
  Set(1, u"E-4......");
  Set(2, u"OFF......");
  EXPECT_EQ(mContainer.ScanColumnBackward(0, 4), 0);
  EXPECT_EQ(StoredIndices(), (std::vector<int>{1, 4, 12}));
}

TEST_F(PatternLineContainer, SampleEffectCommandsAreTheNoteColumnCommandsOfTheSample) {
  const struct {
    const char* mNumber;
    bool mAllowed;
  } cases[] = {{"0A", true},  {"0C", true},  {"0N", true},  {"0S", true},  {"0L", false},
               {"0P", false}, {"0W", false}, {"0J", false}, {"0X", false}, {"0F", false},
               {"ZT", false}, {"1A", false}, {"00", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(mContainer.IsSampleEffectCommandAllowed(MakeCharPair(c.mNumber[0], c.mNumber[1])),
              c.mAllowed)
        << c.mNumber;
  }
}

}  // namespace

}  // namespace velmora
