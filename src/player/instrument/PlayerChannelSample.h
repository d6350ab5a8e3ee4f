#pragma once

#include <cstdint>

#include "model/instrument/SampleBuffer.h"

namespace velmora {

// What a sample channel reads of the sample it plays: the audio-side
// mirrors of its playback properties, its data buffer and its slice
// markers. The player instrument answers it per sample; the mirrors change
// only between blocks, so a channel copies them when it binds. A channel
// counts the buffer it plays and holds the sample by pointer only: the
// voices of a sample are stopped before its mirror goes.
class TPlayerChannelSample {
 public:
  struct TProperties {
    float mVolume = 1.0f;
    float mPanning = 0.5f;
    int32_t mTranspose = 0;
    // In 1/128 semitone.
    int32_t mFinetune = 0;
    bool mAutoFade = false;
    bool mOneShot = false;
    // 0 cut, 1 note-off, 2 none.
    int32_t mNewNoteAction = 1;
    bool mOversample = false;
    // 0 none, 1 linear, 2 cubic, 3 sinc.
    int32_t mInterpolationMode = 2;
    bool mBeatSync = false;
    int32_t mBeatSyncLines = 16;
    bool mSliced = false;
    bool mSingleSliceTrigger = true;
    // 0 off, 1 forward, 2 backward, 3 ping-pong.
    int32_t mLoopMode = 0;
    bool mLoopRelease = false;
    uint32_t mLoopStart = 0;
    uint32_t mLoopEnd = 0;
    int32_t mModulationSetIndex = -1;
    int32_t mDeviceChainIndex = -1;
    // The layer of its keyzone; 1, the note-off layer, never loops.
    int32_t mLayer = 0;
  };

  virtual void ReadProperties(TProperties& properties) const = 0;
  // Null when the sample has no data.
  virtual TSample::TBuffer* Buffer() const = 0;
  virtual int32_t SliceCount() const = 0;
  // The frame of a slice marker in the master sample; 0 <= slice < count.
  virtual int64_t SliceFrame(int32_t slice) const = 0;

 protected:
  ~TPlayerChannelSample() = default;
};

}  // namespace velmora
