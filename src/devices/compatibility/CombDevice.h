#pragma once

#include "devices/compatibility/CompatibilityFrame.h"
#include "devices/compatibility/Filter3Device.h"

namespace velmora {

// "Comb Filter": a stereo feedback comb tuned as a frequency from 20 Hz to
// 11025 Hz, with gliding frequency and feedback.
class TCombDevice : public TCompatibilityEffectDevice {
 public:
  TCombDevice();
  ~TCombDevice() override;

  static TString ClassDisplayName();
  static TString ClassFamilyName();

  // 0 .. 1 on the exponential curve.
  TPtr<TFilterDeviceParameter> mpFrequency;
  TPtr<TFilterDeviceParameter> mpFeedback;
  TPtr<TFilterDeviceParameter> mpInertia;
  TPtr<TFilterDeviceParameter> mpWetOut;
  TPtr<TFilterDeviceParameter> mpDryOut;
};

// The comb's tuning in kHz, 0.02 .. 11.025, on the exponential curve.
class TCombFrequencyValueConverter : public TFilter3CutoffValueConverter {
 public:
  TCombFrequencyValueConverter() : TFilter3CutoffValueConverter(TRange<float>{0.02f, 11.025f}) {}
};

}  // namespace velmora
