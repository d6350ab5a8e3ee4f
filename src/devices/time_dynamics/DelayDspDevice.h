#pragma once

#include <array>

#include "dsp/library/DelayLines.h"
#include "dsp/library/Rampable.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TDelayDevice;

// The audio side of "Delay": per channel a crossfading line fed by its
// input and its own feedback; the echoes are panned into the output and
// added to the dry signal, or replace it. Line-synced delays follow the
// engine's line length at each tick.
class TDelayDspDevice : public TDspDevice {
 public:
  explicit TDelayDspDevice(TDelayDevice* device);
  ~TDelayDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void SampleRateChanged(int32_t rate) override;
  void Reset() override;
  void TickStarted() override;

  // The delays the lines run, in frames.
  int32_t LeftDelayFrames() const { return mLeft.mDelayFrames; }
  int32_t RightDelayFrames() const { return mRight.mDelayFrames; }

 private:
  struct TSide {
    TRampable<float> mFeedback;
    TPanRampable<float> mPan;
    int32_t mDelayMs = 0;
    int32_t mSyncTime = 0;
    float mOffset = 0.0f;
    int32_t mDelayFrames = 2;
    TCrossfadeDelayLine mLine;
  };

  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void Recompute(TSide& side);
  // Sets the side's delay from a sync command of `lines` lines.
  void SetDelayFromLines(TSide& side, TFilterDeviceParameter& delay, int32_t lines);
  // The send, feedback and pan ramps: one moving makes the block ramp.
  std::array<TRampable<float>*, 7> Ramps();
  template <bool kRamping, bool kMuteDry>
  void Run(float* left, float* right, int32_t frames);

  TDelayDevice* mpModel;
  TRampable<float> mSend;
  TSide mLeft;
  TSide mRight;
  bool mMuteDry = false;
  bool mLineSync = false;
  double mFramesPerLine = 0.0;
  int32_t mCapacity = 0;
};

}  // namespace velmora
