#pragma once

#include "devices/compatibility/CompatibilityFrame.h"

namespace velmora {

// "Flanger": a short delay line per channel whose read position a sine
// sweeps, fed back and added to the dry input; the wet signal may pass a
// filter of bank 2.
class TFlangerDevice : public TCompatibilityEffectDevice {
 public:
  TFlangerDevice();
  ~TFlangerDevice() override;

  static TString ClassDisplayName();
  static TString ClassFamilyName();

  // "Flanger01" (the delay in ms), else the untagged layout (the delay in
  // frames at 44.1 kHz). Either is read whole before it is applied; the
  // stored rate is converted last.
  void ReadLegacyChunk(TFile& file) override;

  TObservable& RelabelBang() { return mRelabelBang; }

  TPtr<TFilterDeviceParameter> mpAmount;
  TPtr<TFilterDeviceParameter> mpRate;
  TPtr<TFilterDeviceParameter> mpAmplitude;
  // Stored documents spell the members so.
  TPtr<TFilterDeviceParameter> mpFeedBack;
  TPtr<TFilterDeviceParameter> mpDelay;
  TPtr<TFilterDeviceParameter> mpDephase;
  TPtr<TFilterDeviceParameter> mpFilterType;
  TPtr<TFilterDeviceParameter> mpFilterFreq;
  TPtr<TFilterDeviceParameter> mpFilterResonance;

 private:
  void OnFilterTypeChanged(TObservable* sender, TNotificationKind kind);

  TObservableBang mRelabelBang;
};

}  // namespace velmora
