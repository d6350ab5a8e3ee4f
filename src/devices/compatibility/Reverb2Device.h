#pragma once

#include "devices/compatibility/CompatibilityFrame.h"

namespace velmora {

// "mpReverb": one comb-and-all-pass reverb core per channel with a density
// option, decay, damping, pre-delay and dry and wet levels.
class TReverb2Device : public TCompatibilityEffectDevice {
 public:
  TReverb2Device();
  ~TReverb2Device() override;

  static TString ClassDisplayName();
  static TString ClassFamilyName();

  // "AReverb2DocumentExtras00" and an int for the density; without the tag
  // nothing is read and the density stays.
  void ReadLegacyExtrasChunk(TFile& file) override;

  // 1 .. 99: tenths of a second of decay.
  TPtr<TFilterDeviceParameter> mpReverbTime;
  TPtr<TFilterDeviceParameter> mpLPFilter;
  TPtr<TFilterDeviceParameter> mpPreDelay;
  TPtr<TFilterDeviceParameter> mpDryMix;
  TPtr<TFilterDeviceParameter> mpSend;
  // The cores' room type; "Init Parameters" leaves it.
  TObservableBaseType<int> mQualitySetup;
};

}  // namespace velmora
