#pragma once

#include "devices/registry/routing/CrossoverDevice.h"
#include "model/devices/FilterDevice.h"

namespace velmora {

// The cutoff in kHz on the exponential curve, 0 .. 22.05.
using TFilterDistortionCutoffConverter = TCrossoverSplitFrequencyValueConverter;

// "Scream Filter": a resonant two-pole low- or high-pass, then a
// rectifying power curve and a DC blocker, with "Inertia" gliding the
// filter and the curve, and optional 8x oversampling.
class TFilterDistortionDevice : public TEffectDevice {
 public:
  enum TFilterType : int { kLowPass = 0, kHighPass = 1 };

  TFilterDistortionDevice();
  ~TFilterDistortionDevice() override;

  static TString ClassDisplayName();

  TPtr<TFilterDeviceParameter> mpFilterType;
  TPtr<TFilterDeviceParameter> mpDrive;
  TPtr<TFilterDeviceParameter> mpCutoff;
  TPtr<TFilterDeviceParameter> mpResonance;
  // The glide's ramp coefficient, 2^-14 ("Slow") .. 1/64 ("Instant").
  TPtr<TFilterDeviceParameter> mpInertia;
  // Not touched by "Init Parameters".
  TObservableBaseType<bool> mOversample;
};

}  // namespace velmora
