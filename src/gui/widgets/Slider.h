#pragma once

#include <cstdint>
#include <functional>

#include "document/observables/Serializable.h"
#include "foundation/math/Numeric.h"
#include "foundation/text/ValueConverter.h"
#include "gui/views/Control.h"

namespace velmora {

class TIncDecButtonPair;
class TSkin;

// The slider's logic: a value edited along one axis by pointing, either
// absolutely (the value follows the pointer) or, with pointer warping on,
// relatively (the hidden pointer's displacement moves the value and the
// pointer goes back onto the knob after each step). Values and pixels meet
// only in the value converter. Draws nothing. GUI role.
template <typename T>
class TSliderBase : public TControl {
 public:
  // Called after every change the user makes.
  using TStateHandler = std::function<void(bool rightButtonHeld)>;

  // Observes the value; the converter shows 0..100 "%".
  TSliderBase(TValue<T>* value, const TRange<T>& range, T defaultValue, bool bipolar);
  ~TSliderBase() override;

  const TPtr<TValueConverter<T>>& ValueConverter() const { return mpConverter; }
  void SetValueConverter(const TPtr<TValueConverter<T>>& converter);
  // The drag value while the slider holds the capture, else the linked
  // value (the default once the link died).
  T Value() const;
  // Observable so that companions show the value while it is dragged.
  TObservableBaseType<T>& DragValue() { return mDragValue; }
  const TRange<T>& Range() const { return mRange; }
  T DefaultValue() const { return mDefaultValue; }
  bool IsBipolar() const { return mBipolar; }
  bool IsHighlighted() const { return mHighlighted; }
  void SetDefaultValue(T value) { mDefaultValue = value; }
  void SetBipolar(bool bipolar);
  // Back to the default value when the capture ends.
  void SetSpringBack(bool on) { mReturnToDefaultOnRelease = on; }
  void SetStateHandler(const TStateHandler& handler) { mStateHandler = handler; }

  // ---- geometry, absolute
  virtual bool IsVertical() const { return Height() > Width(); }
  virtual TRect BarRect() const { return AbsoluteRect(); }
  // The bar shortened by half a knob at each end: where the knob's centre
  // travels.
  virtual TRect KnobTrackRect() const;
  virtual int32_t KnobSize() const { return 0; }

  void OnCaptureEnded(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureStarted(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseMove(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseEnter(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseLeave(int32_t x, int32_t y, int32_t flags) override;
  void OnMoved() override;
  void OnShowStateChanged() override;

 protected:
  virtual void OnUserChange(bool /*rightButtonHeld*/) {}
  // Clamped (not a number becomes the minimum), kept as the drag value
  // while capturing, then written to the link.
  void WriteValue(T value);
  void AnnounceUserChange(bool rightButtonHeld);
  // The knob's pixel along the knob track of that length.
  int32_t KnobPosition(int32_t extent) const;
  // Draws the bar with the skin's operation for the direction.
  using TSkinDraw = void (TSkin::*)(TSurface&, const TRect&, int, bool, bool, int) const;
  void DrawBar(TSurface& surface, TSkinDraw vertical, TSkinDraw horizontal) const;

 private:
  void OnValueChanged(TObservable* sender, TNotificationKind kind);
  void SetHighlighted(bool highlighted);
  void DragAbsolute(int32_t x, int32_t y, int32_t flags);
  void DragRelative(int32_t x, int32_t y, int32_t flags);
  void PutPointerOnKnob();

  TWeakPtr<TValue<T>> mValue;
  TObservableBaseType<T> mDragValue;
  TRange<T> mRange;
  T mDefaultValue;
  bool mBipolar = false;
  bool mReturnToDefaultOnRelease = false;
  bool mHighlighted = false;
  bool mResetByDoubleClick = false;
  bool mDraggedRelative = false;
  TPoint mCapturePoint;
  TPoint mGrabOffset;
  int32_t mSavedCursor = -1;
  TStateHandler mStateHandler;
  TPtr<TValueConverter<T>> mpConverter;
};

// The full slider: a skin-drawn bar with an arrow pair that steps the
// value (left arrow down, right arrow up; a right click takes the large
// step). 146 by 18.
template <typename T>
class TSlider : public TSliderBase<T> {
 public:
  TSlider(TValue<T>* value, const TRange<T>& range, T defaultValue, bool bipolar);
  ~TSlider() override;

  TIncDecButtonPair& StepButtons() const { return *mpStepButtons; }

  void Draw(TSurface& surface) override;
  void OnResized() override;
  void OnEnabledChanged() override;
  TRect BarRect() const override;
  int32_t KnobSize() const override { return 18; }

 protected:
  void OnUserChange(bool rightButtonHeld) override { OnUserChangeNotified(rightButtonHeld); }
  virtual void OnUserChangeNotified(bool /*rightButtonHeld*/) {}

 private:
  void Step(bool up, bool large);

  TPtr<TIncDecButtonPair> mpStepButtons;
};

// The small slider without arrows, its bar 4 pixels inside the view. 60
// by 14.
template <typename T>
class TMiniSlider : public TSliderBase<T> {
 public:
  TMiniSlider(TValue<T>* value, const TRange<T>& range, T defaultValue, bool bipolar);

  void Draw(TSurface& surface) override;
  void OnEnabledChanged() override { this->Invalidate(); }
  TRect BarRect() const override;
  // The bar's thickness.
  int32_t KnobSize() const override;

 protected:
  void OnUserChange(bool rightButtonHeld) override { OnUserChangeNotified(rightButtonHeld); }
  virtual void OnUserChangeNotified(bool /*rightButtonHeld*/) {}
};

// A round lamp for a value: its colour runs from the skin's line colour at
// the minimum to the slider colour at the maximum, brighter under the
// mouse. Drags like the mini slider. 12 by 12.
template <typename T>
class TLedSliderView : public TSliderBase<T> {
 public:
  TLedSliderView(TValue<T>* value, const TRange<T>& range, T defaultValue, bool bipolar);

  bool IsVertical() const override { return this->Height() >= this->Width(); }
  void Draw(TSurface& surface) override;
  void OnEnabledChanged() override { this->Invalidate(); }
};

extern template class TSliderBase<float>;
extern template class TSliderBase<int>;
extern template class TSlider<float>;
extern template class TSlider<int>;
extern template class TMiniSlider<float>;
extern template class TMiniSlider<int>;
extern template class TLedSliderView<float>;

}  // namespace velmora
