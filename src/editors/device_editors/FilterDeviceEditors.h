#pragma once

#include "editors/device_chain/FilterDeviceView.h"

namespace velmora {

class TAnalogFilterDevice;
class TDigitalFilterDevice;
class TDynamicColumnLayoutView;
class TFilterDeviceSlider;
class TFilterDeviceSwitchButtonField;
class TObservable;
class TOversampledFilterDevice;
template <typename T>
class TSwitchButtonField;

// The oversampling chooser above the filter's response graph (144 x 90),
// sized to its content; the filter views stand it right of their body.
TPtr<TDynamicColumnLayoutView> NewFilterSideColumn(TOversampledFilterDevice& device,
                                                   const TPtr<TView>& responseView);

// "Analog Filter": model, type buttons, "Cutoff", "Resonance", "Inertia"
// and "Drive", the oversampling and the response graph. The diode model
// knows low-pass only: it shows the first type pressed and refuses the
// others while it is chosen, keeping the stored type for other models.
class TAnalogFilterDeviceView : public TFilterDeviceView {
 public:
  explicit TAnalogFilterDeviceView(TAnalogFilterDevice* device);
  ~TAnalogFilterDeviceView() override;

  TSwitchButtonField<int>& TypeButtons() const { return *mpTypeButtons; }
  void UpdateTypeButtons();

 private:
  TAnalogFilterDevice& Filter() const;
  // The pressed type: 0 for the diode model, else "Type" rounded.
  int TypeIndex() const;
  void SetType(int index);
  void OnModelChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TSwitchButtonField<int>> mpTypeButtons;
};

// "Digital Filter": model, type buttons, "Cutoff", "Q", "Ripple" and
// "Inertia", the oversampling and the response graph. "Q" shows for the
// biquad and for band types, "Ripple" for the Chebyshev designs.
class TDigitalFilterDeviceView : public TFilterDeviceView {
 public:
  explicit TDigitalFilterDeviceView(TDigitalFilterDevice* device);
  ~TDigitalFilterDeviceView() override;

  TFilterDeviceSwitchButtonField& TypeButtons() const { return *mpTypeButtons; }
  TFilterDeviceSlider& CutoffSlider() const { return *mpCutoff; }
  TFilterDeviceSlider& QSlider() const { return *mpQ; }
  TFilterDeviceSlider& RippleSlider() const { return *mpRipple; }
  TFilterDeviceSlider& InertiaSlider() const { return *mpInertia; }
  void UpdateSliderVisibility();

 private:
  TDigitalFilterDevice& Filter() const;
  void OnModelOrTypeChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TFilterDeviceSwitchButtonField> mpTypeButtons;
  TPtr<TFilterDeviceSlider> mpCutoff;
  TPtr<TFilterDeviceSlider> mpQ;
  TPtr<TFilterDeviceSlider> mpRipple;
  TPtr<TFilterDeviceSlider> mpInertia;
};

}  // namespace velmora
