#pragma once

#include "devices/time_dynamics/DynamicsMeters.h"
#include "model/devices/FilterDevice.h"

namespace velmora {

// "Maximizer": a zero-latency peak limiter for loudness, with an input
// boost, a fast release for transients, a slow one otherwise, and a
// ceiling after it.
class TMaximizerDevice : public TEffectDevice, public TDynamicsMeterModel {
 public:
  TMaximizerDevice();
  ~TMaximizerDevice() override;

  static TString ClassDisplayName();

  // True while the fast release was used within the last eighth of a
  // second; written by the audio side.
  bool TransientReleaseActive() const { return mTransientRelease.load(std::memory_order_relaxed); }
  void SetTransientReleaseActive(bool active) {
    mTransientRelease.store(active, std::memory_order_relaxed);
  }

  // dB.
  TPtr<TFilterDeviceParameter> mpInputGain;
  TPtr<TFilterDeviceParameter> mpThreshold;
  // Milliseconds.
  TPtr<TFilterDeviceParameter> mpTransientRelease;
  TPtr<TFilterDeviceParameter> mpLongTermRelease;
  // dB.
  TPtr<TFilterDeviceParameter> mpCeiling;

 private:
  std::atomic<bool> mTransientRelease{false};
};

}  // namespace velmora
