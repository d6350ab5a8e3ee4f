#pragma once

#include "devices/registry/routing/CrossoverDevice.h"
#include "document/observables/Serializable.h"
#include "model/devices/FilterDevice.h"

namespace velmora {

// A crossover position in kHz on the exponential curve, 0 .. 22.05.
using TExciterFrequencyValueConverter = TCrossoverSplitFrequencyValueConverter;

// "Exciter": the signal split at "Low" and "High" into three bands, each
// driven through a soft clip and an odd-harmonic shaper and mixed back
// with the band itself, on left and right alike or on mid and side.
class TExciterDevice : public TEffectDevice {
 public:
  enum TExciterBand : int { kLow = 0, kMid = 1, kHigh = 2 };
  struct TExciterBandNames {
    static void Names(TList<TString>& names);
  };
  using TObservableExciterBand = TObservableEnum<TExciterBand, TExciterBandNames>;
  static constexpr int kBandCount = 3;
  // Stereo, mid and side.
  static constexpr int kSignalCount = 3;

  TExciterDevice();
  ~TExciterDevice() override;

  static TString ClassDisplayName();

  // "High" for 1, "Low" for any other index.
  TFilterDeviceParameter* CrossoverParameter(int index) const;
  TFilterDeviceParameter* BandModeParameter(int band) const { return mpBandModes[band].Get(); }
  TFilterDeviceParameter* SharpnessParameter(int band, int signal) const {
    return mpSharpness[band][signal].Get();
  }
  TFilterDeviceParameter* AmountParameter(int band, int signal) const {
    return mpAmounts[band][signal].Get();
  }

  // The editor's band back to "High".
  void ResetOptions() override;
  // Presets leave the editor's band alone.
  void PrepareAsPresetCopy(bool flag) override;

  TPtr<TFilterDeviceParameter> mpLowFrequency;
  TPtr<TFilterDeviceParameter> mpHighFrequency;
  // 0 "Stereo", 1 "Mid/Side".
  TPtr<TFilterDeviceParameter> mpBandModes[kBandCount];
  TPtr<TFilterDeviceParameter> mpSharpness[kBandCount][kSignalCount];
  TPtr<TFilterDeviceParameter> mpAmounts[kBandCount][kSignalCount];
  // The band the editor shows; no effect on the sound.
  TObservableExciterBand mVisibleBand{kHigh};
};

}  // namespace velmora
