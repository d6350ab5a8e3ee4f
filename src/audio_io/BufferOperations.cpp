/*
 * Copies, clears, scales, mixes and measures sample buffers. The inner loops come from one include
 * built once per vector unit, and a table of function pointers for the running processor is
 * reached through a single atomic pointer, so an operation uses the chosen unit without testing
 * the processor itself. The plain table serves until the choice is made. Adding, scaling and
 * mixing hold the audio floating-point mode around the loop; copies, clears, clipping and plain
 * means run in the caller's mode.
 */
#include "audio_io/BufferOperations.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "audio_io/AudioPlayer.h"
#include "audio_io/VectorLibrary.h"

namespace velmora {

namespace {

// ---- the loops, one copy per vector unit

// Zeroing many buffers at once: those this long go to the C library,
// which streams past the cache; the short ones a block clears by the dozen
// are cheaper with the loop's own stores than with a call each.
constexpr int32_t kLibraryZeroFrom = 8192;

namespace plain {
#include "audio_io/BufferLoops.inc"
}  // namespace plain

#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {
#include "audio_io/BufferLoops.inc"
}  // namespace avx2
#pragma GCC pop_options

// Where the processor has the wide unit, a voice's block is added into its
// bus in half the steps; sums are the same, element by element.
#pragma GCC push_options
#pragma GCC target("avx512f")
namespace avx512 {
void AddStereoLoop(const float* sourceLeft, const float* sourceRight, float* destinationLeft,
                   float* destinationRight, int32_t frames) {
  // Only a block of 64 frames has the wide form, four steps of 16 floats per channel; other counts
  // go to the narrower loop.
  if (frames != 64) {
    avx2::AddStereoLoop(sourceLeft, sourceRight, destinationLeft, destinationRight, frames);
    return;
  }
  // The alignment of 4 makes the compiler use unaligned moves, so the buffers need only the
  // alignment of a float.
  typedef float TSixteen __attribute__((vector_size(64), aligned(4)));
  // The restrict qualifiers promise that a channel's source and destination do not overlap;
  // callers have to keep that.
  const auto addBlock = [](const float* __restrict source, float* __restrict destination) {
    const TSixteen* const from = reinterpret_cast<const TSixteen*>(source);
    TSixteen* const to = reinterpret_cast<TSixteen*>(destination);
    for (int32_t i = 0; i < 4; ++i) to[i] += from[i];
  };
  addBlock(sourceLeft, destinationLeft);
  addBlock(sourceRight, destinationRight);
}

// A block of one step, the outputs' common case, is cleared in half the
// stores; other counts take the narrower loop.
void ZeroChannelsLoop(float* const* channels, int32_t channelCount, int32_t count) {
  if (count != 64) {
    avx2::ZeroChannelsLoop(channels, channelCount, count);
    return;
  }
  typedef float TSixteen __attribute__((vector_size(64), aligned(4), may_alias));
  // A negative channel count is raised to 0. Otherwise the end would lie before the start and the
  // != test would walk past the list.
  float* const* const end = channels + std::max(channelCount, 0);
  for (float* const* channel = channels; channel != end; ++channel) {
    // A null entry is skipped, so a list may have gaps.
    if (TSixteen* const step = reinterpret_cast<TSixteen*>(*channel)) {
      step[0] = step[1] = step[2] = step[3] = TSixteen{};
    }
  }
}
}  // namespace avx512
#pragma GCC pop_options

struct TLoops {
  void (*mAdd)(const float*, float*, int32_t);
  void (*mAddStereo)(const float*, const float*, float*, float*, int32_t);
  void (*mScale)(const float*, float*, int32_t, float);
  void (*mScaleInPlace)(float*, int32_t, float);
  void (*mMix)(const float*, float*, int32_t, float);
  void (*mSumScaled)(const float*, const float*, float*, int32_t, float);
  void (*mClip)(float*, int32_t);
  void (*mMagnitude)(const float*, const float*, float*, int32_t);
  void (*mComplex)(const float*, const float*, float*, int32_t);
  void (*mZeroChannels)(float* const*, int32_t, int32_t);
  bool (*mCleared)(const float*, int32_t);
};

// The entries are positional and must follow the member order of TLoops. Some members share a
// signature, such as mScale and mMix or mMagnitude and mComplex, so swapping those would compile
// without complaint and run the wrong loop.
#define VELMORA_LOOPS(unit)                                                                              \
  {&unit::AddLoop,       &unit::AddStereoLoop, &unit::ScaleLoop,     &unit::ScaleInPlaceLoop, \
   &unit::MixLoop,       &unit::SumScaledLoop, &unit::ClipLoop,      &unit::MagnitudeLoop,    \
   &unit::ComplexLoop,   &unit::ZeroChannelsLoop, &unit::ClearedLoop}
constexpr TLoops kPlainLoops = VELMORA_LOOPS(plain);
constexpr TLoops kAvx2Loops = VELMORA_LOOPS(avx2);
#undef VELMORA_LOOPS

// Takes the AVX2 table by value and replaces two entries; the other nine stay AVX2 loops.
constexpr TLoops WithWideLoops(TLoops loops) {
  loops.mAddStereo = &avx512::AddStereoLoop;
  loops.mZeroChannels = &avx512::ZeroChannelsLoop;
  return loops;
}
constexpr TLoops kAvx512Loops = WithWideLoops(kAvx2Loops);

// The plain loops until the processor is known; chosen once when the
// program starts (and again by the audio base's start-up, harmlessly).
std::atomic<const TLoops*> gLoops{&kPlainLoops};

// Relaxed order suffices because the tables are constants: whichever pointer a thread sees, the
// table behind it is complete.
const TLoops& Loops() { return *gLoops.load(std::memory_order_relaxed); }

struct TLoopSelection {
  // gLoops is initialized at compile time, so this store cannot be overwritten by a later
  // initialization of it.
  TLoopSelection() { SelectBufferLoops(); }
} sLoopSelection;

// Summed in order: the vector unit must not change a mean's rounding.
float Sum(const float* buffer, int32_t count) {
  float sum = 0.0f;
  for (int32_t i = 0; i < count; ++i) sum += buffer[i];
  return sum;
}

// Multiplies by the rounded reciprocal: samples 1, 2, 3 and 6 sum to 12, times 0.25 gives 3. An
// empty buffer has the mean 0 instead of a division by zero.
float Mean(const float* buffer, int32_t count) { return count > 0 ? Sum(buffer, count) * (1.0f / float(count)) : 0.0f; }

}  // namespace

void SelectBufferLoops() {
  const uint32_t features = VectorProcessorFeatures();
  const TLoops* loops = &kPlainLoops;
  // Tested first, since a processor with AVX-512 normally reports AVX2 too and would otherwise get
  // the narrower table. This table still runs AVX2 loops for most operations.
  if (features & kVectorFeatureAvx512) {
    loops = &kAvx512Loops;
  } else if (features & kVectorFeatureAvx2) {
    loops = &kAvx2Loops;
  }
  gLoops.store(loops, std::memory_order_relaxed);
}

// ---- copies

void CopyDoubleBuffer(const double* source, double* destination, int32_t count) {
  // The count is checked because a negative one would turn into a huge size_t. Source and
  // destination must not overlap, as memcpy requires.
  if (count > 0) std::memcpy(destination, source, sizeof(double) * size_t(count));
}

namespace {

void VectorCopyFloatBuffer(const float* source, float* destination, int32_t count) {
  if (count > 0) std::memcpy(destination, source, sizeof(float) * size_t(count));
}

}  // namespace

void CopyStereoFloatBuffers(const float* sourceLeft, const float* sourceRight, float* destinationLeft,
                            float* destinationRight, int32_t frames) {
  VectorCopyFloatBuffer(sourceLeft, destinationLeft, frames);
  VectorCopyFloatBuffer(sourceRight, destinationRight, frames);
}

// The means are signed averages, not levels: samples of 100 and -100 give 0.
void CopyStereoAndMeasure(const float* sourceLeft, const float* sourceRight, float* destinationLeft,
                          float* destinationRight, int32_t frames, float* meanLeft, float* meanRight) {
  *meanLeft = Mean(sourceLeft, frames);
  *meanRight = Mean(sourceRight, frames);
  CopyStereoFloatBuffers(sourceLeft, sourceRight, destinationLeft, destinationRight, frames);
}

// ---- clearing

void ZeroFloatBuffer(float* buffer, int32_t count) {
  if (count > 0) std::memset(buffer, 0, sizeof(float) * size_t(count));
}

[[gnu::hot]] void ZeroFloatBuffers(float* const* buffers, int32_t bufferCount, int32_t count) {
  // Must come before the remainder test: 0 and -64 also leave no remainder by 64 and would reach
  // the vector loop.
  if (count <= 0) return;
  // The vector loop gets multiples of 64 from 64 to 8128. A count of 100 or of 8192 is cleared
  // buffer by buffer through the C library.
  if (count % 64 != 0 || count >= kLibraryZeroFrom) {
    for (int32_t c = 0; c < bufferCount; ++c) {
      // The null check belongs here, as ZeroFloatBuffer looks only at the count.
      if (buffers[c]) ZeroFloatBuffer(buffers[c], count);
    }
    return;
  }
  Loops().mZeroChannels(buffers, bufferCount, count);
}

[[gnu::hot]] bool IsFloatBufferCleared(const float* buffer, int32_t count) { return Loops().mCleared(buffer, count); }

void ZeroDoubleBuffer(double* buffer, int32_t count) {
  if (count > 0) std::memset(buffer, 0, sizeof(double) * size_t(count));
}

namespace {

// One pass over both: a block's pair takes the vector stores instead of two
// library calls.
void VectorZeroStereoFloatBuffers(float* left, float* right, int32_t frames) {
  float* const pair[] = {left, right};
  ZeroFloatBuffers(pair, 2, frames);
}

}  // namespace

// The length is fixed: each buffer must hold at least 128 doubles, 1024 bytes.
void ZeroDoubleBlocks128(double* first, double* second) {
  ZeroDoubleBuffer(first, 128);
  ZeroDoubleBuffer(second, 128);
}

// ---- arithmetic

void AddFloatBuffer(const float* source, float* destination, int32_t count) {
  TScopedAudioFloatingPointMode mode;
  Loops().mAdd(source, destination, count);
}

void AddStereoFloatBuffers(const float* sourceLeft, const float* sourceRight, float* destinationLeft,
                           float* destinationRight, int32_t frames) {
  TScopedAudioFloatingPointMode mode;
  Loops().mAddStereo(sourceLeft, sourceRight, destinationLeft, destinationRight, frames);
}

void ScaleFloatBuffer(const float* source, float* destination, int32_t count, float gain) {
  TScopedAudioFloatingPointMode mode;
  // Only identical pointers are recognized as in-place work; partly overlapping buffers would
  // still reach the loop for two separate buffers.
  if (source == destination) {
    Loops().mScaleInPlace(destination, count, gain);
  } else {
    Loops().mScale(source, destination, count, gain);
  }
}

void ScaleStereoFloatBuffers(const float* sourceLeft, const float* sourceRight, float* destinationLeft,
                             float* destinationRight, int32_t frames, float gain) {
  ScaleFloatBuffer(sourceLeft, destinationLeft, frames, gain);
  ScaleFloatBuffer(sourceRight, destinationRight, frames, gain);
}

void ScaleFloatBufferInPlace(float* buffer, int32_t count, float gain) {
  TScopedAudioFloatingPointMode mode;
  Loops().mScaleInPlace(buffer, count, gain);
}

void ScaleStereoFloatBuffersInPlace(float* left, float* right, int32_t frames, float gain) {
  TScopedAudioFloatingPointMode mode;
  Loops().mScaleInPlace(left, frames, gain);
  Loops().mScaleInPlace(right, frames, gain);
}

void ScaleStereoInPlaceAndMeasure(float* left, float* right, int32_t frames, float gain, float* meanLeft,
                                  float* meanRight) {
  TScopedAudioFloatingPointMode mode;
  *meanLeft = Mean(left, frames) * gain;
  *meanRight = Mean(right, frames) * gain;
  // The scaling has to follow the means, which are taken from the unscaled samples and multiplied
  // by the gain. With a mean of 200 and a gain of 0.5 the result is 100; scaling first would apply
  // the gain twice and give 50.
  Loops().mScaleInPlace(left, frames, gain);
  Loops().mScaleInPlace(right, frames, gain);
}

void ScaleStereoToInt16AndMeasure(const float* sourceLeft, const float* sourceRight, float* destinationLeft,
                                  float* destinationRight, int32_t frames, float* meanLeft, float* meanRight) {
  // Held over both channels, so the scopes inside ScaleFloatBuffer find the mode set and do not
  // write the register again.
  TScopedAudioFloatingPointMode mode;
  *meanLeft = Mean(sourceLeft, frames) * 32767.0f;
  *meanRight = Mean(sourceRight, frames) * 32767.0f;
  // The results stay floats, neither rounded nor clipped: 1.0 becomes 32767 and 1.5 becomes
  // 49150.5. A caller that needs the 16-bit range must clip afterwards.
  ScaleFloatBuffer(sourceLeft, destinationLeft, frames, 32767.0f);
  ScaleFloatBuffer(sourceRight, destinationRight, frames, 32767.0f);
}

void SumToScaledBuffer(const float* a, const float* b, float* destination, int32_t count) {
  TScopedAudioFloatingPointMode mode;
  // The factor is just above 1/65536, so a sum of 65536, from two inputs of 32768, scales to about
  // 1.00003. It is exact as a float, since 32769 fits the mantissa and the divisor is a power of
  // two.
  Loops().mSumScaled(a, b, destination, count, float(32769.0 / 2147483648.0));
}

void MixStereoWithGain(const float* sourceLeft, const float* sourceRight, float* destinationLeft,
                       float* destinationRight, int32_t frames, float gain) {
  MixStereoWithGains(sourceLeft, sourceRight, destinationLeft, destinationRight, frames, gain, gain);
}

void MixStereoWithGains(const float* sourceLeft, const float* sourceRight, float* destinationLeft,
                        float* destinationRight, int32_t frames, float gainLeft, float gainRight) {
  TScopedAudioFloatingPointMode mode;
  // The left channel is finished before the right source is read, so the right source must not
  // share memory with the left destination.
  Loops().mMix(sourceLeft, destinationLeft, frames, gainLeft);
  Loops().mMix(sourceRight, destinationRight, frames, gainRight);
}

void ClipToInt16Range(float* buffer, int32_t count) { Loops().mClip(buffer, count); }

void ClipStereoToInt16Range(float* left, float* right, int32_t frames) {
  // Each channel is clipped by itself; a peak on one side does not change the other.
  Loops().mClip(left, frames);
  Loops().mClip(right, frames);
}

// ---- means

void MeanOfFloatBuffer(const float* buffer, int32_t count, float* mean) { *mean = Mean(buffer, count); }

void MeanOfStereoFloatBuffers(const float* left, const float* right, int32_t frames, float* meanLeft,
                              float* meanRight) {
  *meanLeft = Mean(left, frames);
  *meanRight = Mean(right, frames);
}

// ---- complex values

void VectorComplexMultiplyAccumulate(const float* a, const float* b, float* accumulator, int32_t count) {
  // Both paths run the same loop and differ only in the mode. Short or unaligned input, a count of
  // 8 for example, runs in the caller's mode, so outside a held scope its tiny results may stay
  // denormal.
  if (count >= 9 && IsAligned16(a) && IsAligned16(b) && IsAligned16(accumulator)) {
    TScopedAudioFloatingPointMode mode;
    Loops().mComplex(a, b, accumulator, count);
  } else {
    Loops().mComplex(a, b, accumulator, count);
  }
}

namespace {

void VectorComplexMagnitude8192(const float* real, const float* imaginary, float* destination) {
  TScopedAudioFloatingPointMode mode;
  // The length is part of the routine's contract: all three buffers must hold 8192 floats.
  Loops().mMagnitude(real, imaginary, destination, 8192);
}

}  // namespace

void AbsFloat2(float* pair) {
  // Clears the sign bit, so -0.0 becomes 0.0 as well.
  pair[0] = std::fabs(pair[0]);
  pair[1] = std::fabs(pair[1]);
}

// ---- the seam of the DSP library

const TDspBufferRoutines& VectorDspBufferRoutines() {
  // A compile-time constant, so the returned reference stays valid for the whole run and the first
  // call needs no initialization lock. Enter and leave belong together: the value the first
  // returns must go to the second.
  static constexpr TDspBufferRoutines kRoutines = {&VectorZeroStereoFloatBuffers, &VectorCopyFloatBuffer,
                                                   &VectorComplexMagnitude8192,   &VectorComplexMultiplyAccumulate,
                                                   &EnterAudioFloatingPointMode,  &LeaveAudioFloatingPointMode};
  return kRoutines;
}

}  // namespace velmora
