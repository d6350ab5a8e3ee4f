#pragma once

#include "model/devices/MetaDevice.h"
#include "player/instrument/MetaDspDevice.h"

namespace velmora {

// "*Meta Mixer": three inputs blended by three weights into one value for
// one destination.
class TMetaMixerDevice : public TMetaDevice {
 public:
  TMetaMixerDevice();
  ~TMetaMixerDevice() override;

  static TString ClassDisplayName();
  // "*MMix>" and the destination.
  void UpdateShortName() override;

  TPtr<TFilterDeviceParameter> mpInputA;
  TPtr<TFilterDeviceParameter> mpInputB;
  TPtr<TFilterDeviceParameter> mpInputC;
  TPtr<TFilterDeviceParameter> mpWeightA;
  TPtr<TFilterDeviceParameter> mpWeightB;
  TPtr<TFilterDeviceParameter> mpWeightC;
};

class TMetaMixerDspDevice : public TMetaDspDevice {
 public:
  explicit TMetaMixerDspDevice(TMetaMixerDevice* device);
  ~TMetaMixerDspDevice() override;

  void ActiveChanged() override;
  void TickStarted() override;
  void LinkChanged(int32_t link) override { mDirty = true; }

  // The weighted mean of the inputs, 0 when no weight is above 0.
  static float Mix(const float inputs[3], const float weights[3]);

 private:
  void OnValueChanged(TObservable* sender, TNotificationKind kind);
  void SendOutput();

  TMetaMixerDevice* mpModel;
  bool mDirty = true;
  float mInputs[3] = {0.0f, 0.0f, 0.0f};
  float mWeights[3] = {0.5f, 0.5f, 0.5f};
};

}  // namespace velmora
