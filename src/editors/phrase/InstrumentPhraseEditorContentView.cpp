/*
 * Shows the selected phrase with the cursor row at a fixed height, about a third down, while the
 * lines move past it. The renderer keeps lines in a cache and asks the view for widths, focus and
 * selection; Draw copies cached rows above and below the cursor and draws the cursor and playing
 * lines directly. Notifications from the phrase, font and preferences invalidate the cache, the
 * width or some rows. The scroller view stacks a header over the content and couples horizontal
 * scrolling with the cursor's column, with two nesting counters that stop each from setting off
 * the other.
 */
#include "editors/phrase/InstrumentPhraseEditorContentView.h"

#include <algorithm>

#include "editors/phrase/InstrumentPhraseEditorHeaderView.h"
#include "editors/phrase/PatternEditorPrefs.h"
#include "editors/phrase/PatternFonts.h"
#include "foundation/application/Clipboard.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/ScrollerView.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/song/VelmoraSong.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSong.h"

namespace velmora {

namespace {

// The cursor row is this much taller than the others.
constexpr int kCursorRowExtra = 6;

// Fetched for each Draw, so a skin change needs a repaint but no stored colour to update.
TColor ContentBackColor() {
  return TSkinColors::Instance()->MainColor(TSkinColors::kMainBack).Value();
}

}  // namespace

// ---- the renderer

TInstrumentPhraseRenderer::TInstrumentPhraseRenderer(TInstrumentPhraseEditorContentView* view,
                                                     TPatternFont* font)
    : TPatternLineRenderer(font, 1), mContentView(view) {}

// A column state other than 0 counts as muted. Like the renderer's other queries this one copes
// with a missing view: it answers false, widths become 0 and the lines per beat 4.
bool TInstrumentPhraseRenderer::NoteColumnIsMuted(int column) const {
  const TInstrumentPhrase* phrase = mContentView ? mContentView->Phrase() : nullptr;
  return phrase && phrase->NoteColumnStateValue(column) != TSequencerTrackTypes::TTrackState(0);
}

bool TInstrumentPhraseRenderer::HasFocus() const {
  return mContentView && mContentView->HasFocusFlag();
}

int TInstrumentPhraseRenderer::LinesPerBeat() const {
  return mContentView ? mContentView->LinesPerBeat() : 4;
}

const TPatternSelection& TInstrumentPhraseRenderer::Selection() const {
  // Static because the method returns a reference, which has to outlive the call when there is no
  // view.
  static const TPatternSelection sNone;
  return mContentView ? mContentView->Selection() : sNone;
}

int TInstrumentPhraseRenderer::TotalWidth() const {
  return mContentView ? mContentView->TotalWidth() : 0;
}

int TInstrumentPhraseRenderer::ColumnRangeWidth(int first, int end) const {
  return mContentView ? mContentView->ColumnSpanWidth(first, end) : 0;
}

int TInstrumentPhraseRenderer::NoteColumnWidth() const {
  return mContentView ? mContentView->NoteColumnWidth() : 0;
}

int TInstrumentPhraseRenderer::NoteFieldWidth() const {
  return mContentView ? mContentView->NoteFieldWidth() : 0;
}

int TInstrumentPhraseRenderer::TwoCharFieldWidth() const {
  return mContentView ? mContentView->ShortFieldWidth() : 0;
}

int TInstrumentPhraseRenderer::SampleEffectFieldWidth() const {
  return mContentView ? mContentView->SampleEffectFieldWidth() : 0;
}

int TInstrumentPhraseRenderer::SampleEffectCommandWidth() const {
  return mContentView ? mContentView->TwoCharacterWidth() : 0;
}

int TInstrumentPhraseRenderer::EffectColumnWidth() const {
  return mContentView ? mContentView->EffectColumnWidth() : 0;
}

int TInstrumentPhraseRenderer::EffectNumberWidth() const {
  return mContentView ? mContentView->TwoCharacterWidth() : 0;
}

// ---- the content view

TInstrumentPhraseEditorContentView::TInstrumentPhraseEditorContentView(
    TVelmoraSong* song, TPatternMasterFont* masterFont)
    : mpFont(new TPatternFont(masterFont)), mpSong(song) {
  // The renderer takes the font's pointer, so it is created in the body, once mpFont has been set.
  mpRenderer = new TInstrumentPhraseRenderer(this, mpFont.Get());
  masterFont->ChangedBang().AddObserver(this, &TInstrumentPhraseEditorContentView::OnFontChanged);
  if (TPatternEditorPrefs* prefs = TPatternEditorPrefs::Instance()) {
    prefs->mHideZeroPatternEffects.AddObserver(
        this, &TInstrumentPhraseEditorContentView::OnDisplayChanged);
    prefs->mSyntaxHighlightingInPattern.AddObserver(
        this, &TInstrumentPhraseEditorContentView::OnDisplayChanged);
  }
  mpSong->SelectedPhraseBang().AddObserver(
      this, &TInstrumentPhraseEditorContentView::OnSelectedPhraseChanged);
  // The default source of playing lines asks the player about each track in turn. The tracks add
  // to one list, so the same line can occur more than once, and without an engine the list is left
  // as it came.
  mPlayingLinesSource = [song](const TInstrumentPhrase& phrase, TList<int>& lines) {
    TPlayerEngine* engine = TPlayerEngine::Instance();
    if (!engine) {
      return;
    }
    const TPlayerSong& player = engine->PlayerSong();
    const int instrument = song->SelectedInstrumentIndex();
    for (int track = 0; track < player.TrackCount(); ++track) {
      player.ActivePhraseLines(track, instrument, phrase.PhraseIndex(), lines);
    }
  };
  mpRenderer->Invalidate();
  // Has to come before UpdateWidth, which does nothing while no phrase is attached.
  AttachPhrase();
  UpdateWidth();
}

// The phrase can outlive the view, and its line listener holds a plain pointer to the view, so
// both have to be parted here.
TInstrumentPhraseEditorContentView::~TInstrumentPhraseEditorContentView() { DetachPhrase(); }

// Reads the song's selection at this moment, whereas mPhrase is the phrase the view is attached
// to. The two can differ until AttachPhrase has run, so drawing and geometry use mPhrase.
TInstrumentPhrase* TInstrumentPhraseEditorContentView::Phrase() const {
  return dynamic_cast<TInstrumentPhrase*>(mpSong->SelectedPhrase());
}

// Each clipboard index has a selection of its own, so switching the clipboard also switches what
// is selected. An index outside 0 to 3 is clamped: 5 uses slot 3.
TPatternSelection& TInstrumentPhraseEditorContentView::Selection() {
  return mSelections[size_t(std::clamp(TClipboard::CurrentClipboard(), 0, 3))];
}

const TPatternSelection& TInstrumentPhraseEditorContentView::Selection() const {
  return mSelections[size_t(std::clamp(TClipboard::CurrentClipboard(), 0, 3))];
}

// Answers at least 1, and 4 without a phrase. The cast is there to reach the observable from a
// const method; just its value is read.
int TInstrumentPhraseEditorContentView::LinesPerBeat() const {
  const TInstrumentPhrase* phrase = mPhrase.Get();
  return phrase ? std::max(1, const_cast<TInstrumentPhrase*>(phrase)->LinesPerBeat().Value()) : 4;
}

// ---- geometry

int TInstrumentPhraseEditorContentView::CellWidth() const { return mpFont->CellWidth(); }

// Never 0, because LineAtY and OnResized divide by it.
int TInstrumentPhraseEditorContentView::LineHeight() const {
  return std::max(1, mpFont->CellHeight());
}

int TInstrumentPhraseEditorContentView::TotalWidth() const {
  const TInstrumentPhrase* phrase = mPhrase.Get();
  return phrase ? TPatternColumnLayout::TotalWidth(*phrase, CellWidth()) : 0;
}

int TInstrumentPhraseEditorContentView::ColumnSpanWidth(int first, int end) const {
  const TInstrumentPhrase* phrase = mPhrase.Get();
  return phrase ? TPatternColumnLayout::ColumnRangeWidth(*phrase, CellWidth(), first, end) : 0;
}

int TInstrumentPhraseEditorContentView::NoteColumnWidth() const {
  const TInstrumentPhrase* phrase = mPhrase.Get();
  return phrase ? TPatternColumnLayout::NoteColumnWidth(*phrase, CellWidth()) : 0;
}

// Without an instrument column after it the note field is 4 pixels wider: with cells of 8 pixels
// it measures 30 instead of 26.
int TInstrumentPhraseEditorContentView::NoteFieldWidth() const {
  const TInstrumentPhrase* phrase = mPhrase.Get();
  const int w = CellWidth();
  return phrase && phrase->InstrumentColumnIsVisible() ? 3 * w + 2 : 3 * w + 6;
}

int TInstrumentPhraseEditorContentView::RowTop(int line) const {
  const TInstrumentPhrase* phrase = mPhrase.Get();
  const int cursor = phrase ? phrase->CurrentLine() : 0;
  const int h = LineHeight();
  const int cursorTop = mLinesAboveCursor * h;
  if (line <= cursor) {
    return cursorTop - (cursor - line) * h;
  }
  return cursorTop + h + kCursorRowExtra + (line - cursor - 1) * h;
}

int TInstrumentPhraseEditorContentView::LineAtY(int y) const {
  const TInstrumentPhrase* phrase = mPhrase.Get();
  const int cursor = phrase ? phrase->CurrentLine() : 0;
  const int h = LineHeight();
  const int cursorTop = mLinesAboveCursor * h;
  if (y < cursorTop) {
    // Rounds towards minus infinity above the view too.
    return cursor - (cursorTop - y + h - 1) / h;
  }
  const int cursorBottom = cursorTop + h + kCursorRowExtra;
  if (y < cursorBottom) {
    return cursor;
  }
  return cursor + 1 + (y - cursorBottom) / h;
}

void TInstrumentPhraseEditorContentView::InvalidateLine(int line) {
  const TInstrumentPhrase* phrase = mPhrase.Get();
  if (!phrase) {
    return;
  }
  const int cursor = phrase->CurrentLine();
  // Lines outside the rows on show need no repaint. mLinesFromCursor includes the cursor row, so
  // the window ends before cursor + mLinesFromCursor.
  if (line < cursor - mLinesAboveCursor ||
      line >= std::min(cursor + mLinesFromCursor, phrase->NumberOfLines())) {
    return;
  }
  InvalidateRect(
      TRect{0, RowTop(line), Width(), LineHeight() + (line == cursor ? kCursorRowExtra : 0)});
}

// Fits the view's width to the visible columns and keeps its height. Without a phrase the old
// width stays.
void TInstrumentPhraseEditorContentView::UpdateWidth() {
  if (mPhrase) {
    const int width = Width();
    SetSize(TotalWidth(), Height());
    FollowCursorHorizontally();
    // Compares the width the view really has after SetSize, so the callback is not run when
    // nothing changed.
    if (Width() != width && mWidthChangedCallback) {
      mWidthChangedCallback();
    }
  }
}

void TInstrumentPhraseEditorContentView::SetScroller(TScrollerView* scroller) {
  mScroller = scroller;
}

// Scrolls just as far as needed to show the cursor's column; KeepCursorInVisibleColumns works the
// other way and moves the cursor to suit the scroll offset.
void TInstrumentPhraseEditorContentView::FollowCursorHorizontally() {
  TScrollerView* scroller = mScroller.Get();
  const TInstrumentPhrase* phrase = mPhrase.Get();
  // A scroll can lead to KeepCursorInVisibleColumns and a cursor move back to this method. While
  // either one runs, its counter makes both return at once, so they cannot chase each other.
  if (!scroller || !phrase || mFollowNesting > 0 || mFitNesting > 0) {
    return;
  }
  ++mFollowNesting;
  const int visible = scroller->VisibleWidth();
  const int offset = scroller->HorizontalOffset();
  const int notes = phrase->NumberOfVisibleNoteColumns();
  const int column = phrase->IsCursorInEffectColumns()
                         ? notes + phrase->CursorEffectColumnIndex()
                         : std::max(0, phrase->CursorNoteColumnIndex());
  // Columns after the first begin 6 pixels past the width of those before them; the first begins
  // at 0 so that the left edge is shown too.
  const int start = column == 0 ? 0 : ColumnSpanWidth(0, column) + 6;
  const int size = ColumnSpanWidth(column, column + 1);
  // When all columns fit and the view is not scrolled, there is nothing to correct.
  if (visible > 0 && (TotalWidth() > visible || offset != 0)) {
    if (start < offset) {
      scroller->SetHorizontalOffset(start, false);
    } else if (offset + visible < start + size) {
      // Brings the column's right edge to the view's right edge: with 200 pixels visible, a column
      // at 180 that is 60 wide needs the offset 40. A column wider than the view is aligned at its
      // start instead.
      scroller->SetHorizontalOffset(visible < size ? start : start + size - visible, false);
    }
  }
  --mFollowNesting;
}

void TInstrumentPhraseEditorContentView::KeepCursorInVisibleColumns() {
  TScrollerView* scroller = mScroller.Get();
  TInstrumentPhrase* phrase = mPhrase.Get();
  if (!scroller || !phrase || mFollowNesting > 0 || mFitNesting > 0) {
    return;
  }
  ++mFitNesting;
  const int notes = phrase->NumberOfVisibleNoteColumns();
  const int columns = notes + phrase->NumberOfVisibleEffectColumns();
  const int offset = scroller->HorizontalOffset();
  const int visible = scroller->VisibleWidth();
  const auto cursorColumn = [&] {
    return phrase->IsCursorInEffectColumns() ? notes + phrase->CursorEffectColumnIndex()
                                             : std::max(0, phrase->CursorNoteColumnIndex());
  };
  // The cursor lands on the first position of the new column, whether that is a note or an effect
  // column.
  const auto moveTo = [&](int column) {
    if (column < notes) {
      phrase->SetCursorInNoteColumn(column, 0);
    } else {
      phrase->SetCursorInEffectColumn(column - notes, 0);
    }
  };
  // Steps right while the column starts left of the visible area, stopping at the last column. If
  // one column spans 100 and two span 200, the offset 150 moves the cursor from column 1 (106) to
  // column 2 (206). The pass count is bounded, so the loop ends even if the phrase does not take a
  // move.
  for (int i = 0; i < columns; ++i) {
    const int column = cursorColumn();
    if (ColumnSpanWidth(0, column) + 6 >= offset || column >= columns - 1) break;
    moveTo(column + 1);
  }
  // Then steps left while the column's right edge is cut off. As this loop runs second, it has the
  // last word when no column fits completely.
  for (int i = 0; i < columns; ++i) {
    const int column = cursorColumn();
    if (ColumnSpanWidth(0, column + 1) + 6 <= offset + visible || column <= 0) break;
    moveTo(column - 1);
  }
  --mFitNesting;
}

// ---- the phrase

void TInstrumentPhraseEditorContentView::AttachPhrase() {
  TInstrumentPhrase* phrase = Phrase();
  // Attaching the same phrase again would register its observers twice.
  if (phrase == mPhrase.Get()) {
    return;
  }
  // The old phrase must be released before mPhrase is overwritten, since DetachPhrase finds it
  // there.
  DetachPhrase();
  mpRenderer->SetLineContainer(phrase, false);
  mPhrase = phrase;
  if (!phrase) {
    return;
  }
  using V = TInstrumentPhraseEditorContentView;
  // Each registration here has its counterpart in DetachPhrase; an observer added to one list
  // belongs in the other as well.
  phrase->CurrentLineObservable().AddObserver(this, &V::OnCursorMoved);
  phrase->CursorPositionObservable().AddObserver(this, &V::OnCursorMoved);
  phrase->LinesPerBeat().AddObserver(this, &V::OnLinesPerBeatChanged);
  phrase->NumberOfLinesObservable().AddObserver(this, &V::OnLengthChanged);
  phrase->VisibleNoteColumns().AddObserver(this, &V::OnColumnsChanged);
  phrase->VisibleEffectColumns().AddObserver(this, &V::OnColumnsChanged);
  phrase->InstrumentColumnIsVisibleObservable().AddObserver(this, &V::OnColumnsChanged);
  phrase->VolumeColumnIsVisibleObservable().AddObserver(this, &V::OnColumnsChanged);
  phrase->PanningColumnIsVisibleObservable().AddObserver(this, &V::OnColumnsChanged);
  phrase->DelayColumnIsVisibleObservable().AddObserver(this, &V::OnColumnsChanged);
  phrase->SampleEffectsColumnIsVisibleObservable().AddObserver(this, &V::OnColumnsChanged);
  phrase->AddLineListener(this, &V::OnLineChanged);
}

void TInstrumentPhraseEditorContentView::DetachPhrase() {
  TInstrumentPhrase* phrase = mPhrase.Get();
  if (!phrase) {
    return;
  }
  using V = TInstrumentPhraseEditorContentView;
  phrase->CurrentLineObservable().RemoveObserver(this, &V::OnCursorMoved);
  phrase->CursorPositionObservable().RemoveObserver(this, &V::OnCursorMoved);
  phrase->LinesPerBeat().RemoveObserver(this, &V::OnLinesPerBeatChanged);
  phrase->NumberOfLinesObservable().RemoveObserver(this, &V::OnLengthChanged);
  phrase->VisibleNoteColumns().RemoveObserver(this, &V::OnColumnsChanged);
  phrase->VisibleEffectColumns().RemoveObserver(this, &V::OnColumnsChanged);
  phrase->InstrumentColumnIsVisibleObservable().RemoveObserver(this, &V::OnColumnsChanged);
  phrase->VolumeColumnIsVisibleObservable().RemoveObserver(this, &V::OnColumnsChanged);
  phrase->PanningColumnIsVisibleObservable().RemoveObserver(this, &V::OnColumnsChanged);
  phrase->DelayColumnIsVisibleObservable().RemoveObserver(this, &V::OnColumnsChanged);
  phrase->SampleEffectsColumnIsVisibleObservable().RemoveObserver(this, &V::OnColumnsChanged);
  phrase->RemoveLineListener(this, &V::OnLineChanged);
  // Makes a second call return early, so the destructor can call this whether or not a phrase is
  // attached.
  mPhrase = nullptr;
}

// Covers the current clipboard's selection alone. The others are clamped when their clipboard
// becomes current, in OnClipboardChanged.
void TInstrumentPhraseEditorContentView::ClampSelection() {
  if (TInstrumentPhrase* phrase = mPhrase.Get()) {
    Selection().ClampToContainer(*phrase);
  }
}

void TInstrumentPhraseEditorContentView::OnSelectedPhraseChanged(TObservable*,
                                                                 TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  // The phrase is attached first, because the clamping and the width below read it from mPhrase.
  AttachPhrase();
  ClampSelection();
  UpdateWidth();
  Invalidate();
}

// The cursor row stays in place and the lines move, so a new cursor line shifts every row and the
// whole view is repainted. The cached lines themselves remain usable.
void TInstrumentPhraseEditorContentView::OnCursorMoved(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    FollowCursorHorizontally();
    Invalidate();
  }
}

// The renderer asks for the lines per beat when it draws, so lines cached with the old value have
// to go.
void TInstrumentPhraseEditorContentView::OnLinesPerBeatChanged(TObservable*,
                                                               TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    mpRenderer->Invalidate();
    Invalidate();
  }
}

void TInstrumentPhraseEditorContentView::OnLengthChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    // A shorter phrase can leave the selection's end behind the last line.
    ClampSelection();
    Invalidate();
  }
}

void TInstrumentPhraseEditorContentView::OnColumnsChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    ClampSelection();
    UpdateWidth();
    Invalidate();
  }
}

void TInstrumentPhraseEditorContentView::OnFontChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    mpRenderer->Invalidate();
    UpdateWidth();
    // A new font can change the line height while the view keeps its size, so the row counts are
    // worked out again explicitly.
    OnResized();
    Invalidate();
  }
}

void TInstrumentPhraseEditorContentView::OnDisplayChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    mpRenderer->Invalidate();
    Invalidate();
  }
}

// The context is the view that was passed to AddLineListener. Changes reported for a container
// other than the attached phrase are ignored.
void TInstrumentPhraseEditorContentView::OnLineChanged(void* context,
                                                       TPatternLineContainer* container, int index,
                                                       const TPatternLine&, const TPatternLine&) {
  auto* view = static_cast<TInstrumentPhraseEditorContentView*>(context);
  if (container != view->mPhrase.Get()) {
    return;
  }
  // Just the contents changed and not the layout, so the lines are marked instead of dropping the
  // whole cache.
  view->mpRenderer->MarkLinesChanged();
  view->InvalidateLine(index);
}

// ---- view slots

void TInstrumentPhraseEditorContentView::OnResized() {
  // Cached lines depend on the width, whereas a new height merely changes how many rows are shown.
  if (Width() != mLastWidth) {
    mLastWidth = Width();
    mpRenderer->Invalidate();
  }
  // The taller cursor row is paid for first. At a height of 206 with rows of 10 pixels there are
  // 20 rows: 6 above the cursor and 14 from it on, the cursor row included. A view lower than the
  // extra gets 0 rows.
  const int rows = std::max(0, (Height() - kCursorRowExtra) / LineHeight());
  mLinesAboveCursor = rows / 3;
  mLinesFromCursor = rows - rows / 3;
}

void TInstrumentPhraseEditorContentView::OnSkinChanged() {
  mpRenderer->Invalidate();
  Invalidate();
}

// The renderer's HasFocus takes part in how lines look, so the cache is renewed along with the
// view.
void TInstrumentPhraseEditorContentView::OnFocusChanged(TFocusRootView*, TFocusRootView*, bool) {
  mpRenderer->Invalidate();
  Invalidate();
}

void TInstrumentPhraseEditorContentView::OnClipboardChanged() {
  // The phrase may have become shorter or narrower while another clipboard's selection was the
  // current one.
  ClampSelection();
  Invalidate();
}

// Polls the playing lines, since no notification announces them here, and repaints as little as it
// can. A hidden view skips the work and catches up once it is shown again.
void TInstrumentPhraseEditorContentView::Refresh() {
  if (!IsShownInTree() || VisibleRect().mWidth <= 0) {
    return;
  }
  TInstrumentPhrase* phrase = mPhrase.Get();
  // Merely asks for a repaint; the cache is brought up to date in Draw.
  if (phrase && mpRenderer->NeedsUpdate()) {
    Invalidate();
  }
  mCollectedLines.ClearCount();
  CollectPlayingLines(mCollectedLines);
  if (mCollectedLines == mPlayingLines) {
    return;
  }
  // Only lines that started or stopped playing are repainted: going from 4 and 8 to 8 and 12
  // touches rows 4 and 12.
  std::swap(mCollectedLines, mPlayingLines);
  // mCollectedLines now holds the old list.
  for (const int line : mCollectedLines) {
    if (!mPlayingLines.Contains(line)) InvalidateLine(line);
  }
  for (const int line : mPlayingLines) {
    if (!mCollectedLines.Contains(line)) InvalidateLine(line);
  }
}

void TInstrumentPhraseEditorContentView::CollectPlayingLines(TList<int>& lines) const {
  if (const TInstrumentPhrase* phrase = mPhrase.Get(); phrase && mPlayingLinesSource) {
    mPlayingLinesSource(*phrase, lines);
  }
}

// Copies the lines from first up to but excluding end out of the cache, where line n lies at n
// times the line height. The block must not include the cursor line together with lines after it,
// as the taller cursor row would break the even spacing.
void TInstrumentPhraseEditorContentView::DrawLineBlock(TSurface& surface, int first, int end) {
  if (end <= first) {
    return;
  }
  const int h = LineHeight();
  const TPoint origin = AbsoluteOrigin();
  const bool locked = surface.IsLocked();
  // The cached lines are copied with the surface unlocked; the caller gets it back in the state it
  // was in.
  if (locked) surface.Unlock();
  mpRenderer->DrawCachedLines(TRect{0, first * h, TotalWidth(), (end - first) * h}, surface,
                              TPoint{origin.mX, origin.mY + RowTop(first)});
  if (locked) surface.Lock();
}

void TInstrumentPhraseEditorContentView::DrawSelectionLines(TSurface& surface,
                                                            const TPatternSelection& selection,
                                                            const TColor& color,
                                                            float opacity) const {
  const TInstrumentPhrase* phrase = mPhrase.Get();
  if (!phrase || !selection.IsValid() || mpRenderer->LineContainer() != phrase) {
    return;
  }
  const TPoint origin = AbsoluteOrigin();
  const int cursor = phrase->CurrentLine();
  const int first = std::max(selection.mLines.mMin, cursor - mLinesAboveCursor);
  const int last = std::min(selection.mLines.mMax, cursor + mLinesFromCursor - 1);
  for (int line = first; line <= last; ++line) {
    const int height = LineHeight() + (line == cursor ? kCursorRowExtra : 0);
    mpRenderer->FillSelection(surface, selection, line, TPoint{origin.mX, origin.mY + RowTop(line)},
                              height, color, opacity);
  }
}

// Paints in layers: the cached rows must be in place before the playing lines are drawn over them.
void TInstrumentPhraseEditorContentView::Draw(TSurface& surface) {
  TInstrumentPhrase* phrase = mPhrase.Get();
  if (!phrase || mpRenderer->LineContainer() != phrase) {
    return;
  }
  const TColor back = ContentBackColor();
  const bool focused = HasFocusFlag();
  const TPoint origin = AbsoluteOrigin();
  const int h = LineHeight();
  const int length = phrase->NumberOfLines();
  const int cursor = std::clamp(phrase->CurrentLine(), 0, std::max(0, length - 1));
  const int first = cursor - mLinesAboveCursor;
  const int end = cursor + mLinesFromCursor;
  const int width = std::max(Width(), TotalWidth());
  // Must happen before the blocks below are copied out of the cache.
  if (mpRenderer->NeedsUpdate()) {
    mpRenderer->UpdateCache(length);
  }
  // Rows outside the phrase.
  for (int line = first; line < end; ++line) {
    if (line < 0 || line >= length) {
      mpRenderer->DrawEmptyRow(surface, TPoint{origin.mX, origin.mY + RowTop(line)}, width, back);
    }
  }
  // Two blocks, because the cursor row between them is taller than a cached line and is drawn on
  // its own.
  DrawLineBlock(surface, std::max(0, first), cursor);
  DrawLineBlock(surface, cursor + 1, std::min(end, length));
  mpRenderer->DrawCursorLine(surface, TPoint{origin.mX, origin.mY + RowTop(cursor)},
                             phrase->Line(cursor), cursor, phrase->CursorPosition(), false,
                             focused);
  // A line that plays on several columns is drawn once.
  for (int i = 0; i < mPlayingLines.Count(); ++i) {
    const int line = mPlayingLines[i];
    // Lines out of sight and the cursor line, drawn already, are skipped. The IndexOf test drops
    // repeats: in the list 4, 8, 4 the third entry is first found at index 0, not 2.
    if (line < 0 || line >= length || line < first || line >= end || line == cursor ||
        mPlayingLines.IndexOf(line) != i) {
      continue;
    }
    mpRenderer->DrawLine(surface, *phrase, TPoint{origin.mX, origin.mY + RowTop(line)}, line, true,
                         true, false, focused);
  }
  // Whole rows rarely fill the height exactly: at 209 pixels, 20 rows of 10 plus the extra end at
  // 206, and the last 3 pixels are filled here.
  const int bottom = RowTop(end);
  if (bottom < Height()) {
    surface.FillRect(TRect{origin.mX, origin.mY + bottom, Width(), Height() - bottom}, back, 1.0f);
  }
}

// ---- the scroller's content

TInstrumentPhraseEditorContentScrollerView::TInstrumentPhraseEditorContentScrollerView(
    TInstrumentPhraseEditorHeaderView* header, TInstrumentPhraseEditorContentView* content)
    : mpHeaderView(header), mpContentView(content) {
  AddChild(TPtr<TView>(mpHeaderView.Get()));
  AddChild(TPtr<TView>(mpContentView.Get()));
}

// The header keeps its own height and the content gets the rest, which is 0 when the header is
// taller than this view.
void TInstrumentPhraseEditorContentScrollerView::OnResized() {
  const int headerHeight = mpHeaderView->Height();
  mpHeaderView->SetPosition(0, 0);
  mpHeaderView->SetSize(Width(), headerHeight);
  mpContentView->SetPosition(0, headerHeight);
  mpContentView->SetSize(Width(), std::max(0, Height() - headerHeight));
  // Called outright so that the row counts match the new height before the header updates.
  mpContentView->OnResized();
  mpHeaderView->UpdateVisibleArea();
}

// A content width changed by UpdateWidth makes this view take a new size. The size asked for does
// not depend on the current one, so repeating the request gives the same result.
void TInstrumentPhraseEditorContentScrollerView::OnChildResized(TView* child) {
  if (child == mpContentView.Get() && HasSize() && mpContentView->HasSize()) {
    SetSizeFromSize(ConstrainedSize(Size()));
  }
}

// Ignores the proposed size. The width follows the phrase's columns, or the visible area without a
// phrase. The height equals the visible one, since the lines move past the cursor instead of being
// scrolled vertically.
TSurfaceSize TInstrumentPhraseEditorContentScrollerView::ConstrainedSize(
    const TSurfaceSize&) const {
  const TRect visible = VisibleAreaRect();
  const int width = mpContentView->Phrase() ? mpContentView->TotalWidth() : visible.mWidth;
  return TSurfaceSize{width, visible.mHeight};
}

// The user's scroll position wins here, so the cursor moves into the visible columns.
void TInstrumentPhraseEditorContentScrollerView::OnHorizontalScrollChanged() {
  mpContentView->KeepCursorInVisibleColumns();
  mpHeaderView->UpdateVisibleArea();
}

// After a refit the cursor wins instead, and the view scrolls to its column.
void TInstrumentPhraseEditorContentScrollerView::OnContentRefitted() {
  mpContentView->FollowCursorHorizontally();
}

}  // namespace velmora
