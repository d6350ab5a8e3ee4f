#pragma once

#include "editors/device_chain/FilterDeviceView.h"

namespace velmora {

class TDcOffsetDevice;
class TFilterDeviceSlider;
class TFilterDeviceSwitchButtonField;
class TGainerDevice;
class TRepeaterDevice;
class TStereoExpanderDevice;
template <typename T>
class TSwitchButton;
template <typename T>
class TSwitchButtonField;

// "Gainer": gain and panning, and a phase invert per channel.
class TGainerDeviceView : public TFilterDeviceView {
 public:
  explicit TGainerDeviceView(TGainerDevice* device);

  TSwitchButton<bool>& LeftInvert() const { return *mpLeftInvert; }
  TSwitchButton<bool>& RightInvert() const { return *mpRightInvert; }

 private:
  TPtr<TSwitchButton<bool>> mpLeftInvert;
  TPtr<TSwitchButton<bool>> mpRightInvert;
};

// "DC Offset": the offset slider, idle while "Auto DC" removes the DC.
class TDcOffsetDeviceView : public TFilterDeviceView {
 public:
  explicit TDcOffsetDeviceView(TDcOffsetDevice* device);

  TFilterDeviceSlider& OffsetSlider() const { return *mpOffsetSlider; }

 private:
  TPtr<TFilterDeviceSlider> mpOffsetSlider;
};

// "Stereo Expander": the two widths and which channels make the mono mix.
class TStereoExpanderDeviceView : public TFilterDeviceView {
 public:
  explicit TStereoExpanderDeviceView(TStereoExpanderDevice* device);

  TSwitchButtonField<int>& MonoMixButtons() const { return *mpMonoMixButtons; }

 private:
  TPtr<TSwitchButtonField<int>> mpMonoMixButtons;
};

// "Repeater": mode, divisor and sync beside the pad grid, the hold switch
// under the controls.
class TRepeaterDeviceView : public TFilterDeviceView {
 public:
  explicit TRepeaterDeviceView(TRepeaterDevice* device);
  ~TRepeaterDeviceView() override;

  TFilterDeviceSlider& DivisorSlider() const { return *mpDivisorSlider; }
  TFilterDeviceSwitchButtonField& ModeButtons() const { return *mpModeButtons; }
  TFilterDeviceSwitchButtonField& SyncButtons() const { return *mpSyncButtons; }
  TSwitchButton<bool>& HoldSwitch() const { return *mpHoldSwitch; }
  TView& PadRow() const { return *mpPadRow; }

 private:
  TRepeaterDevice& Repeater() const;
  // The divisor's texts depend on the mode.
  void OnModeChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TFilterDeviceSlider> mpDivisorSlider;
  TPtr<TFilterDeviceSwitchButtonField> mpModeButtons;
  TPtr<TFilterDeviceSwitchButtonField> mpSyncButtons;
  TPtr<TSwitchButton<bool>> mpHoldSwitch;
  TPtr<TView> mpPadRow;
};

}  // namespace velmora
