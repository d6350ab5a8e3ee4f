#pragma once

#include "model/devices/MetaDevice.h"
#include "player/instrument/MetaDspDevice.h"

namespace velmora {

// "*Hydra": one input value sent to nine parameters, each output with its
// own range and curve.
class THydraDevice : public TMetaDevice {
 public:
  static constexpr int kOutputCount = 9;

  THydraDevice();
  ~THydraDevice() override;

  static TString ClassDisplayName();
  void UpdateShortName() override;

  // How many groups of outputs the editor shows; no effect on the sound.
  TObservableBaseType<int> mVisiblePages;
  TPtr<TFilterDeviceParameter> mpInputValue;
};

// The Hydra's audio side: an input change goes out to all nine outputs at
// once; a changed link or a device switched on goes out at the next tick.
class THydraDspDevice : public TMetaDspDevice {
 public:
  explicit THydraDspDevice(THydraDevice* device);
  ~THydraDspDevice() override;

  void ActiveChanged() override;
  void TickStarted() override;
  void LinkChanged(int32_t link) override { mDirty[link] = true; }

  float Input() const { return mInput; }

 private:
  void OnInputChanged(TObservable* sender, TNotificationKind kind);
  void SendOutput(int32_t link);

  THydraDevice* mpModel;
  bool mDirty[THydraDevice::kOutputCount];
  float mInput = 0.5f;
};

}  // namespace velmora
