#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <xmmintrin.h>

#include "dsp/library/Rampable.h"
#include "dsp/library/Ramps.h"
#include "dsp/library/AudioTypes.h"
#include "dsp/resampler/ResamplerDecimator.h"

namespace velmora {

// Playback state of one voice: the sample data it reads, the 32.32 fixed
// point position and step, direction and loop, gains and gain ramps, and the
// decimator history of the oversampled path.
//
// Caller invariants: the step lies in 16 .. 2^42 raw units; each data
// channel is readable from frame -1 to frame mNumFrames + 1 (guard frames).
// Render and Advance refuse what would break these instead of reading out of
// range (see Resampler.cpp).
class TResamplerState {
public:
  static constexpr int64_t kUnitStep = int64_t(1) << 32;
  static constexpr int64_t kMinStep = 16;
  static constexpr int64_t kMaxStep = int64_t(1) << 42;

  TResamplerState();

  void Reset();

  // The left and right outputs of the next block will be identical.
  bool IsMonoOutput() const;
  // No ramp would move in one step.
  [[gnu::always_inline]] bool AreRampsSettled() const {
    const TRampsAnswer answer = RampsByBits();
    if (answer == TRampsAnswer::kAskFactor) return AreRampsSettledByFactor();
    return answer == TRampsAnswer::kSettled;
  }
  // AreRampsSettled's answer where the bits alone give it, without a call;
  // kAskFactor where only the rate factor's test can. Every piece of every
  // voice asks.
  enum class TRampsAnswer { kMoving, kSettled, kAskFactor };
  [[gnu::always_inline]] TRampsAnswer RampsByBits() const {
    if (mModulationVolumeRamp.IsRamping() | mModulationPanRamp.mLeft.IsRamping() |
        mModulationPanRamp.mRight.IsRamping())
      return TRampsAnswer::kMoving;
    // Held voices rest: their test needs no rate factor.
    if (AllRestAtTarget(mVolumeRamp, mFadeRamp, mPanRamp.mLeft, mPanRamp.mRight))
      return TRampsAnswer::kSettled;
    return TRampsAnswer::kAskFactor;
  }
  // Advancing by frames would reach the loop turn or the sample end.
  // Inlined into the kernels of every vector build, which test it per call.
  [[gnu::always_inline]] bool WouldCrossBoundary(int32_t frames) const {
    return Crosses(EffectiveLoopMode() != TAudioTypes::TLoopMode::kOff,
                   FrameIndex(MovedPosition(frames)));
  }
  // Marks the loop as entered when the frames about to be played reach it.
  [[gnu::always_inline]] void UpdateLoopEntered(int32_t frames) {
    if (mLoopEntered || EffectiveLoopMode() == TAudioTypes::TLoopMode::kOff) return;
    EnterLoop(FrameIndex(MovedPosition(frames)));
  }
  // The two above for a move of frames steps that ends at position moved
  // (MovesWithin64Bits's), with the loop mode worked out once: false when
  // the frames reach a boundary, which leaves the state as it was.
  [[gnu::always_inline]] bool EnterLoopIfClear(int64_t moved) {
    const bool looped = EffectiveLoopMode() != TAudioTypes::TLoopMode::kOff;
    const int64_t there = FrameIndex(moved);
    if (Crosses(looped, there)) return false;
    if (looped && !mLoopEntered) EnterLoop(there);
    return true;
  }
  // Where frames steps move the position, unless 64 bits cannot hold it.
  [[gnu::always_inline]] bool MovesWithin64Bits(int32_t frames, int64_t& moved) const {
    int64_t distance = 0;
    return !__builtin_mul_overflow(int64_t(std::max(frames, 0)), mStep, &distance) &&
           !(mBackwards ? __builtin_sub_overflow(mPosition, distance, &moved)
                        : __builtin_add_overflow(mPosition, distance, &moved));
  }
  // Moves the position by frames output frames without producing audio;
  // true when the sample end was reached.
  bool Advance(int32_t frames);

  // The loop mode the kernels obey: mLoopMode when it is a loop and the
  // bounds satisfy 0 <= start < end <= frames, else kOff.
  [[gnu::always_inline]] TAudioTypes::TLoopMode EffectiveLoopMode() const {
    if (mLoopMode != TAudioTypes::TLoopMode::kForward &&
        mLoopMode != TAudioTypes::TLoopMode::kBackward &&
        mLoopMode != TAudioTypes::TLoopMode::kPingPong)
      return TAudioTypes::TLoopMode::kOff;
    // A loop with no length or outside the data would divide by zero or
    // read out of range; it plays as no loop.
    if (mLoopStart < 0 || mLoopStart >= mLoopEnd || mLoopEnd > mNumFrames)
      return TAudioTypes::TLoopMode::kOff;
    return mLoopMode;
  }

  int32_t mNumChannels = 0;
  int32_t mNumFrames = 0;
  const float* mpLeftData = nullptr;
  const float* mpRightData = nullptr;
  TAudioTypes::TSampleInterpolationMode mInterpolation = TAudioTypes::TSampleInterpolationMode::kCubic;
  bool mOversampling = false;
  int64_t mPosition = 0;
  int64_t mStep = 0;
  bool mBackwards = false;
  bool mEndReached = false;
  TAudioTypes::TLoopMode mLoopMode = TAudioTypes::TLoopMode::kOff;
  int32_t mLoopStart = 0;
  int32_t mLoopEnd = 0;
  bool mLoopReleasePending = false;
  float mVolume = 1.0f;
  float mLeftGain = 1.0f;
  float mRightGain = 1.0f;
  TRampable<float> mFadeRamp;
  TRampable<float> mVolumeRamp;
  TLinearRampable<float> mModulationVolumeRamp;
  TPanRampable<float> mPanRamp;
  TLinearPanRampable<float> mModulationPanRamp;
  bool mLoopEntered = false;
  TResamplerDecimator mDecimator;

  // The frame index of a 32.32 position, widened so that positions moved far
  // out of the sample cannot wrap back into it.
  static int64_t FrameIndex(int64_t position) { return position >> 32; }
  // AreRampsSettled's answer once RampsByBits said kAskFactor.
  [[gnu::noinline]] bool AreRampsSettledByFactor() const;

private:

  // The held voice's answer (all ramps resting) is reached in vector
  // compares, without branches or calls; the rate factor's test stays out
  // of line.
  //
  // A ramp at its target that any finite scaled step leaves as it is: the
  // step adds a zero to a value that is neither zero nor infinite. The rate
  // factor lies in (0, 44100], so steps up to 1e30 stay finite when scaled.
  // By the bits: current's magnitude in 1 .. largest finite (neither zero,
  // infinite nor NaN), the same bits as the target, the step's magnitude at
  // most 1e30's (NaN above it). Tested in float compares, which NaN fails:
  // equal floats that are not zero have the same bits. Where denormals read
  // as zero, a denormal current fails too and the rate factor answers. The
  // four ramps are tested side by side, one per vector lane.
  static bool AllRestAtTarget(const TRampable<float>& a, const TRampable<float>& b,
                              const TRampable<float>& c, const TRampable<float>& d) {
    using TFloat4 = float __attribute__((vector_size(16)));
    using TUInt4 = uint32_t __attribute__((vector_size(16)));
    // A ramp's step, target and current lie side by side (and a fourth
    // word of no use): one load per ramp, then turned into columns.
    const auto fields = [](const TRampable<float>& ramp) {
      TFloat4 v;
      __builtin_memcpy(&v, &ramp.mStep, sizeof(v));
      return v;
    };
    const TFloat4 fa = fields(a), fb = fields(b), fc = fields(c), fd = fields(d);
    const TFloat4 lowAB = __builtin_shufflevector(fa, fb, 0, 4, 1, 5);
    const TFloat4 lowCD = __builtin_shufflevector(fc, fd, 0, 4, 1, 5);
    const TFloat4 highAB = __builtin_shufflevector(fa, fb, 2, 6, 3, 7);
    const TFloat4 highCD = __builtin_shufflevector(fc, fd, 2, 6, 3, 7);
    const TFloat4 step = __builtin_shufflevector(lowAB, lowCD, 0, 1, 4, 5);
    const TFloat4 target = __builtin_shufflevector(lowAB, lowCD, 2, 3, 6, 7);
    const TFloat4 current = __builtin_shufflevector(highAB, highCD, 0, 1, 4, 5);
    const auto magnitude = [](TFloat4 v) { return TFloat4(TUInt4(v) & 0x7fffffffu); };
    const TFloat4 size = magnitude(current);
    const TUInt4 rests = TUInt4(current == target) & TUInt4(size > 0.0f) &
                         TUInt4(size <= std::numeric_limits<float>::max()) &
                         TUInt4(magnitude(step) <= 1e30f);
    // Every lane true: every lane's sign bit set.
    return _mm_movemask_ps(__m128(rests)) == 0xf;
  }
  // mPosition moved by frames steps in the current direction, saturated.
  // Every kernel call asks: 64 bits hold the move unless it saturates.
  [[gnu::always_inline]] int64_t MovedPosition(int32_t frames) const {
    int64_t moved = 0;
    if (MovesWithin64Bits(frames, moved)) return moved;
    return SaturatedMovedPosition(frames);
  }
  // A move ending at frame index there reaches the loop turn or the sample end.
  [[gnu::always_inline]] bool Crosses(bool looped, int64_t there) const {
    if (!mBackwards) return there >= (looped ? mLoopEnd : mNumFrames);
    return looped ? there <= mLoopStart : there < 0;
  }
  // Marks the loop of a looped voice as entered when a move from here to
  // frame index there touches it.
  [[gnu::always_inline]] void EnterLoop(int64_t there) {
    const int64_t here = FrameIndex(mPosition);
    const int64_t first = std::min(here, there);
    const int64_t last = std::max(here, there);
    if (!(last < mLoopStart || first > mLoopEnd)) mLoopEntered = true;
  }
  [[gnu::noinline]] int64_t SaturatedMovedPosition(int32_t frames) const {
    const __int128 distance = __int128(std::max(frames, 0)) * mStep;
    const __int128 moved =
        mBackwards ? __int128(mPosition) - distance : __int128(mPosition) + distance;
    constexpr __int128 lowest = std::numeric_limits<int64_t>::min();
    constexpr __int128 highest = std::numeric_limits<int64_t>::max();
    return int64_t(std::clamp(moved, lowest, highest));
  }
};

// AllRestAtTarget reads a ramp's step, target and current in one load.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(TRampable<float>, mTarget) == offsetof(TRampable<float>, mStep) + 4 &&
              offsetof(TRampable<float>, mCurrent) == offsetof(TRampable<float>, mStep) + 8 &&
              sizeof(TRampable<float>) >= offsetof(TRampable<float>, mStep) + 16);
#pragma GCC diagnostic pop

}  // namespace velmora
