#pragma once

#include "model/devices/FilterDevice.h"

namespace velmora {

// The waveform names, in selector order.
void RingMod2WaveformNames(TList<TString>& names);

// The carrier's note: pattern commands carry the note number itself, not a
// byte scaled over the range.
class TRingMod2NoteFilterDeviceParameter : public TFilterDeviceParameter {
 public:
  TRingMod2NoteFilterDeviceParameter();

  int ToPatternValue(float value) const override;
  float FromPatternValue(int patternValue) const override;
};

// "RingMod 2": each channel times a carrier (sine, triangle, saw or square)
// tuned by note and transposition, gliding between frequencies, mixed with
// the dry input.
class TRingMod2Device : public TEffectDevice {
 public:
  TRingMod2Device();
  ~TRingMod2Device() override;

  static TString ClassDisplayName();
  static TString ClassFamilyName();

  TPtr<TFilterDeviceParameter> mpOscillatorType;
  TPtr<TFilterDeviceParameter> mpNote;
  TPtr<TFilterDeviceParameter> mpTranspose;
  // The glide's ramp coefficient, 2^-14 ("Slow") .. 1/16 ("Instant").
  TPtr<TFilterDeviceParameter> mpInertia;
  TPtr<TFilterDeviceParameter> mpDryWet;
};

}  // namespace velmora
