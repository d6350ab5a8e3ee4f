#pragma once

#include "dsp/library/Rampable.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TGateDevice;

// One channel of the Gate: its peak follower, hold count and gain glide.
struct TGateChannel {
  float mEnvelope = 1.0f;
  int32_t mHold = 0;
  TRampable<float> mGain;
};

// The coefficients of one block.
struct TGateCoefficients {
  float mAttack;
  float mRelease;
  float mThreshold;
  int32_t mHold;
};

// The audio side of "Gate": each channel gated on its own follower.
class TGateDspDevice : public TDspDevice {
 public:
  explicit TGateDspDevice(TGateDevice* device);
  ~TGateDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void Reset() override;
  // Both gains open.
  void Waking() override;

  TGateCoefficients Coefficients() const;

  float mThreshold = 0.0f;
  float mAttack = 5.0f;
  float mRelease = 200.0f;
  float mHoldTime = 20.0f;
  float mFloor = 1.0f;
  TGateChannel mChannels[2];

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void OpenGains();

  TGateDevice* mpModel;
};

}  // namespace velmora
