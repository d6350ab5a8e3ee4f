/*
 * Turns the view's editing commands into calls on the selected row's envelope. The range comes
 * from that envelope's own selection, while mCursor holds the view's line position, which cursor
 * moves write back to the selection. Owner hooks can create an envelope for a row without one,
 * snap times, open point editors and take over an envelope that has run out of points. The pastes
 * share PasteContent, and clipboard reads and writes run under WithClipboardGuard.
 */
#include <algorithm>

#include "editors/envelopes_presets/envelopes/EnvelopeGraphView.h"
#include "editors/envelopes_presets/envelopes/EnvelopeView.h"
#include "foundation/application/Clipboard.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "model/devices/ClipboardDocuments.h"

namespace velmora {

namespace {

// Shift steps of values when the envelope has no value grid.
constexpr float kValueShiftStep = 1.0f / 64.0f;

}  // namespace

bool TEnvelopeView::HasClipboardContent() {
  return TClipboard::HasContent(
      TClipboard::Find(ClipboardSlotNameOf(TString(u"TEnvelopeSelectionContent"))));
}

// The hook may remove the envelope, so callers make this their last step and leave the pointer
// alone afterwards. Null is accepted, which DeleteEnvelope relies on.
void TEnvelopeView::EnvelopeEmptied(TEnvelope* envelope) {
  if (!envelope) return;
  if (mCallbacks.mEnvelopeEmptied) {
    mCallbacks.mEnvelopeEmptied(mCallbacks.mpEnvelopeEmptiedContext, envelope, this);
  } else {
    envelope->DeleteAllPoints();
  }
}

// Settles the starting time first, then the anchor, then the new time, and last writes the result
// to the selection. An envelope of length 0 leaves 0 as the only position.
void TEnvelopeView::MoveCursor(TCursorMove kind) {
  TEnvelope* envelope = SelectedEnvelope();
  if (!envelope) return;
  TEnvelopeSelection& selection = envelope->Selection();
  const int32_t last = std::max(envelope->Length() - 1, 0);
  mCursor = std::clamp(mCursor, 0, last);
  // A cursor at neither end of the selection is out of step with it, so the move starts from the
  // selection instead, unless the position taken there is negative.
  if (mCursor != selection.CursorPos() && mCursor != selection.RangePos()) {
    const int32_t taken = kind == kMovePreviousLine ? selection.CursorPos() : selection.RangePos();
    if (taken >= 0) mCursor = std::clamp(taken, 0, last);
  }
  // Only the first move with Shift sets the anchor; the flag set at the end keeps further moves
  // from replacing it, so the range extends from one fixed time.
  if (mShiftHeld && !mRangeExtensionPending) {
    selection.Clear();
    selection.SetAnchor(mCursor);
  }
  if (kind == kMovePreviousLine || kind == kMoveNextLine) {
    const bool forward = kind == kMoveNextLine;
    if (mShiftHeld || !selection.HasRange()) {
      int32_t step = envelope->TimeQuantum();
      const TEnvelopeGraphView* graph = SelectedGraph();
      // Snapping alone may complete the move. If the hook rounds to multiples of 4 and sets the
      // step to 4, a cursor at 10 becomes 12: going forward that is enough and the step drops to
      // 0, going backward a full step follows and gives 8. Holding Control bypasses the hook.
      if (mCallbacks.mSnap && !(graph && graph->IsControlHeld())) {
        TEnvelopePoint point{mCursor, 0.0f};
        mCallbacks.Snap(envelope, point, step);
        if (point.mTime != mCursor) {
          const bool movedOurWay = forward ? point.mTime > mCursor : point.mTime < mCursor;
          mCursor = point.mTime;
          if (movedOurWay) step = 0;
        }
      }
      mCursor = std::clamp(forward ? mCursor + step : mCursor - step, 0, last);
    } else {
      // Without Shift a range collapses to one side and no step is added. With the cursor at 8 and
      // the range position at 17, forward gives 16 and backward 8.
      mCursor = forward ? std::max(selection.CursorPos(), selection.RangePos() - 1)
                        : std::min(selection.CursorPos(), selection.RangePos() - 1);
      selection.SetCursorAndRange(mCursor);
    }
  } else {
    mCursor = kind == kMoveStart ? 0 : last;
  }
  if (mShiftHeld) {
    selection.RangeFromCursor(mCursor);
    mRangeExtensionPending = true;
  } else {
    selection.SetCursorAndRange(mCursor);
  }
}

void TEnvelopeView::TogglePointAtCursor() {
  TEnvelope* envelope = SelectedEnvelope();
  // The hook gets a null envelope and time -1 because there is nothing to point at yet; the
  // selection is read again since the hook may or may not have supplied an envelope.
  if (!envelope && mCallbacks.mCreateEnvelope) {
    mCallbacks.mCreateEnvelope(mCallbacks.mpCreateEnvelopeContext, nullptr, TEnvelopePoint{-1, 0.0f});
    envelope = SelectedEnvelope();
  }
  if (!envelope) return;
  const TEnvelopeSelection& selection = envelope->Selection();
  if (!selection.HasCursor() || selection.HasRange()) return;
  const int32_t at = selection.CursorPos();
  if (envelope->HasPointAt(at)) {
    envelope->DeletePointAt(at);
    if (!envelope->FirstPointBeforeEnd()) EnvelopeEmptied(envelope);
    return;
  }
  // A new point takes the envelope's present value at that time; an empty envelope or the kPoints
  // mode has none to take over, so it starts at full value.
  const float value = envelope->HasPoints() && envelope->PlayMode() != TEnvelope::kPoints
                          ? envelope->ValueAt(at)
                          : 1.0f;
  envelope->AddPoint(at, value);
  if (TEnvelopeGraphView* graph = SelectedGraph()) graph->SetCurrentPointTime(at);
}

void TEnvelopeView::EditPointTime() {
  TEnvelope* envelope = SelectedEnvelope();
  const TEnvelopeGraphView* graph = SelectedGraph();
  if (envelope && graph && graph->HasCurrentPoint() && mCallbacks.mEditPointTime) {
    mCallbacks.mEditPointTime(mCallbacks.mpEditPointTimeContext, envelope);
  }
}

void TEnvelopeView::EditPointValue() {
  TEnvelope* envelope = SelectedEnvelope();
  const TEnvelopeGraphView* graph = SelectedGraph();
  if (envelope && graph && graph->HasCurrentPoint() && mCallbacks.mEditPointValue) {
    mCallbacks.mEditPointValue(mCallbacks.mpEditPointValueContext, envelope);
  }
}

void TEnvelopeView::BeginSelection() {
  TEnvelope* envelope = SelectedEnvelope();
  if (!envelope) return;
  TEnvelopeSelection& selection = envelope->Selection();
  if (selection.IsRangeEmpty()) mCursor = selection.CursorPos();
  if (mCursor > 0 && mCursor < envelope->Length()) selection.SetAnchor(mCursor);
}

void TEnvelopeView::EndSelection() {
  TEnvelope* envelope = SelectedEnvelope();
  if (!envelope) return;
  TEnvelopeSelection& selection = envelope->Selection();
  if (selection.IsRangeEmpty()) mCursor = selection.CursorPos();
  if (mCursor > 0 && mCursor < envelope->Length()) selection.RangeFromCursor(mCursor);
}

void TEnvelopeView::SelectAll() {
  TEnvelope* envelope = SelectedEnvelope();
  if (!envelope) return;
  mCursor = 0;
  envelope->Selection().SetRange(0, std::max(envelope->Length() - 1, 0));
}

void TEnvelopeView::Unselect() {
  if (TEnvelope* envelope = SelectedEnvelope()) envelope->Selection().Clear();
}

void TEnvelopeView::ToggleDrawTool() { SetDrawToolEnabled(!IsDrawToolEnabled()); }

void TEnvelopeView::ToggleLineTool() { SetLineToolEnabled(!IsLineToolEnabled()); }

void TEnvelopeView::ShiftValues(int32_t direction) {
  TEnvelope* envelope = SelectedEnvelope();
  if (!envelope) return;
  const float quantum = envelope->ValueQuantum();
  // A direction of 0 counts as upward. Without a range only a point exactly at the cursor changes,
  // limited to 0 .. 1: 0.99 plus 1/64 ends at 1.
  const float amount = (quantum != 0.0f ? quantum : kValueShiftStep) * (direction < 0 ? -1.0f : 1.0f);
  const TEnvelopeSelection& selection = envelope->Selection();
  if (!selection.IsRangeEmpty()) {
    envelope->ShiftRangeInValue(amount);
    return;
  }
  const int32_t at = selection.CursorPos();
  if (envelope->HasPointAt(at)) {
    envelope->AddPoint(at, std::clamp(envelope->PointAt(at).mValue + amount, 0.0f, 1.0f));
  }
}

void TEnvelopeView::ShiftTimes(int32_t direction) {
  TEnvelope* envelope = SelectedEnvelope();
  if (!envelope) return;
  int32_t step = envelope->TimeQuantum();
  // The point at time 0 is only a probe to let the hook replace the step; where the hook moves it
  // is ignored.
  TEnvelopePoint point{0, 0.0f};
  mCallbacks.Snap(envelope, point, step);
  envelope->ShiftRangeInTime(direction < 0 ? -step : step);
}

void TEnvelopeView::Amplify(float factor) {
  if (TEnvelope* envelope = SelectedEnvelope()) envelope->AmplifyRange(factor);
}

void TEnvelopeView::DeleteSelection() {
  TEnvelope* envelope = SelectedEnvelope();
  if (!envelope || !envelope->Selection().HasCursor()) return;
  const TEnvelopeSelection& selection = envelope->Selection();
  const int32_t last = envelope->Length() - 1;
  // ClearRange gets the last time to clear, while a range normally ends one past it. With length
  // 16, a range 4 to 8 clears 4 to 7, but 4 to 15 clears up to 15, so the final time can be
  // reached after SelectAll.
  const int32_t end = selection.IsRangeEmpty() || selection.RangeEnd() == last
                          ? selection.RangeEnd()
                          : selection.RangeEnd() - 1;
  envelope->ClearRange(selection.RangeStart(), end);
  if (!envelope->FirstPointBeforeEnd()) EnvelopeEmptied(envelope);
}

void TEnvelopeView::CutSelection() {
  CopySelectionToClipboard();
  DeleteSelection();
}

void TEnvelopeView::CutTime() {
  TEnvelope* envelope = SelectedEnvelope();
  if (!envelope || !envelope->Selection().HasCursor()) return;
  CopySelectionToClipboard();
  // Taken before DeleteRange, because the cursor and selection are put back to this time once the
  // range is gone.
  const int32_t start = envelope->Selection().RangeStart();
  envelope->DeleteRange();
  mCursor = start;
  envelope->Selection().SetCursorAndRange(start);
  if (!envelope->FirstPointBeforeEnd()) EnvelopeEmptied(envelope);
}

// Only readable errors become a message and a false result; other exceptions pass through to the
// caller.
bool TEnvelopeView::WithClipboardGuard(const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (const TReadableException& error) {
    ShowErrorMessage(error.Message(), mTitle);
    return false;
  }
}

void TEnvelopeView::CopySelectionToClipboard() {
  const TEnvelope* envelope = SelectedEnvelope();
  if (!envelope) return;
  WithClipboardGuard([envelope] { envelope->CopySelectionToClipboard(); });
}

// The clipboard is checked first so that a paste with nothing to insert creates no envelope.
// Content and envelope are either both set or both null, so callers test the content alone. A
// missing cursor is placed at 0, giving them a valid paste time.
TPtr<TEnvelopeSelectionContent> TEnvelopeView::PasteContent(TEnvelope*& envelope) {
  envelope = nullptr;
  if (!HasClipboardContent()) return nullptr;
  if (!SelectedEnvelope() && mCallbacks.mCreateEnvelope) {
    mCallbacks.mCreateEnvelope(mCallbacks.mpCreateEnvelopeContext, nullptr, TEnvelopePoint{-1, 0.0f});
  }
  TPtr<TEnvelopeSelectionContent> content;
  if (!WithClipboardGuard([&content] { content = TEnvelope::SelectionContentFromClipboard(); }) ||
      !content) {
    return nullptr;
  }
  envelope = SelectedEnvelope();
  if (!envelope) return nullptr;
  if (!envelope->Selection().HasCursor()) envelope->Selection().SetCursorAndRange(0);
  return content;
}

void TEnvelopeView::Paste() {
  TEnvelope* envelope = nullptr;
  const TPtr<TEnvelopeSelectionContent> content = PasteContent(envelope);
  if (content) envelope->PasteAt(*content, envelope->Selection().CursorPos());
}

void TEnvelopeView::PasteContinuously() {
  TEnvelope* envelope = nullptr;
  const TPtr<TEnvelopeSelectionContent> content = PasteContent(envelope);
  if (!content) return;
  if (mCallbacks.mSnap) {
    int32_t step = envelope->TimeQuantum();
    TEnvelopePoint point{0, 0.0f};
    mCallbacks.Snap(envelope, point, step);
    if (step != 1) {
      int32_t length = std::max(content->RangeLength(), 1);
      // Rounds the length up to whole steps so that repeats start on the grid: with step 4, a
      // length of 10 becomes 12 and 12 stays. The minimum of 1 above turns an empty length into
      // one full step.
      if (step > 0 && length % step != 0) length = (length / step + 1) * step;
      content->SetRangeLength(length);
    }
  }
  const int32_t at = envelope->Selection().CursorPos();
  envelope->PasteContinuously(*content, at);
  envelope->Selection().SetRange(at, std::max(envelope->Length() - 1, 0));
}

void TEnvelopeView::InsertPaste() {
  TEnvelope* envelope = nullptr;
  const TPtr<TEnvelopeSelectionContent> content = PasteContent(envelope);
  if (!content) return;
  // Read once, so the gap is opened and filled at the same time whatever InsertTime does to the
  // selection.
  const int32_t at = envelope->Selection().CursorPos();
  envelope->InsertTime(at, content->RangeLength());
  envelope->PasteAt(*content, at);
}

void TEnvelopeView::DeleteEnvelope() { EnvelopeEmptied(SelectedEnvelope()); }

void TEnvelopeView::Flip() {
  if (TEnvelope* envelope = SelectedEnvelope()) envelope->FlipRange();
}

void TEnvelopeView::Mirror() {
  if (TEnvelope* envelope = SelectedEnvelope()) envelope->MirrorRange();
}

void TEnvelopeView::Humanize() {
  if (TEnvelope* envelope = SelectedEnvelope()) envelope->HumanizeRange();
}

void TEnvelopeView::Generate(int32_t shape) {
  TEnvelope* envelope = SelectedEnvelope();
  if (envelope && !envelope->ChangeFlag()) envelope->GenerateRange(shape, GenerateResolution());
}

}  // namespace velmora
