#include <gtest/gtest.h>

#include <vector>

#include "PhraseEditorViewTestSupport.h"
#include "editors/phrase/InstrumentPhraseEditorHeaderView.h"
#include "editors/phrase/InstrumentPhraseEditorPropertiesView.h"
#include "gui/views/ScrollBar.h"
#include "gui/views/ScrollerView.h"

namespace velmora {

namespace {

// The gesture clock of the held-pointer tests.
uint64_t gSelectionNow = 1000;
uint64_t SelectionClock() { return gSelectionNow; }

// The gesture clock while it lives.
struct TScopedSelectionClock {
  TScopedSelectionClock() { TGuiEventTarget::SetClock(&SelectionClock); }
  ~TScopedSelectionClock() { TGuiEventTarget::SetClock(nullptr); }
};

}  // namespace

// Points in the window: the middle of a line's row and of a column's
// sub-column cell.
class PhraseEditorSelectionTest : public PhraseEditorViewFixture {
 protected:
  int YOfLine(int line) const {
    return Content().AbsoluteOrigin().mY + Content().RowTop(line) + Content().LineHeight() / 2;
  }
  // The middle of note column `column`'s field.
  int XOfNoteField(int column, int field) const {
    const int left = Content().AbsoluteOrigin().mX + column * Content().NoteColumnWidth();
    if (field == TPatternLineContainer::kNoteField) return left + 4;
    const int short2 = Content().ShortFieldWidth();
    const int index = (Phrase().NoteColumnFieldPosition(field) - 1) / 2;
    return left + Content().NoteFieldWidth() + index * short2 + short2 / 2;
  }
  void Click(int x, int y) {
    Gesture([&] {
      mRig.Mouse(kMouseLeftDown, mpWindow.Get(), false, TPoint{x, y});
      mRig.Mouse(kMouseLeftUp, mpWindow.Get(), false, TPoint{x, y});
    });
  }
  TPatternSelection& Selected() const { return *View().Selection(); }
  int XOverLeftNumbers() const {
    const TRect numbers = View().LeftLineNumbers().AbsoluteRect();
    return numbers.mX + numbers.mWidth / 2;
  }
  // Three timer ticks with the pointer beside the lines: a step on the
  // first, none on the second, one on the third.
  void ExpectSidewaysScrollAtOnceThenEverySecondTick() {
    const TScrollerView& scroller = View().Scroller();
    const int start = scroller.HorizontalOffset();
    std::vector<int> offsets;
    for (int tick = 0; tick < 3; ++tick) {
      View().OnTimer();
      offsets.push_back(scroller.HorizontalOffset());
    }
    EXPECT_GT(offsets[0], start);
    EXPECT_EQ(offsets[1], offsets[0]);
    EXPECT_GT(offsets[2], offsets[1]);
  }
};

TEST_F(PhraseEditorSelectionTest, PointsMapToLinesAndFields) {
  Phrase().SetCurrentLine(10);
  for (const int line : {0, 9, 10, 11, 20}) {
    EXPECT_EQ(View().LineAtY(YOfLine(line)), line) << line;
  }
  using C = TPatternLineContainer;
  struct TCase {
    int mColumn;
    int mField;
  };
  for (const TCase c : {TCase{0, C::kNoteField}, TCase{0, C::kVolumeField},
                        TCase{1, C::kInstrumentField}, TCase{1, C::kDelayField}}) {
    const int x = XOfNoteField(c.mColumn, c.mField);
    EXPECT_EQ(View().ColumnAtX(x), c.mColumn) << c.mField;
    EXPECT_EQ(View().SubColumnAtX(x), Phrase().NoteColumnFieldPosition(c.mField)) << c.mField;
  }
  const int effects = Content().AbsoluteOrigin().mX + 2 * Content().NoteColumnWidth();
  EXPECT_EQ(View().ColumnAtX(effects + 2), 2);
  EXPECT_EQ(View().ColumnAtX(effects + Content().EffectColumnWidth() + 2), 3);
  EXPECT_EQ(View().SubColumnAtX(effects + 2 * Content().CellWidth() + 1), 2);
}

// A point below the last line reads as the phrase length; the selection
// keeps to the lines of the phrase, so block edits never reach past it.
TEST_F(PhraseEditorSelectionTest, SelectionsStopAtTheLastLine) {
  Phrase().SetNumberOfLines(16);
  View().SetCursorLine(15, 1);
  const int below = YOfLine(17);
  ASSERT_EQ(View().LineAtY(below), 16);
  const int x = XOfNoteField(0, TPatternLineContainer::kNoteField);
  View().SelectToPoint(x, YOfLine(12), false, false);
  View().SelectToPoint(x, below, true, false);
  EXPECT_EQ(Selected().mLines.mMin, 12);
  EXPECT_EQ(Selected().mLines.mMax, 15);
  // The block editor clears within the phrase only.
  Put(15, 0, 50, 255, "FF", "FF");
  Gesture([&] {
    View().BlockEditor().Clear(TInstrumentPhraseEditor::kBlockScope, Selected(),
                               LineEditTest::FullFieldMask());
  });
  EXPECT_EQ(NoteAt(15), kPatternLineNoteEmpty);
  EXPECT_EQ(Selected().mLines.mMax, 15);
}

TEST_F(PhraseEditorSelectionTest, AClickSelectsTheCellAndMovesTheCursorColumn) {
  SetEditMode(false);
  View().SetCursorLine(4, 1);
  const int x = XOfNoteField(1, TPatternLineContainer::kVolumeField);
  Click(x, YOfLine(7));
  EXPECT_EQ(Phrase().CursorNoteColumnIndex(), 1);
  EXPECT_EQ(Phrase().CursorSubColumnInNoteColumn(),
            Phrase().NoteColumnFieldPosition(TPatternLineContainer::kVolumeField));
  EXPECT_EQ(View().CursorLine(), 4);
  ASSERT_TRUE(Selected().IsValid());
  EXPECT_EQ(Selected().mLines, (TRange<int>{7, 7}));
  EXPECT_EQ(Selected().mColumns, (TRange<int>{1, 1}));
  EXPECT_EQ(View().MouseMode(), TInstrumentPhraseEditorView::kNoGesture);
  // In edit mode the line follows.
  SetEditMode(true);
  Click(x, YOfLine(6));
  EXPECT_EQ(View().CursorLine(), 6);
}

TEST_F(PhraseEditorSelectionTest, ADoubleClickMovesTheLineAndClearsTheSelection) {
  SetEditMode(false);
  View().SetCursorLine(4, 1);
  const int x = XOfNoteField(0, TPatternLineContainer::kNoteField);
  Gesture([&] {
    mRig.Mouse(kMouseLeftDown, mpWindow.Get(), false, TPoint{x, YOfLine(8)});
    mRig.Mouse(kMouseLeftUp, mpWindow.Get(), false, TPoint{x, YOfLine(8)});
    mRig.Mouse(kMouseLeftDoubleClick, mpWindow.Get(), false, TPoint{x, YOfLine(8)});
    mRig.Mouse(kMouseLeftUp, mpWindow.Get(), false, TPoint{x, YOfLine(8)});
  });
  EXPECT_EQ(View().CursorLine(), 8);
  EXPECT_FALSE(Selected().IsValid());
}

TEST_F(PhraseEditorSelectionTest, AClickBesideTheLinesSelectsTheRow) {
  const int x = XOverLeftNumbers();
  Click(x, YOfLine(3));
  ASSERT_TRUE(Selected().IsValid());
  EXPECT_EQ(Selected().mLines, (TRange<int>{3, 3}));
  EXPECT_EQ(Selected().mColumns, (TRange<int>{0, 3}));
}

// Pressed on the line numbers and dragged down: whole rows, every column
// and sub-column, however far right the pointer goes.
TEST_F(PhraseEditorSelectionTest, ADragOverTheLineNumbersSelectsWholeRows) {
  const int x = XOverLeftNumbers();
  Gesture([&] {
    mRig.Mouse(kMouseLeftDown, mpWindow.Get(), false, TPoint{x, YOfLine(3)});
    mRig.Mouse(kMouseMove, mpWindow.Get(), false, TPoint{x, YOfLine(5)});
    EXPECT_EQ(View().MouseMode(), TInstrumentPhraseEditorView::kRowSelection);
    mRig.Mouse(kMouseMove, mpWindow.Get(), false,
               TPoint{XOfNoteField(1, TPatternLineContainer::kVolumeField), YOfLine(6)});
    mRig.Mouse(kMouseLeftUp, mpWindow.Get(), false,
               TPoint{XOfNoteField(1, TPatternLineContainer::kVolumeField), YOfLine(6)});
  });
  ASSERT_TRUE(Selected().IsValid());
  EXPECT_EQ(Selected().mLines, (TRange<int>{3, 6}));
  EXPECT_EQ(Selected().mColumns, (TRange<int>{0, 3}));
  EXPECT_EQ(Selected().mSubColumns.mMin, 0);
  EXPECT_GE(Selected().mSubColumns.mMax, Phrase().PositionsPerNoteColumn() - 1);
  EXPECT_EQ(View().MouseMode(), TInstrumentPhraseEditorView::kNoGesture);
}

// A click selects the whole cell of the column; with Alt only the field
// under the pointer, both characters of it.
TEST_F(PhraseEditorSelectionTest, AltNarrowsAClickToOneField) {
  using C = TPatternLineContainer;
  const int volume = Phrase().NoteColumnFieldPosition(C::kVolumeField);
  const int x = XOfNoteField(1, C::kVolumeField);
  Click(x, YOfLine(7));
  EXPECT_EQ(Selected().mColumns, (TRange<int>{1, 1}));
  EXPECT_EQ(Selected().mSubColumns, (TRange<int>{0, Phrase().PositionsPerNoteColumn() - 1}));
  mpFrame->SetModifierKeys(kKeyModifierAlt);
  Click(x, YOfLine(7));
  mpFrame->SetModifierKeys(kKeyModifierNone);
  EXPECT_EQ(Selected().mLines, (TRange<int>{7, 7}));
  EXPECT_EQ(Selected().mColumns, (TRange<int>{1, 1}));
  EXPECT_EQ(Selected().mSubColumns, (TRange<int>{volume, volume + 1}));
}

TEST_F(PhraseEditorSelectionTest, ShiftDownSelectsFromTheRowTheCursorLeft) {
  const TKeyboardKey shiftDown(kKeyCodeDown, kKeyModifierShift);
  View().SetCursorLine(3, 1);
  EXPECT_FALSE(View().HandleSelectionKey(TKeyboardKey(kKeyCodeDown, kKeyModifierNone)));
  View().SetCursorLine(4, 1);
  EXPECT_TRUE(View().HandleSelectionKey(shiftDown));
  EXPECT_EQ(Selected().mLines, (TRange<int>{3, 3}));
  EXPECT_EQ(Selected().mColumns, (TRange<int>{0, 3}));
  View().SetCursorLine(5, 1);
  EXPECT_TRUE(View().HandleSelectionKey(shiftDown));
  EXPECT_EQ(Selected().mLines, (TRange<int>{3, 5}));
  // Without the focus the keys select nothing.
  SetFocus(false);
  EXPECT_FALSE(View().HandleSelectionKey(shiftDown));
}

TEST_F(PhraseEditorSelectionTest, FlexibleMarkWidensFromFieldToColumnToPhrase) {
  using C = TPatternLineContainer;
  CursorOnNoteField(1, C::kVolumeField);
  const int volume = Phrase().NoteColumnFieldPosition(C::kVolumeField);
  const TRange<int> all{0, 63};
  View().FlexibleMark(TInstrumentPhraseEditorView::kWholeRange);
  EXPECT_EQ(Selected().mColumns, (TRange<int>{1, 1}));
  EXPECT_EQ(Selected().mSubColumns, (TRange<int>{volume, volume + 1}));
  EXPECT_EQ(Selected().mLines, all);
  View().FlexibleMark(TInstrumentPhraseEditorView::kWholeRange);
  EXPECT_EQ(Selected().mColumns, (TRange<int>{1, 1}));
  EXPECT_EQ(Selected().mSubColumns.mMin, 0);
  View().FlexibleMark(TInstrumentPhraseEditorView::kWholeRange);
  EXPECT_EQ(Selected().mColumns, (TRange<int>{0, 3}));
  View().FlexibleMark(TInstrumentPhraseEditorView::kWholeRange);
  EXPECT_EQ(Selected().mColumns, (TRange<int>{1, 1}));
  EXPECT_EQ(Selected().mSubColumns, (TRange<int>{volume, volume + 1}));
}

TEST_F(PhraseEditorSelectionTest, MarkRangesAroundTheCursor) {
  mpSong->GlobalSongData()->LoopCoeff() = 4;
  View().SetCursorLine(37, 1);
  struct TCase {
    TInstrumentPhraseEditorView::TMarkRange mRange;
    TRange<int> mLines;
  };
  const TCase cases[] = {{TInstrumentPhraseEditorView::kWholeRange, {0, 63}},
                         {TInstrumentPhraseEditorView::kBlockLoopRange, {32, 47}},
                         {TInstrumentPhraseEditorView::kAboveRange, {0, 37}},
                         {TInstrumentPhraseEditorView::kBelowRange, {37, 63}}};
  for (const TCase& c : cases) {
    EXPECT_EQ(View().MarkLines(c.mRange), c.mLines) << int(c.mRange);
    View().MarkPhrase(c.mRange);
    EXPECT_EQ(Selected().mLines, c.mLines) << int(c.mRange);
  }
  // Eight loops to the phrase: eight lines each.
  mpSong->GlobalSongData()->LoopCoeff() = 8;
  EXPECT_EQ(View().MarkLines(TInstrumentPhraseEditorView::kBlockLoopRange), (TRange<int>{32, 39}));
}

TEST_F(PhraseEditorSelectionTest, AHeldSelectionBelowTheLinesScrollsThem) {
  View().SetCursorLine(20, 1);
  const int x = XOfNoteField(0, TPatternLineContainer::kNoteField);
  const int below = Content().AbsoluteOrigin().mY + Content().Height() + 4;
  mRig.Mouse(kMouseLeftDown, mpWindow.Get(), false, TPoint{x, YOfLine(20)});
  mRig.Mouse(kMouseMove, mpWindow.Get(), false, TPoint{x, below});
  ASSERT_EQ(View().MouseMode(), TInstrumentPhraseEditorView::kBlockSelection);
  View().OnTimer();
  EXPECT_EQ(View().CursorLine(), 21);
  mRig.Mouse(kMouseLeftUp, mpWindow.Get(), false, TPoint{x, below});
  EXPECT_EQ(View().MouseMode(), TInstrumentPhraseEditorView::kNoGesture);
}

// Without instant dragging the timer shows, over a selection held by the
// pointer, the drop cursor once the pointer rests and the copy cursor with
// Control; the drop cursor keeps its promise: the next move drags.
TEST_F(PhraseEditorSelectionTest, TheTimerShowsDropAndCopyCursorsOverAHeldSelection) {
  const TScopedSelectionClock clock;
  Prefs().mInstantDragAndDropInPatternEditor = false;
  const int x = XOfNoteField(0, TPatternLineContainer::kNoteField);
  Click(x, YOfLine(7));
  ASSERT_EQ(Selected().mLines, (TRange<int>{7, 7}));
  mRig.Mouse(kMouseLeftDown, mpWindow.Get(), false, TPoint{x, YOfLine(7)});
  ASSERT_TRUE(HoldsMouseCapture(&View()));
  View().OnTimer();
  EXPECT_EQ(View().Cursor(), 0);
  gSelectionNow += 200;
  View().OnTimer();
  EXPECT_EQ(View().Cursor(), 3);
  View().SetModifierKeys(kKeyModifierControl);
  View().OnTimer();
  EXPECT_EQ(View().Cursor(), 4);
  View().SetModifierKeys(kKeyModifierNone);
  View().OnTimer();
  ASSERT_EQ(View().Cursor(), 3);
  // Still within the drag's time threshold, but the pointer was held.
  mRig.Mouse(kMouseMove, mpWindow.Get(), false, TPoint{x, YOfLine(9)});
  EXPECT_TRUE(IsDragging());
  EXPECT_NE(dynamic_cast<TInstrumentPhraseSelectionDragContent*>(DragContent()), nullptr);
  EXPECT_EQ(Selected().mLines, (TRange<int>{7, 7}));
  CancelDrag();
  View().OnTimer();
  EXPECT_EQ(View().Cursor(), 0);
  mRig.Mouse(kMouseLeftUp, mpWindow.Get(), false, TPoint{x, YOfLine(9)});
  // With instant dragging the cursor stays the default.
  Prefs().mInstantDragAndDropInPatternEditor = true;
  mRig.Mouse(kMouseLeftDown, mpWindow.Get(), false, TPoint{x, YOfLine(9)});
  gSelectionNow += 200;
  View().OnTimer();
  EXPECT_EQ(View().Cursor(), 0);
  mRig.Mouse(kMouseLeftUp, mpWindow.Get(), false, TPoint{x, YOfLine(9)});
}

// Presses on the line bar's column, the lines' sideways bar, the header
// or the properties bar select nothing.
TEST_F(PhraseEditorSelectionTest, PressesOutsideTheLineAreaSelectNothing) {
  Phrase().SetNumberOfVisibleNoteColumns(12);
  const TRect bar = View().LineScrollBar().AbsoluteRect();
  const TScrollBarBase* sideways = View().Scroller().HorizontalBar();
  ASSERT_NE(sideways, nullptr);
  ASSERT_TRUE(sideways->IsShownInTree());
  const TRect sidewaysRect = sideways->AbsoluteRect();
  const TRect header = View().HeaderView().AbsoluteRect();
  const TRect properties = View().PropertiesView().AbsoluteRect();
  for (const TPoint point :
       {TPoint{bar.mX + bar.mWidth / 2, bar.mY + bar.mHeight - 4},
        TPoint{bar.mX + bar.mWidth / 2, bar.mY + bar.mHeight + 2},
        TPoint{sidewaysRect.mX + sidewaysRect.mWidth - 3, sidewaysRect.mY + 3},
        TPoint{header.mX + header.mWidth / 2, header.mY + header.mHeight / 2},
        TPoint{properties.mX + properties.mWidth - 20, properties.mY + 2}}) {
    Selected().Clear();
    mRig.Mouse(kMouseLeftDown, mpWindow.Get(), false, point);
    EXPECT_EQ(View().MouseMode(), TInstrumentPhraseEditorView::kNoGesture) << point.mY;
    mRig.Mouse(kMouseLeftUp, mpWindow.Get(), false, point);
    EXPECT_FALSE(Selected().IsValid()) << point.mY;
  }
}

// Without instant dragging Control still grabs the selection for a drag.
TEST_F(PhraseEditorSelectionTest, WithoutInstantDraggingControlGrabsTheSelection) {
  Prefs().mInstantDragAndDropInPatternEditor = false;
  const int x = XOfNoteField(0, TPatternLineContainer::kNoteField);
  Click(x, YOfLine(7));
  mpFrame->SetModifierKeys(kKeyModifierControl);
  mRig.Mouse(kMouseLeftDown, mpWindow.Get(), false, TPoint{x, YOfLine(7)});
  mRig.Mouse(kMouseMove, mpWindow.Get(), false, TPoint{x, YOfLine(9)});
  EXPECT_TRUE(IsDragging());
  EXPECT_NE(dynamic_cast<TInstrumentPhraseSelectionDragContent*>(DragContent()), nullptr);
  EXPECT_EQ(Selected().mLines, (TRange<int>{7, 7}));
  CancelDrag();
  mpFrame->SetModifierKeys(kKeyModifierNone);
  mRig.Mouse(kMouseLeftUp, mpWindow.Get(), false, TPoint{x, YOfLine(9)});
}

// A hold that led to no drag is forgotten with its gesture: a plain drag
// of the next press selects anew.
TEST_F(PhraseEditorSelectionTest, WithoutInstantDraggingAPlainDragSelectsAnew) {
  const TScopedSelectionClock clock;
  Prefs().mInstantDragAndDropInPatternEditor = false;
  const int x = XOfNoteField(0, TPatternLineContainer::kNoteField);
  Click(x, YOfLine(7));
  mRig.Mouse(kMouseLeftDown, mpWindow.Get(), false, TPoint{x, YOfLine(7)});
  gSelectionNow += 200;
  View().OnTimer();
  ASSERT_EQ(View().Cursor(), 3);
  mRig.Mouse(kMouseLeftUp, mpWindow.Get(), false, TPoint{x, YOfLine(7)});
  ASSERT_EQ(Selected().mLines, (TRange<int>{7, 7}));
  mRig.Mouse(kMouseLeftDown, mpWindow.Get(), false, TPoint{x, YOfLine(7)});
  View().OnTimer();
  EXPECT_EQ(View().Cursor(), 0);
  mRig.Mouse(kMouseMove, mpWindow.Get(), false, TPoint{x, YOfLine(9)});
  EXPECT_FALSE(IsDragging());
  EXPECT_EQ(Selected().mLines, (TRange<int>{9, 9}));
  mRig.Mouse(kMouseLeftUp, mpWindow.Get(), false, TPoint{x, YOfLine(9)});
  Prefs().mInstantDragAndDropInPatternEditor = true;
}

// A selection held right of the lines scrolls them sideways on the first
// tick after the selection moved, then on every second tick.
TEST_F(PhraseEditorSelectionTest, AHeldSelectionRightOfTheLinesScrollsSideways) {
  Phrase().SetNumberOfVisibleNoteColumns(12);
  const TRect lines = View().Scroller().AbsoluteRect();
  const int right = lines.mX + lines.mWidth + 3;
  const int x = XOfNoteField(0, TPatternLineContainer::kNoteField);
  mRig.Mouse(kMouseLeftDown, mpWindow.Get(), false, TPoint{x, YOfLine(3)});
  mRig.Mouse(kMouseMove, mpWindow.Get(), false, TPoint{right, YOfLine(3)});
  // Short of the right line numbers the drag still selects a block.
  ASSERT_LT(right, View().RightLineNumbers().AbsoluteOrigin().mX);
  ASSERT_EQ(View().MouseMode(), TInstrumentPhraseEditorView::kBlockSelection);
  ExpectSidewaysScrollAtOnceThenEverySecondTick();
  EXPECT_EQ(View().CursorLine(), 0);
  mRig.Mouse(kMouseLeftUp, mpWindow.Get(), false, TPoint{right, YOfLine(3)});
}

// A drag that starts in the editor, of the selection or of a column
// header, scrolls the lines sideways at once while it is held right of
// them, then on every second tick.
TEST_F(PhraseEditorSelectionTest, DragsHeldRightOfTheLinesScrollSidewaysAtOnce) {
  Phrase().SetNumberOfVisibleNoteColumns(12);
  Prefs().mInstantDragAndDropInPatternEditor = true;
  TScrollerView& scroller = View().Scroller();
  const TRect lines = scroller.AbsoluteRect();
  const int right = lines.mX + lines.mWidth + 3;
  ASSERT_LT(right, View().RightLineNumbers().AbsoluteOrigin().mX);
  const int x = XOfNoteField(0, TPatternLineContainer::kNoteField);
  const TPoint header = ViewsTest::CentreOf(View().HeaderView().NoteColumnHeader(0));
  struct TCase {
    const char* mName;
    bool mColumn;
  };
  for (const TCase c : {TCase{"selection", false}, TCase{"column", true}}) {
    SCOPED_TRACE(c.mName);
    scroller.SetHorizontalOffset(0, false);
    if (c.mColumn) {
      // The headless window knows no held buttons: the header hears the
      // move itself.
      mRig.Mouse(kMouseLeftDown, mpWindow.Get(), false, header);
      View().HeaderView().NoteColumnHeader(0).OnMouseDrag(right, header.mY, kMouseFlagLeftHeld);
      ASSERT_NE(dynamic_cast<TInstrumentPhraseColumnDragContent*>(DragContent()), nullptr);
    } else {
      // Marked by key, so no selection step primed the ticks.
      Phrase().SetCursorInNoteColumn(0, 0);
      View().MarkColumn(TInstrumentPhraseEditorView::kWholeRange);
      mRig.Mouse(kMouseLeftDown, mpWindow.Get(), false, TPoint{x, YOfLine(3)});
      mRig.Mouse(kMouseMove, mpWindow.Get(), false, TPoint{right, YOfLine(3)});
      ASSERT_NE(dynamic_cast<TInstrumentPhraseSelectionDragContent*>(DragContent()), nullptr);
    }
    // The headless window runs no drag steps; the step over the editor.
    DragEnter(&View(), right, YOfLine(3), DragContent());
    DragOver(&View(), right, YOfLine(3), DragContent());
    ExpectSidewaysScrollAtOnceThenEverySecondTick();
    CancelDrag();
    mRig.Mouse(kMouseLeftUp, mpWindow.Get(), false, TPoint{right, YOfLine(3)});
  }
}

}  // namespace velmora
