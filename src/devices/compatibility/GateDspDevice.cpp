/*
 * Gates each channel by its own peak follower. Parameter notices store plain values, Coefficients
 * turns them into per-frame factors once per block, and Process moves the follower, compares it
 * with the threshold and lets the gain glide towards 1 or the floor. Reset and Waking both open
 * the gains, but only Reset touches the followers.
 */
#include "devices/compatibility/GateDspDevice.h"

#include <cmath>

#include "devices/compatibility/CompatibilityFrame.h"
#include "devices/compatibility/GateDevice.h"

namespace velmora {

TGateDspDevice::TGateDspDevice(TGateDevice* device)
    : TDspDevice(device, CompatibilityDeviceRow(u"TGateDevice").mGateMode), mpModel(device) {
  for (TGateChannel& channel : mChannels) {
    channel.mGain.SetStep(1.0f / 32.0f);
    // The frame never snaps the gains: they glide even across a wake.
    RegisterRamp(&channel.mGain, 0);
  }
  Reset();
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpThreshold.Get(), mpModel->mpAttackInMs.Get(), mpModel->mpReleaseInMs.Get(),
        mpModel->mpHoldInMs.Get(), mpModel->mpGatedVolume.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TGateDspDevice::OnParameterChanged);
  }
}

TGateDspDevice::~TGateDspDevice() = default;

void TGateDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  // A null result matches none of the branches, so a notice that delivers no parameter changes
  // nothing.
  if (pParameter == mpModel->mpThreshold.Get()) {
    mThreshold = value;
  } else if (pParameter == mpModel->mpAttackInMs.Get()) {
    mAttack = value;
  } else if (pParameter == mpModel->mpReleaseInMs.Get()) {
    mRelease = value;
  } else if (pParameter == mpModel->mpHoldInMs.Get()) {
    mHoldTime = value;
  } else if (pParameter == mpModel->mpGatedVolume.Get()) {
    mFloor = value;
  }
}

// Attack and release are the times in which the follower covers 99% of the distance to a steady
// level. At 48000 Hz, 5 ms is 240 frames, and exp(ln(0.01) / 240) gives about 0.981 per frame. A
// hold of 20 ms becomes 960 frames.
TGateCoefficients TGateDspDevice::Coefficients() const {
  const double framesPerMs = double(SampleRate()) * 0.001;
  const double covered = std::log(0.01);
  return {float(std::exp(covered / (double(mAttack) * framesPerMs))),
          float(std::exp(covered / (double(mRelease) * framesPerMs))), mThreshold * 16384.0f,
          TruncateToInt(float(double(mHoldTime) * framesPerMs))};
}

void TGateDspDevice::Process(float* left, float* right, int32_t frames) {
  const TGateCoefficients c = Coefficients();
  const float factor = DspSampleRateFactor();
  float* buffers[2] = {left, right};
  for (int32_t side = 0; side < 2; ++side) {
    TGateChannel& channel = mChannels[side];
    float* buffer = buffers[side];
    for (int32_t i = 0; i < frames; ++i) {
      const float x = buffer[i];
      const float a = std::fabs(x);
      // A sample louder than the follower rearms the full hold time and pulls the follower up by
      // the attack factor.
      if (a > channel.mEnvelope) {
        channel.mHold = c.mHold;
        channel.mEnvelope = (channel.mEnvelope - a) * c.mAttack + a;
      } else if (channel.mEnvelope >= 1.0f) {
        // The follower stays frozen until the hold count reaches 0; the release starts after that.
        if (channel.mHold != 0) {
          --channel.mHold;
        } else {
          channel.mEnvelope = (channel.mEnvelope - a) * c.mRelease + a;
        }
      }
      // A follower exactly at the threshold counts as closed.
      channel.mGain.SetTarget(c.mThreshold >= channel.mEnvelope ? mFloor : 1.0f);
      channel.mGain.Advance(factor * channel.mGain.mStep);
      buffer[i] = x * channel.mGain.mCurrent;
    }
  }
}

void TGateDspDevice::OpenGains() {
  for (TGateChannel& channel : mChannels) {
    channel.mGain.SetCurrentAndTarget(1.0f);
  }
}

void TGateDspDevice::Reset() {
  for (TGateChannel& channel : mChannels) {
    channel.mEnvelope = 1.0f;
    channel.mHold = 0;
  }
  OpenGains();
}

// The followers and hold counts survive a wake; the next processed frame sets the gain targets
// from them again.
void TGateDspDevice::Waking() { OpenGains(); }

}  // namespace velmora
