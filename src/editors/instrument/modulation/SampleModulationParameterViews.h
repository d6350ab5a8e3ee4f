#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "editors/instrument/modulation/SampleModulationDeviceView.h"

namespace velmora {

class TFilterDeviceParameter;
class TObservableEnumBase;
class TSampleAhdsrModulationDevice;
class TSampleAutoAmpModulationDevice;
class TSampleFaderModulationDevice;
class TSampleKeyTrackingModulationDevice;
class TSampleLfoModulationDevice;
class TSampleModulationDeviceWithState;
class TSampleModulationMeterView;
class TSampleOperandModulationDevice;
class TSampleVelocityTrackingModulationDevice;

// The editors of the devices made of parameters and at most one
// enumeration: an optional switch field of the enumeration (names or
// icons), a slider per parameter, and for the devices with a live value a
// meter at the right edge. GUI role.
class TSampleParameterModulationDeviceView : public TSampleModulationDeviceView {
 public:
  // How a view is made; empty parts are left out.
  struct TPlan {
    TObservableEnumBase* mpEnumeration = nullptr;
    const char16_t* mpEnumerationLabel = nullptr;
    const char16_t* mpEnumerationToolTip = nullptr;
    // One icon a value, in value order; none shows the value names.
    std::span<const char16_t* const> mIcons = {};
    std::initializer_list<TFilterDeviceParameter*> mParameters;
    // The device whose live value the meter shows; null for no meter.
    TSampleModulationDeviceWithState* mpMetered = nullptr;
    // The meter is centred while the device is bipolar; else always
    // bottom-up.
    bool mMeterFollowsBipolar = true;
  };

  TSampleParameterModulationDeviceView(TSampleModulationDevice* device, const TPlan& plan);
  ~TSampleParameterModulationDeviceView() override;

  // Null without an enumeration.
  TSwitchButtonField<int>* EnumerationField() const { return mpEnumerationField.Get(); }
  // Null without a meter.
  TSampleModulationMeterView* Meter() const { return mpMeter.Get(); }
  // The live value as the audio side last reported it; 0 without one.
  float CurrentValue() const;

 private:
  void OnBipolarChanged(TObservable* sender, TNotificationKind kind);
  void UpdateMeterPolarity();

  TPtr<TSwitchButtonField<int>> mpEnumerationField;
  TPtr<TSampleModulationMeterView> mpMeter;
  TSampleModulationDeviceWithState* mpMetered = nullptr;
  bool mMeterFollowsBipolar = false;
};

class TSampleOperandModulationDeviceView : public TSampleParameterModulationDeviceView {
 public:
  explicit TSampleOperandModulationDeviceView(TSampleOperandModulationDevice* device);
};

class TSampleVelocityTrackingModulationDeviceView : public TSampleParameterModulationDeviceView {
 public:
  static constexpr const char16_t* kModeToolTip =
      u"Specify how velocity values outside of the range should be handled:\n'Clamp': values "
      u"below clamped to Min, values above clamped to Max\n'Scale': whole velocity range scaled "
      u"down to fit range";

  explicit TSampleVelocityTrackingModulationDeviceView(
      TSampleVelocityTrackingModulationDevice* device);
};

class TSampleKeyTrackingModulationDeviceView : public TSampleParameterModulationDeviceView {
 public:
  explicit TSampleKeyTrackingModulationDeviceView(TSampleKeyTrackingModulationDevice* device);
};

class TSampleAhdsrModulationDeviceView : public TSampleParameterModulationDeviceView {
 public:
  explicit TSampleAhdsrModulationDeviceView(TSampleAhdsrModulationDevice* device);
};

class TSampleLfoModulationDeviceView : public TSampleParameterModulationDeviceView {
 public:
  explicit TSampleLfoModulationDeviceView(TSampleLfoModulationDevice* device);
};

class TSampleFaderModulationDeviceView : public TSampleParameterModulationDeviceView {
 public:
  explicit TSampleFaderModulationDeviceView(TSampleFaderModulationDevice* device);
};

// The follower's view.
class TSampleAutoAmpModulationDeviceView : public TSampleParameterModulationDeviceView {
 public:
  explicit TSampleAutoAmpModulationDeviceView(TSampleAutoAmpModulationDevice* device);
};

}  // namespace velmora
