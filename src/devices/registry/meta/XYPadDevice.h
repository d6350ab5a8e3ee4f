#pragma once

#include "model/devices/MetaDevice.h"
#include "player/instrument/MetaDspDevice.h"

namespace velmora {

// "*XY Pad": X drives the first destination and Y the second; the editor's
// pad may snap back to its rest values when released.
class TXYPadDevice : public TMetaDevice {
 public:
  TXYPadDevice();
  ~TXYPadDevice() override;

  static TString ClassDisplayName();
  void UpdateShortName() override;
  // "Init Parameters": no snap-back, rest values 0.5; the layout and the
  // curves stay.
  void ResetOptions() override;

  TObservableBaseType<bool> mSlidersVisible;
  TObservableBaseType<bool> mResetOnRelease;
  TObservableBaseType<float> mResetSnapBackValueX;
  TObservableBaseType<float> mResetSnapBackValueY;
  TPtr<TFilterDeviceParameter> mpValueX;
  TPtr<TFilterDeviceParameter> mpValueY;
  // Which axis's setup the editor shows (X when true); not saved.
  TObservableBaseType<bool> mShowsXSetup;
};

class TXYPadDspDevice : public TMetaDspDevice {
 public:
  explicit TXYPadDspDevice(TXYPadDevice* device);
  ~TXYPadDspDevice() override;

  void ActiveChanged() override;
  void TickStarted() override;
  void LinkChanged(int32_t link) override { mDirty[link] = true; }

 private:
  void OnAxisChanged(TObservable* sender, TNotificationKind kind);
  void SendOutput(int32_t link);

  TXYPadDevice* mpModel;
  bool mDirty[2] = {true, true};
  float mAxes[2] = {0.5f, 0.5f};
};

}  // namespace velmora
