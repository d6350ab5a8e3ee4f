/*
 * Carries drags within the phrase editor, either a selected block or a whole column, from the grab
 * through the live preview to the drop. A block is copied into the drag content together with the
 * grab offsets, and the same hit tests then serve hovering, drawing and dropping, so what is
 * previewed is what a drop at that point changes. Hovering stores the last target only to decide
 * when to repaint; the draw methods compute it again from the mouse position. The block hit test
 * measures from the editor's current selection, so that selection has to stay in place until the
 * target is known.
 */
#include <algorithm>

#include "editors/phrase/InstrumentPhraseEditorHeaderView.h"
#include "editors/phrase/InstrumentPhraseEditorView.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/SkinColors.h"
#include "model/instrument/InstrumentPhrase.h"

namespace velmora {

const char16_t* const TInstrumentPhraseSelectionDragContent::kType = u"InstrumentPhraseSelection";

// The buffer starts empty; CreateSelectionDragContent fills it and sets the grab offsets.
TInstrumentPhraseSelectionDragContent::TInstrumentPhraseSelectionDragContent(
    TInstrumentPhraseEditorView* editor, TInstrumentPhrase* phrase)
    : TDragContent(editor, TString(kType), TDragImages()),
      mpBlockBuffer(new TPatternClipboard::TBlockBuffer()),
      mPhrase(phrase) {}

TInstrumentPhraseSelectionDragContent::~TInstrumentPhraseSelectionDragContent() = default;

TPtr<TInstrumentPhraseSelectionDragContent> TInstrumentPhraseEditorView::CreateSelectionDragContent(
    int x, int y) {
  TInstrumentPhrase* phrase = Phrase();
  const TPatternSelection& selection = *Selection();
  if (!phrase || !selection.IsValid()) {
    return TPtr<TInstrumentPhraseSelectionDragContent>();
  }
  TPtr<TInstrumentPhraseSelectionDragContent> content(
      new TInstrumentPhraseSelectionDragContent(this, phrase));
  // The cells are copied at the start of the drag, so a move can later clear its source and still
  // paste them.
  content->mpBlockBuffer->Copy(*phrase, selection.ClipboardSelection(*phrase), mDragMask);
  const int first = selection.mColumns.mMin;
  const int firstWidth = first < NoteColumnCount() ? mpContentView->NoteColumnWidth()
                                                   : mpContentView->EffectColumnWidth();
  const TPoint origin = mpContentView->AbsoluteOrigin();
  // Subtracting this offset from a mouse x gives the middle of the block's first column, so the
  // block changes column after about half a column of travel either way, not at the first pixel.
  // With a column 40 wide, grabbed 10 from its left edge, the offset is 10 - 20 = -10, and the
  // unmoved mouse maps to 20, the middle.
  content->mGrabOffsetX =
      x - (origin.mX + mpContentView->ColumnSpanWidth(0, first)) - firstWidth / 2;
  content->mGrabOffsetY = y - (origin.mY + mpContentView->RowTop(selection.mLines.mMin));
  // The column maximum is inclusive, hence the - 1. A block over all columns has no room to move
  // sideways, so DropSelectionAt ignores its horizontal travel.
  content->mWholeRows = first == 0 &&
                        selection.mColumns.mMax == NoteColumnCount() + EffectColumnCount() - 1;
  return content;
}

TPatternSelection TInstrumentPhraseEditorView::DropSelectionAt(int x, int y) const {
  TPatternSelection target;
  const TInstrumentPhrase* phrase = Phrase();
  const auto* content = dynamic_cast<const TInstrumentPhraseSelectionDragContent*>(DragContent());
  if (!phrase || !content || !Selection()->IsValid()) {
    return target;
  }
  target = *Selection();
  const int line = LineAtY(y - content->mGrabOffsetY);
  const int column = ColumnAtX(x - content->mGrabOffsetX);
  const int columns = content->mWholeRows ? 0 : column - target.mColumns.mMin;
  const int lines = line - target.mLines.mMin;
  // Clamping would pull a block dropped below the end back onto the last
  // line; such a drop is no drop.
  if (target.mLines.mMin + lines >= phrase->NumberOfLines()) {
    target.Clear();
    return target;
  }
  target.Move(*phrase, columns, lines);
  return target;
}

// Returns a boundary between columns, not a column: d means in front of column d, counted over
// note and effect columns together, and -1 means no drop. Each kind stays in its own group. With 2
// note and 3 effect columns, a note column held over column 4 gives 2, and an effect column held
// over column 0 also gives 2, the front of the effects.
int TInstrumentPhraseEditorView::DropColumnAt(int x) const {
  const TInstrumentPhrase* phrase = Phrase();
  const auto* content = dynamic_cast<const TInstrumentPhraseColumnDragContent*>(DragContent());
  if (!phrase || !content || content->Phrase() != phrase) {
    return -1;
  }
  const int notes = NoteColumnCount();
  const int effects = EffectColumnCount();
  const TRect rect = ContentRect();
  const int d = x >= rect.mX + rect.mWidth ? notes + effects : ColumnAtX(x);
  return content->IsNoteColumn() ? std::clamp(d, 0, notes)
                                 : notes + std::clamp(d - notes, 0, effects);
}

void TInstrumentPhraseEditorView::ClearDropPreview() {
  mDropPreviewSelection.Clear();
  mDropMarkerColumn = -1;
  mpContentView->Invalidate();
}

void TInstrumentPhraseEditorView::DrawSelectionDropPreview(TSurface& surface) {
  const TPoint mouse = LastMousePoint();
  const TPatternSelection target = DropSelectionAt(mouse.mX, mouse.mY);
  if (!target.IsValid()) {
    return;
  }
  const TRect clip = surface.ClipRect();
  surface.SetClipRect(IntersectRects(clip, mpContentView->VisibleRect()));
  const TColor color =
      TSkinColors::Instance()->PatternColor(TSkinColors::kPatternSelection).Value();
  mpContentView->DrawSelectionLines(surface, target, color, 0.4f);
  surface.SetClipRect(clip);
}

void TInstrumentPhraseEditorView::DrawColumnDropMarker(TSurface& surface) {
  const int d = DropColumnAt(LastMousePoint().mX);
  if (d == -1) {
    return;
  }
  const int columns = NoteColumnCount() + EffectColumnCount();
  // The boundary behind the last column has no column to start at, so the bar is set back to end
  // at the right edge: at a total width of 200 it covers 197 to 199.
  const int x = d < columns ? mpContentView->ColumnSpanWidth(0, d) : mpContentView->TotalWidth() - 4;
  const TRect content = mpContentView->AbsoluteRect();
  const TColor color =
      ScaleColor(TSkinColors::Instance()->MainColor(TSkinColors::kSelectionBack).Value(), 0.85f);
  // Scrolled out of view, the boundary shows nothing.
  const TRect bar = IntersectRects(TRect{content.mX + x + 1, content.mY, 3, content.mHeight},
                                   mpContentView->VisibleRect());
  if (bar.mWidth > 0 && bar.mHeight > 0) {
    surface.FillRect(bar, color, 1.0f);
  }
}

bool TInstrumentPhraseEditorView::CanAcceptDrop(int32_t, int32_t, TDragContent* content,
                                                int32_t operation) {
  if (dynamic_cast<TInstrumentPhraseSelectionDragContent*>(content)) {
    return operation == kDragMove || operation == kDragCopy;
  }
  return dynamic_cast<TInstrumentPhraseColumnDragContent*>(content) && operation == kDragMove;
}

void TInstrumentPhraseEditorView::OnDragOver(int32_t x, int32_t y, TDragContent* content) {
  if (dynamic_cast<TInstrumentPhraseSelectionDragContent*>(content)) {
    const TPatternSelection target = DropSelectionAt(x, y);
    // Repaints only when the target changes, not on each mouse move.
    if (target != mDropPreviewSelection) {
      mDropPreviewSelection = target;
      mpContentView->Invalidate();
    }
  } else if (dynamic_cast<TInstrumentPhraseColumnDragContent*>(content)) {
    const int column = DropColumnAt(x);
    if (column != mDropMarkerColumn) {
      mDropMarkerColumn = column;
      mpContentView->Invalidate();
    }
  }
}

void TInstrumentPhraseEditorView::OnDragLeave(int32_t, int32_t, TDragContent*) {
  ClearDropPreview();
}

void TInstrumentPhraseEditorView::OnDrop(int32_t x, int32_t y, TDragContent* content,
                                         int32_t operation) {
  if (auto* selection = dynamic_cast<TInstrumentPhraseSelectionDragContent*>(content)) {
    DropSelection(x, y, *selection, operation);
  } else if (auto* column = dynamic_cast<TInstrumentPhraseColumnDragContent*>(content)) {
    DropColumn(x, *column);
  }
}

void TInstrumentPhraseEditorView::DropSelection(int x, int y,
                                                TInstrumentPhraseSelectionDragContent& content,
                                                int operation) {
  TInstrumentPhrase* phrase = Phrase();
  if (!phrase) {
    return;
  }
  // Named first: the clear of a move cannot rename the one step.
  NameStep(u"Drag&Drop Selection in Phrase");
  // The target must be computed before the selection is cleared or replaced, since it is measured
  // from it.
  const TPatternSelection target = DropSelectionAt(x, y);
  TPatternSelection& selection = *Selection();
  if (!target.IsValid() || target.mLines.mMin >= phrase->NumberOfLines()) {
    selection.Clear();
    mpContentView->Invalidate();
    return;
  }
  // Clearing comes before pasting, so a block dropped partly onto itself keeps its pasted cells. A
  // move from a different phrase leaves its source as it is and acts like a copy.
  if (operation == kDragMove && content.mPhrase.Get() == phrase) {
    mpBlockEditor->Clear(TInstrumentPhraseEditor::kBlockScope, selection, mDragMask);
  }
  content.mpBlockBuffer->Paste(*phrase, target.mColumns.mMin, target.mLines.mMin, mDragMask,
                               false);
  selection = target;
  mpContentView->Invalidate();
}

void TInstrumentPhraseEditorView::DropColumn(int x, const TInstrumentPhraseColumnDragContent& content) {
  TInstrumentPhrase* phrase = Phrase();
  const int d = DropColumnAt(x);
  if (!phrase || d == -1 || content.Phrase() != phrase) {
    return;
  }
  const int i = content.ColumnIndex();
  const bool note = content.IsNoteColumn();
  const int target = note ? d : d - NoteColumnCount();
  // Moving by swaps of neighbours keeps the other columns in their order.
  const auto swap = [&](int a) {
    note ? phrase->SwapNoteColumns(a, a + 1) : phrase->SwapEffectColumns(a, a + 1);
  };
  int end = i;
  if (i < target) {
    // The target boundary still counts the dragged column, so moving right ends at target - 1.
    // Column 0 dropped on boundary 3 swaps 0 with 1, then 1 with 2, and ends at 2; on boundary 1
    // it swaps nothing and only takes the cursor.
    for (int a = i; a < target - 1; ++a) swap(a);
    end = target - 1;
  } else if (target < i) {
    // Moving left ends at the boundary itself: column 3 dropped on boundary 1 swaps 2 with 3, then
    // 1 with 2, and ends at 1.
    for (int a = i - 1; a >= target; --a) swap(a);
    end = target;
  } else {
    return;
  }
  if (note) {
    phrase->SetCursorInNoteColumn(end, 0);
  } else {
    phrase->SetCursorInEffectColumn(end, 0);
  }
  mpContentView->Invalidate();
}

}  // namespace velmora
