#pragma once

#include "devices/compatibility/CompatibilityFrame.h"

namespace velmora {

// "LofiMat": the first bit and rate reducer. It holds the input for a
// number of frames set by "Quality", may smooth between holds, varies each
// held value by random noise and quantises to 2^(16 - bits).
class TLofiDevice : public TCompatibilityEffectDevice {
 public:
  TLofiDevice();
  ~TLofiDevice() override;

  static TString ClassDisplayName();
  static TString ClassFamilyName();

  // The one untagged layout, read whole before it is applied unclamped.
  void ReadLegacyChunk(TFile& file) override;

  // Stored documents spell the member so.
  TPtr<TFilterDeviceParameter> mpBitCrunsh;
  TPtr<TFilterDeviceParameter> mpQuality;
  TPtr<TFilterDeviceParameter> mpNoise;
  TPtr<TFilterDeviceParameter> mpWetOut;
  TPtr<TFilterDeviceParameter> mpDryOut;
  TPtr<TFilterDeviceParameter> mpInterpolate;
};

}  // namespace velmora
