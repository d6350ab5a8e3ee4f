#pragma once

#include "model/devices/FilterDevice.h"

namespace velmora {

// "Distortion 2": one of four shaping curves driven by "Drive", a high
// shelf for tone after it, wet and dry gains, and optional 8x oversampling
// of the whole nonlinear stage.
class TDistortion2Device : public TEffectDevice {
 public:
  enum TShape : int { kRazor = 0, kShape = 1, kFold = 2, kShift = 3 };

  TDistortion2Device();
  ~TDistortion2Device() override;

  static TString ClassDisplayName();
  static TString ClassFamilyName();

  TPtr<TFilterDeviceParameter> mpType;
  TPtr<TFilterDeviceParameter> mpDrive;
  // 0.5 is flat; -8 dB .. +8 dB above 1200 Hz.
  TPtr<TFilterDeviceParameter> mpTone;
  TPtr<TFilterDeviceParameter> mpWetOut;
  TPtr<TFilterDeviceParameter> mpDryOut;
  // Not touched by "Init Parameters".
  TObservableBaseType<bool> mOversample;
};

}  // namespace velmora
