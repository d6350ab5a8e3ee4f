#pragma once

#include <cstdint>

#include "document/observables/Serializable.h"
#include "foundation/math/Numeric.h"
#include "foundation/text/ValueConverter.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/Control.h"

namespace velmora {

// How a knob's drags snap.
enum TRotaryStyle : int32_t {
  kRotaryPlain = 0,
  // Drags snap to the middle of the range.
  kRotaryBipolar = 1,
};

// A knob turned by vertical drags: 250 pixels move it over its whole range,
// 25 times as many with Control. A double click without a drag resets it
// to its default. With the base views' pointer warping the pointer hides,
// wraps vertically inside the knob while it drags and goes back to the
// press point at the release. A value that is no number shows as the
// minimum and is never written back. 36 by 36. GUI role.
template <typename T>
class TRotaryEncoder : public TControl {
 public:
  TRotaryEncoder(TValue<T>& value, const TRange<T>& range, T defaultValue, TRotaryStyle style);
  ~TRotaryEncoder() override;

  void SetSnapToDefault(bool snap) { mSnapToDefault = snap; }
  void SetDefaultValue(T value) { mDefaultValue = value; }
  T DefaultValue() const { return mDefaultValue; }
  const TRange<T>& Range() const { return mRange; }
  TRotaryStyle Style() const { return mStyle; }
  bool IsHovered() const { return mHovered; }
  // The drag value while the knob holds the capture, else the linked value
  // (the minimum once it died).
  T CurrentValue() const;
  // While the knob holds the capture the drag value follows.
  void SetCurrentValue(T value);

  void Draw(TSurface& surface) override;
  void OnCaptureStarted(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureEnded(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseMove(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseEnter(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseLeave(int32_t x, int32_t y, int32_t flags) override;
  void OnMoved() override { OnShowStateChanged(); }
  void OnShowStateChanged() override;
  void OnEnabledChanged() override { Invalidate(); }

 protected:
  // Called when a drag starts and at each of its steps.
  virtual void OnDragChanged(bool /*rightButtonHeld*/) {}

 private:
  void OnValueChanged(TObservable* sender, TNotificationKind kind);
  void SetHovered(bool hovered);
  // Whether the pointer may wrap: warping on and a window to warp in.
  bool Warps() const;

  TWeakPtr<TValue<T>> mValue;
  TRotaryStyle mStyle;
  TRange<T> mRange;
  T mDefaultValue;
  T mDragValue;
  bool mDragged = false;
  bool mDoubleClicked = false;
  int32_t mSavedCursor;
  TPoint mLastCursorPos;
  // Window coordinates.
  TPoint mPressPoint;
  bool mHovered = false;
  bool mSnapToDefault = false;
  TPtr<TValueConverter<T>> mpStepConverter;
};

extern template class TRotaryEncoder<float>;

}  // namespace velmora
