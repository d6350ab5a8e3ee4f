#pragma once

#include "devices/time_dynamics/DynamicsMeters.h"
#include "dsp/library/Followers.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TMaximizerDevice;

// The audio side of "Maximizer": the gain is the threshold over a peak
// envelope that never falls below the threshold. The envelope attacks
// within a frame and releases fast while it stands more than 1 dB above a
// slowly averaged level (a transient), slowly otherwise.
class TMaximizerDspDevice : public TDspDevice {
 public:
  explicit TMaximizerDspDevice(TMaximizerDevice* device);
  ~TMaximizerDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void ProcessBypassed(float* left, float* right, int32_t frames) override;
  bool WantsBypassedProcessing() const override { return true; }
  void SampleRateChanged(int32_t rate) override;
  void Reset() override;
  // The input fell silent: the meters drop, the envelope waits.
  void Suspended() override;
  void Waking() override { RestOnThreshold(); }

  double Envelope() const { return mEnvelope; }
  double SlowLevel() const { return mSlowLevel; }
  double Threshold() const { return mThreshold; }
  int32_t TransientCounter() const { return mTransientCounter; }

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void ClearMeters();
  void RestOnThreshold() {
    mEnvelope = mThreshold;
    mSlowLevel = mThreshold;
  }

  TMaximizerDevice* mpModel;
  double mBoost = 1.0;
  double mCeiling = 1.0;
  // Full scale is 1.
  double mThreshold = double(0.9f);
  double mEnvelope = double(0.9f);
  double mSlowLevel = double(0.9f);
  double mLastGain = 0.0;
  int32_t mTransientCounter = 0;
  TTimeConstant mAttack;
  TTimeConstant mRise;
  TTimeConstant mFall;
  TTimeConstant mSlowRelease;
  TTimeConstant mPeakRelease;
  TDynamicsMeters mMeters;
};

}  // namespace velmora
