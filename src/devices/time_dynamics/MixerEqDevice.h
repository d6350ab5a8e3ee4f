#pragma once

#include "model/devices/FilterDevice.h"

namespace velmora {

// "Mixer EQ": a desk's three bands, a low shelf, a sweepable mid peak and
// a high shelf, its gains shown in the mixer too. The mid frequency's text
// runs linearly over 400 .. 3400 Hz while the peak sits at 400 + 3000 v^2.
class TMixerEqDevice : public TEffectDevice {
 public:
  enum TInputMode : int { kLeft = 0, kRight = 1, kLeftPlusRight = 2 };
  struct TInputModeNames {
    static void Names(TList<TString>& names);
  };
  using TObservableInputMode = TObservableEnum<TInputMode, TInputModeNames>;

  TMixerEqDevice();
  ~TMixerEqDevice() override;

  static TString ClassDisplayName();

  // "Init Parameters": input mode "L+R" and the graph's 18 dB.
  void ResetOptions() override;

  TObservableInputMode mInputMode;
  TObservableBaseType<float> mMaxVisualizedGain;
  TPtr<TFilterDeviceParameter> mpLowGain;
  TPtr<TFilterDeviceParameter> mpMidGain;
  TPtr<TFilterDeviceParameter> mpMidFreq;
  TPtr<TFilterDeviceParameter> mpMidQ;
  TPtr<TFilterDeviceParameter> mpHiGain;
};

}  // namespace velmora
