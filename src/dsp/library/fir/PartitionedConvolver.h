#pragma once

#include <cstdint>
#include <memory>

#include "dsp/library/Fft.h"
#include "dsp/library/fir/FirFilter.h"
#include "foundation/memory/Array.h"

namespace velmora {

// Convolves a mono signal with an impulse response of any length without
// latency: the first h taps run as a direct FIR, the rest in frequency-domain
// stages of equal-size partitions that grow with their distance from the
// start (uniformly partitioned overlap-add with a frequency-domain delay
// line per stage). Set up off the audio thread; Process allocates nothing.
class TPartitionedConvolver {
 public:
  static constexpr int32_t kMaxStages = 8;

  TPartitionedConvolver() = default;
  ~TPartitionedConvolver();
  TPartitionedConvolver(const TPartitionedConvolver&) = delete;
  TPartitionedConvolver& operator=(const TPartitionedConvolver&) = delete;

  // Plans the head of headLength taps and the stages for gain x impulse,
  // makes the transforms' plans, then resets. blockSize steers the growth
  // of the partitions, maxPartition caps it; staggerIndex (the channel)
  // moves the large transforms of two convolvers onto different blocks.
  // Impulse samples beyond eight stages are not convolved. An empty
  // impulse convolves to silence.
  void SetImpulse(int32_t headLength, int32_t blockSize, int32_t maxPartition, const float* impulse,
                  int32_t length, int32_t staggerIndex, float gain);
  // output = input convolved; the buffers are separate.
  void Process(const float* input, float* output, int32_t frames);
  void Reset();
  void ReleaseHead();

  int32_t HeadLength() const { return mHeadLength; }
  int32_t StageCount() const { return mStageCount; }
  int32_t StageStart(int32_t stage) const { return mStages[stage].mStart; }
  int32_t StagePartitions(int32_t stage) const { return mStages[stage].mPartitions; }
  int32_t StagePartitionSize(int32_t stage) const { return mStages[stage].mSize; }
  int32_t StageStaggerOffset(int32_t stage) const { return mStages[stage].mStaggerOffset; }

 private:
  using TFloats = TArray<float, TAlignedAllocator<float, 32>>;

  struct TStage {
    void Init(int32_t start, int32_t partitions, int32_t size, int32_t staggerOffset);
    void SetPartitions(const float* impulse, int32_t length, float gain);
    void Reset();
    void Release();

    int32_t mStart = 0;
    int32_t mPartitions = 0;
    int32_t mSize = 0;
    // Floats per spectrum: f + 1 complex bins, rounded up to whole 32-byte
    // lines so every spectrum stays aligned.
    int32_t mStride = 0;
    int32_t mPhase = 0;
    int32_t mStaggerOffset = 0;
    int32_t mSlot = 0;
    TFftWorkspace mFft;
    TFloats mWork;
    TFloats mDelayLine;
    TFloats mSpectra;
    TArray<bool> mNonEmpty;
  };

  void RunStage(TStage& stage);

  int32_t mHeadLength = 0;
  int32_t mHeadPosition = 0;
  // The input ring holds the last 2F samples, F the largest partition.
  int32_t mRingLength = 0;
  int32_t mRingWrite = 0;
  TFloats mInputRing;
  // Stage output by time: index (now + d) & mask is the sample due d
  // samples from now; read samples are cleared.
  int32_t mOutputMask = 0;
  int32_t mOutputRead = 0;
  TFloats mOutputRing;
  std::unique_ptr<TFirFilter> mpHead;
  int32_t mStageCount = 0;
  TStage mStages[kMaxStages];
};

}  // namespace velmora
