#pragma once

#include <cmath>
#include <cstdint>

#include "gui/widgets/DeviceSlider.h"
#include "gui/widgets/RotaryEncoder.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "gui/widgets/ValueDragger.h"
#include "gui/widgets/XYPadView.h"

namespace velmora {

class TColumnRack;
class TFilterDeviceParameter;
class TTextField;

// The parameter flags the controls read.
enum TParameterControlFlags : int32_t {
  kParameterFlagAutomatable = 1,
  kParameterFlagEnvelope = 2,
  // Also counts for the automation indicator.
  kParameterFlagMidiMappable = 4,
};

// A choice's whole number: halves away from zero; no number counts as -1.
inline int32_t ChoiceOfValue(float value) {
  return std::isfinite(value) ? int32_t(std::lround(value)) : -1;
}

// The parameter's automation indicator at the size (an empty view keeps
// the place when no indicator is registered).
TPtr<TView> NewIndicator(TFilterDeviceParameter* parameter, int32_t width, int32_t height);
// The 14 x 14 indicator in a column rack with margins 0/0/2/2 (2 all round
// when told), lined up with an 18-pixel control.
TPtr<TColumnRack> NewIndicatorRack(TFilterDeviceParameter* parameter, bool allMargins = false);

// Gives the control a MIDI-mapping frame of the parameter when the
// parameter may be mapped.
void AttachMidiMappingFrameIfMappable(TControl& control, TFilterDeviceParameter* parameter);
// Every choice on the field reports a gesture, and the field always gets
// its frame.
void AttachMidiMappingFrame(TSwitchButtonField<float>& field, TFilterDeviceParameter* parameter);

// The labelled slider of a parameter, with its automation indicator right
// of the bar (below a vertical one). Edits the parameter's GUI value; the
// name and the converter follow the parameter. GUI role.
class TFilterDeviceSlider : public TDeviceSlider<float> {
 public:
  // Orientation 1 is vertical.
  TFilterDeviceSlider(TFilterDeviceParameter* parameter, int32_t orientation);
  ~TFilterDeviceSlider() override;

  TFilterDeviceParameter* Parameter() const { return mpParameter.Get(); }
  // Null when the parameter can be neither automated nor mapped.
  TView* AutomationIndicator() const { return mpIndicator.Get(); }

  void OnGesture(bool begins) override;
  void Layout() override;

 private:
  void OnNameChanged(TObservable* sender, TNotificationKind kind);
  void OnConverterChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TView> mpIndicator;
  TPtr<TFilterDeviceParameter> mpParameter;
};

// The small slider of a parameter, without label; its tooltip tells name
// and value.
class TFilterDeviceMiniSlider : public TMiniSlider<float> {
 public:
  explicit TFilterDeviceMiniSlider(TFilterDeviceParameter* parameter);
  ~TFilterDeviceMiniSlider() override;

  TFilterDeviceParameter* Parameter() const { return mpParameter.Get(); }
  TString ToolTip() const override;
  void OnCaptureStarted(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureEnded(int32_t x, int32_t y, int32_t flags) override;

 private:
  TPtr<TFilterDeviceParameter> mpParameter;
};

// A label showing the parameter's name; while a mini slider is dragged it
// shows the value, and the name again at the first tick of its 3000 ms
// timer after the drag. Automation never redraws it while it shows the
// name. A value dragger covers it. GUI role.
class TFilterDeviceSliderAutoLabel : public TView {
 public:
  static constexpr int32_t kValueShownMs = 3000;

  explicit TFilterDeviceSliderAutoLabel(TFilterDeviceParameter* parameter);
  ~TFilterDeviceSliderAutoLabel() override;

  void SetLabel(const TString& text);
  void SetValueConverter(const TPtr<TValueConverter<float>>& converter);
  bool IsShowingName() const { return mShowsName; }
  // What it draws now.
  TString Text() const;
  virtual TString ValueText() const;
  TValueDragger<float>& Dragger() const { return *mpDragger; }

  void OnTimer() override;
  void Draw(TSurface& surface) override;
  void OnResized() override;
  TString ToolTip() const override;

 private:
  void OnValueChanged(TObservable* sender, TNotificationKind kind);
  void OnNameChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TFilterDeviceParameter> mpParameter;
  TPtr<TValueDragger<float>> mpDragger;
  TString mCustomLabel;
  bool mShowsName = true;
};

// A switch of a parameter; clicks report a gesture (true for the right
// button).
class TFilterDeviceSwitchButton : public TSwitchButton<float> {
 public:
  TFilterDeviceSwitchButton(TFilterDeviceParameter* parameter, TSwitchButtonStyle style);
  ~TFilterDeviceSwitchButton() override;

  TFilterDeviceParameter* Parameter() const { return mpParameter.Get(); }

 private:
  TPtr<TFilterDeviceParameter> mpParameter;
};

// One button per whole step of the parameter's range, numbered unless
// captions are given (a shorter list leaves the last numbers); the button
// nearest the value rests pressed.
class TFilterDeviceSwitchButtonField : public TSwitchButtonField<float> {
 public:
  explicit TFilterDeviceSwitchButtonField(TFilterDeviceParameter* parameter);
  TFilterDeviceSwitchButtonField(TFilterDeviceParameter* parameter, const TStringList& captions,
                                 bool vertical = false);
  ~TFilterDeviceSwitchButtonField() override;

  TFilterDeviceParameter* Parameter() const { return mpParameter.Get(); }
  void UpdatePressedStates() override;

 private:
  TPtr<TFilterDeviceParameter> mpParameter;
};

// The number box of a parameter's GUI value with the parameter's range and
// converter; arrow steps report gestures. Both mouse buttons step by the
// small step.
class TFilterDeviceValueBox : public TValueBox<float> {
 public:
  explicit TFilterDeviceValueBox(TFilterDeviceParameter* parameter);
  ~TFilterDeviceValueBox() override;

  TFilterDeviceParameter* Parameter() const { return mpParameter.Get(); }
  void OnValueStepped(bool large) override;

 private:
  void OnConverterChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TFilterDeviceParameter> mpParameter;
};

// The parameter's value text to type into. Typed text is read only when
// editing ends; text that does not parse leaves the parameter alone, and
// the field always ends showing the formatted value. A hidden field
// catches up when shown.
class TFilterDeviceSliderEditField : public TControl {
 public:
  explicit TFilterDeviceSliderEditField(TFilterDeviceParameter* parameter);
  ~TFilterDeviceSliderEditField() override;

  TFilterDeviceParameter* Parameter() const { return mpParameter.Get(); }
  TTextField& TextField() const { return *mpTextField; }
  TString ShownText() const { return mShownText.Value(); }
  // The look of the mixer views.
  void SetFieldStyle();

  void OnResized() override;
  void OnShowStateChanged() override;

 private:
  void OnValueChanged(TObservable* sender, TNotificationKind kind);
  void OnEditStateChanged();
  void RefreshText();

  TObservableBaseType<TString> mShownText;
  TPtr<TTextField> mpTextField;
  TPtr<TFilterDeviceParameter> mpParameter;
  bool mRefreshPending = false;
  bool mWasEditing = false;
};

// The knob of a parameter's GUI value, 46 by 46, snapping to the middle
// of a bipolar parameter. It always has the parameter's mapping frame, and
// the automation indicator in its bottom-right corner when the parameter
// can be automated or enveloped. Drags report gestures (true for the
// right button). GUI role.
class TFilterDeviceRotary : public TRotaryEncoder<float> {
 public:
  static constexpr int32_t kSize = 46;
  static constexpr int32_t kIndicatorSize = 10;

  explicit TFilterDeviceRotary(TFilterDeviceParameter* parameter);
  ~TFilterDeviceRotary() override;

  TFilterDeviceParameter* Parameter() const { return mpParameter.Get(); }
  // Null when the parameter can be neither automated nor enveloped.
  TView* AutomationIndicator() const { return mpIndicator.Get(); }

  void OnResized() override;

 protected:
  void OnDragChanged(bool rightButtonHeld) override;

 private:
  TPtr<TFilterDeviceParameter> mpParameter;
  TPtr<TView> mpIndicator;
};

// The pad of two parameters' GUI values, x to the right and y upwards;
// every move reports one gesture on both (true for the right button). No
// mapping frame. GUI role.
class TFilterDeviceXYPadView : public TXYPadView<float> {
 public:
  TFilterDeviceXYPadView(TFilterDeviceParameter* xParameter, TFilterDeviceParameter* yParameter);
  ~TFilterDeviceXYPadView() override;

  TFilterDeviceParameter* XParameter() const { return mpXParameter.Get(); }
  TFilterDeviceParameter* YParameter() const { return mpYParameter.Get(); }

 protected:
  void OnValuesChanged(bool rightButtonHeld) override;

 private:
  TPtr<TFilterDeviceParameter> mpXParameter;
  TPtr<TFilterDeviceParameter> mpYParameter;
};

}  // namespace velmora
