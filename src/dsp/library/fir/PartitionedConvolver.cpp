/*
 * Splits an impulse response into a direct FIR head and FFT partition stages, then sums both
 * paths. SetImpulse plans the stages, fills their spectra and resets; until it has run, Process
 * gives silence. Process feeds the input to the head and to a ring shared by the stages, and every
 * mHeadLength samples it advances the stage phases. A stage whose period is complete goes through
 * RunStage, which adds its result ahead of the read position in a shared output ring that Process
 * drains.
 */
#include "dsp/library/fir/PartitionedConvolver.h"

#include <algorithm>
#include <vector>

#include "dsp/library/BufferRoutines.h"

namespace velmora {

TPartitionedConvolver::~TPartitionedConvolver() { ReleaseHead(); }

// Without a head Process writes silence, even though the stages keep their spectra, until
// SetImpulse builds a new one.
void TPartitionedConvolver::ReleaseHead() { mpHead.reset(); }

void TPartitionedConvolver::SetImpulse(int32_t headLength, int32_t blockSize, int32_t maxPartition,
                                       const float* impulse, int32_t length, int32_t staggerIndex,
                                       float gain) {
  const int32_t h = std::max<int32_t>(1, headLength);
  const int32_t b = std::max<int32_t>(1, blockSize);
  if (!impulse) length = 0;
  length = std::max<int32_t>(0, length);

  // Growth: by 2 while few partitions per stage suffice, else by 4.
  const int32_t q = std::max<int32_t>(1, maxPartition) / b;
  // The mask is nonzero for q = 2, 8 or 32, the odd powers of two: one doubling followed by steps
  // of 4 lands on q exactly, as 8 = 2 * 4.
  int32_t shift = (q & 0xAAAA) ? 1 : 2;
  int32_t limit = shift == 1 ? 2 : 6;
  if (b == h) ++limit;

  mpHead = std::make_unique<TFirFilter>(h);
  std::vector<double> taps(size_t(h), 0.0);
  for (int32_t i = 0; i < std::min(h, length); ++i) taps[size_t(i)] = double(gain * impulse[i]);
  mpHead->SetTaps(taps.data());

  // Stages run every h samples and each partition's output is due no
  // earlier than its transform is done, so the first partition size is h
  // whatever the block size.
  int32_t f = h;
  int32_t m = h;
  int32_t stage = 0;
  int64_t stagger = int64_t(h) * std::max<int32_t>(0, staggerIndex);
  while (m < length && stage < kMaxStages) {
    int32_t t = (length - m + f - 1) / f;
    if (f < maxPartition && t > limit) {
      // Cutting the stage short pays only if larger partitions save more than 50 of them. With h =
      // b = 64, maxPartition 512 and length 16384, t = 255 and limit = 3 give over = 252, grown =
      // 126, so t becomes 3. The stages end up as 3 x 64, 6 x 128 and 30 x 512.
      const int32_t over = t - limit;
      const int32_t grown = (over + (1 << shift) - 1) >> shift;
      if (float(over - grown) * 0.1f > 5.0f) t = limit;
    }
    // The offset is a multiple of h below f, so phases hit f exactly. For h = 64, the second stage
    // with f = 128 gets 0 at stagger index 0 and 64 at index 1.
    const int32_t offset = f > h ? int32_t((stagger + f / 2) % f) : 0;
    mStages[stage].Init(m, t, f, offset);
    m += t * f;
    if (m < length) {
      f <<= shift;
      limit = 6;
      shift = 2;
    }
    stagger += h;
    ++stage;
  }
  // Stages left from an earlier, longer plan give up their buffers.
  for (int32_t i = stage; i < kMaxStages; ++i) mStages[i].Release();

  mHeadLength = h;
  mStageCount = stage;
  mRingLength = 2 * f;
  mInputRing.SetSize(mRingLength);
  // Room from now to the end of the latest output any stage writes.
  int32_t span = 2 * h;
  for (int32_t i = 0; i < stage; ++i)
    span = std::max(span, mStages[i].mStart + 2 * mStages[i].mSize);
  int32_t outputLength = 1;
  while (outputLength < span) outputLength *= 2;
  // The power of two lets a mask wrap the indices; a shorter ring would fold late output onto
  // samples not yet read.
  mOutputRing.SetSize(outputLength);
  mOutputMask = outputLength - 1;

  for (int32_t i = 0; i < stage; ++i) mStages[i].SetPartitions(impulse, length, gain);
  Reset();
}

void TPartitionedConvolver::TStage::Init(int32_t start, int32_t partitions, int32_t size,
                                         int32_t staggerOffset) {
  mStart = start;
  mPartitions = partitions;
  mSize = size;
  mStride = (2 * size + 2 + 7) & ~7;
  mStaggerOffset = staggerOffset;
  mFft.Init(2 * size, kFftNoScaling);
  mWork.SetSize(mStride);
  mDelayLine.SetSize(partitions * mStride);
  mSpectra.SetSize(partitions * mStride);
  mNonEmpty.SetSize(partitions);
  std::fill(mSpectra.begin(), mSpectra.end(), 0.0f);
  std::fill(mNonEmpty.begin(), mNonEmpty.end(), false);
}

void TPartitionedConvolver::TStage::SetPartitions(const float* impulse, int32_t length,
                                                  float gain) {
  // The transforms are unscaled, so a forward and inverse pair multiplies by 2f; dividing here
  // spares RunStage that step.
  const float scale = gain / float(2 * mSize);
  for (int32_t j = 0; j < mPartitions; ++j) {
    const int32_t p = mStart + j * mSize;
    if (p >= length) break;
    mNonEmpty[j] = true;
    float* spectrum = mSpectra.Data() + j * mStride;
    // The last partition may be short; its tail stays at the zeros Init wrote.
    const int32_t count = std::min(mSize, length - p);
    for (int32_t i = 0; i < count; ++i) spectrum[i] = scale * impulse[p + i];
    mFft.Forward(spectrum);
  }
}

void TPartitionedConvolver::TStage::Release() {
  mFft.Release();
  mWork.SetSize(0);
  mDelayLine.SetSize(0);
  mSpectra.SetSize(0);
  mNonEmpty.SetSize(0);
  mStart = mPartitions = mSize = mStride = mPhase = mStaggerOffset = mSlot = 0;
}

void TPartitionedConvolver::TStage::Reset() {
  mPhase = mStaggerOffset;
  mSlot = 0;
  std::fill(mDelayLine.begin(), mDelayLine.end(), 0.0f);
}

void TPartitionedConvolver::Reset() {
  mHeadPosition = 0;
  mRingWrite = 0;
  mOutputRead = 0;
  std::fill(mInputRing.begin(), mInputRing.end(), 0.0f);
  std::fill(mOutputRing.begin(), mOutputRing.end(), 0.0f);
  if (mpHead) mpHead->ClearHistory();
  for (int32_t i = 0; i < mStageCount; ++i) mStages[i].Reset();
}

// Runs when the stage's partition period completes: the newest f input
// samples join the delay line as a spectrum, every partition's product is
// summed, and the 2f samples of the result are added at the time they are
// due: the block's first sample plus the stage's start.
void TPartitionedConvolver::RunStage(TStage& stage) {
  const int32_t f = stage.mSize;
  float* slot = stage.mDelayLine.Data() + stage.mSlot * stage.mStride;
  int32_t read = mRingWrite - f;
  if (read < 0) read += mRingLength;
  for (int32_t i = 0; i < f; ++i) {
    slot[i] = mInputRing[read];
    if (++read == mRingLength) read = 0;
  }
  // Zero padding to 2f keeps the circular convolution from wrapping, and wipes the old spectrum
  // held in this slot.
  std::fill(slot + f, slot + stage.mStride, 0.0f);
  stage.mFft.Forward(slot);

  float* work = stage.mWork.Data();
  std::fill(work, work + stage.mStride, 0.0f);
  // Partition j meets the block from j periods ago, so k walks backwards: with 3 partitions and
  // mSlot 1, the slots are 1, 0, 2.
  for (int32_t j = 0, k = stage.mSlot; j < stage.mPartitions; ++j) {
    if (stage.mNonEmpty[j])
      ComplexMultiplyAccumulate(stage.mDelayLine.Data() + k * stage.mStride,
                                stage.mSpectra.Data() + j * stage.mStride, work, f + 1);
    if (--k < 0) k = stage.mPartitions - 1;
  }
  stage.mFft.Inverse(work);

  // mOutputRead is already past the block, whose first sample lies f back. The plan keeps mStart
  // >= f, so nothing lands in the past; the first stage, with mStart = f, starts at the very next
  // sample.
  int32_t write = (mOutputRead + stage.mStart - f) & mOutputMask;
  for (int32_t i = 0; i < 2 * f; ++i) {
    mOutputRing[write] += work[i];
    write = (write + 1) & mOutputMask;
  }
  stage.mSlot = stage.mSlot + 1 == stage.mPartitions ? 0 : stage.mSlot + 1;
}

void TPartitionedConvolver::Process(const float* input, float* output, int32_t frames) {
  if (frames <= 0) return;
  if (!mpHead) {
    std::fill(output, output + frames, 0.0f);
    return;
  }
  mpHead->Process(input, output, frames);
  if (mStageCount == 0) return;
  for (int32_t n = 0; n < frames; ++n) {
    mInputRing[mRingWrite] = input[n];
    if (++mRingWrite == mRingLength) mRingWrite = 0;
    output[n] += mOutputRing[mOutputRead];
    // The cell must be empty before the ring comes round, since stages only add to it.
    mOutputRing[mOutputRead] = 0.0f;
    mOutputRead = (mOutputRead + 1) & mOutputMask;
    if (++mHeadPosition < mHeadLength) continue;
    mHeadPosition = 0;
    for (int32_t i = 0; i < mStageCount; ++i) {
      TStage& stage = mStages[i];
      stage.mPhase += mHeadLength;
      if (stage.mPhase < stage.mSize) continue;
      stage.mPhase -= stage.mSize;
      RunStage(stage);
    }
  }
}

}  // namespace velmora
