/*
 * Turns vertical pointer drags into changes of a linked value and paints the knob at that value.
 * The start of a capture copies the linked value into the drag value; each drag step then adds the
 * pointer's vertical travel to this copy, snaps and clamps it and writes it to the link. While the
 * capture lasts, drawing reads the copy, otherwise the link, which repaints the knob through its
 * change notification. The press point, the drag flags and the saved cursor live from the start of
 * the capture to its end, where the pointer is put back and shown again.
 */
#include "gui/widgets/RotaryEncoder.h"

#include <algorithm>
#include <cmath>

#include "foundation/text/ValueText.h"
#include "gui/skins/Skin.h"
#include "gui/views/MainFrameView.h"
#include "gui/widgets/PointerWarp.h"

namespace velmora {

namespace {

constexpr int32_t kRotarySide = 36;
// Pixels of drag over the whole range, 25 times as many with Control.
constexpr int32_t kRotaryDragExtent = 250;
constexpr int32_t kRotaryFineDragExtent = 6250;

}  // namespace

template <typename T>
TRotaryEncoder<T>::TRotaryEncoder(TValue<T>& value, const TRange<T>& range, T defaultValue,
                                  TRotaryStyle style)
    : mValue(&value),
      mStyle(style),
      mRange(range),
      mDefaultValue(defaultValue),
      mDragValue(defaultValue),
      mSavedCursor(kNoSavedCursor),
      mpStepConverter(new TValueConverter<T>(TRange<T>{T(0), T(100)}, TString(u"%"), TString(),
                                             DefaultFloatDisplayFormat(), FloatFormatString())) {
  value.AddObserver(this, &TRotaryEncoder::OnValueChanged);
  SetSize(kRotarySide, kRotarySide);
}

template <typename T>
TRotaryEncoder<T>::~TRotaryEncoder() {
  // The weak pointer gives null once the value has died, so the observer is taken off a living
  // value only.
  if (TValue<T>* value = mValue.Get()) value->RemoveObserverObject(this);
  // A knob dying in a warped drag ends no capture: the pointer would stay
  // hidden.
  ShowPointerAfterDrag(mSavedCursor);
}

template <typename T>
void TRotaryEncoder<T>::OnValueChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) Invalidate();
}

template <typename T>
T TRotaryEncoder<T>::CurrentValue() const {
  // During a drag the copy wins, so whatever the linked value makes of a written number does not
  // disturb the next step.
  if (HoldsMouseCapture(this)) return mDragValue;
  const TValue<T>* value = mValue.Get();
  return value ? value->Value() : mRange.mMin;
}

template <typename T>
void TRotaryEncoder<T>::SetCurrentValue(T value) {
  // The copy changes before the link is written, so a repaint caused by the link's notification
  // already finds the new position.
  if (HoldsMouseCapture(this) && mDragValue != value) {
    mDragValue = value;
    Invalidate();
  }
  if (TValue<T>* link = mValue.Get()) link->SetValue(value);
}

template <typename T>
bool TRotaryEncoder<T>::Warps() const {
  const TMainFrameView* frame = MainFrame();
  return WarpsPointerOnDrag() && frame && frame->Window();
}

template <typename T>
void TRotaryEncoder<T>::OnCaptureStarted(int32_t x, int32_t y, int32_t flags) {
  const TValue<T>* link = mValue.Get();
  // A value outside the range would make the first pixels of the drag seem dead, hence the clamp.
  mDragValue = ClampToRange(link ? link->Value() : mRange.mMin, mRange);
  mLastCursorPos = PointerScreenPosition();
  mPressPoint = TPoint{x, y};
  mDragged = false;
  mDoubleClicked = false;
  // An override of OnDragChanged may drop the knob's last reference; this one keeps the members
  // valid for the line after the call.
  const TPtr<TRotaryEncoder> keep(this);
  OnDragChanged((flags & kMouseFlagRightHeld) != 0);
  if (WarpsPointerOnDrag()) HidePointerForDrag(mSavedCursor);
}

template <typename T>
bool TRotaryEncoder<T>::OnMouseDrag(int32_t x, int32_t y, int32_t flags) {
  if (!HoldsMouseCapture(this)) return false;
  const TPoint cursor = PointerScreenPosition();
  // Screen y grows downwards, so a move up from 300 to 290 gives +10 and raises the value.
  const int32_t moved = mLastCursorPos.mY - cursor.mY;
  mDragged = true;
  if (moved == 0) return true;
  const int32_t extent = (flags & kMouseFlagControl) ? kRotaryFineDragExtent : kRotaryDragExtent;
  T value = mDragValue + mpStepConverter->PixelDeltaToValueDelta(moved, extent, mRange);
  if (mSnapToDefault || mStyle == kRotaryBipolar) {
    // The snap zone is less than one pixel's worth to each side: if a pixel is worth 0.4, values
    // strictly between 49.6 and 50.4 become 50. As the bounds are strict, a one-pixel step can
    // still leave the snap point. The default is tested before the middle and wins where both
    // zones overlap.
    const T onePixel = std::abs(mpStepConverter->PixelDeltaToValueDelta(1, extent, mRange));
    const T middle = mRange.mMin + (mRange.mMax - mRange.mMin) * T(0.5);
    if (mSnapToDefault && mDefaultValue - onePixel < value && value < mDefaultValue + onePixel) {
      value = mDefaultValue;
    } else if (mStyle == kRotaryBipolar && middle - onePixel < value && value < middle + onePixel) {
      value = middle;
    }
  }
  const TPtr<TRotaryEncoder> keep(this);
  SetCurrentValue(ClampToRange(value, mRange));
  OnDragChanged((flags & kMouseFlagRightHeld) != 0);
  if (Warps() && Height() > 0) {
    // Wraps inside the knob, so that the pointer never meets a screen edge.
    const int32_t top = AbsoluteOrigin().mY;
    const int32_t h = Height();
    // The remainder keeps the sign of its left side, so h is added and the remainder taken again.
    // With top 100 and h 36, y 95 gives -5, then 31, hence 131; y 140 gives 104.
    const int32_t wrapped = top + (((y - top) % h) + h) % h;
    if (wrapped != y) WarpPointerTo(*this, TPoint{x, wrapped});
  }
  // Read again after the warp, or the jump would count as travel in the next step.
  mLastCursorPos = PointerScreenPosition();
  return true;
}

template <typename T>
bool TRotaryEncoder<T>::OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) {
  if (!HoldsMouseCapture(this)) return false;
  if (mDragged) return true;
  // Set before the release because OnCaptureEnded reads it to leave the pointer where it is.
  mDoubleClicked = true;
  const TPtr<TRotaryEncoder> keep(this);
  SetCurrentValue(mDefaultValue);
  ReleaseMouseCapture(x, y, flags);
  return true;
}

template <typename T>
void TRotaryEncoder<T>::OnCaptureEnded(int32_t x, int32_t y, int32_t /*flags*/) {
  const TPtr<TRotaryEncoder> keep(this);
  mHovered = RectContains(AbsoluteRect(), TPoint{x, y});
  // The pointer moves back while still hidden, so that it reappears at the press point.
  if (Warps() && mDragged && !mDoubleClicked) WarpPointerTo(*this, mPressPoint);
  ShowPointerAfterDrag(mSavedCursor);
  Invalidate();
}

template <typename T>
void TRotaryEncoder<T>::SetHovered(bool hovered) {
  if (hovered == mHovered) return;
  mHovered = hovered;
  Invalidate();
}

template <typename T>
bool TRotaryEncoder<T>::OnMouseMove(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  if (!HasMouseCapture()) SetHovered(IsEnabled() && IsMouseOver());
  return false;
}

template <typename T>
void TRotaryEncoder<T>::OnMouseEnter(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  if (IsEnabled() && !HasMouseCapture()) SetHovered(true);
}

template <typename T>
void TRotaryEncoder<T>::OnMouseLeave(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  if (HasMouseCapture() && !HoldsMouseCapture(this)) return;
  SetHovered(false);
}

template <typename T>
void TRotaryEncoder<T>::OnShowStateChanged() {
  if (HoldsMouseCapture(this)) return;
  SetHovered(IsShownInTree() && IsEnabled() && IsMouseOver() && !HasMouseCapture());
}

template <typename T>
void TRotaryEncoder<T>::Draw(TSurface& surface) {
  const TSkin* skin = TSkin::Instance();
  if (!skin) return;
  const double width = double(mRange.mMax) - double(mRange.mMin);
  const T value = ClampToRange(CurrentValue(), mRange);
  // An empty range would divide by zero and shows as 0. In a range of -24 to 24 the value 12 gives
  // 36 / 48 = 0.75.
  const double fraction = width > 0.0 ? (double(value) - double(mRange.mMin)) / width : 0.0;
  skin->DrawRotaryKnob(surface, AbsoluteRect(), float(std::clamp(fraction, 0.0, 1.0)), mHovered,
                       IsEnabled(), mStyle == kRotaryBipolar ? 1 : 0);
}

// The member bodies are visible in this source only, so another value type needs its own
// instantiation here.
template class TRotaryEncoder<float>;

}  // namespace velmora
