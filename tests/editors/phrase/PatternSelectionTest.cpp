/*
 * Checks how a selection in a phrase is started, extended, moved, clamped and compared, and what
 * part of a phrase the clipboard copies for it. Columns are numbered with the note columns first
 * and the effect columns after them. The sub-column range has its minimum in the first selected
 * column and its maximum in the last, so the minimum may be the larger number. The tests turn a
 * selection into one string and compare that, which covers ranges and anchor together.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "editors/phrase/PatternSelection.h"
#include "editors/phrase/PhraseLinesTestSupport.h"
#include "model/song/PatternClipboard.h"

namespace velmora {

using PhraseLinesTest::MakePhrase;
using PhraseLinesTest::PhraseLinesFixture;
using PhraseLinesTest::PutEffect;
using PhraseLinesTest::PutField;
using PhraseLinesTest::PutNote;

namespace {

// Ranges print with both ends included. The anchor prints as track, line, column, sub-column, the
// order in which Begin takes them, so Begin(p, 0, 5, 0, 4) ends in "a0,5,0,4".
std::string Describe(const TPatternSelection& s) {
  const auto range = [](const TRange<int>& r) {
    return std::to_string(r.mMin) + ".." + std::to_string(r.mMax);
  };
  return "t" + range(s.mTracks) + " c" + range(s.mColumns) + " s" + range(s.mSubColumns) + " l" +
         range(s.mLines) + " a" + std::to_string(s.mAnchorTrack) + "," +
         std::to_string(s.mAnchorLine) + "," + std::to_string(s.mAnchorColumn) + "," +
         std::to_string(s.mAnchorSubColumn);
}

}  // namespace

class PatternSelectionTest : public PhraseLinesFixture {};

// Two note columns with every field (13 positions each) and, where a case
// asks, one effect column.
TEST_F(PatternSelectionTest, OperationsGiveThePartsRanges) {
  const TPtr<TInstrumentPhrase> phrase = MakePhrase(64);
  phrase->SetNumberOfVisibleNoteColumns(2);
  TInstrumentPhrase& p = *phrase;
  const struct {
    const char* mName;
    int mEffectColumns;
    // The operation works on the shared phrase p, whose effect column count is set just before it
    // runs; the selection is new in each case.
    std::function<void(TPatternSelection&)> mRun;
    const char* mExpected;
  } cases[] = {
      {"a new selection is cleared", 0, [](TPatternSelection&) {},
       "t-1..-1 c-1..-1 s-1..-1 l-1..-1 a0,0,0,0"},
      {"begin on the volume's second digit", 0,
       [&](TPatternSelection& s) { s.Begin(p, 0, 5, 0, 4); }, "t0..0 c0..0 s3..4 l5..5 a0,5,0,4"},
      {"begin on the note", 0, [&](TPatternSelection& s) { s.Begin(p, 0, 5, 1, 0); },
       "t0..0 c1..1 s0..0 l5..5 a0,5,1,0"},
      {"whole columns to the right", 1,
       [&](TPatternSelection& s) {
         // Sub-column -1 asks for whole columns. The range ends at 3 because column 2 is the
         // effect column, which has the four positions 0 to 3.
         s.Begin(p, 0, 2, 0, -1);
         s.ExtendTo(p, 0, 9, 2, -1);
       },
       "t0..0 c0..2 s0..3 l2..9 a0,2,0,-1"},
      {"a whole column within itself", 0,
       [&](TPatternSelection& s) {
         s.Begin(p, 0, 4, 1, -1);
         s.ExtendTo(p, 0, 4, 1, -1);
       },
       "t0..0 c1..1 s0..12 l4..4 a0,4,1,-1"},
      {"extending left keeps the last sub-column", 0,
       [&](TPatternSelection& s) {
         // Both ends widen to whole fields: position 4 is the second volume digit and pulls the
         // start back to 3, while 6 already ends the panning field. The anchor keeps the raw
         // position 6.
         s.Begin(p, 0, 9, 1, 6);
         s.ExtendTo(p, 0, 3, 0, 4);
       },
       "t0..0 c0..1 s3..6 l3..9 a0,9,1,6"},
      {"inside the anchor column, ordered by field", 0,
       [&](TPatternSelection& s) {
         // Within one column the smaller position becomes the minimum. Position 2 is the second
         // instrument digit, so the range starts at 1.
         s.Begin(p, 0, 1, 0, 8);
         s.ExtendTo(p, 0, 1, 0, 2);
       },
       "t0..0 c0..0 s1..8 l1..1 a0,1,0,8"},
      {"all columns of two note columns", 0,
       [&](TPatternSelection& s) {
         s.SelectAllColumns(p, {0, 0}, {0, 63});
       },
       "t0..0 c0..1 s0..12 l0..63 a0,0,0,0"},
      {"all columns with one effect column", 1,
       [&](TPatternSelection& s) {
         s.SelectAllColumns(p, {0, 0}, {0, 63});
       },
       "t0..0 c0..2 s0..3 l0..63 a0,0,0,0"},
      {"a whole track", 1, [&](TPatternSelection& s) { s.SelectTrack(p, 0); },
       "t0..0 c0..2 s0..3 l0..63 a0,0,0,0"},
      {"the first effect column", 1, [&](TPatternSelection& s) { s.SelectColumn(p, 0, 2); },
       "t0..0 c2..2 s0..3 l0..63 a0,0,0,0"},
      {"a field of the effect column", 1,
       [&](TPatternSelection& s) {
         // Position 3 of an effect column belongs to its amount, which spans 2 to 3.
         s.SelectField(p, 0, 2, 3, {4, 7});
       },
       "t0..0 c2..2 s2..3 l4..7 a0,0,0,0"},
      {"a field of a note column", 0, [&](TPatternSelection& s) { s.SelectField(p, 0, 1, 11); },
       "t0..0 c1..1 s11..12 l0..63 a0,0,0,0"},
      {"move within the phrase", 1,
       [&](TPatternSelection& s) {
         s.SelectField(p, 0, 0, 3, {4, 7});
         s.Move(p, 1, 10);
       },
       "t0..0 c1..1 s3..4 l14..17 a0,0,0,0"},
      {"move past the end clamps", 1,
       [&](TPatternSelection& s) {
         s.Begin(p, 0, 60, 1, 12);
         s.Move(p, 5, 10);
       },
       "t0..0 c2..2 s3..3 l63..63 a0,60,1,12"},
      {"a selection of track -1 is left alone", 0,
       [&](TPatternSelection& s) {
         // Columns and lines still shift, -1 + 3 = 2, but without clamping: column 2 is kept
         // although the phrase has just columns 0 and 1 here.
         s.Clear();
         s.Move(p, 3, 3);
       },
       "t-1..-1 c2..2 s-1..-1 l2..2 a0,0,0,0"},
  };
  for (const auto& c : cases) {
    p.SetNumberOfVisibleEffectColumns(c.mEffectColumns);
    TPatternSelection selection;
    c.mRun(selection);
    EXPECT_EQ(Describe(selection), c.mExpected) << c.mName;
  }
}

TEST_F(PatternSelectionTest, ClampingAfterColumnsWentAway) {
  const TPtr<TInstrumentPhrase> phrase = MakePhrase(64);
  phrase->SetNumberOfVisibleNoteColumns(3);
  phrase->SetNumberOfVisibleEffectColumns(2);
  TPatternSelection selection;
  selection.Begin(*phrase, 0, 70, 4, 3);
  selection.ExtendTo(*phrase, 0, 80, 2, 12);
  EXPECT_EQ(Describe(selection), "t0..0 c2..4 s11..3 l70..80 a0,70,4,3");
  phrase->SetNumberOfVisibleNoteColumns(1);
  phrase->SetNumberOfVisibleEffectColumns(0);
  phrase->SetSampleEffectsColumnVisible(false);
  // The minimum sub-column 11 drops to 8, the last of the nine positions, while the maximum 3
  // already fits. Clamping does not reorder them, so 8..3 remains within a single column. The
  // anchor's line and column are clamped as well.
  selection.ClampToContainer(*phrase);
  // One note column of nine positions is left, and 64 lines.
  EXPECT_EQ(Describe(selection), "t0..0 c0..0 s8..3 l63..63 a0,63,0,3");
}

TEST_F(PatternSelectionTest, ContainmentAndSubColumnRanges) {
  const TPtr<TInstrumentPhrase> phrase = MakePhrase(64);
  phrase->SetNumberOfVisibleNoteColumns(2);
  phrase->SetNumberOfVisibleEffectColumns(1);
  TPatternSelection selection;
  selection.Begin(*phrase, 0, 4, 0, 5);
  selection.ExtendTo(*phrase, 0, 6, 2, 1);
  // Columns 0..2, sub-columns 5 in the first to 1 in the last, lines 4..6.
  const struct {
    int mLine, mColumn, mSubColumn;
    // A column counts as inside without regard to the sub-column, so position 4 of column 0 is in
    // by column but out by position. The middle column accepts all its positions.
    bool mColumnIn, mPositionIn;
  } cases[] = {
      {4, 0, 4, true, false},  {4, 0, 5, true, true},   {5, 1, 0, true, true},
      {6, 1, 12, true, true},  {6, 2, 1, true, true},   {6, 2, 2, true, false},
      {3, 1, 5, false, false}, {7, 0, 6, false, false}, {5, 3, 0, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(selection.ContainsColumn(0, c.mLine, c.mColumn), c.mColumnIn)
        << c.mLine << "/" << c.mColumn;
    EXPECT_EQ(selection.ContainsPosition(0, c.mLine, c.mColumn, c.mSubColumn), c.mPositionIn)
        << c.mLine << "/" << c.mColumn << "/" << c.mSubColumn;
  }
  EXPECT_TRUE(selection.ContainsTrackAndLine(0, 6));
  EXPECT_FALSE(selection.ContainsTrackAndLine(1, 6));
  // Columns before the last end at their position count, 13, one past their final position. The
  // last column ends at the selection's own maximum, 1.
  EXPECT_EQ(selection.SubColumnRange(*phrase, 0, 0), (TRange<int>{5, 13}));
  EXPECT_EQ(selection.SubColumnRange(*phrase, 0, 1), (TRange<int>{0, 13}));
  EXPECT_EQ(selection.SubColumnRange(*phrase, 0, 2), (TRange<int>{0, 1}));

  // Equal without the anchor; not when a range differs.
  TPatternSelection other = selection;
  other.mAnchorLine = 40;
  other.mAnchorSubColumn = 2;
  EXPECT_TRUE(other == selection);
  // The maximum was 1, so this changes a range and not just the anchor.
  other.mSubColumns.mMax = 3;
  EXPECT_TRUE(other != selection);
  TPatternSelection cleared;
  EXPECT_FALSE(cleared.IsValid());
  EXPECT_TRUE(selection.IsValid());
}

// The clipboard's block copy through the selection's small form copies the
// fields of the selected sub-columns only.
TEST_F(PatternSelectionTest, ABlockCopyTakesTheSelectedSubColumns) {
  const TPtr<TInstrumentPhrase> phrase = MakePhrase(16);
  phrase->SetNumberOfVisibleNoteColumns(2);
  phrase->SetNumberOfVisibleEffectColumns(1);
  for (int line = 0; line < 4; ++line) {
    for (int column = 0; column < 2; ++column) {
      // Each line gets its own note, 48 to 51, so a copied line can be recognised by its value.
      PutNote(*phrase, line, column, 48 + line, 1);
      PutField(*phrase, line, column, TPatternLineContainer::kVolumeField, "40");
      PutField(*phrase, line, column, TPatternLineContainer::kDelayField, "10");
    }
    PutEffect(*phrase, line, 0, "0A", 0x20);
  }
  TPatternSelection selection;
  // From the volume of column 0 to the effect number of the effect column.
  selection.Begin(*phrase, 0, 1, 0, 3);
  // Position 0 widens to the whole effect number, 0 to 1, which is why the last column's cursor
  // range below is {0, 1}.
  selection.ExtendTo(*phrase, 0, 2, 2, 0);
  const TPatternClipboard::TSelection small = selection.ClipboardSelection(*phrase);
  EXPECT_EQ(small.mColumns, (TRange<int>{0, 2}));
  EXPECT_EQ(small.mLines, (TRange<int>{1, 2}));
  EXPECT_EQ(small.CursorRange(0), (TRange<int>{3, 13}));
  EXPECT_EQ(small.CursorRange(1), (TRange<int>{0, 13}));
  EXPECT_EQ(small.CursorRange(2), (TRange<int>{0, 1}));

  TPtr<TPatternClipboard> clipboard(new TPatternClipboard());
  TPatternClipboard::TBlockBuffer& buffer = clipboard->BlockBuffer();
  buffer.Copy(*phrase, small, TPatternClipboard::FullMask());
  ASSERT_EQ(buffer.LineCount(), 2);
  const auto& columns = *buffer.Columns().At(0);
  ASSERT_EQ(columns.NodeCount(), 3);
  // The sub-column masks the paste applies: column 0 from the volume on,
  // column 1 whole, the effect column's number only.
  const auto mask = [&](int column) {
    std::string bits;
    auto& list = columns.At(column)->SubColumnMask();
    // The seven entries are note, instrument, volume, panning, delay, effect number and effect
    // amount. An effect column uses the last two, so its number alone gives "0000010".
    for (int i = 0; i < 7; ++i) bits += list[i].Value() ? '1' : '0';
    return bits;
  };
  EXPECT_EQ(mask(0), "0011111");
  EXPECT_EQ(mask(1), "1111111");
  EXPECT_EQ(mask(2), "0000010");
  EXPECT_EQ(columns.At(1)->Lines()[0].NoteColumn(0).mNote.mValue, 49);
}

}  // namespace velmora
