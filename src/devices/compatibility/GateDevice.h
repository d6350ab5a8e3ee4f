#pragma once

#include "devices/compatibility/CompatibilityFrame.h"

namespace velmora {

// "Gate": a noise gate with a peak follower per channel (attack, hold,
// release); a closed channel glides to the floor volume.
class TGateDevice : public TCompatibilityEffectDevice {
 public:
  TGateDevice();
  ~TGateDevice() override;

  static TString ClassDisplayName();
  static TString ClassFamilyName();

  // The one untagged layout, read whole before it is applied.
  void ReadLegacyChunk(TFile& file) override;

  // 1 is a level of 16384.
  TPtr<TFilterDeviceParameter> mpThreshold;
  TPtr<TFilterDeviceParameter> mpAttackInMs;
  TPtr<TFilterDeviceParameter> mpHoldInMs;
  TPtr<TFilterDeviceParameter> mpReleaseInMs;
  TPtr<TFilterDeviceParameter> mpGatedVolume;
};

// A level in decibels as a gain, in double precision stored as a float.
float GateDecibelsToGain(double decibels);

}  // namespace velmora
