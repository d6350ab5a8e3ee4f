#pragma once

#include <cstdint>

#include "foundation/memory/Allocators.h"
#include "foundation/memory/Array.h"
#include "foundation/threads/Timers.h"

namespace velmora {

// Start-up hook of the audio base (first plug-in instance): logs the
// processor the vector routines run on, fills the DSP library's seam with
// them, its curve tables and its comb delay-line pool; the shut-down hook
// releases the pool and puts the seam's plain loops back.
void InitializeAudioBase();
void ShutdownAudioBase();

// How much of a block's real time its rendering took, averaged over the
// last 256 blocks. Belongs to one audio thread.
class TDspLoadMeter {
 public:
  static constexpr int32_t kRingSize = 256;
  static constexpr float kLargestLoad = 4.0f;

  TDspLoadMeter();

  // At the start of a block.
  void Start() { mTimer.Restart(); }
  // Running since Start.
  const THighResolutionTimer& Timer() const { return mTimer; }
  // At its end: the time since Start plus `extraMs` against the block's
  // duration. Nothing for 0 frames or less.
  void Stop(int32_t frames, int32_t sampleRate, float extraMs);
  // The same with the rendering time given.
  void AddBlock(int32_t frames, int32_t sampleRate, float renderMs);

  // The mean load in percent, cut to one decimal, within 0..99.9.
  float AveragePercent() const;
  // Every load back to 0; the write position stays.
  void Reset();

  // The sum of the values taken four at a time, then the rest, over count.
  static float MeanOfFloats(const float* values, int32_t count);

 private:
  TArray<float, TAlignedAllocator<float, 32>> mLoads;
  int32_t mWriteIndex = 0;
  THighResolutionTimer mTimer;
};

}  // namespace velmora
