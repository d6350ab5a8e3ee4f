#pragma once

#include "devices/time_dynamics/DynamicsMeters.h"
#include "dsp/library/Followers.h"
#include "dsp/library/filters/BiquadFilters.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TBusCompressorDevice;

// One detector of the bus compressor: a gain computer in dB with attack
// and release smoothing and a quadratic soft knee, behind a 600 Hz
// high-pass.
struct TBusCompressorCore {
  // smoothingMode: 0 for one time constant, 1 for -40 dB in the time.
  TBusCompressorCore(int32_t smoothingMode, double smoothingMs, double sampleRate);

  void SetSampleRate(double sampleRate);
  void SetThreshold(double db);
  void SetKnee(double halfWidthDb);
  // The core's gain (linear) for a detector amplitude in full-scale units;
  // moves the gain computer by one frame.
  double Gain(double amplitude);
  // Detector and gain computer at the knee's start.
  void SnapToKneeStart();

  double mThreshold = 0.0;
  double mKnee = 10.0;
  double mKneeStart = -10.0;
  double mSlope = 0.5;
  TTimeConstant mAttack;
  TTimeConstant mRelease;
  TTimeConstant mSmoothing;
  TRbjBiquad mHighPass;
  // RMS core: the smoothed mean square; peak core: the smoothed peak.
  double mDetector = 1e-25;
  double mGainComputer = 1e-25;
};

// The audio side of "Bus Compressor".
class TBusCompressorDspDevice : public TDspDevice {
 public:
  explicit TBusCompressorDspDevice(TBusCompressorDevice* device);
  ~TBusCompressorDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void ProcessBypassed(float* left, float* right, int32_t frames) override;
  int32_t Latency() const override { return mStage.LookAhead(); }
  bool WantsBypassedProcessing() const override { return true; }
  void SampleRateChanged(int32_t rate) override;
  void Reset() override;
  void Suspended() override { Reset(); }
  void Waking() override;

  const TBusCompressorCore& RmsCore() const { return mRms; }
  const TBusCompressorCore& PeakCore() const { return mPeak; }

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void ComputeGains(const float* left, const float* right, int32_t frames);

  static constexpr int32_t kChunk = 256;

  TBusCompressorDevice* mpModel;
  TBusCompressorCore mRms;
  TBusCompressorCore mPeak;
  TLookAheadStage mStage;
  // The previous frame's gain-reduced input, full-scale units.
  double mFeedbackLeft = 0.0;
  double mFeedbackRight = 0.0;
  float mMakeup = 1.0f;
  double mGains[kChunk] = {};
};

}  // namespace velmora
