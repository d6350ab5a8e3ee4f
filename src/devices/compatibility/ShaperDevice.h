#pragma once

#include "devices/compatibility/CompatibilityFrame.h"

namespace velmora {

// "Shaper": a per-sample compressor that divides what lies above the
// threshold by the ratio while a level follower says the signal is loud.
// Levels are on the engine's +-32768 scale, attack and release in samples.
class TShaperDevice : public TCompatibilityEffectDevice {
 public:
  TShaperDevice();
  ~TShaperDevice() override;

  static TString ClassDisplayName();
  static TString ClassFamilyName();

  // The one untagged layout, read whole before it is applied.
  void ReadLegacyChunk(TFile& file) override;

  TPtr<TFilterDeviceParameter> mpThreshold;
  TPtr<TFilterDeviceParameter> mpRatio;
  TPtr<TFilterDeviceParameter> mpAttack;
  TPtr<TFilterDeviceParameter> mpRelease;
  TPtr<TFilterDeviceParameter> mpGain;
};

}  // namespace velmora
