#pragma once

#include <atomic>

#include "devices/registry/routing/InputDevice.h"

namespace velmora {

// "#ReWire Input": a channel pair of a ReWire device that the ReWire
// master opens, mixed into the chain like the line input. The device
// claims the named ReWire device as one user of it for as long as it
// names it; a pair change keeps that claim.
class TRewireInDevice : public TInputDevice {
 public:
  TRewireInDevice();
  ~TRewireInDevice() override;

  static TString ClassDisplayName();

  // Gives the claim back when the device is torn down.
  bool DetachAll() override;

  // The named device among the ReWire master's, -1 for none; looked up
  // here when the name changes, so the audio side never handles the name.
  int32_t DeviceIndex() const { return mDeviceIndex.load(std::memory_order_relaxed); }

  TObservableBaseType<TString> mDeviceName;
  TObservableBaseType<int> mChannelIndex;
  TObservableChannelMixMode mChannelMode;

 private:
  void DeviceNameChanged(TObservable* sender, TNotificationKind kind);
  void Release();

  TString mClaimedName;
  std::atomic<int32_t> mDeviceIndex{-1};
};

// The audio side of "#ReWire Input": no latency of its own, the input held
// back by the delay compensation's offsets.
class TRewireInDspDevice : public TInputDspDevice {
 public:
  explicit TRewireInDspDevice(TRewireInDevice* device);
  ~TRewireInDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void RoutingDelaysChanged() override { SetInputDelay(CompensationDelay() + TrackDelay()); }

  int32_t DeviceIndex() const { return mDeviceIndex; }
  int32_t ChannelPair() const { return mChannelPair; }

 private:
  void OnModelChanged(TObservable* sender, TNotificationKind kind);

  int32_t mDeviceIndex = -1;
  int32_t mChannelPair = 0;
  TRewireInDevice* mpModel;
};

}  // namespace velmora
