#pragma once

#include "devices/compatibility/CompatibilityFrame.h"

namespace velmora {

// "Distortion": the first distortion, on rounded integer samples. Type 0
// ("Amp") clips at a threshold to a clamp level, or gates what lies inside
// it; type 1 ("Fuzz") drives and limits, with an optional band-pass copy.
class TDistortionDevice : public TCompatibilityEffectDevice {
 public:
  TDistortionDevice();
  ~TDistortionDevice() override;

  static TString ClassDisplayName();
  static TString ClassFamilyName();

  // The one untagged layout, read whole before it is applied unclamped.
  void ReadLegacyChunk(TFile& file) override;

  // Clip threshold / drive, 0 .. 32768.
  TPtr<TFilterDeviceParameter> mpThreshold;
  // Clamp level / band-pass frequency index x 256, 0 .. 32768.
  TPtr<TFilterDeviceParameter> mpLpOrClamp;
  // Wet and dry factors out of 128.
  TPtr<TFilterDeviceParameter> mpWetOut;
  TPtr<TFilterDeviceParameter> mpDryOut;
  TPtr<TFilterDeviceParameter> mpGateOrFilter;
  TPtr<TFilterDeviceParameter> mpType;
};

}  // namespace velmora
