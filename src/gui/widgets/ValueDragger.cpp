/*
 * Turns vertical drags, wheel turns and typed text into clamped writes to the linked value. A drag
 * runs from WantsMouseCapture through OnCaptureStarted and OnMouseDrag to OnCaptureEnded; typing
 * runs from BeginTyping to OnTextEditStateChanged. Their edits go through WriteValue and are then
 * announced to the edited handler. While the mouse capture is held, mDragValue and not the stored
 * value is what the next step counts from. Handlers may destroy the dragger or the value, so
 * methods hold a reference to themselves and look the value up again.
 */
#include "gui/widgets/ValueDragger.h"

#include <cstdlib>
#include <type_traits>

#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/TextField.h"
#include "gui/views/ViewWindow.h"
#include "gui/widgets/PointerWarp.h"

namespace velmora {

namespace {

// Cursor ids of the dragger.
constexpr int32_t kValueChooserCursor = 11;
constexpr int32_t kTypeValueCursor = 10;
// Vertical pixels a drag event must move before it steps.
constexpr int32_t kDragDeadZone = 2;

// The value moved onto the range's minimum, maximum or middle when it lies
// strictly within half a step of one of them.
template <typename T>
T SnapToAnchors(T value, T step, const TRange<T>& range) {
  // For an int step of 1 the half is 0 and nothing snaps. For a step of 10 in 0 to 100 it is 5: 96
  // goes to 100, while 95 stays. A full step away from an anchor is never pulled back to it.
  const T half = (step < 0 ? -step : step) / 2;
  // An int middle is rounded by the division: 0 to 127 gives 63. If two anchors are near enough,
  // the earlier in this list wins.
  const T anchors[] = {range.mMin, range.mMax, range.mMin + (range.mMax - range.mMin) / 2};
  for (const T anchor : anchors) {
    const T distance = value < anchor ? anchor - value : value - anchor;
    if (distance < half) return anchor;
  }
  return value;
}

}  // namespace

template <typename T>
TValueDragger<T>::TValueDragger(TValue<T>& value, const TRange<T>& range,
                                const TPtr<TConverter>& converter, TValueDraggerMode mode)
    : mValue(&value),
      mRange(range),
      mpConverter(converter),
      mMode(mode),
      mTextFontRole(TFontRole::kStandard),
      mDragValue(value.Value()) {
  UpdateOwnCursor();
}

template <typename T>
TValueDragger<T>::~TValueDragger() {
  // Someone else may still hold the field, and its callback points at this dragger, so it is
  // cleared before the dragger goes.
  if (mpTextField) mpTextField->SetEditStateCallback(TTextField::TEditStateCallback());
}

template <typename T>
void TValueDragger<T>::SetValueConverter(const TPtr<TConverter>& converter) {
  if (converter == mpConverter) return;
  mpConverter = converter;
  Invalidate();
}

template <typename T>
void TValueDragger<T>::SetTextFontRole(TFontRole role) {
  mTextFontRole = role;
  if (mpTextField) mpTextField->SetFontRole(role);
}

template <typename T>
bool TValueDragger<T>::IsEditingText() const {
  return mpTextField && mpTextField->IsEditing();
}

template <typename T>
T TValueDragger<T>::CurrentValue() const {
  if (IsDragging()) return mDragValue;
  const TValue<T>* value = mValue.Get();
  return value ? value->Value() : mRange.mMin;
}

template <typename T>
bool TValueDragger<T>::TakesMouseAt(int32_t x, int32_t y) const {
  if (!IsEnabled() || mMode == kValueDraggerInert) return false;
  const TPtr<TView>& overlay = OverlayView();
  return !(overlay && overlay->IsShownInTree() && overlay->ContainsPoint(x, y));
}

template <typename T>
void TValueDragger<T>::UpdateOwnCursor() {
  // The inert and double-click modes keep -1, as does a disabled dragger.
  int32_t cursor = -1;
  if (IsEnabled() && mMode == kValueDraggerDrag) cursor = kValueChooserCursor;
  if (IsEnabled() && mMode == kValueDraggerClickToType) cursor = kTypeValueCursor;
  SetCursor(cursor);
}

template <typename T>
void TValueDragger<T>::WriteValue(T value, bool rightButtonHeld) {
  TValue<T>* target = mValue.Get();
  if (!target) return;
  value = ClampToRange(value, mRange);
  const TPtr<TValueDragger> keep(this);
  if (IsDragging()) {
    // The drag value is updated before the handler runs, so a handler that asks CurrentValue gets
    // the new number. The handler is called even when the value stayed the same, as at the end of
    // the range.
    if (value != mDragValue) {
      mDragValue = value;
      Invalidate();
    }
    if (mDragHandler) mDragHandler(rightButtonHeld);
  }
  // Looked up again because the drag handler may have destroyed the value.
  if ((target = mValue.Get())) target->SetValue(value);
}

// ---- dragging

template <typename T>
bool TValueDragger<T>::WantsMouseCapture(int32_t x, int32_t y, int32_t flags) {
  return TControl::WantsMouseCapture(x, y, flags) && mMode == kValueDraggerDrag && !IsEditingText();
}

template <typename T>
void TValueDragger<T>::OnCaptureStarted(int32_t x, int32_t y, int32_t flags) {
  const TValue<T>* value = mValue.Get();
  // A stored value beyond the range steps from its end: a step from the
  // type's limit would wrap around.
  mDragValue = value ? ClampToRange(value->Value(), mRange) : mRange.mMin;
  // The press point is kept in screen coordinates for putting the pointer back, while
  // mLastDragPoint is kept in the coordinates of the mouse events.
  mDragStartCursor = PointerScreenPosition();
  mLastDragPoint = TPoint{x, y};
  mWarping = WarpsPointerOnDrag();
  if (mWarping) SetCursor(TCursor::kEmptyCursor);
  if (mDragHandler) mDragHandler((flags & kMouseFlagRightHeld) != 0);
}

template <typename T>
bool TValueDragger<T>::OnMouseDrag(int32_t x, int32_t y, int32_t flags) {
  if (!IsDragging()) return false;
  // Upward movement is positive and raises the value. Small moves add up because the early return
  // leaves mLastDragPoint alone: from y 100, an event at 98 does nothing, and one at 96 counts as
  // 4 and steps once.
  const int32_t moved = mLastDragPoint.mY - y;
  if (std::abs(moved) <= kDragDeadZone) return true;
  const bool right = (flags & kMouseFlagRightHeld) != 0;
  // The downward size serves both directions of a drag.
  T step = right ? mpConverter->LargeStepDownFor(mDragValue, mRange)
                 : mpConverter->SmallStepDownFor(mDragValue, mRange);
  if constexpr (std::is_floating_point_v<T>) {
    if (!right && (flags & kMouseFlagControl)) step *= T(0.1);
  }
  T value = ClampToRange(moved > 0 ? mDragValue + step : mDragValue - step, mRange);
  // Snapping uses the step just taken: 48.8 plus 1 gives 49.8, which lands on 50 in a range of 0
  // to 100. With Control the step is 0.1 and the pull reaches less than 0.05.
  value = SnapToAnchors(value, step, mRange);
  const TPtr<TValueDragger> keep(this);
  WriteValue(value, right);
  AnnounceEdit();
  if (mWarping) {
    TCursor* cursor = TCursor::Instance();
    if (cursor) cursor->SetMousePosition(mDragStartCursor);
    // The position is read back and turned into client coordinates, so the next event is measured
    // from where the pointer really is. Keeping y here would make the jump back count as movement
    // the other way.
    const TPoint pointer = PointerScreenPosition();
    const TViewWindow* window = MainFrame() ? MainFrame()->Window() : nullptr;
    const TPoint client = window ? window->ClientPosition() : TPoint{};
    mLastDragPoint = TPoint{pointer.mX - client.mX, pointer.mY - client.mY};
  } else {
    mLastDragPoint = TPoint{x, y};
  }
  return true;
}

template <typename T>
void TValueDragger<T>::OnCaptureEnded(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  const TPtr<TValueDragger> keep(this);
  // Writing the stored value back brings it into the range: a press without movement on 150 in a
  // range of 0 to 100 writes 100.
  if (TValue<T>* value = mValue.Get()) WriteValue(value->Value(), false);
  if (mWarping) {
    if (TCursor* cursor = TCursor::Instance()) cursor->SetMousePosition(mDragStartCursor);
    mWarping = false;
  }
  UpdateOwnCursor();
  Invalidate();
}

template <typename T>
bool TValueDragger<T>::OnMouseWheelUp(int32_t x, int32_t y, int32_t /*flags*/) {
  if (!TakesMouseAt(x, y) || mMode != kValueDraggerDrag) return false;
  const T value = ClampToRange(CurrentValue(), mRange);
  // The wheel does not snap as a drag does: 48.8 goes to 49.8 and back to 48.8, whereas a snap to
  // 50 would lead back to 49.
  WriteValue(value + mpConverter->SmallStepFor(value, mRange), false);
  AnnounceEdit();
  return true;
}

template <typename T>
bool TValueDragger<T>::OnMouseWheelDown(int32_t x, int32_t y, int32_t /*flags*/) {
  if (!TakesMouseAt(x, y) || mMode != kValueDraggerDrag) return false;
  // The increasing step both ways, so that wheeling back lands where it began.
  const T value = ClampToRange(CurrentValue(), mRange);
  WriteValue(value - mpConverter->SmallStepFor(value, mRange), false);
  AnnounceEdit();
  return true;
}

// ---- typing

template <typename T>
bool TValueDragger<T>::OnMouseDown(int32_t x, int32_t y, int32_t /*flags*/) {
  if (!TakesMouseAt(x, y)) return false;
  if (mMode == kValueDraggerClickToType && !IsEditingText()) BeginTyping();
  return true;
}

template <typename T>
bool TValueDragger<T>::OnMouseDoubleClick(int32_t x, int32_t y, int32_t /*flags*/) {
  if (!TakesMouseAt(x, y)) return false;
  if ((mMode == kValueDraggerDrag || mMode == kValueDraggerDoubleClickToType) && !IsEditingText()) {
    BeginTyping();
  }
  return true;
}

template <typename T>
void TValueDragger<T>::BeginTyping() {
  // One field at a time, and none without a value to write to.
  if (mpTextField || !mValue.Get()) return;
  const TPtr<TValueDragger> keep(this);
  mOpenedText = mpConverter->ToString(CurrentValue(), mRange);
  mEditedText.SetValue(mOpenedText);
  mpTextField = new TTextField(mEditedText, kBackgroundBackPanel);
  mpTextField->SetFontRole(mTextFontRole);
  mpTextField->SetSize(Width(), Height());
  AddChild(mpTextField);
  // CurrentValue and WriteValue take a held capture for a drag, so a drag begun by the same press
  // has to end before typing starts.
  if (HoldsMouseCapture(this)) ReleaseMouseCapture(0, 0, 0);
  mpTextField->BeginEditing();
  mpTextField->SetEditStateCallback(
      TTextField::TEditStateCallback(this, &TValueDragger::OnTextEditStateChanged));
  if (mTextEditHandler) mTextEditHandler();
}

template <typename T>
void TValueDragger<T>::OnTextEditStateChanged() {
  if (!mpTextField || mpTextField->IsEditing()) return;
  const TPtr<TValueDragger> keep(this);
  // The callback comes from the field itself, so this reference keeps it alive after it is removed
  // and mpTextField is reset.
  const TPtr<TTextField> field = mpTextField;
  // Unhooked first, so that removing the field cannot call back into this method.
  field->SetEditStateCallback(TTextField::TEditStateCallback());
  RemoveChild(field.Get());
  const TString text = mEditedText.Value();
  bool written = false;
  // A value of 12.4 shown as "12" would become 12 if the untouched text were written back. Empty
  // text also leaves the value as it is.
  if (!text.IsEmpty() && text != mOpenedText) {
    T value = CurrentValue();
    written = mpConverter->FromString(value, text, mRange);
    if (written) WriteValue(value, false);
  }
  // Reset after the write and before the handler, which then sees typing as finished and the new
  // value in place.
  mpTextField.Reset();
  if (mTextEditHandler) mTextEditHandler();
  if (written) AnnounceEdit();
}

template <typename T>
void TValueDragger<T>::AnnounceEdit() {
  if (mEditedHandler && mValue.Get()) mEditedHandler();
}

template <typename T>
void TValueDragger<T>::OnEnabledChanged() {
  UpdateOwnCursor();
}

template class TValueDragger<int>;
template class TValueDragger<float>;

}  // namespace velmora
