#pragma once

#include "devices/compatibility/CompatibilityFrame.h"

namespace velmora {

// What "Chorus" and "Flanger" share: a filter of bank 2's types 1 .. 20
// (the value 0 .. 19) with a cutoff and a resonance of 0 .. 127, whose
// names and texts follow the type.
TPtr<TFilterDeviceParameter> NewModulationFilterTypeParameter();
TPtr<TFilterDeviceParameter> NewModulationFilterParameter(const char16_t* name, float defaultValue);

// "Chorus": a stereo chorus, one modulated and fed back delay line per
// channel, the right one's sine offset by "Phase", an optional filter
// before the lines. It reads no older chunk.
class TChorusDevice : public TCompatibilityEffectDevice {
 public:
  TChorusDevice();
  ~TChorusDevice() override;

  static TString ClassDisplayName();
  static TString ClassFamilyName();

  TObservable& RelabelBang() { return mRelabelBang; }

  TPtr<TFilterDeviceParameter> mpLfoRate;
  TPtr<TFilterDeviceParameter> mpLfoDepth;
  TPtr<TFilterDeviceParameter> mpFeedback;
  // 0 .. 1, the square of it times 1000 ms.
  TPtr<TFilterDeviceParameter> mpDelay;
  TPtr<TFilterDeviceParameter> mpDryWetMix;
  TPtr<TFilterDeviceParameter> mpPhase;
  TPtr<TFilterDeviceParameter> mpFilterType;
  TPtr<TFilterDeviceParameter> mpFilterFreq;
  TPtr<TFilterDeviceParameter> mpFilterResonance;

 private:
  void OnFilterTypeChanged(TObservable* sender, TNotificationKind kind);

  TObservableBang mRelabelBang;
};

}  // namespace velmora
