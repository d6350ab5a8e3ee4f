#pragma once

#include "devices/compatibility/CompatibilityFrame.h"

namespace velmora {

// "RingMod": each channel times a wavetable oscillator, mixed with the dry
// signal; the right oscillator runs at a phase offset. The frequency sits
// on an exponential 0 .. 1 scale shown in Hz. It reads no older chunk.
class TRingModDevice : public TCompatibilityEffectDevice {
 public:
  TRingModDevice();
  ~TRingModDevice() override;

  static TString ClassDisplayName();
  static TString ClassFamilyName();

  TPtr<TFilterDeviceParameter> mpOscillatorType;
  TPtr<TFilterDeviceParameter> mpFrequency;
  TPtr<TFilterDeviceParameter> mpAmount;
  // Degrees of the right oscillator's offset.
  TPtr<TFilterDeviceParameter> mpPhase;
  TPtr<TFilterDeviceParameter> mpInertia;
};

// The default frequency position: 440 Hz.
constexpr float kRingModDefaultFrequency = 0.60500377f;

}  // namespace velmora
