#pragma once

#include <atomic>
#include <cstdint>

namespace velmora {

// A play position of a voice in a sample: the frame (or, once mapped, the
// pixel column) and the share of the voice's output on the right channel.
struct TSamplePlayPosition {
  int32_t mPosition = 0;
  float mRightShare = 0.5f;
};

// Where a note column's voices stood after its last render: written by
// the thread that renders the column, read by any other without locks. A
// sequence count odd while a render writes tells a reader to read again;
// every field is atomic, so a reader never sees a torn value.
class TSamplePlayPositionBoard {
 public:
  // What a view shows of one column; more voices are dropped.
  static constexpr int32_t kVoices = 32;
  // The modulation devices with a play position a voice reports; more
  // are dropped.
  static constexpr int32_t kDevicePositions = 12;

  // Plain, so that a render's list on the stack costs no stores.
  struct TVoice {
    int32_t mInstrument;
    int32_t mSample;
    // In the sample's own frames; a slice adds its offset to count in its
    // master sample.
    int32_t mFrame;
    int32_t mSliceOffset;
    float mRightShare;
    // The modulation set the voice runs (-1: none) and its age in
    // modulation ticks while held, or since its release once released;
    // -1 for the other state.
    int32_t mModulationSet = -1;
    float mHeldAge = -1.0f;
    float mReleaseAge = -1.0f;
    // Where the set's envelope and stepper devices stand in this voice,
    // in their own time units, by the device document's address (only
    // compared, never followed).
    int32_t mDeviceCount = 0;
    uintptr_t mDevices[kDevicePositions];
    float mDevicePositions[kDevicePositions];
  };

  // Rendering thread: the voices of a render numbered `stamp`; beyond
  // kVoices they are dropped.
  void Publish(uint32_t stamp, const TVoice* voices, int32_t count);
  // Any thread: fills up to `capacity` positions of the voices playing the
  // sample, counted in the master sample when `inMaster`; their count.
  // A board last written before the render preceding the one numbered
  // `stamp` is stale (its column stopped rendering) and gives none.
  int32_t Read(uint32_t stamp, int32_t instrument, int32_t sample, bool inMaster,
               TSamplePlayPosition* positions, int32_t capacity) const;
  // Any thread, the same way: the held (or released) ages of the voices
  // of the instrument that run the modulation set; their count.
  int32_t ReadModulationAges(uint32_t stamp, int32_t instrument, int32_t set, bool released,
                             float* ages, int32_t capacity) const;
  // Any thread, the same way: the positions of the device in the voices of
  // the instrument that run the modulation set; their count.
  int32_t ReadDevicePositions(uint32_t stamp, int32_t instrument, int32_t set, uintptr_t device,
                              float* positions, int32_t capacity) const;

 private:
  struct TSlot {
    std::atomic<int32_t> mInstrument{-1};
    std::atomic<int32_t> mSample{-1};
    std::atomic<int32_t> mFrame{0};
    std::atomic<int32_t> mSliceOffset{0};
    std::atomic<float> mRightShare{0.5f};
    std::atomic<int32_t> mModulationSet{-1};
    std::atomic<float> mHeldAge{-1.0f};
    std::atomic<float> mReleaseAge{-1.0f};
    std::atomic<int32_t> mDeviceCount{0};
    std::atomic<uintptr_t> mDevices[kDevicePositions] = {};
    std::atomic<float> mDevicePositions[kDevicePositions] = {};
  };

  // The slots of a fresh, consistent read that `take` accepts, each
  // turned into an out value; their count.
  template <typename TValue, typename TTake>
  int32_t ReadSlots(uint32_t stamp, TValue* out, int32_t capacity, TTake take) const;

  std::atomic<uint32_t> mSequence{0};
  std::atomic<uint32_t> mStamp{0};
  std::atomic<int32_t> mCount{0};
  // The writer's own copy of the count: an empty render after an empty
  // one writes nothing.
  int32_t mWrittenCount = 0;
  TSlot mSlots[kVoices];
};

}  // namespace velmora
