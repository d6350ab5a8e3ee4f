#pragma once

#include <vector>

#include "dsp/library/Rampable.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TStutterDevice;

// The song time a Stutter cycle reads when it starts.
struct TStutterTime {
  double mSongPosition = 0.0;
  float mTempo = 0.0f;
  int32_t mLinesPerBeat = 0;
  double mFramesPerLine = 0.0;
};

// The capture buffers' size at a rate: 1.875 s, at least 1000 ms.
int32_t StutterBufferSize(int32_t sampleRate);
// Frames from frame index i to the song's next beat boundary; 0 without a
// beat.
int32_t StutterAlignmentOffset(const TStutterTime& time, int32_t frameIndex);

// The audio side of "Stutter".
class TStutterDspDevice : public TDspDevice {
 public:
  enum TMode : int32_t { kFree = 0, kSync = 1 };

  explicit TStutterDspDevice(TStutterDevice* device);
  ~TStutterDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void SampleRateChanged(int32_t rate) override;
  void Waking() override { ResetStutter(); }
  void PlaybackStarted(double /*position*/) override { ResetStutter(); }
  void PlaybackStopped() override { ResetStutter(); }

  // The next frame starts a new cycle, with no crossfade.
  void ResetStutter();

  int32_t BufferSize() const { return mBufferSize; }
  int32_t CycleLength() const { return mCycleLength; }
  int32_t CyclePosition() const { return mCyclePosition; }
  int32_t SegmentLength() const { return mSegmentLength; }

  TRampable<float> mDry;
  TRampable<float> mWet;
  float mDivisor = 1.0f;
  float mBuffer = 0.0f;
  int32_t mMode = kFree;

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void AllocateBuffers();
  void StartSegment(int32_t frameIndex);
  int32_t NewCycleLength() const;

  TStutterDevice* mpModel;
  int32_t mBufferSize = 0;
  std::vector<float> mLeftBuffer;
  std::vector<float> mRightBuffer;
  TStutterTime mTime;
  float mDivisorSnapshot = 1.0f;
  int32_t mCycleLength = 1;
  int32_t mCyclePosition = 1;
  int32_t mSegmentLength = 1;
  int32_t mSegmentPosition = 1;
  int32_t mPreviousSegmentLength = 0;
  int32_t mFadeLength = 0;
  int32_t mFadeFrames = 0;
  float mFadeIn = 0.0f;
  float mFadeOut = 0.0f;
  float mRotateA = 0.0f;
  float mRotateB = 0.0f;
};

}  // namespace velmora
