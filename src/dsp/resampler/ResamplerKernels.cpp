// The sixteen render kernels: one template instantiated per interpolation
// mode, gain behaviour and source layout, so that no inner loop tests any of
// them. Each kernel renders a fast path without per-frame boundary tests when
// the whole block stays clear of the loop turn and the sample end, and a
// per-frame path with the loop mode's rule otherwise.

#include <algorithm>
#include <bit>
#include <cstring>

#include "dsp/library/FloatQuads.h"
#include "dsp/library/VectorBuild.h"
#include "dsp/resampler/Resampler.h"

namespace velmora {

#define VELMORA_INLINE inline __attribute__((always_inline))

namespace {

using TFloat4 = TFloatQuad;

// Every lane x, as the frame-by-frame path has it: adding x to zeros
// would turn -0.0 into +0.0.
VELMORA_INLINE TFloat4 Splat(float x) { return TFloat4{x, x, x, x}; }

// Where four consecutive frames of a group read: the integer part of each
// position and the byte offset of its table row (upper 12 fraction bits).
struct TFourPositions {
  int32_t index[4];
  uint32_t rowOffset[4];
};

// The byte offset of a position's row in a table of kRowBytes-byte rows:
// the fraction's upper 12 bits rotated into place and masked, two
// operations where shifting them down and up again takes three, and the
// load needs no scaled index.
template <uint32_t kRowBytes>
VELMORA_INLINE uint32_t RowOffset(int64_t position) {
  static_assert(std::has_single_bit(kRowBytes));
  constexpr int kShift = std::countr_zero(kRowBytes);
  return uint32_t(std::rotr(uint64_t(position), 20 - kShift)) & (0xfffu << kShift);
}

VELMORA_INLINE const float* RowAt(const float* table, uint32_t offset) {
  return reinterpret_cast<const float*>(reinterpret_cast<const char*>(table) + offset);
}

VELMORA_INLINE TFloat4 LoadFloat4(const float* p) {
  TFloat4 v;
  __builtin_memcpy(&v, p, sizeof(v));
  return v;
}

// Table entries of the four phases, one per lane.
VELMORA_INLINE TFloat4 TableLanes(const float* table, const TFourPositions& at) {
  return TFloat4{*RowAt(table, at.rowOffset[0]), *RowAt(table, at.rowOffset[1]),
                 *RowAt(table, at.rowOffset[2]), *RowAt(table, at.rowOffset[3])};
}

// ---------------------------------------------------------------------------
// Point values
//
// Besides the value of one frame, the linear and cubic points give the values
// of a group of four frames at once, one frame per vector lane, with the same
// operations in the same order in every lane.

struct TDirectPoint {
  static constexpr bool kFourAtOnce = false;
  static constexpr bool kPrefetchesRows = false;
  struct TWeights {};
  static VELMORA_INLINE TWeights Weights(const TResampler*, uint32_t) { return {}; }
  static VELMORA_INLINE float Value(const TWeights&, const float* s, int32_t i, int32_t) {
    return s[i];
  }
};

struct TLinearPoint {
  static constexpr bool kFourAtOnce = true;
  static constexpr bool kPrefetchesRows = false;
  static constexpr uint32_t kRowBytes = sizeof(float);
  struct TWeights {
    float next;
  };
  static VELMORA_INLINE TWeights Weights(const TResampler* r, uint32_t fraction) {
    return {r->LinearTable()[fraction >> 20]};
  }
  static VELMORA_INLINE float Value(const TWeights& w, const float* s, int32_t i, int32_t) {
    return (s[i + 1] - s[i]) * w.next + s[i];
  }

  struct TFourWeights {
    TFloat4 next;
  };
  static VELMORA_INLINE TFourWeights FourWeights(const TResampler* r, const TFourPositions& at) {
    return {TableLanes(r->LinearTable(), at)};
  }
  static VELMORA_INLINE TFloat4 FourValues(const TFourWeights& w, const float* s,
                                           const TFourPositions& at, int32_t) {
    const TFloat4 current = {s[at.index[0]], s[at.index[1]], s[at.index[2]], s[at.index[3]]};
    const TFloat4 next = {s[at.index[0] + 1], s[at.index[1] + 1], s[at.index[2] + 1],
                          s[at.index[3] + 1]};
    return (next - current) * w.next + current;
  }
};

struct TCubicPoint {
  static constexpr bool kFourAtOnce = true;
  static constexpr bool kPrefetchesRows = false;
  static constexpr uint32_t kRowBytes = 4 * sizeof(float);
  struct TWeights {
    float c0, c1, c2, c3;
  };
  static VELMORA_INLINE TWeights Weights(const TResampler* r, uint32_t fraction) {
    const float* row = r->CubicRow(fraction >> 20);
    return {row[0], row[1], row[2], row[3]};
  }
  static VELMORA_INLINE float Value(const TWeights& w, const float* s, int32_t i, int32_t) {
    return w.c0 * s[i - 1] + w.c1 * s[i] + w.c2 * s[i + 1] + w.c3 * s[i + 2];
  }

  // The weight rows of the four positions (row j: the four weights of
  // position j).
  struct TFourWeights {
    TFloat4 row[4];
  };
  static VELMORA_INLINE TFourWeights FourWeights(const TResampler* r, const TFourPositions& at) {
    const float* rows = r->CubicRow(0);
    return {{LoadFloat4(RowAt(rows, at.rowOffset[0])), LoadFloat4(RowAt(rows, at.rowOffset[1])),
             LoadFloat4(RowAt(rows, at.rowOffset[2])), LoadFloat4(RowAt(rows, at.rowOffset[3]))}};
  }
  static VELMORA_INLINE TFloat4 FourValues(const TFourWeights& w, const float* s,
                                           const TFourPositions& at, int32_t) {
    // The four products of each position side by side, then turned so that
    // each vector holds one product of every position: they are added in the
    // order of the single-frame sum.
    const TFloat4 products[4] = {w.row[0] * LoadFloat4(s + at.index[0] - 1),
                                 w.row[1] * LoadFloat4(s + at.index[1] - 1),
                                 w.row[2] * LoadFloat4(s + at.index[2] - 1),
                                 w.row[3] * LoadFloat4(s + at.index[3] - 1)};
    TFloat4 product[4];
    TransposeQuads(products, product);
    return product[0] + product[1] + product[2] + product[3];
  }
};

struct TSincPoint {
  static constexpr bool kFourAtOnce = true;
  static constexpr bool kPrefetchesRows = true;
  static const float* Rows(const TResampler* r) { return r->SincRow(0); }
  static constexpr uint32_t kRowBytes = TResampler::kSincTaps * sizeof(float);
  struct TWeights {
    const float* row;
  };
  static VELMORA_INLINE TWeights Weights(const TResampler* r, uint32_t fraction) {
    return {r->SincRow(int(fraction >> 20))};
  }

  // One summation order for the direct and the clamped form, so that both
  // give the same value for the same frames.
  // Sixteen partial sums (tap k goes to sum k % 16), added in tap order,
  // then halved twice and reduced as (s0 + s2) + (s1 + s3). Kept as two
  // eight-lane halves (sums 0-7 and 8-15): a sixteen-lane vector has no
  // register in the AVX2 build, which then copies every row through the
  // stack.
  using TFloat8 = float __attribute__((vector_size(32)));
  struct TSums {
    TFloat8 low, high;
  };

  // Out parameters, not returned vectors: the plain build has no
  // eight-lane registers to return them in.
  static VELMORA_INLINE void AddProducts(TFloat8& acc, const float* frames, const float* row) {
    TFloat8 f, w;
    __builtin_memcpy(&f, frames, sizeof(f));
    __builtin_memcpy(&w, row, sizeof(w));
    acc += f * w;
  }

  static VELMORA_INLINE void PartialSums(const float* __restrict frames,
                                         const float* __restrict row, TSums& acc) {
    acc = TSums{};
#pragma GCC unroll 4
    for (int k = 0; k < TResampler::kSincTaps; k += 16) {
      AddProducts(acc.low, frames + k, row + k);
      AddProducts(acc.high, frames + k + 8, row + k + 8);
    }
  }

  // Both channels' sums of one row in one pass, each weight read once.
  static VELMORA_INLINE void PartialSumPair(const float* __restrict frames0,
                                            const float* __restrict frames1,
                                            const float* __restrict row, TSums& acc0,
                                            TSums& acc1) {
    acc0 = TSums{};
    acc1 = TSums{};
#pragma GCC unroll 4
    for (int k = 0; k < TResampler::kSincTaps; k += 16) {
      TFloat8 low, high;
      __builtin_memcpy(&low, row + k, sizeof(low));
      __builtin_memcpy(&high, row + k + 8, sizeof(high));
      TFloat8 f;
      __builtin_memcpy(&f, frames0 + k, sizeof(f));
      acc0.low += f * low;
      __builtin_memcpy(&f, frames0 + k + 8, sizeof(f));
      acc0.high += f * high;
      __builtin_memcpy(&f, frames1 + k, sizeof(f));
      acc1.low += f * low;
      __builtin_memcpy(&f, frames1 + k + 8, sizeof(f));
      acc1.high += f * high;
    }
  }

  static VELMORA_INLINE float Dot(const float* __restrict frames, const float* __restrict row) {
    TSums acc;
    PartialSums(frames, row, acc);
    const TFloat8 eight = acc.low + acc.high;
    const TFloat4 four = __builtin_shufflevector(eight, eight, 0, 1, 2, 3) +
                         __builtin_shufflevector(eight, eight, 4, 5, 6, 7);
    return (four[0] + four[2]) + (four[1] + four[3]);
  }

  // Dot of four frames at once: every lane takes the additions of Dot in
  // its order, only the four reductions share their shuffles.
  static VELMORA_INLINE TFloat4 FourDots(const TSums* acc) {
    // The eight sums of frame j.
    const TFloat8 eight0 = acc[0].low + acc[0].high;
    const TFloat8 eight1 = acc[1].low + acc[1].high;
    const TFloat8 eight2 = acc[2].low + acc[2].high;
    const TFloat8 eight3 = acc[3].low + acc[3].high;
    // Lanes 4j .. 4j + 3 (of two frames each): the four sums s of frame j.
    const TFloat8 four01 = __builtin_shufflevector(eight0, eight1, 0, 1, 2, 3, 8, 9, 10, 11) +
                           __builtin_shufflevector(eight0, eight1, 4, 5, 6, 7, 12, 13, 14, 15);
    const TFloat8 four23 = __builtin_shufflevector(eight2, eight3, 0, 1, 2, 3, 8, 9, 10, 11) +
                           __builtin_shufflevector(eight2, eight3, 4, 5, 6, 7, 12, 13, 14, 15);
    // Lanes 2j, 2j + 1: s0 + s2 and s1 + s3 of frame j.
    const TFloat8 pairs = __builtin_shufflevector(four01, four23, 0, 1, 4, 5, 8, 9, 12, 13) +
                          __builtin_shufflevector(four01, four23, 2, 3, 6, 7, 10, 11, 14, 15);
    const TFloat4 left = __builtin_shufflevector(pairs, pairs, 0, 2, 4, 6);
    const TFloat4 right = __builtin_shufflevector(pairs, pairs, 1, 3, 5, 7);
    return left + right;
  }

  static VELMORA_INLINE float Value(const TWeights& w, const float* s, int32_t i, int32_t n) {
    if (i >= 32 && i < n - 33) return Dot(s + i - 31, w.row);
    return ClampedValue(w, s, i, n);
  }

  // Near the ends every tap beyond the guard frames reads the guard frame.
  static __attribute__((noinline)) float ClampedValue(const TWeights& w, const float* s, int32_t i,
                                                      int32_t n) {
    float frames[TResampler::kSincTaps];
    for (int k = 0; k < TResampler::kSincTaps; ++k) {
      const int64_t index = std::clamp<int64_t>(int64_t(i) - 31 + k, -1, int64_t(n) + 1);
      frames[k] = s[index];
    }
    return Dot(frames, w.row);
  }

  struct TFourWeights {
    const float* row[4];
  };
  static VELMORA_INLINE TFourWeights FourWeights(const TResampler* r, const TFourPositions& at) {
    const float* rows = r->SincRow(0);
    return {{RowAt(rows, at.rowOffset[0]), RowAt(rows, at.rowOffset[1]),
             RowAt(rows, at.rowOffset[2]), RowAt(rows, at.rowOffset[3])}};
  }
  static VELMORA_INLINE TFloat4 FourValues(const TFourWeights& w, const float* s,
                                           const TFourPositions& at, int32_t n) {
    // The four positions move one way: the outer two bound them all.
    const int32_t lowest = std::min(at.index[0], at.index[3]);
    const int32_t highest = std::max(at.index[0], at.index[3]);
    if (lowest >= 32 && highest < n - 33) {
      TSums acc[4];
      // Unrolled, so that the sums stay in registers.
#pragma GCC unroll 4
      for (int j = 0; j < 4; ++j) PartialSums(s + at.index[j] - 31, w.row[j], acc[j]);
      return FourDots(acc);
    }
    TFloat4 values;
    for (int j = 0; j < 4; ++j) values[j] = Value(TWeights{w.row[j]}, s, at.index[j], n);
    return values;
  }

  // FourValues of two channels that read the same positions.
  static VELMORA_INLINE void FourValuePair(const TFourWeights& w, const float* s0,
                                           const float* s1, const TFourPositions& at, int32_t n,
                                           TFloat4& values0, TFloat4& values1) {
    const int32_t lowest = std::min(at.index[0], at.index[3]);
    const int32_t highest = std::max(at.index[0], at.index[3]);
    if (lowest >= 32 && highest < n - 33) {
      TSums acc0[4], acc1[4];
#pragma GCC unroll 4
      for (int j = 0; j < 4; ++j) {
        PartialSumPair(s0 + at.index[j] - 31, s1 + at.index[j] - 31, w.row[j], acc0[j], acc1[j]);
      }
      values0 = FourDots(acc0);
      values1 = FourDots(acc1);
      return;
    }
    values0 = FourValues(w, s0, at, n);
    values1 = FourValues(w, s1, at, n);
  }
};

// ---------------------------------------------------------------------------
// The kernel skeleton

enum TFrameOutcome { kContinue, kEnd, kLoopReleased };

template <class TPoint, bool kRamping, bool kStereo>
class TKernel {
public:
  TKernel(const TResampler* resampler, TResamplerState& state, float* left, float* right)
      : mpResampler(resampler),
        mState(state),
        mpLeft(left),
        mpRight(right),
        mpData0(state.mpLeftData),
        mpData1(kStereo && state.mpRightData ? state.mpRightData : state.mpLeftData),
        mNumFrames(state.mNumFrames),
        mPosition(state.mPosition),
        mStep(state.mStep),
        mBackwards(state.mBackwards),
        mVolume(state.mVolume),
        mLeftGain(state.mLeftGain),
        mRightGain(state.mRightGain),
        mVolumeRamp(state.mVolumeRamp),
        mFadeRamp(state.mFadeRamp),
        mModulationVolumeRamp(state.mModulationVolumeRamp),
        mPanLeft(state.mPanRamp.mLeft),
        mPanRight(state.mPanRamp.mRight),
        mModulationPanLeft(state.mModulationPanRamp.mLeft),
        mModulationPanRight(state.mModulationPanRamp.mRight) {}

  VELMORA_INLINE int32_t Run(int32_t frames) {
    TResamplerState& s = mState;
    const bool oversampled = s.mOversampling;
    // The oversampled layout renders whole groups of four; the boundary
    // test must cover every frame it will render.
    const int32_t count = oversampled && frames > 0 ? RoundUpToGroups(frames) : frames;

    s.UpdateLoopEntered(count);
    ComputeGains();
    const bool crossing = s.WouldCrossBoundary(count);
    s.mEndReached = false;
    if (frames <= 0) return 0;
    if (!Playable()) {
      s.mEndReached = true;
      return 0;
    }
    if constexpr (kRamping) {
      const float factor = DspSampleRateFactor();
      mVolumeStep = factor * mVolumeRamp.mStep;
      mFadeStep = factor * mFadeRamp.mStep;
      mPanLeftStep = factor * mPanLeft.mStep;
      mPanRightStep = factor * mPanRight.mStep;
      // A one-pole ramp that one step would not move never moves again.
      mOnePoleMoving = !(mVolumeRamp.IsSettled(factor) && mFadeRamp.IsSettled(factor) &&
                         mPanLeft.IsSettled(factor) && mPanRight.IsSettled(factor));
    }

    int32_t result;
    if (!crossing) {
      if (oversampled)
        FastOversampled(count);
      else if (kRamping)
        FastRamping(count);
      else
        FastSettled(count);
      result = count;
    } else {
      mLoopStart = s.mLoopStart;
      mLoopEnd = s.mLoopEnd;
      mLoopEntered = s.mLoopEntered;
      switch (s.EffectiveLoopMode()) {
        case TAudioTypes::TLoopMode::kForward:
          result = PerFrame<TAudioTypes::TLoopMode::kForward>(0, count, oversampled);
          break;
        case TAudioTypes::TLoopMode::kBackward:
          result = PerFrame<TAudioTypes::TLoopMode::kBackward>(0, count, oversampled);
          break;
        case TAudioTypes::TLoopMode::kPingPong:
          result = PerFrame<TAudioTypes::TLoopMode::kPingPong>(0, count, oversampled);
          break;
        default:
          result = PerFrame<TAudioTypes::TLoopMode::kOff>(0, count, oversampled);
          break;
      }
    }
    Store();
    return result;
  }

  // A settled piece in the plain layout that RunPiece found clear of the
  // boundaries: the loop entry is already marked.
  VELMORA_INLINE int32_t RunClear(int32_t frames) {
    mState.mEndReached = false;
    ComputeGains();
    FastSettled(frames);
    Store();
    return frames;
  }

private:
  static int32_t RoundUpToGroups(int32_t frames) {
    return frames > 0x7ffffffc ? 0x7ffffffc : (frames + 3) & ~3;
  }

  // Refuses data that cannot be read and positions outside the data, so a
  // broken caller gets an ended voice instead of a read out of range.
  bool Playable() const {
    if (mpData0 == nullptr || mNumFrames <= 0) return false;
    const int64_t index = TResamplerState::FrameIndex(mPosition);
    return index >= 0 && index < mNumFrames;
  }

  VELMORA_INLINE void ComputeGains() {
    const float base = mVolumeRamp.mCurrent * mVolume * mFadeRamp.mCurrent *
                       mModulationVolumeRamp.mValue;
    mGainLeft = mPanLeft.mCurrent * mLeftGain * mModulationPanLeft.mValue * base;
    mGainRight = mPanRight.mCurrent * mRightGain * mModulationPanRight.mValue * base;
  }

  VELMORA_INLINE void StepRamps() {
    if (mOnePoleMoving) {
      mVolumeRamp.Advance(mVolumeStep);
      mFadeRamp.Advance(mFadeStep);
      mPanLeft.Advance(mPanLeftStep);
      mPanRight.Advance(mPanRightStep);
    }
    mModulationVolumeRamp.Advance();
    mModulationPanLeft.Advance();
    mModulationPanRight.Advance();
    ComputeGains();
  }

  VELMORA_INLINE void Frame(int32_t i, int64_t position) {
    const int32_t index = int32_t(position >> 32);
    const auto weights = TPoint::Weights(mpResampler, uint32_t(position));
    const float value0 = TPoint::Value(weights, mpData0, index, mNumFrames);
    if constexpr (kStereo) {
      const float value1 = TPoint::Value(weights, mpData1, index, mNumFrames);
      mpLeft[i] = value0 * mGainLeft;
      mpRight[i] = value1 * mGainRight;
    } else {
      mpLeft[i] = value0 * mGainLeft;
      mpRight[i] = value0 * mGainRight;
    }
  }

  // Four frames from independent positions, so their loads overlap.
  VELMORA_INLINE void FourFrames(int32_t i, int64_t p, int64_t delta) {
    if constexpr (TPoint::kFourAtOnce) {
      FourFrames(i, p, delta, Splat(mGainLeft), Splat(mGainRight));
    } else {
      Frame(i, p);
      Frame(i + 1, p + delta);
      Frame(i + 2, p + 2 * delta);
      Frame(i + 3, p + 3 * delta);
    }
  }

  // The same with a gain for each frame.
  VELMORA_INLINE void FourFrames(int32_t i, int64_t p, int64_t delta, TFloat4 gainLeft,
                                 TFloat4 gainRight) {
    TFourPositions at;
    for (int j = 0; j < 4; ++j) {
      const int64_t position = p + j * delta;
      at.index[j] = int32_t(position >> 32);
      at.rowOffset[j] = RowOffset<TPoint::kRowBytes>(position);
    }
    const auto weights = TPoint::FourWeights(mpResampler, at);
    TFloat4 value0, value1;
    if constexpr (kStereo && requires { &TPoint::FourValuePair; }) {
      TPoint::FourValuePair(weights, mpData0, mpData1, at, mNumFrames, value0, value1);
    } else {
      value0 = TPoint::FourValues(weights, mpData0, at, mNumFrames);
      value1 = kStereo ? TPoint::FourValues(weights, mpData1, at, mNumFrames) : value0;
    }
    const TFloat4 left = value0 * gainLeft;
    const TFloat4 right = value1 * gainRight;
    __builtin_memcpy(mpLeft + i, &left, sizeof(left));
    __builtin_memcpy(mpRight + i, &right, sizeof(right));
  }

  VELMORA_INLINE void FastSettled(int32_t frames) {
    const int64_t delta = mBackwards ? -mStep : mStep;
    int64_t p = mPosition;
    int32_t i = 0;
    for (; i + 4 <= frames; i += 4) {
      if constexpr (TPoint::kPrefetchesRows) PrefetchRows(p + 8 * delta, delta);
      FourFrames(i, p, delta);
      p += 4 * delta;
    }
    for (; i < frames; ++i) {
      Frame(i, p);
      p += delta;
    }
    mPosition = p;
  }

  // The table rows of the four frames from position p on, asked for ahead:
  // a large table's rows come from beyond the core's own caches, in an
  // order no prefetcher foresees.
  VELMORA_INLINE void PrefetchRows(int64_t p, int64_t delta) const {
    const char* rows = reinterpret_cast<const char*>(TPoint::Rows(mpResampler));
    for (int j = 0; j < 4; ++j) {
      const char* row = rows + RowOffset<TPoint::kRowBytes>(p + j * delta);
      for (uint32_t line = 0; line < TPoint::kRowBytes; line += 64) {
        __builtin_prefetch(row + line);
      }
    }
  }

  // The gains of the next four frames, one frame per lane: the ramps step
  // frame by frame as StepRamps steps them, and each lane multiplies as
  // ComputeGains does, in the same order.
  VELMORA_INLINE void FourGains(TFloat4& gainLeft, TFloat4& gainRight) {
    TFloat4 volume = Splat(mVolumeRamp.mCurrent);
    TFloat4 fade = Splat(mFadeRamp.mCurrent);
    TFloat4 panLeft = Splat(mPanLeft.mCurrent);
    TFloat4 panRight = Splat(mPanRight.mCurrent);
    if (mOnePoleMoving) {
      for (int j = 0; j < 4; ++j) {
        mVolumeRamp.Advance(mVolumeStep);
        mFadeRamp.Advance(mFadeStep);
        mPanLeft.Advance(mPanLeftStep);
        mPanRight.Advance(mPanRightStep);
        volume[j] = mVolumeRamp.mCurrent;
        fade[j] = mFadeRamp.mCurrent;
        panLeft[j] = mPanLeft.mCurrent;
        panRight[j] = mPanRight.mCurrent;
      }
    }
    const TFloat4 base = volume * mVolume * fade * FourSteps(mModulationVolumeRamp);
    gainLeft = panLeft * mLeftGain * FourSteps(mModulationPanLeft) * base;
    gainRight = panRight * mRightGain * FourSteps(mModulationPanRight) * base;
    mGainLeft = gainLeft[3];
    mGainRight = gainRight[3];
  }

  static VELMORA_INLINE TFloat4 FourSteps(TLinearRampable<float>& ramp) {
    if (ramp.mRemainingSteps == 0) return Splat(ramp.mValue);
    TFloat4 values;
    for (int j = 0; j < 4; ++j) {
      ramp.Advance();
      values[j] = ramp.mValue;
    }
    return values;
  }

  VELMORA_INLINE void FastRamping(int32_t frames) {
    const int64_t delta = mBackwards ? -mStep : mStep;
    int64_t p = mPosition;
    int32_t i = 0;
    if constexpr (TPoint::kFourAtOnce) {
      for (; i + 4 <= frames; i += 4) {
        if constexpr (TPoint::kPrefetchesRows) PrefetchRows(p + 8 * delta, delta);
        TFloat4 gainLeft, gainRight;
        FourGains(gainLeft, gainRight);
        FourFrames(i, p, delta, gainLeft, gainRight);
        p += 4 * delta;
      }
    }
    for (; i < frames; ++i) {
      StepRamps();
      Frame(i, p);
      p += delta;
    }
    mPosition = p;
  }

  VELMORA_INLINE void FastOversampled(int32_t frames) {
    const int64_t delta = mBackwards ? -mStep : mStep;
    int64_t p = mPosition;
    for (int32_t i = 0; i < frames; i += 4) {
      if constexpr (kRamping) StepRamps();
      FourFrames(i, p, delta);
      p += 4 * delta;
    }
    mPosition = p;
  }

  VELMORA_INLINE int64_t Index() const { return mPosition >> 32; }
  VELMORA_INLINE void SetIndex(int64_t index) {
    mPosition = int64_t(uint64_t(index) << 32) | (mPosition & 0xffffffffll);
  }

  // Moves the position one step and applies the loop mode's rule.
  template <TAudioTypes::TLoopMode kMode>
  VELMORA_INLINE TFrameOutcome MoveAndApplyRule() {
    if constexpr (kMode == TAudioTypes::TLoopMode::kOff) {
      return MoveWithoutLoop();
    } else if constexpr (kMode == TAudioTypes::TLoopMode::kForward) {
      return MoveInForwardLoop();
    } else if constexpr (kMode == TAudioTypes::TLoopMode::kBackward) {
      return MoveInBackwardLoop();
    } else {
      return MoveInPingPongLoop();
    }
  }

  VELMORA_INLINE TFrameOutcome MoveWithoutLoop() {
    if (!mBackwards) {
      mPosition += mStep;
      if (Index() >= mNumFrames) return kEnd;
    } else {
      mPosition -= mStep;
      if (mPosition < 0) return kEnd;
    }
    return kContinue;
  }

  VELMORA_INLINE TFrameOutcome MoveInForwardLoop() {
    if (!mBackwards) {
      mPosition += mStep;
      int64_t index = Index();
      if (index >= mLoopEnd) {
        index -= mLoopEnd - mLoopStart;
        if (index >= mLoopEnd) index = mLoopEnd - 1;
        SetIndex(std::clamp<int64_t>(index, 0, mNumFrames - 1));
      }
    } else {
      mPosition -= mStep;
      const int64_t index = Index();
      if (mLoopEntered) {
        if (index <= mLoopStart) mBackwards = false;
        if (index < 0) mPosition += mStep;
      } else if (index < 0) {
        return kEnd;
      }
    }
    return kContinue;
  }

  // In the two turning loops the loop start only matters to a voice moving
  // backwards: one that moves forwards below it is on its way into the loop.
  VELMORA_INLINE TFrameOutcome MoveInBackwardLoop() {
    const bool backwards = mBackwards;
    mPosition += backwards ? -mStep : mStep;
    int64_t index = Index();
    if (index >= mLoopEnd) {
      if (index >= mNumFrames) SetIndex(mNumFrames - 1);
      mBackwards = true;
    } else if (backwards && index < mLoopStart) {
      if (mLoopEntered) {
        index += mLoopEnd - mLoopStart;
        SetIndex(index < mLoopStart ? mLoopStart : index);
      } else if (index < 0) {
        return kEnd;
      }
    }
    return kContinue;
  }

  VELMORA_INLINE TFrameOutcome MoveInPingPongLoop() {
    const bool backwards = mBackwards;
    mPosition += backwards ? -mStep : mStep;
    const int64_t index = Index();
    if (index > mLoopEnd || index >= mNumFrames) {
      if (index >= mNumFrames) SetIndex(mNumFrames - 1);
      mBackwards = true;
    } else if (backwards && index <= mLoopStart) {
      if (mLoopEntered) {
        SetIndex(index < 0 ? 0 : index);
        mBackwards = false;
        if (mState.mLoopReleasePending) {
          mState.mLoopMode = TAudioTypes::TLoopMode::kOff;
          return kLoopReleased;
        }
      } else if (mPosition < 0) {
        SetIndex(0);
        return kEnd;
      }
    }
    return kContinue;
  }

  // Renders frame after frame from index first, with a ramp step before
  // every frame (every group of four when oversampled). Returns the frames
  // counted: all of them, or the index of the frame whose step ended the
  // sample.
  template <TAudioTypes::TLoopMode kMode>
  VELMORA_INLINE int32_t PerFrame(int32_t first, int32_t frames, bool oversampled) {
    for (int32_t i = first; i < frames; ++i) {
      if constexpr (kRamping) {
        if (!oversampled || (i & 3) == 0) StepRamps();
      }
      Frame(i, mPosition);
      const TFrameOutcome outcome = MoveAndApplyRule<kMode>();
      if (outcome == kEnd) {
        mState.mEndReached = true;
        return i;
      }
      if constexpr (kMode == TAudioTypes::TLoopMode::kPingPong) {
        // A released ping-pong loop plays the rest of the block as no loop.
        if (outcome == kLoopReleased) return PerFrame<TAudioTypes::TLoopMode::kOff>(i + 1, frames, oversampled);
      }
    }
    return frames;
  }

  VELMORA_INLINE void Store() {
    mState.mPosition = mPosition;
    mState.mBackwards = mBackwards;
    if constexpr (kRamping) {
      mState.mVolumeRamp.mCurrent = mVolumeRamp.mCurrent;
      mState.mFadeRamp.mCurrent = mFadeRamp.mCurrent;
      mState.mModulationVolumeRamp.mValue = mModulationVolumeRamp.mValue;
      mState.mModulationVolumeRamp.mRemainingSteps = mModulationVolumeRamp.mRemainingSteps;
      mState.mPanRamp.mLeft.mCurrent = mPanLeft.mCurrent;
      mState.mPanRamp.mRight.mCurrent = mPanRight.mCurrent;
      mState.mModulationPanRamp.mLeft.mValue = mModulationPanLeft.mValue;
      mState.mModulationPanRamp.mLeft.mRemainingSteps = mModulationPanLeft.mRemainingSteps;
      mState.mModulationPanRamp.mRight.mValue = mModulationPanRight.mValue;
      mState.mModulationPanRamp.mRight.mRemainingSteps = mModulationPanRight.mRemainingSteps;
    }
  }

  const TResampler* mpResampler;
  TResamplerState& mState;
  float* __restrict mpLeft;
  float* __restrict mpRight;
  const float* __restrict mpData0;
  const float* __restrict mpData1;
  const int32_t mNumFrames;
  int64_t mPosition;
  int64_t mStep;
  bool mBackwards;
  int64_t mLoopStart = 0;
  int64_t mLoopEnd = 0;
  bool mLoopEntered = false;
  const float mVolume;
  const float mLeftGain;
  const float mRightGain;
  // Working copies of the ramps: the outputs could alias the state as far
  // as the compiler knows, so stepping the state's own ramps would reload
  // them every frame.
  TRampable<float> mVolumeRamp;
  TRampable<float> mFadeRamp;
  TLinearRampable<float> mModulationVolumeRamp;
  TRampable<float> mPanLeft;
  TRampable<float> mPanRight;
  TLinearRampable<float> mModulationPanLeft;
  TLinearRampable<float> mModulationPanRight;
  float mVolumeStep = 0.0f;
  float mFadeStep = 0.0f;
  float mPanLeftStep = 0.0f;
  float mPanRightStep = 0.0f;
  bool mOnePoleMoving = true;
  float mGainLeft = 0.0f;
  float mGainRight = 0.0f;
};

// A step of zero or below would stall or reverse the voice past every
// boundary test. Render keeps steps in range before it enters a kernel
// through the table; the named kernels' callers may not.
VELMORA_INLINE void ClampStep(TResamplerState& state) {
  state.mStep = std::clamp(state.mStep, int64_t(1), TResamplerState::kMaxStep);
}

template <class TPoint, bool kRamping, bool kStereo>
VELMORA_INLINE int32_t RunKernel(const TResampler* resampler, TResamplerState& state, float* left, float* right,
                  int32_t frames) {
  return TKernel<TPoint, kRamping, kStereo>(resampler, state, left, right).Run(frames);
}

// Most pieces are settled, in the plain layout, on readable data, and move
// clear of the loop turn and the sample end without saturating: they are
// set up here with the loop mode worked out once. Any other piece goes to
// the whole kernel through a tail call, so the common one saves no
// registers for it.
template <class TPoint, bool kRamping, bool kStereo, auto kWhole>
VELMORA_INLINE int32_t RunPiece(const TResampler* resampler, TResamplerState& state, float* left,
                                float* right, int32_t frames) {
  if constexpr (!kRamping) {
    const int64_t here = TResamplerState::FrameIndex(state.mPosition);
    int64_t moved = 0;
    if (frames > 0 && !state.mOversampling && state.mpLeftData != nullptr && here >= 0 &&
        here < state.mNumFrames && state.MovesWithin64Bits(frames, moved) &&
        state.EnterLoopIfClear(moved))
      return TKernel<TPoint, false, kStereo>(resampler, state, left, right).RunClear(frames);
  }
  return kWhole(resampler, state, left, right, frames);
}

// The table kernels are built for wider vector units too; each call runs the
// build selected for the processor. Their sums are the same in every build
// (no fused multiply-adds, see CMakeLists.txt).
#define VELMORA_BUILD_KERNEL(name, attributes)                                                 \
  template <class TPoint, bool kRamping, bool kStereo>                                         \
  [[gnu::noinline]] attributes int32_t name##Whole(const TResampler* resampler,                \
                                                   TResamplerState& state, float* left,        \
                                                   float* right, int32_t frames) {             \
    return RunKernel<TPoint, kRamping, kStereo>(resampler, state, left, right, frames);        \
  }                                                                                            \
  template <class TPoint, bool kRamping, bool kStereo>                                         \
  attributes int32_t name(const TResampler* resampler, TResamplerState& state, float* left,    \
                          float* right, int32_t frames) {                                      \
    return RunPiece<TPoint, kRamping, kStereo, name##Whole<TPoint, kRamping, kStereo>>(        \
        resampler, state, left, right, frames);                                                \
  }

VELMORA_BUILD_KERNEL(RunWideKernel, __attribute__((target("arch=x86-64-v4"))))
// The AVX2 build also takes BMI2 (its selection asks for both): rotates
// that keep their source, for the row offsets.
VELMORA_BUILD_KERNEL(RunAvx2Kernel, __attribute__((target("avx2,bmi2"))))
VELMORA_BUILD_KERNEL(RunPlainKernel, )

template <class TPoint, bool kRamping, bool kStereo>
int32_t RunSelectedKernel(const TResampler* resampler, TResamplerState& state, float* left,
                          float* right, int32_t frames) {
  switch (VectorBuild()) {
    case TVectorBuild::kWide:
      return RunWideKernel<TPoint, kRamping, kStereo>(resampler, state, left, right, frames);
    case TVectorBuild::kAvx2:
      return RunAvx2Kernel<TPoint, kRamping, kStereo>(resampler, state, left, right, frames);
    default:
      return RunPlainKernel<TPoint, kRamping, kStereo>(resampler, state, left, right, frames);
  }
}

}  // namespace

// A mode's four kernels of one build, in the order of the kernel choice.
#define VELMORA_MODE_KERNELS(run, point)                                   \
  {run<point, false, true>, run<point, false, false>, run<point, true, true>, \
   run<point, true, false>}

// One build's kernels by mode; without interpolation no build differs.
#define VELMORA_BUILD_KERNELS(run)                                                     \
  {VELMORA_MODE_KERNELS(RunPlainKernel, TDirectPoint), VELMORA_MODE_KERNELS(run, TLinearPoint), \
   VELMORA_MODE_KERNELS(run, TCubicPoint), VELMORA_MODE_KERNELS(run, TSincPoint)}

const TResampler::TKernelEntry TResampler::kKernelTable[4][4][4] = {
    VELMORA_BUILD_KERNELS(RunSelectedKernel), VELMORA_BUILD_KERNELS(RunPlainKernel),
    VELMORA_BUILD_KERNELS(RunAvx2Kernel), VELMORA_BUILD_KERNELS(RunWideKernel)};

#define VELMORA_TABLE_KERNEL(name, point, ramping, stereo)                                    \
  int32_t TResampler::name(const TResampler& resampler, TResamplerState& state, float* left, \
                           float* right, int32_t frames) {                                   \
    ClampStep(state);                                                                         \
    return RunSelectedKernel<point, ramping, stereo>(&resampler, state, left, right, frames); \
  }

// The four kernels of a mode: Render<mode>{Ramping,Settled}{Stereo,Mono}.
#define VELMORA_TABLE_KERNELS(mode)                                          \
  VELMORA_TABLE_KERNEL(Render##mode##RampingStereo, T##mode##Point, true, true) \
  VELMORA_TABLE_KERNEL(Render##mode##RampingMono, T##mode##Point, true, false)  \
  VELMORA_TABLE_KERNEL(Render##mode##SettledStereo, T##mode##Point, false, true) \
  VELMORA_TABLE_KERNEL(Render##mode##SettledMono, T##mode##Point, false, false)

VELMORA_TABLE_KERNELS(Sinc)
VELMORA_TABLE_KERNELS(Cubic)
VELMORA_TABLE_KERNELS(Linear)

#define VELMORA_DIRECT_KERNEL(name, ramping, stereo)                                           \
  int32_t TResampler::name(TResamplerState& state, float* left, float* right, int32_t frames) { \
    ClampStep(state);                                                                          \
    return RunKernel<TDirectPoint, ramping, stereo>(nullptr, state, left, right, frames);       \
  }

VELMORA_DIRECT_KERNEL(RenderDirectRampingStereo, true, true)
VELMORA_DIRECT_KERNEL(RenderDirectRampingMono, true, false)
VELMORA_DIRECT_KERNEL(RenderDirectSettledStereo, false, true)
VELMORA_DIRECT_KERNEL(RenderDirectSettledMono, false, false)

}  // namespace velmora
