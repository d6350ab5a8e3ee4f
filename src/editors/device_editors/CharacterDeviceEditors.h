#pragma once

#include "editors/device_chain/FilterDeviceView.h"

namespace velmora {

class TCabinetSimulatorDevice;
class TDistortion2Device;
class TFilterDeviceSwitchButton;
class TFilterDeviceSwitchButtonField;
class TFilterDistortionDevice;
class TLofi2Device;
class TPopUpMenu;
template <typename T>
class TSwitchButton;
template <typename T>
class TSwitchButtonField;
template <typename T>
class TValueBox;

// "LofiMat 2": five sliders and the smooth switch in the header row.
class TLofi2DeviceView : public TFilterDeviceView {
 public:
  explicit TLofi2DeviceView(TLofi2Device* device);

  TFilterDeviceSwitchButton& SmoothSwitch() const { return *mpSmoothSwitch; }
  TView& SmoothPair() const { return *mpSmoothPair; }

 private:
  TPtr<TFilterDeviceSwitchButton> mpSmoothSwitch;
  TPtr<TView> mpSmoothPair;
};

// "Scream Filter": oversampling and filter type in one row, four sliders.
class TFilterDistortionDeviceView : public TFilterDeviceView {
 public:
  explicit TFilterDistortionDeviceView(TFilterDistortionDevice* device);

  TSwitchButton<bool>& OversampleSwitch() const { return *mpOversample; }
  TFilterDeviceSwitchButtonField& TypeButtons() const { return *mpTypeButtons; }

 private:
  TPtr<TSwitchButton<bool>> mpOversample;
  TPtr<TFilterDeviceSwitchButtonField> mpTypeButtons;
};

// "Distortion 2": the "Mode" row with oversampling, four sliders.
class TDistortion2DeviceView : public TFilterDeviceView {
 public:
  explicit TDistortion2DeviceView(TDistortion2Device* device);

  TSwitchButton<bool>& OversampleSwitch() const { return *mpOversample; }
  TFilterDeviceSwitchButtonField& ModeButtons() const { return *mpModeButtons; }

 private:
  TPtr<TSwitchButton<bool>> mpOversample;
  TPtr<TFilterDeviceSwitchButtonField> mpModeButtons;
};

// "Cabinet Simulator": cabinet and routing choosers and three sliders,
// a five-band equaliser column, mono or stereo in the header row.
class TCabinetSimulatorDeviceView : public TFilterDeviceView {
 public:
  explicit TCabinetSimulatorDeviceView(TCabinetSimulatorDevice* device);

  void FillCabinetEntries();
  void FillRoutingEntries();

  TPopUpMenu& CabinetMenu() const { return *mpCabinetMenu; }
  TPopUpMenu& RoutingMenu() const { return *mpRoutingMenu; }
  TView& EqualizerColumn() const { return *mpEqualizerColumn; }
  TValueBox<float>& FrequencyBox(int band) const { return *mpFrequencyBoxes[band]; }
  TValueBox<float>& BandWidthBox(int band) const { return *mpBandWidthBoxes[band]; }
  TSwitchButtonField<bool>& StereoButtons() const { return *mpStereoButtons; }

 private:
  static constexpr int kBands = 5;

  TPtr<TPopUpMenu> mpCabinetMenu;
  TPtr<TPopUpMenu> mpRoutingMenu;
  TPtr<TView> mpEqualizerColumn;
  TPtr<TValueBox<float>> mpFrequencyBoxes[kBands];
  TPtr<TValueBox<float>> mpBandWidthBoxes[kBands];
  TPtr<TSwitchButtonField<bool>> mpStereoButtons;
};

}  // namespace velmora
