#include <gtest/gtest.h>

#include "PhraseEditorViewTestSupport.h"
#include "editors/phrase/InstrumentPhraseEditorHeaderView.h"
#include "model/instrument/InstrumentPhrase.h"

namespace velmora {

// Drops inside the phrase, driven through the view's drop handlers with
// the drag content the view makes of its selection.
class PhraseEditorDragDropTest : public PhraseEditorViewFixture {
 protected:
  ~PhraseEditorDragDropTest() override { SetDragContent(nullptr); }

  int YOfLine(int line) const {
    return Content().AbsoluteOrigin().mY + Content().RowTop(line) + Content().LineHeight() / 2;
  }
  // The middle of a column (note columns first, then effect columns).
  int XOfColumn(int column) const {
    const int width = column < Phrase().NumberOfVisibleNoteColumns() ? Content().NoteColumnWidth()
                                                                     : Content().EffectColumnWidth();
    return Content().AbsoluteOrigin().mX + Content().ColumnSpanWidth(0, column) + width / 2;
  }
  void Select(int firstColumn, int lastColumn, int firstLine, int lastLine) {
    SelectBlock(*View().Selection(), firstColumn, lastColumn, firstLine, lastLine);
  }
  // Grabs the selection at (x, y) and makes it the running drag.
  TPtr<TInstrumentPhraseSelectionDragContent> Grab(int x, int y) {
    TPtr<TInstrumentPhraseSelectionDragContent> content = View().CreateSelectionDragContent(x, y);
    SetDragContent(content.Get());
    return content;
  }
  void Drop(TDragContent* content, int x, int y, int operation) {
    SetDragContent(content);
    Gesture([&] { View().OnDrop(x, y, content, operation); });
  }
  std::vector<int> Notes(int column, int lines = 8) const { return NotesOf(column, lines); }
};

// Without Control the source is cleared first; with it the source stays.
// Either way one named step, and undo brings back the lines before.
TEST_F(PhraseEditorDragDropTest, MoveClearsTheSourceCopyKeepsItOneStepEach) {
  struct TCase {
    int mOperation;
    int mTarget;
    std::vector<int> mNotes;
  };
  // A move onto the lines it overlaps keeps what it pasted.
  for (const TCase& c : {TCase{kDragMove, 4, {0, 48, 0, 0, 50, 51, 0, 0}},
                         TCase{kDragCopy, 4, {0, 48, 50, 51, 50, 51, 0, 0}},
                         TCase{kDragMove, 3, {0, 48, 0, 50, 51, 0, 0, 0}},
                         TCase{kDragCopy, 3, {0, 48, 50, 50, 51, 0, 0, 0}}}) {
    Put(1, 0, 48, 255, "FF", "FF");
    Put(2, 0, 50, 255, "FF", "FF");
    Put(3, 0, 51, 255, "FF", "FF");
    Settle();
    const std::string before = PhraseXml();
    Select(0, 0, 2, 3);
    const auto content = Grab(XOfColumn(0), YOfLine(2));
    Drop(content.Get(), XOfColumn(0), YOfLine(c.mTarget), c.mOperation);
    EXPECT_EQ(Notes(0), c.mNotes) << c.mOperation << " to " << c.mTarget;
    EXPECT_EQ(StepCount(), 1) << c.mOperation;
    EXPECT_EQ(LastStepName(), "Drag&Drop Selection in Phrase");
    EXPECT_EQ(View().Selection()->mLines, (TRange<int>{c.mTarget, c.mTarget + 1}));
    mpSong->Undo();
    EXPECT_EQ(PhraseXml(), before) << c.mOperation;
  }
}

// Grabbed on its second line and second column, the block lands with that
// cell under the mouse.
TEST_F(PhraseEditorDragDropTest, TheGrabPointStaysUnderTheMouse) {
  Put(4, 0, 60, 255, "FF", "FF");
  Put(5, 1, 62, 255, "FF", "FF");
  Select(0, 1, 4, 5);
  const auto content = Grab(XOfColumn(1), YOfLine(5));
  EXPECT_EQ(content->mGrabOffsetY, Content().LineHeight() + Content().LineHeight() / 2);
  EXPECT_FALSE(content->mWholeRows);
  const TPatternSelection target = View().DropSelectionAt(XOfColumn(2), YOfLine(20));
  EXPECT_EQ(target.mLines, (TRange<int>{19, 20}));
  EXPECT_EQ(target.mColumns, (TRange<int>{1, 2}));
  Drop(content.Get(), XOfColumn(1), YOfLine(11), kDragMove);
  EXPECT_EQ(NoteAt(10, 0), 60);
  EXPECT_EQ(NoteAt(11, 1), 62);
  EXPECT_EQ(NoteAt(4, 0), kPatternLineNoteEmpty);
  EXPECT_EQ(NoteAt(5, 1), kPatternLineNoteEmpty);
}

TEST_F(PhraseEditorDragDropTest, ASelectionOverEveryColumnMovesByLinesOnly) {
  Put(0, 1, 55, 255, "FF", "FF");
  Select(0, 3, 0, 1);
  const auto content = Grab(XOfColumn(0), YOfLine(0));
  EXPECT_TRUE(content->mWholeRows);
  Drop(content.Get(), XOfColumn(3), YOfLine(6), kDragMove);
  EXPECT_EQ(NoteAt(6, 1), 55);
  EXPECT_EQ(NoteAt(0, 1), kPatternLineNoteEmpty);
  EXPECT_EQ(View().Selection()->mColumns, (TRange<int>{0, 3}));
}

// At or below the last line the block would be pulled back onto it: the
// drop changes nothing and only the selection goes.
TEST_F(PhraseEditorDragDropTest, ADropPastTheEndClearsTheSelectionOnly) {
  Phrase().SetNumberOfLines(16);
  View().SetCursorLine(15, 1);
  Put(10, 0, 48, 255, "FF", "FF");
  Settle();
  const std::string before = PhraseXml();
  for (const int line : {16, 17}) {
    Select(0, 0, 10, 11);
    const auto content = Grab(XOfColumn(0), YOfLine(10));
    EXPECT_FALSE(View().DropSelectionAt(XOfColumn(0), YOfLine(line)).IsValid()) << line;
    Drop(content.Get(), XOfColumn(0), YOfLine(line), kDragMove);
    EXPECT_FALSE(View().Selection()->IsValid()) << line;
    EXPECT_EQ(PhraseXml(), before) << line;
    EXPECT_EQ(StepCount(), 0) << line;
  }
  // One line higher it lands on the last line.
  Select(0, 0, 10, 11);
  const auto content = Grab(XOfColumn(0), YOfLine(10));
  EXPECT_EQ(View().DropSelectionAt(XOfColumn(0), YOfLine(15)).mLines, (TRange<int>{15, 15}));
}

// Note column i dropped on boundary d ends at d - 1 when moving right and
// at d when moving left; on its own boundaries nothing moves.
TEST_F(PhraseEditorDragDropTest, AColumnDropMovesItToTheBoundary) {
  Phrase().SetNumberOfVisibleNoteColumns(4);
  struct TCase {
    int mColumn;
    int mBoundary;
    std::vector<int> mOrder;
    int mCursor;
  };
  for (const TCase& c : {TCase{0, 3, {49, 50, 48, 51}, 2}, TCase{3, 1, {48, 51, 49, 50}, 1},
                         TCase{0, 0, {48, 49, 50, 51}, -1}, TCase{0, 1, {48, 49, 50, 51}, 0},
                         TCase{1, 4, {48, 50, 51, 49}, 3}}) {
    for (int column = 0; column < 4; ++column) Put(0, column, 48 + column, 255, "FF", "FF");
    Settle();
    const std::string before = PhraseXml();
    Phrase().SetCursorInNoteColumn(0, 2);
    const TPtr<TInstrumentPhraseColumnDragContent> content(
        new TInstrumentPhraseColumnDragContent(&View(), &Phrase(), c.mColumn, true));
    SetDragContent(content.Get());
    // The left edge of column d is boundary d; past the lines is N.
    const int x = c.mBoundary < 4 ? XOfColumn(c.mBoundary)
                                  : Content().AbsoluteOrigin().mX + Content().Width() + 2;
    ASSERT_EQ(View().DropColumnAt(x), c.mBoundary);
    Drop(content.Get(), x, YOfLine(0), kDragMove);
    std::vector<int> order;
    for (int column = 0; column < 4; ++column) order.push_back(NoteAt(0, column));
    EXPECT_EQ(order, c.mOrder) << c.mColumn << " to " << c.mBoundary;
    if (c.mCursor >= 0) {
      EXPECT_EQ(Phrase().CursorNoteColumnIndex(), c.mCursor) << c.mColumn << " to " << c.mBoundary;
    }
    if (c.mOrder != std::vector<int>{48, 49, 50, 51}) {
      mpSong->Undo();
      EXPECT_EQ(PhraseXml(), before);
    }
  }
}

TEST_F(PhraseEditorDragDropTest, EffectColumnsMoveAmongEffectColumnsOnly) {
  PutFx(0, 0, "0A", 1);
  PutFx(0, 1, "0B", 2);
  const TPtr<TInstrumentPhraseColumnDragContent> content(
      new TInstrumentPhraseColumnDragContent(&View(), &Phrase(), 1, false));
  SetDragContent(content.Get());
  // Over a note column the boundary is the first effect column's.
  EXPECT_EQ(View().DropColumnAt(XOfColumn(0)), 2);
  Drop(content.Get(), XOfColumn(0), YOfLine(0), kDragMove);
  EXPECT_EQ(int(TPatternLine(Phrase().Line(0), 0).EffectColumn(0).mValue.mValue), 2);
  EXPECT_EQ(Phrase().CursorEffectColumnIndex(), 0);
}

// Columns and blocks of another phrase, other kinds of drags and copied
// columns are refused.
TEST_F(PhraseEditorDragDropTest, ForeignAndCopiedDropsAreRefused) {
  TInstrumentPhrase* other = Generator().InsertPhrase(1);
  ASSERT_NE(other, nullptr);
  const TPtr<TInstrumentPhraseColumnDragContent> column(
      new TInstrumentPhraseColumnDragContent(&View(), &Phrase(), 0, true));
  const TPtr<TInstrumentPhraseColumnDragContent> foreign(
      new TInstrumentPhraseColumnDragContent(&View(), other, 0, true));
  const TPtr<TDragContent> plain(new TDragContent(&View()));
  Select(0, 0, 0, 0);
  const auto selection = View().CreateSelectionDragContent(XOfColumn(0), YOfLine(0));
  EXPECT_TRUE(View().CanAcceptDrop(0, 0, selection.Get(), kDragMove));
  EXPECT_TRUE(View().CanAcceptDrop(0, 0, selection.Get(), kDragCopy));
  EXPECT_TRUE(View().CanAcceptDrop(0, 0, column.Get(), kDragMove));
  EXPECT_FALSE(View().CanAcceptDrop(0, 0, column.Get(), kDragCopy));
  EXPECT_FALSE(View().CanAcceptDrop(0, 0, plain.Get(), kDragMove));
  SetDragContent(foreign.Get());
  EXPECT_EQ(View().DropColumnAt(XOfColumn(1)), -1);
  Put(0, 0, 48, 255, "FF", "FF");
  Settle();
  const std::string before = PhraseXml();
  Drop(foreign.Get(), XOfColumn(1) + Content().NoteColumnWidth(), YOfLine(0), kDragMove);
  EXPECT_EQ(PhraseXml(), before);
  EXPECT_EQ(StepCount(), 0);
}

// Hovering keeps the preview and the marker; leaving clears both.
TEST_F(PhraseEditorDragDropTest, HoverShowsTheTargetAndLeavingClearsIt) {
  Select(0, 0, 2, 3);
  const auto content = Grab(XOfColumn(0), YOfLine(2));
  View().OnDragOver(XOfColumn(1), YOfLine(5), content.Get());
  EXPECT_EQ(View().DropPreviewSelection().mLines, (TRange<int>{5, 6}));
  EXPECT_EQ(View().DropPreviewSelection().mColumns, (TRange<int>{1, 1}));
  View().OnDragLeave(0, 0, content.Get());
  EXPECT_FALSE(View().DropPreviewSelection().IsValid());
  EXPECT_EQ(View().DropMarkerColumn(), -1);
}

}  // namespace velmora
