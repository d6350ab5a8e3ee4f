#pragma once

#include "devices/registry/routing/InputDevice.h"

namespace velmora {

class TLineInDevice;

// The audio side of "#Line Input". In "MIDI Return Mode" it holds the
// chain's own audio back by the audio device's input latency (reported as
// its latency, also while bypassed) and the input by the delay
// compensation's offset.
class TLineInDspDevice : public TInputDspDevice {
 public:
  explicit TLineInDspDevice(TLineInDevice* device);
  ~TLineInDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void ProcessBypassed(float* left, float* right, int32_t frames) override;
  int32_t Latency() const override { return mChainDelayLeft.Lag(); }
  bool WantsBypassedProcessing() const override { return mChainDelayLeft.HasRing(); }
  void SampleRateChanged(int32_t rate) override { UpdateInputLatencyCompensation(); }
  void Reset() override;
  void RoutingDelaysChanged() override { UpdateInputDelay(); }

  // The audio device's input latency in ms, 0 while none runs; the
  // device takes it from the audio I/O's device and latency changes.
  void SetInputLatency(float milliseconds);
  float InputLatency() const { return mInputLatency; }
  int32_t Channel() const { return mChannel; }

 private:
  void OnModelChanged(TObservable* sender, TNotificationKind kind);
  void OnAudioLatencyChanged(TObservable* sender, TNotificationKind kind);
  void UpdateInputLatencyCompensation();
  void UpdateInputDelay();
  bool IsMidiReturnMode() const;

  float mInputLatency = 0.0f;
  int32_t mChannel = 0;
  int32_t mLatencyMode = 0;
  TDelayCompensationLine mChainDelayLeft;
  TDelayCompensationLine mChainDelayRight;
  TLineInDevice* mpModel;
};

}  // namespace velmora
