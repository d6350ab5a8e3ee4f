/*
 * Turns mouse points and keys over the phrase grid into cursor moves, selections and drags. A
 * gesture lives in mMouseMode: a press sets it, the first drag settles it as a block or row
 * selection, and the end of the mouse capture resets it to kNoGesture, which is also the state of
 * a press inside an existing selection. Hit tests use absolute coordinates and count a line's
 * columns in one sequence, note columns first, effect columns after them. The selection belongs to
 * the content view, which is invalidated after a change. The timer adds the mouse cursor's shape
 * and scrolling past the edges.
 */
#include <algorithm>

#include "editors/phrase/InstrumentPhraseEditorHeaderView.h"
#include "editors/phrase/InstrumentPhraseEditorView.h"
#include "editors/phrase/PatternEditorPrefs.h"
#include "foundation/system/Messages.h"
#include "gui/views/ScrollBar.h"
#include "gui/views/ScrollerView.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/playback/PlayerEngineAccess.h"
#include "model/song/GlobalSongData.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// Without a preferences instance the answer is true, so single clicks navigate by default.
bool PrefersSingleClickNavigation() {
  const TPatternEditorPrefs* prefs = TPatternEditorPrefs::Instance();
  return !prefs || prefs->mSingleClickNavigationInPatternEditor.Value();
}

// True without preferences as well; OnMouseDrag then starts a drag from the selection without
// waiting for a hold or Control.
bool PrefersInstantDragAndDrop() {
  const TPatternEditorPrefs* prefs = TPatternEditorPrefs::Instance();
  return !prefs || prefs->mInstantDragAndDropInPatternEditor.Value();
}

// The mouse cursors the timer shows over a held selection.
constexpr int32_t kHiddenCursor = -1;
constexpr int32_t kDefaultCursor = 0;
constexpr int32_t kCanDropCursor = 3;
constexpr int32_t kCanCopyCursor = 4;

bool IsShiftFlag(int32_t flags) { return (flags & kMouseFlagShift) != 0; }
bool IsAltFlag(int32_t flags) { return (flags & kMouseFlagAlt) != 0; }

}  // namespace

// ---- hit testing

// The lines as far as they show: the scroller's width, below the header.
TRect TInstrumentPhraseEditorView::ContentRect() const {
  // The header scrolls inside the same scroller and takes its top rows, so it is cut off the top
  // here. The height stops at 0 when the scroller is lower than the header.
  const TRect scroller = mpScrollerView->AbsoluteRect();
  const int header = mpHeaderView->Height();
  return TRect{scroller.mX, scroller.mY + header, scroller.mWidth,
               std::max(0, scroller.mHeight - header)};
}

// Wider than ContentRect: the line-number columns beside the grid count too, because a press on
// them selects whole rows. The header is excluded as a band over the full width, and the
// properties bar excludes everything from its top edge down.
bool TInstrumentPhraseEditorView::IsInContentArea(int x, int y) const {
  if (!Phrase()) {
    return false;
  }
  const TRect view = AbsoluteRect();
  const TRect header = mpHeaderView->AbsoluteRect();
  const TRect properties = mpPropertiesView->AbsoluteRect();
  const bool inHeader = header.mHeight > 0 && y >= header.mY && y < header.mY + header.mHeight;
  const bool inProperties = properties.mHeight > 0 && y >= properties.mY;
  // The bars take their own presses: the line bar's column over the full
  // height, the scroller's sideways bar while it shows.
  const TRect lineBar = mpLineScrollBar->AbsoluteRect();
  const bool inLineBar =
      mpLineScrollBar->IsVisible() && x >= lineBar.mX && x < lineBar.mX + lineBar.mWidth;
  const TScrollBarBase* sideways = mpScrollerView->HorizontalBar();
  const bool inSidewaysBar = sideways && sideways->IsShownInTree() &&
                             RectContains(sideways->AbsoluteRect(), TPoint{x, y});
  return RectContains(view, TPoint{x, y}) && !inHeader && !inProperties && !inLineBar &&
         !inSidewaysBar;
}

// The upper clamp is PhraseLength(), one past the last line, so callers must limit the result
// again: SelectToPoint does so itself and MoveCursorToPoint leaves it to SetCursorLine's clamping
// mode.
int TInstrumentPhraseEditorView::LineAtY(int y) const {
  const int line = mpContentView->LineAtY(y - mpContentView->AbsoluteOrigin().mY);
  return std::clamp(line, 0, PhraseLength());
}

// With the grid at x 100 and two columns of 50 pixels, 199 gives 99 / 50 = 1 and is inside, while
// 200 gives 2 and is not. A point left of the grid is not inside either. The width is at least 1,
// which rules out a division by zero.
bool TInstrumentPhraseEditorView::IsInNoteColumns(int x) const {
  const int left = mpContentView->AbsoluteOrigin().mX;
  const int width = std::max(1, mpContentView->NoteColumnWidth());
  return x >= left && (x - left) / width < NoteColumnCount();
}

// Steps right while the column's right edge lies before x, so the pixel on an edge still belongs
// to the column on its left: with the grid at 100 and a width of 50, x 150 gives column 0 and x
// 151 gives column 1. Points beyond the last column give the last one.
int TInstrumentPhraseEditorView::NoteColumnAtX(int x) const {
  const int left = mpContentView->AbsoluteOrigin().mX;
  const int width = std::max(1, mpContentView->NoteColumnWidth());
  int column = 0;
  while (left + (column + 1) * width < x) ++column;
  return std::clamp(column, 0, std::max(0, NoteColumnCount() - 1));
}

// Position 0 is the note; behind it each two-character field takes two positions, and a point
// selects the first of them. With a note field of 30 pixels and short fields of 20, an offset of
// 55 gives 1 + 2 * (25 / 20) = 3.
int TInstrumentPhraseEditorView::NoteSubColumnAtX(int x) const {
  const TInstrumentPhrase* phrase = Phrase();
  if (!phrase || !IsInNoteColumns(x)) {
    return 0;
  }
  const int start =
      mpContentView->AbsoluteOrigin().mX + NoteColumnAtX(x) * mpContentView->NoteColumnWidth();
  const int noteField = mpContentView->NoteFieldWidth();
  if (x - start <= noteField) {
    return 0;
  }
  const int fieldWidth = std::max(1, mpContentView->ShortFieldWidth());
  const int sub = 1 + 2 * ((x - start - noteField) / fieldWidth);
  // Space behind the last field would count on past the column, so the result is held to its last
  // position.
  return std::clamp(sub, 0, phrase->PositionsPerNoteColumn() - 1);
}

// The edge starts as the right side of the first effect column and moves on until it passes x.
// Points left of the effect columns therefore give 0, points beyond them the last column, and a
// phrase without effect columns gives 0.
int TInstrumentPhraseEditorView::EffectColumnAtX(int x) const {
  const int width = std::max(1, mpContentView->EffectColumnWidth());
  int edge = mpContentView->AbsoluteOrigin().mX +
             NoteColumnCount() * mpContentView->NoteColumnWidth() + width;
  int column = 0;
  while (edge <= x && column < EffectColumnCount()) {
    edge += width;
    ++column;
  }
  return std::clamp(column, 0, std::max(0, EffectColumnCount() - 1));
}

// An effect column has four positions in two pairs, and a point selects the start of a pair. With
// pairs of 20 pixels, an offset of 25 gives 2; an offset of 45 would give 4 and is held to 3.
int TInstrumentPhraseEditorView::EffectSubColumnAtX(int x) const {
  const int start = mpContentView->AbsoluteOrigin().mX +
                    NoteColumnCount() * mpContentView->NoteColumnWidth() +
                    EffectColumnAtX(x) * mpContentView->EffectColumnWidth();
  const int width = std::max(1, mpContentView->TwoCharacterWidth());
  return std::clamp(2 * (std::max(0, x - start) / width), 0, 3);
}

// The index runs over note and effect columns together: with three note columns, the first effect
// column is 3. Points outside the scroller stand for the first or last column, so a drag that
// leaves the grid still selects up to its edge.
int TInstrumentPhraseEditorView::ColumnAtX(int x) const {
  const TRect content = ContentRect();
  if (x < content.mX) {
    return 0;
  }
  if (x >= content.mX + content.mWidth) {
    return std::max(0, NoteColumnCount() + EffectColumnCount() - 1);
  }
  return IsInNoteColumns(x) ? NoteColumnAtX(x) : NoteColumnCount() + EffectColumnAtX(x);
}

int TInstrumentPhraseEditorView::SubColumnAtX(int x) const {
  return IsInNoteColumns(x) ? NoteSubColumnAtX(x) : EffectSubColumnAtX(x);
}

// The check against ContentRect comes first because LineAtY and ColumnAtX clamp: without it a
// point on the line numbers could count as inside the selection. A phrase has one track, hence the
// 0.
bool TInstrumentPhraseEditorView::IsPointInSelection(int x, int y) const {
  const TPatternSelection* selection = Selection();
  return selection && RectContains(ContentRect(), TPoint{x, y}) &&
         selection->ContainsPosition(0, LineAtY(y), ColumnAtX(x), SubColumnAtX(x));
}

// The counterpart of ColumnAtX for the cursor, in the same joint numbering: with two note columns,
// the cursor in effect column 1 gives 3. A negative note column index becomes 0.
int TInstrumentPhraseEditorView::CursorColumn() const {
  const TInstrumentPhrase* phrase = Phrase();
  if (!phrase) return 0;
  return phrase->IsCursorInEffectColumns() ? NoteColumnCount() + phrase->CursorEffectColumnIndex()
                                           : std::max(0, phrase->CursorNoteColumnIndex());
}

int TInstrumentPhraseEditorView::CursorSubColumn() const {
  const TInstrumentPhrase* phrase = Phrase();
  if (!phrase) return 0;
  return phrase->IsCursorInEffectColumns() ? phrase->CursorSubColumnInEffectColumn()
                                           : std::max(0, phrase->CursorSubColumnInNoteColumn());
}

// ---- cursor and selection by point

void TInstrumentPhraseEditorView::MoveCursorToPoint(int x, int y, bool force) {
  // Points outside the visible lines change nothing, so a click on the line numbers leaves the
  // cursor where it is.
  TInstrumentPhrase* phrase = Phrase();
  if (!phrase || !RectContains(ContentRect(), TPoint{x, y})) {
    return;
  }
  if (IsInNoteColumns(x)) {
    phrase->SetCursorInNoteColumn(NoteColumnAtX(x), NoteSubColumnAtX(x));
  } else if (EffectColumnCount() > 0) {
    phrase->SetCursorInEffectColumn(EffectColumnAtX(x), EffectSubColumnAtX(x));
  }
  // The column follows every accepted click, but the line moves just in edit mode or when forced,
  // as a double click does. Mode 1 clamps the line to the phrase.
  if (force || IsEditMode()) {
    SetCursorLine(LineAtY(y), 1);
  }
}

// Serves presses, drags and clicks alike. Begins a selection when no gesture runs or none is
// valid, settles what kind of gesture it is, then extends to the point. The caller's mMouseMode
// thus decides whether the old selection is dropped.
void TInstrumentPhraseEditorView::SelectToPoint(int x, int y, bool extend, bool granular) {
  TInstrumentPhrase* phrase = Phrase();
  if (!phrase) {
    return;
  }
  TPatternSelection& selection = *Selection();
  // A point below the last line stands for the last line: block edits
  // must never reach past the phrase.
  const int line = std::clamp(LineAtY(y), 0, std::max(0, PhraseLength() - 1));
  const int column = ColumnAtX(x);
  // A sub column of -1 asks for the whole column; with Alt held the field under the pointer is
  // used instead.
  const int sub = granular ? SubColumnAtX(x) : -1;
  if ((mMouseMode == kNoGesture && !extend) || !selection.IsValid()) {
    selection.Begin(*phrase, 0, line, column, sub);
  }
  // The kind is chosen once, at the first step of the gesture. Later steps keep it even when the
  // pointer crosses the line numbers.
  if (mMouseMode == kNoGesture || mMouseMode == kClickPending) {
    // Between the two line-number columns a block, over them whole rows.
    const TRect left = mpLeftLineNumbers->AbsoluteRect();
    const bool inLines = x >= left.mX + left.mWidth &&
                         x < mpRightLineNumbers->AbsoluteOrigin().mX;
    mMouseMode = inLines ? kBlockSelection : kRowSelection;
  }
  selection.ExtendTo(*phrase, 0, line, column, sub);
  // ExtendTo has set the columns from the pointer, so a row selection widens them again after each
  // step to span the full line.
  if (mMouseMode == kRowSelection && selection.IsValid()) {
    selection.mColumns = TRange<int>{0, NoteColumnCount() + EffectColumnCount() - 1};
    selection.mSubColumns = TRange<int>{0, phrase->PositionsPerNoteColumn()};
  }
  // AutoScroll acts when its counter reaches 2, so a start at 1 makes the first tick outside
  // scroll at once.
  mAutoScrollTicks = 1;
  mpContentView->Invalidate();
}

// ---- mouse

bool TInstrumentPhraseEditorView::WantsMouseCapture(int32_t x, int32_t y, int32_t) {
  // Line numbers are part of the content area, so row selections get the capture as well.
  return Phrase() && IsInContentArea(x, y);
}

// Clears what an earlier gesture left behind; in particular mDragCancelled would make the press
// and drag handlers ignore everything.
void TInstrumentPhraseEditorView::OnCaptureStarted(int32_t, int32_t, int32_t) {
  mDoubleClicked = mDragCancelled = mHeldStill = false;
  mSelectionAtPress.Clear();
}

// The one place that ends block and row selections: OnMouseUp resets mMouseMode itself just for
// clicks.
void TInstrumentPhraseEditorView::OnCaptureEnded(int32_t, int32_t, int32_t) {
  mDoubleClicked = mDragCancelled = mHeldStill = false;
  mSelectionAtPress.Clear();
  mMouseMode = kNoGesture;
}

bool TInstrumentPhraseEditorView::OnMouseDown(int32_t x, int32_t y, int32_t flags) {
  // Once a gesture runs, points outside the content area are accepted too, so a selection can
  // follow the pointer beyond the view.
  if (!Phrase() || (mMouseMode == kNoGesture && !IsInContentArea(x, y))) {
    return false;
  }
  if (IsRepeatedClick(flags) || mDragCancelled || mMouseMode != kNoGesture) {
    return true;
  }
  // A press inside the selection leaves it untouched and mMouseMode at kNoGesture. OnMouseDrag may
  // then drag the selection, and OnMouseUp treats the press as a click if no drag came of it.
  if (Selection()->IsValid() && IsPointInSelection(x, y) && !IsShiftFlag(flags)) {
    return false;
  }
  ShowMessage(TString(u"Hold down modifiers: SHIFT to extend, ALT for more granular selections."),
              kInfoMessage);
  SelectToPoint(x, y, IsShiftFlag(flags), IsAltFlag(flags));
  // SelectToPoint has already chosen block or row. Going back to kClickPending lets the release
  // count as a click, and the first drag choose again from the pointer's place.
  if (PrefersSingleClickNavigation()) {
    mMouseMode = kClickPending;
  }
  // Taken after the press has selected its own cell, so that OnMouseUp can tell a drag that never
  // left this cell from a real one.
  mSelectionAtPress = *Selection();
  return true;
}

bool TInstrumentPhraseEditorView::OnMouseDrag(int32_t x, int32_t y, int32_t flags) {
  if (!Phrase() || (mMouseMode == kNoGesture && !IsInContentArea(x, y))) {
    return false;
  }
  if (mDragCancelled) {
    return true;
  }
  // No gesture and no Shift means that OnMouseDown left a press inside the selection alone, or
  // that the press started nothing.
  if (!IsShiftFlag(flags) && mMouseMode == kNoGesture) {
    const TPoint press = CapturePoint();
    // Tests the point of the press, not the current one, since the pointer may have left the
    // selection by now. If the press was outside, the drag is swallowed.
    if (!IsPointInSelection(press.mX, press.mY)) {
      return true;
    }
    // Pressed inside the selection: past the threshold the selection is
    // dragged, grabbed where the press was. Without instant dragging only
    // a held pointer or Control grabs it; a plain drag selects anew. The
    // hold is kept: the move that follows it leaves the still zone.
    mHeldStill = mHeldStill || IsHeldStill(x, y);
    if (PrefersInstantDragAndDrop() || mHeldStill || (flags & kMouseFlagControl)) {
      if (DragThresholdPassed(x, y)) {
        // The content is made from the press point, so the selection hangs at the cell that was
        // grabbed. The extra reference keeps this view alive while the capture is released and the
        // drag is handed over.
        const TPtr<TDragContent> content(CreateSelectionDragContent(press.mX, press.mY));
        const TPtr<TView> keep(this);
        ReleaseMouseCapture(x, y, 0);
        SetDragContent(content.Get());
      }
      return true;
    }
  }
  // Reached from kNoGesture without Shift, this begins a new selection at the pointer; in a
  // running gesture it extends the present one.
  SelectToPoint(x, y, IsShiftFlag(flags), IsAltFlag(flags));
  return true;
}

bool TInstrumentPhraseEditorView::OnMouseUp(int32_t x, int32_t y, int32_t flags) {
  if (!Phrase() || (mMouseMode == kNoGesture && !IsInContentArea(x, y)) ||
      !HoldsMouseCapture(this)) {
    return false;
  }
  // These cases leave the selection as the gesture made it: a drag or double click has done its
  // work, and Shift was there to extend, not to click.
  if (mDragCancelled || mDoubleClicked || IsRepeatedClick(flags) || IsShiftFlag(flags) ||
      !PrefersSingleClickNavigation() || IsDragging()) {
    return true;
  }
  // Three states count as a click: a press inside the old selection, a press without a drag, and a
  // block selection that still equals the one at the press.
  const bool clicked = mMouseMode == kNoGesture || mMouseMode == kClickPending ||
                       (mMouseMode == kBlockSelection && *Selection() == mSelectionAtPress);
  if (clicked) {
    // SelectToPoint begins anew just from kNoGesture and leaves a block or row mode behind, so the
    // mode is reset both before and after the call.
    mMouseMode = kNoGesture;
    SelectToPoint(x, y, false, IsAltFlag(flags));
    mMouseMode = kNoGesture;
    MoveCursorToPoint(x, y, false);
  }
  return true;
}

bool TInstrumentPhraseEditorView::OnMouseDoubleClick(int32_t x, int32_t y, int32_t) {
  if (!Phrase() || (mMouseMode == kNoGesture && !IsInContentArea(x, y))) {
    return false;
  }
  if (mDragCancelled) {
    return true;
  }
  // Forced, so a double click also moves the line outside edit mode. The selection made by the
  // first click is then dropped, and mDoubleClicked stops the release from making a new one.
  MoveCursorToPoint(x, y, true);
  Selection()->Clear();
  mpContentView->Invalidate();
  mDoubleClicked = true;
  return true;
}

bool TInstrumentPhraseEditorView::OnRightMouseDown(int32_t x, int32_t y, int32_t flags) {
  if (!Phrase() || (mMouseMode == kNoGesture && !IsInContentArea(x, y))) {
    return false;
  }
  // The cursor follows the first right press while this view holds the capture; repeated clicks
  // leave it in place.
  if (HoldsMouseCapture(this) && !IsRepeatedClick(flags)) {
    MoveCursorToPoint(x, y, false);
  }
  return true;
}

void TInstrumentPhraseEditorView::OnTimer() {
  if (!IsShownInTree()) {
    return;
  }
  // Starts from the default on each tick, so the drag hints vanish as soon as their conditions no
  // longer hold.
  int32_t cursor = kDefaultCursor;
  TDragContent* drag = IsDragging() ? DragContent() : nullptr;
  const bool draggedFromHere = drag && drag->SourceView() == this;
  // A new drag scrolls at once on its first tick outside.
  if (draggedFromHere && !mDragSeenByTimer) {
    mAutoScrollTicks = 1;
  }
  // Remembers the state for the next tick, which is how the start of a drag is told from its
  // continuation.
  mDragSeenByTimer = draggedFromHere;
  if (HoldsMouseCapture(this) || draggedFromHere) {
    const TPoint point = LastMousePoint();
    // Over a held selection the cursor tells what a drag would do.
    if (mMouseMode == kNoGesture && !PrefersInstantDragAndDrop() &&
        ShownCursorId() != kHiddenCursor && Selection() && Selection()->IsValid() &&
        IsPointInSelection(point.mX, point.mY)) {
      // Control is asked first and shows the copy cursor at once; otherwise the pointer must have
      // rested. The rest is then remembered in mHeldStill, so the cursor stays when the pointer
      // moves on.
      if (ModifierKeys() & kKeyModifierControl) {
        cursor = kCanCopyCursor;
      } else if (mHeldStill || IsHeldStill(point.mX, point.mY)) {
        mHeldStill = true;
        cursor = kCanDropCursor;
      }
    }
    // Inside a drag mMouseMode is back at kNoGesture, so the drag needs its own test beside the
    // two selection modes.
    if (mMouseMode == kRowSelection || mMouseMode == kBlockSelection ||
        (mMouseMode == kNoGesture && draggedFromHere)) {
      AutoScroll(point);
    }
  }
  SetCursor(cursor);
}

void TInstrumentPhraseEditorView::OnDragDropped(TDragContent*, int32_t) {
  mDragCancelled = false;
  mpHeaderView->EndColumnDrags();
  ClearDropPreview();
  // Runs one tick at once to update the mouse cursor. The flag is cleared after it, because the
  // tick sets it again if the drag still counts as running.
  OnTimer();
  mDragSeenByTimer = false;
}

void TInstrumentPhraseEditorView::OnDragCancelled(TDragContent*) {
  // The button may still be down after a cancel. Until the capture starts or ends anew, this flag
  // makes the press, drag and release handlers ignore the rest of the gesture.
  mDragCancelled = true;
  mpHeaderView->EndColumnDrags();
  ClearDropPreview();
  OnTimer();
  mDragSeenByTimer = false;
}

// Sideways it moves the scroller, up and down it moves the cursor line, which the grid follows. A
// column drag gets the sideways part alone; a row selection without a drag gets neither.
void TInstrumentPhraseEditorView::AutoScroll(const TPoint& point) {
  TDragContent* drag = IsDragging() ? DragContent() : nullptr;
  const bool selectionDrag = dynamic_cast<TInstrumentPhraseSelectionDragContent*>(drag) != nullptr;
  const bool columnDrag = dynamic_cast<TInstrumentPhraseColumnDragContent*>(drag) != nullptr;
  if (!selectionDrag && !columnDrag && mMouseMode != kBlockSelection) {
    return;
  }
  const TRect content = ContentRect();
  const bool left = point.mX < content.mX;
  const bool right = point.mX >= content.mX + content.mWidth;
  // Every second tick outside; at once on the first after a selection step.
  if (left || right) {
    // With the view's 40 millisecond timer this is one step every 80 milliseconds while the
    // pointer stays outside.
    if (++mAutoScrollTicks >= 2) {
      mAutoScrollTicks = 0;
      ScrollSideways(left ? -1 : 1);
    }
  }
  if (!selectionDrag && mMouseMode != kBlockSelection) {
    return;
  }
  const int line = CursorLine();
  if (point.mY < content.mY && line > mpContentView->LinesAboveCursor()) {
    SetCursorLine(line - 1, 1);
  } else if (point.mY >= content.mY + content.mHeight &&
             line + mpContentView->LinesFromCursor() < PhraseLength()) {
    SetCursorLine(line + 1, 1);
  }
}

// ---- keys

bool TInstrumentPhraseEditorView::HandleSelectionKey(const TKeyboardKey& key) {
  TInstrumentPhrase* phrase = Phrase();
  if (!phrase || !HasKeyboardFocus(this)) {
    return false;
  }
  const int line = CursorLine();
  const int column = CursorColumn();
  const int sub = CursorSubColumn();
  // Any other key ends the key selection and records the cursor as the anchor for the next one. It
  // returns false, so the key remains available to other handlers.
  if (!key.IsSelectionKey()) {
    mKeySelectionActive = false;
    mKeySelectionAnchorLine = line;
    mKeySelectionAnchorColumn = column;
    mKeySelectionAnchorSubColumn = sub;
    return false;
  }
  TPatternSelection& selection = *Selection();
  const bool alt = (key.Modifiers() & kKeyModifierAlt) != 0;
  if (mKeySelectionActive) {
    if (alt) {
      selection.ExtendTo(*phrase, 0, line, column, sub);
    } else {
      selection.mLines =
          TRange<int>{std::min(selection.mAnchorLine, line), std::max(selection.mAnchorLine, line)};
    }
  } else {
    mKeySelectionActive = true;
    selection.mTracks = TRange<int>{0, 0};
    if (alt) {
      selection.Begin(*phrase, 0, mKeySelectionAnchorLine, mKeySelectionAnchorColumn,
                      mKeySelectionAnchorSubColumn);
    } else {
      // The anchor was recorded at an earlier key and the phrase may have become shorter since, so
      // it is clamped before use. The selection then starts as this one line over its full width,
      // from column 0 to the last position of the last column.
      const int anchor = std::clamp(mKeySelectionAnchorLine, 0, std::max(0, PhraseLength() - 1));
      const int last = std::max(0, NoteColumnCount() + EffectColumnCount() - 1);
      selection.Begin(*phrase, 0, anchor, 0, 0);
      selection.ExtendTo(*phrase, 0, anchor, last, TPatternSelection::LastSubColumn(*phrase, last));
    }
  }
  mpContentView->Invalidate();
  return true;
}

// ---- marks

TRange<int> TInstrumentPhraseEditorView::MarkLines(TMarkRange range) const {
  const int length = std::max(1, PhraseLength());
  const int line = CursorLine();
  switch (range) {
    case kBlockLoopRange: {
      const TPlayerEngineAccess* engine = TPlayerEngineAccess::Instance();
      const int coefficient =
          engine ? engine->LoopCoefficient() : mpSong->GlobalSongData()->LoopCoeff().Value();
      const int size = std::max(1, length / std::max(1, coefficient));
      const int start = line / size * size;
      return TRange<int>{start, std::min(length - 1, start + size - 1)};
    }
    // Both halves include the cursor's own line.
    case kAboveRange: return TRange<int>{0, line};
    case kBelowRange: return TRange<int>{line, length - 1};
    case kWholeRange: break;
  }
  return TRange<int>{0, length - 1};
}

// Works as a pair with EndSelection: this one sets the anchor at the cursor, the other extends to
// wherever the cursor has gone since.
void TInstrumentPhraseEditorView::BeginSelection() {
  if (TInstrumentPhrase* phrase = Phrase()) {
    Selection()->Begin(*phrase, 0, CursorLine(), CursorColumn(), CursorSubColumn());
    mpContentView->Invalidate();
  }
}

void TInstrumentPhraseEditorView::EndSelection() {
  if (TInstrumentPhrase* phrase = Phrase()) {
    Selection()->ExtendTo(*phrase, 0, CursorLine(), CursorColumn(), CursorSubColumn());
    mpContentView->Invalidate();
  }
}

void TInstrumentPhraseEditorView::MarkField(TMarkRange range) {
  if (TInstrumentPhrase* phrase = Phrase()) {
    Selection()->SelectField(*phrase, 0, CursorColumn(), CursorSubColumn(), MarkLines(range));
    mpContentView->Invalidate();
  }
}

void TInstrumentPhraseEditorView::MarkColumn(TMarkRange range) {
  if (TInstrumentPhrase* phrase = Phrase()) {
    Selection()->SelectColumn(*phrase, 0, CursorColumn(), MarkLines(range));
    mpContentView->Invalidate();
  }
}

void TInstrumentPhraseEditorView::MarkPhrase(TMarkRange range) {
  if (TInstrumentPhrase* phrase = Phrase()) {
    Selection()->SelectAllColumns(*phrase, TRange<int>{0, 0}, MarkLines(range));
    mpContentView->Invalidate();
  }
}

// Repeating the mark with the same range widens it from field to column to whole phrase and then
// starts over. Another range, or a cursor that has left the selection, begins again with the
// field.
void TInstrumentPhraseEditorView::FlexibleMark(TMarkRange range) {
  if (!Phrase()) {
    return;
  }
  // Read before it is overwritten, since the stage depends on whether the range is the same as
  // last time.
  const int previous = mLastFlexibleMarkKind;
  mLastFlexibleMarkKind = range;
  const bool inside =
      Selection()->ContainsPosition(0, CursorLine(), CursorColumn(), CursorSubColumn());
  mFlexibleMarkStage = range == previous && inside ? (mFlexibleMarkStage + 1) % 3 : 0;
  switch (mFlexibleMarkStage) {
    case 0: MarkField(range); break;
    case 1: MarkColumn(range); break;
    default: MarkPhrase(range); break;
  }
}

}  // namespace velmora
