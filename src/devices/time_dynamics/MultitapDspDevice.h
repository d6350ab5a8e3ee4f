#pragma once

#include <cmath>

#include "dsp/library/DelayLines.h"
#include "dsp/library/Rampable.h"
#include "dsp/library/filters/BiquadFilters.h"
#include "foundation/threads/Command.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TMultitapDevice;
class TMultitapDspDevice;

// A crossfading line whose output passes a limiter: an envelope of the
// echo (in units of 32767) that rises in 2.5 ms and falls in 150 ms, by
// which echoes are divided while it stands above 1.
class TMultitapDelayLine {
 public:
  // The same capacity again does nothing; another one clears the line.
  void SetCapacity(int32_t samples);
  void SetSampleRate(double rate);
  void Clear();
  int32_t Capacity() const { return mLine.Capacity(); }

  float Read(int32_t delay) {
    const float value = mLine.Read(delay);
    const double level = double(std::fabs(value)) * (1.0 / 32767.0);
    mEnvelope = level + (mEnvelope - level) * (mEnvelope < level ? mAttack : mRelease);
    return mEnvelope > 1.0 ? float(double(value) / mEnvelope) : value;
  }
  void Write(float sample) { mLine.Write(sample); }

 private:
  TCrossfadeDelayLine mLine;
  double mAttack = 0.0;
  double mRelease = 0.0;
  double mEnvelope = 0.0;
};

// One tap: a stereo delay with feedback, a filter with drive at its place
// in the path, pans, amount and a DC blocker on its output.
class TMultitapTap {
 public:
  enum TFilterPosition : int32_t { kOff = 0, kInput, kFeedback, kInputAndFeedback, kOutput };

  explicit TMultitapTap(TMultitapDspDevice& owner);

  // Inputs in units of 1: the device's and the tap before it's (its tap
  // buffers). Fills the out, tap and feedback buffers and adds the output
  // to the sums.
  void Process(const float* inLeft, const float* inRight, const float* previousLeft,
               const float* previousRight, int32_t frames, float& sumLeft, float& sumRight);
  void SetSampleRate(int32_t rate);
  void SetBlockSize(int32_t frames);
  void Reset();
  void Recompute(bool right);
  void DesignFilter(float cutoff, float resonance);

  TMultitapDspDevice& mOwner;
  int32_t mDelay[2] = {2, 2};
  TRampable<float> mInputAmount;
  TRampable<float> mAmount;
  TRampable<float> mFeedback[2];
  TRampable<float> mPrevious;
  TRampable<float> mCutoff;
  TRampable<float> mResonance;
  TRampable<float> mDrive;
  TPanRampable<float> mPan[2];
  float mDelayMs[2] = {100.0f, 200.0f};
  bool mLineSync = false;
  int32_t mSyncTime[2] = {1, 3};
  float mOffset[2] = {0.0f, 0.0f};
  double mFramesPerLine = 0.0;
  bool mPingPong = false;
  int32_t mPosition = kOff;
  int32_t mType = 0;
  int32_t mKind = 0;
  double mSampleRate = 44100.0;
  double mDcInput[2] = {};
  double mDcOutput[2] = {};
  TAlignedFloatArray mOut[2];
  TAlignedFloatArray mTap[2];
  TAlignedFloatArray mFeed[2];
  TRbjBiquad mFilter;
  double mFilterState[2][2] = {};
  TMultitapDelayLine mLine[2];

 private:
  template <int32_t kPosition, bool kMoving>
  void Run(const float* inLeft, const float* inRight, const float* previousLeft,
           const float* previousRight, int32_t frames, float& sumLeft, float& sumRight);
  void SetDrive(float drive);

  float mDriveX = 0.0f;
  float mDriveA = 1.0f;
};

// The audio side of "Multitap": four taps in a row over each block, their
// outputs added to the dry signal (or replacing it), a level meter per tap
// written into the model, and "No Panic" clearing every tap at its frame.
class TMultitapDspDevice : public TDspDevice {
 public:
  explicit TMultitapDspDevice(TMultitapDevice* device);
  ~TMultitapDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void BlockSizeChanged(int32_t frames) override;
  void SampleRateChanged(int32_t rate) override;
  void Reset() override;
  void TickStarted() override;

  TMultitapTap& Tap(int index) { return *mTaps[index]; }
  // Every tap's lines, filter and buffers cleared; the meters stay.
  void ClearTaps();
  // The longest delay of all taps plus one.
  void UpdateTailLength();

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  bool OnTapParameter(int tap, TFilterDeviceParameter* parameter, float value, int kind);

  TMultitapDevice* mpModel;
  TMultitapTap* mTaps[4] = {};
  TAlignedFloatArray mZero;
  TAlignedFloatArray mInput[2];
  float mPeak[4][2] = {};
  float mHold[4][2] = {};
  bool mMuteDry = false;
};

// Clears every tap when it runs, while the device is in a chain.
class TMultitapDevicePanicAutomationCommand : public TCommand {
 public:
  explicit TMultitapDevicePanicAutomationCommand(TMultitapDspDevice* device) : mpDevice(device) {}
  void Execute() override;

 private:
  TPtr<TMultitapDspDevice> mpDevice;
};

}  // namespace velmora
