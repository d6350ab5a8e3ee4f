#pragma once

#include "devices/compatibility/CompatibilityFrame.h"

namespace velmora {

// "Phaser": 1 .. 24 first-order all-pass stages per channel whose common
// coefficient a sine sweeps between two frequencies, fed back and mixed
// with the dry signal.
class TPhaserDevice : public TCompatibilityEffectDevice {
 public:
  TPhaserDevice();
  ~TPhaserDevice() override;

  static TString ClassDisplayName();
  static TString ClassFamilyName();

  // The one untagged layout, read whole before it is applied unclamped;
  // "Stages" is not in it and keeps its value.
  void ReadLegacyChunk(TFile& file) override;

  // The sweep's low end, built as "Ceiling" and shown as "Floor"; stored
  // documents spell the member so.
  TPtr<TFilterDeviceParameter> mpCeilling;
  // The sweep's high end, built as "Floor" and shown as "Ceiling".
  TPtr<TFilterDeviceParameter> mpFloor;
  TPtr<TFilterDeviceParameter> mpLFORate;
  // 0 .. 8: the wet share is a sixteenth of it.
  TPtr<TFilterDeviceParameter> mpDepth;
  TPtr<TFilterDeviceParameter> mpFeedback;
  TPtr<TFilterDeviceParameter> mpPhase;
  TPtr<TFilterDeviceParameter> mpStages;
};

}  // namespace velmora
