#pragma once

#include <cstdint>

#include "dsp/library/filters/BiquadSections.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TMultiBandEqDevice;
class TEq5Device;
class TEq10Device;

// The audio side of the equalisers: filter A on the left channel, filter B
// on the right, B's gains inverted in the input mode "L-R". The filters
// glide to new values and jump there when playback starts and when the
// device wakes.
class TMultiBandEqDspDevice : public TDspDevice {
 public:
  static constexpr int32_t kMaxBands = 10;

  ~TMultiBandEqDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  // New filters at the rate; the gains glide in from 0 dB.
  void SampleRateChanged(int32_t rate) override;
  void Reset() override;
  void Waking() override;
  void PlaybackStarted(double position) override;

  TMultiBandFilter& FilterA() { return *mpFilterA; }
  TMultiBandFilter& FilterB() { return *mpFilterB; }
  int32_t InputMode() const { return mInputMode; }

 protected:
  explicit TMultiBandEqDspDevice(TMultiBandEqDevice* device);

 private:
  void OnChanged(TObservable* sender, TNotificationKind kind);
  void BuildFilters();
  void ApplyGains();
  void ApplyFrequencies();
  void ApplyBandWidths();

  TMultiBandEqDevice* mpModel;
  int32_t mBandCount;
  TPtr<TMultiBandFilter> mpFilterA;
  TPtr<TMultiBandFilter> mpFilterB;
  float mGains[kMaxBands] = {};
  float mFrequencies[kMaxBands] = {};
  float mBandWidths[kMaxBands] = {};
  // B's gains for "L-R".
  float mInvertedGains[kMaxBands] = {};
  int32_t mInputMode = 3;
};

class TEq5DspDevice : public TMultiBandEqDspDevice {
 public:
  explicit TEq5DspDevice(TEq5Device* device);
};

class TEq10DspDevice : public TMultiBandEqDspDevice {
 public:
  explicit TEq10DspDevice(TEq10Device* device);
};

}  // namespace velmora
