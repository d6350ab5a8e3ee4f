#pragma once

#include <cstdint>

#include "dsp/library/Rampable.h"
#include "foundation/memory/Array.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TComb2Device;

// The audio side of "Comb Filter 2": per channel a ring of 16384 samples
// read one note period back by cubic interpolation, the read value fed
// back into the ring and mixed with the input.
class TComb2DspDevice : public TDspDevice {
 public:
  static constexpr int32_t kRingSize = 16384;
  static constexpr int32_t kRingMask = kRingSize - 1;

  explicit TComb2DspDevice(TComb2Device* device);
  ~TComb2DspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  // The delay and the feedback glide on without audio; the mix waits.
  void ProcessIdle(float* left, float* right, int32_t frames) override;
  bool WantsIdleProcessing() const override { return !DelayAndFeedbackSettled(); }
  void SampleRateChanged(int32_t rate) override;
  // Clears the rings and the write position; the ramps stay.
  void Reset() override;

  bool DelayAndFeedbackSettled() const;

  int32_t mNote = 48;
  float mTranspose = 0.0f;
  float mInertia = 1.0f / 64.0f;
  // In samples.
  TRampable<float> mDelay;
  TRampable<float> mFeedback;
  // The wet share.
  TRampable<float> mMix;

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void UpdateDelayTarget();

  TComb2Device* mpModel;
  int32_t mWritePosition = 0;
  TArray<float, TAlignedAllocator<float, 32>> mLeftRing;
  TArray<float, TAlignedAllocator<float, 32>> mRightRing;
};

}  // namespace velmora
