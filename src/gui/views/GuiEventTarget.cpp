/*
 * Dispatches a mouse or key event to the handler slots of a target, and runs the mouse capture and
 * the drag that all targets share. HandleMouseEvent notes the point, lets a press start a capture,
 * then sends the event to the capture holder or, without one, to the target's own slot. While a
 * drag runs, only wheel events get that far; the drag reaches targets through DragEnter, DragOver,
 * DragLeave and DropDragContent instead. The gesture tests measure from the point and time that
 * SetMouseCapture stored in the holder.
 */
#include "gui/views/GuiEventTarget.h"

#include <cstdlib>

#include "foundation/threads/Timers.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/views/DragContent.h"

namespace velmora {

namespace {

// The capture and the drag are one each for the process; GUI role only.
TWeakPtr<TGuiEventTarget>& CaptureHolder() {
  // Held weakly, so the capture does not keep a target alive, while RunningDrag below holds its
  // content until the drag ends.
  static TWeakPtr<TGuiEventTarget> holder;
  return holder;
}

TPtr<TDragContent>& RunningDrag() {
  static TPtr<TDragContent> content;
  return content;
}

TGuiEventTarget::TClock& EventClock() {
  static TGuiEventTarget::TClock clock = &MillisecondClock;
  return clock;
}

uint64_t EventNow() { return EventClock()(); }

}  // namespace

TGuiEventTarget::TGuiEventTarget() : mCaptureStart(EventNow()) {}

TGuiEventTarget::~TGuiEventTarget() = default;

// Null puts the default clock back; the change applies to all targets at once.
void TGuiEventTarget::SetClock(TClock clock) { EventClock() = clock ? clock : &MillisecondClock; }

uint64_t TGuiEventTarget::Now() { return EventNow(); }

bool TGuiEventTarget::CallSlot(int32_t x, int32_t y, int32_t kind, int32_t flags) {
  switch (kind) {
    case kMouseMove: return OnMouseMove(x, y, flags);
    case kMouseLeftDown: return OnMouseDown(x, y, flags);
    case kMouseRightDown: return OnRightMouseDown(x, y, flags);
    case kMouseMiddleDown: return OnMiddleMouseDown(x, y, flags);
    case kMouseLeftUp: return OnMouseUp(x, y, flags);
    case kMouseRightUp: return OnRightMouseUp(x, y, flags);
    case kMouseMiddleUp: return OnMiddleMouseUp(x, y, flags);
    case kMouseLeftDoubleClick: return OnMouseDoubleClick(x, y, flags);
    case kMouseRightDoubleClick: return OnRightMouseDoubleClick(x, y, flags);
    case kMouseMiddleDoubleClick: return OnMiddleMouseDoubleClick(x, y, flags);
    case kMouseWheelAway: return OnMouseWheelUp(x, y, flags);
    case kMouseWheelTowards: return OnMouseWheelDown(x, y, flags);
    case kMouseWheelLeft: return OnMouseWheelLeft(x, y, flags);
    case kMouseWheelRight: return OnMouseWheelRight(x, y, flags);
    default: return false;
  }
}

bool TGuiEventTarget::HandleMouseEvent(int32_t x, int32_t y, int32_t kind, int32_t flags) {
  // A slot may drop the last reference to this target, so it is held until the dispatch returns.
  const TPtr<TGuiEventTarget> keep(this);
  mLastMousePoint = TPoint{x, y};
  if (IsMousePressKind(kind)) {
    mLastPressPoint = TPoint{x, y};
    // A press does not take over an existing capture. A new one is set before the holder is read
    // below, so the target that just took it gets this press as the holder, without the
    // IsVisibleAt test.
    if (!HasMouseCapture() && WantsMouseCapture(x, y, flags)) {
      SetMouseCapture(this, x, y, flags);
    }
  }
  const bool dragging = IsDragging();
  if (dragging && !IsMouseWheelKind(kind)) return true;
  if (kind < kMouseMove || kind > kMouseWheelRight) return false;
  const TPtr<TGuiEventTarget> holder(MouseCaptureTarget());
  if (kind == kMouseMove) {
    if (holder) {
      holder->OnMouseDrag(x, y, flags);
      return true;
    }
    return IsVisibleAt(x, y) && OnMouseMove(x, y, flags);
  }
  if (IsMouseReleaseKind(kind)) {
    if (holder) {
      holder->CallSlot(x, y, kind, flags);
      // The slot runs first and may already have released the capture, hence the second test. A
      // release of any button ends the capture, unless it is flagged as repeated.
      if (!IsRepeatedClick(flags) && HasMouseCapture()) ReleaseMouseCapture(x, y, flags);
      return true;
    }
    return IsVisibleAt(x, y) && CallSlot(x, y, kind, flags);
  }
  // A wheel turn during a drag skips the holder and goes to this target.
  if (holder && !(IsMouseWheelKind(kind) && dragging)) {
    holder->CallSlot(x, y, kind, flags);
    return true;
  }
  return IsVisibleAt(x, y) && CallSlot(x, y, kind, flags);
}

TString TGuiEventTarget::DropHint(TDragContent* /*content*/, int32_t /*flags*/) { return TString(); }

bool TGuiEventTarget::HandleKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) {
  // The copy stays valid if a handler changes or destroys the key passed in.
  const TKeyboardKey copy(key);
  return OnKeyboardEvent(copy, released, repeat);
}

void TGuiEventTarget::SetModifierKeys(int32_t mask) {
  if (mask == mModifierKeys) return;
  mModifierKeys = mask;
  OnModifierKeysChanged(mask);
}

void TGuiEventTarget::SetCursor(int32_t id) {
  if (id == mCursor) return;
  const int32_t previous = mCursor;
  mCursor = id;
  UpdateCursor(previous);
}

bool TGuiEventTarget::DragThresholdPassed(int32_t x, int32_t y) const {
  TGuiEventTarget* holder = MouseCaptureTarget();
  if (!holder || IsDragging()) return false;
  const TPoint capture = holder->mCapturePoint;
  // Each axis counts alone: from a capture at (100, 100), (104, 104) is within the limit and (105,
  // 100) is past it. Holding for 251 ms passes without any movement.
  return std::abs(x - capture.mX) > 4 || std::abs(y - capture.mY) > 4 ||
         EventNow() - holder->mCaptureStart > 250;
}

bool TGuiEventTarget::IsHeldStill(int32_t x, int32_t y) const {
  TGuiEventTarget* holder = MouseCaptureTarget();
  if (!holder || IsDragging()) return false;
  const TPoint capture = holder->mCapturePoint;
  // At 200 ms without movement only this test is true; from 251 ms on DragThresholdPassed is true
  // as well.
  return std::abs(x - capture.mX) <= 4 && std::abs(y - capture.mY) <= 4 &&
         EventNow() - holder->mCaptureStart > 180;
}

// ---- the capture

void SetMouseCapture(TGuiEventTarget* target, int32_t x, int32_t y, int32_t flags) {
  CaptureHolder() = target;
  if (!target) return;
  target->mCapturePoint = TPoint{x, y};
  target->mCaptureStart = EventNow();
  target->OnCaptureStarted(x, y, flags);
}

void ReleaseMouseCapture(int32_t x, int32_t y, int32_t flags) {
  const TPtr<TGuiEventTarget> holder(CaptureHolder().Get());
  if (!holder) return;
  // Emptied before the callback, so OnCaptureEnded sees no capture and one that it starts is kept.
  CaptureHolder() = nullptr;
  holder->OnCaptureEnded(x, y, flags);
}

TGuiEventTarget* MouseCaptureTarget() { return CaptureHolder().Get(); }
bool HasMouseCapture() { return CaptureHolder().Get() != nullptr; }
bool HoldsMouseCapture(const TGuiEventTarget* target) {
  return target && CaptureHolder().Get() == target;
}

// ---- the drag

void SetDragContent(TDragContent* content) {
  if (RunningDrag().Get() != content) RunningDrag() = content;
}

bool IsDragging() { return RunningDrag().Get() != nullptr; }
TDragContent* DragContent() { return RunningDrag().Get(); }

void CancelDrag() {
  const TPtr<TDragContent> content = RunningDrag();
  if (!content) return;
  // Both callbacks run while IsDragging is still true. The target leaves at its last recorded
  // point, since no mouse position is passed in.
  if (const TPtr<TView> target = content->TargetView()) {
    target->OnDragLeave(target->LastMousePoint().mX, target->LastMousePoint().mY, content.Get());
  }
  if (const TPtr<TView> source = content->SourceView()) {
    source->OnDragCancelled(content.Get());
  }
  RunningDrag().Reset();
  if (HasMouseCapture()) ReleaseMouseCapture(0, 0, 0);
  ShowCursorId(TCursor::kDefaultCursor);
}

void DropDragContent(TGuiEventTarget* target, int32_t x, int32_t y, TDragContent* content,
                     int32_t flags) {
  // Keeps the running content past the Reset below, because the source is still handed it
  // afterwards. OnDrop runs with the drag still on, OnDragDropped with it over; unlike CancelDrag,
  // this leaves the capture alone.
  const TPtr<TDragContent> keep = RunningDrag();
  const TPtr<TGuiEventTarget> keepTarget(target);
  if (target) {
    target->mLastMousePoint = TPoint{x, y};
    target->OnDrop(x, y, content, flags);
  }
  RunningDrag().Reset();
  if (content) {
    if (const TPtr<TView> source = content->SourceView()) source->OnDragDropped(content, flags);
  }
  ShowCursorId(TCursor::kDefaultCursor);
}

void DragEnter(TGuiEventTarget* target, int32_t x, int32_t y, TDragContent* content) {
  if (!target) return;
  // CancelDrag later reads this point back for its OnDragLeave call.
  target->mLastMousePoint = TPoint{x, y};
  target->OnDragEnter(x, y, content);
}

void DragLeave(TGuiEventTarget* target, int32_t x, int32_t y, TDragContent* content) {
  if (!target) return;
  target->mLastMousePoint = TPoint{x, y};
  target->OnDragLeave(x, y, content);
}

void DragOver(TGuiEventTarget* target, int32_t x, int32_t y, TDragContent* content) {
  if (!target) return;
  target->mLastMousePoint = TPoint{x, y};
  target->OnDragOver(x, y, content);
}

void ShowCursorId(int32_t id) {
  if (TCursor* cursor = TCursor::Instance()) cursor->SetCursor(id);
}

int32_t ShownCursorId() {
  TCursor* cursor = TCursor::Instance();
  return cursor ? cursor->CurrentCursor() : TCursor::kDefaultCursor;
}

}  // namespace velmora
