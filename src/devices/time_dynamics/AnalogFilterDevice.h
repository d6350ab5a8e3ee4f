#pragma once

#include <cstdint>

#include "devices/time_dynamics/FilterFrameDevice.h"

namespace velmora {

// "Analog Filter": a resonant virtual-analog filter of four circuit models
// and three responses, with drive, a glide ("Inertia") and oversampling.
class TAnalogFilterDevice : public TOversampledFilterDevice {
 public:
  enum TModel : int {
    k2PoleK35 = 0,
    k2PoleMoog = 1,
    k4PoleMoog = 2,
    k4PoleDiode = 3,
  };
  struct TModelNames {
    static void Names(TList<TString>& names);
  };
  using TObservableModel = TObservableEnum<TModel, TModelNames>;

  enum TType : int32_t { kLowPass = 0, kBandPass = 1, kHighPass = 2 };

  TAnalogFilterDevice();
  ~TAnalogFilterDevice() override;

  static TString ClassDisplayName();

  // The linear magnitude of the current setting at count frequencies
  // spaced logarithmically from 20 Hz to 20 kHz, drive left out and the
  // resonance held below self-oscillation. For views; the audio side is
  // not touched.
  void ComputeResponse(float* response, int32_t count) const;

  TPtr<TFilterDeviceParameter> mpType;
  TPtr<TFilterDeviceParameter> mpCutoff;
  TPtr<TFilterDeviceParameter> mpResonance;
  TPtr<TFilterDeviceParameter> mpInertia;
  TPtr<TFilterDeviceParameter> mpDrive;
  TObservableModel mModel;
};

// A Cutoff value in Hz: 40 Hz .. 18 kHz on the exponential curve.
double AnalogFilterCutoffHz(float value);
// The mode a model's filter gets for a type (the diode filter has none).
int32_t AnalogFilterMode(int32_t model, int32_t type);

}  // namespace velmora
