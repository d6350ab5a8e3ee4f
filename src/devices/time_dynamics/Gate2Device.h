#pragma once

#include "devices/time_dynamics/DynamicsMeters.h"
#include "foundation/memory/List.h"
#include "model/devices/FilterDevice.h"

namespace velmora {

// The names of Gate 2's "Type" ("Gate", "Duck") and "MixMode" ("Mono",
// "Stereo") values, appended in value order.
void Gate2TypeNames(TList<TString>& names);
void Gate2MixModeNames(TList<TString>& names);

// "Gate 2": a noise gate and ducker with 1 ms of look-ahead, hold time, a
// floor and a filtered side chain that can be listened to.
class TGate2Device : public TEffectDevice {
 public:
  TGate2Device();
  ~TGate2Device() override;

  static TString ClassDisplayName();
  static TString ClassFamilyName();

  // The detector input's levels and each channel's gate gain times its
  // fast input level, for the view; written by the audio side.
  void InputMeterLevels(float& fastLeft, float& fastRight, float& slowLeft,
                        float& slowRight) const {
    mInputLevels.Get(fastLeft, fastRight, slowLeft, slowRight);
  }
  void GatedLevels(float& left, float& right) const;
  void SetInputMeterLevels(const TStereoMeterLevels& levels) { mInputLevels.Set(levels); }
  void SetGatedLevels(float left, float right);

  // dB.
  TPtr<TFilterDeviceParameter> mpThreshold;
  // Milliseconds.
  TPtr<TFilterDeviceParameter> mpAttack;
  TPtr<TFilterDeviceParameter> mpHold;
  TPtr<TFilterDeviceParameter> mpRelease;
  // A linear gain.
  TPtr<TFilterDeviceParameter> mpFloor;
  // Outputs the filtered side chain instead of the gated audio.
  TObservableBaseType<bool> mListenToSideChain;
  // 0 .. 127 on the side chain's frequency curve.
  TPtr<TFilterDeviceParameter> mpSideChainHpFreq;
  TPtr<TFilterDeviceParameter> mpSideChainLpFreq;
  TPtr<TFilterDeviceParameter> mpType;
  TPtr<TFilterDeviceParameter> mpMixMode;

 private:
  TMeterReading mInputLevels;
  std::atomic<float> mGatedLevels[2] = {};
};

}  // namespace velmora
