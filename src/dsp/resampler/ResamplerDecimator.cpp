#include "dsp/resampler/ResamplerDecimator.h"

#include "dsp/library/fir/FirDesign.h"
#include "dsp/resampler/ResamplerVectorBuild.h"
#include "foundation/memory/Memory.h"

namespace velmora {

#define VELMORA_INLINE inline __attribute__((always_inline))

namespace {

constexpr int kTaps = TResamplerDecimator::kTapCount;

struct TSharedTaps {
  double taps[kTaps];
  // taps in reverse order, so the dot product runs forwards over the
  // history window (oldest input first).
  double reversed[kTaps];
};

TSharedTaps MakeSharedTaps() {
  TSharedTaps shared{};
  // Pass band up to 0.46 of the output rate, relative to the 4x rate.
  DesignKaiserBandpassFir(shared.taps, kTaps - 1, 1.0, 0.0, 0.115, 96.0);
  shared.taps[kTaps - 1] = 0.0;
  double sum = 0.0;
  for (double tap : shared.taps) sum += tap;
  for (double& tap : shared.taps) tap /= sum;
  for (int i = 0; i < kTaps; ++i) shared.reversed[i] = shared.taps[kTaps - 1 - i];
  return shared;
}

const TSharedTaps& Shared() {
  // Computed once, by the first voice state; thread-safe by the language.
  static const TSharedTaps shared = MakeSharedTaps();
  return shared;
}

// Vectors of the sums: one register each where the processor has them, pairs
// of narrower registers elsewhere.
using TDouble4 = double __attribute__((vector_size(32)));
using TDouble8 = double __attribute__((vector_size(64)));
using TFloat4 = float __attribute__((vector_size(16)));
using TIndex4 = int64_t __attribute__((vector_size(32)));

// Groups decimated per pass over a block: their inputs are widened into a
// linear window behind the 64 newest inputs, small enough to stay on the
// stack and in the first-level cache.
constexpr int32_t kChunkGroups = 64;
constexpr int kTapVectors = kTaps / 4;

VELMORA_INLINE void Load4(TDouble4& v, const double* p) { __builtin_memcpy(&v, p, sizeof(v)); }

// The partial sums of kOutputs consecutive groups whose windows start 4
// inputs apart at window. Each output keeps two groups of four partial sums
// (taps 8m..8m+3 and 8m+4..8m+7 of every eight), added in tap order, and
// returns their sum. Processors with 512-bit vectors hold both groups in one
// register; the sums are the same.
template <int kOutputs, bool kWide>
VELMORA_INLINE void PartialSums(const TDouble4* taps, const double* window, TDouble4* sums) {
  if constexpr (kWide) {
    TDouble8 acc[kOutputs];
    for (int i = 0; i < kOutputs; ++i) acc[i] = TDouble8{};
#pragma GCC unroll 8
    for (int m = 0; m < kTapVectors / 2; ++m) {
      TDouble8 t;
      __builtin_memcpy(&t, taps + 2 * m, sizeof(t));
#pragma GCC unroll 4
      for (int i = 0; i < kOutputs; ++i) {
        TDouble8 x;
        __builtin_memcpy(&x, window + 8 * m + 4 * i, sizeof(x));
        acc[i] += t * x;
      }
    }
    for (int i = 0; i < kOutputs; ++i) {
      TDouble4 first, second;
      __builtin_memcpy(&first, &acc[i], sizeof(first));
      __builtin_memcpy(&second, reinterpret_cast<const char*>(&acc[i]) + sizeof(first),
                       sizeof(second));
      sums[i] = first + second;
    }
  } else {
    TDouble4 first[kOutputs], second[kOutputs];
    for (int i = 0; i < kOutputs; ++i) first[i] = second[i] = TDouble4{};
#pragma GCC unroll 16
    for (int q = 0; q < kTapVectors; q += 2) {
#pragma GCC unroll 4
      for (int i = 0; i < kOutputs; ++i) {
        TDouble4 x0, x1;
        Load4(x0, window + 4 * (q + i));
        Load4(x1, window + 4 * (q + 1 + i));
        first[i] += taps[q] * x0;
        second[i] += taps[q + 1] * x1;
      }
    }
    for (int i = 0; i < kOutputs; ++i) sums[i] = first[i] + second[i];
  }
}

// One output: the four partial sums s reduced as (s0 + s2) + (s1 + s3).
template <bool kWide>
VELMORA_INLINE float OneOutput(const TDouble4* taps, const double* window) {
  TDouble4 s[1];
  PartialSums<1, kWide>(taps, window, s);
  return float((s[0][0] + s[0][2]) + (s[0][1] + s[0][3]));
}

// Four outputs, reduced in vector registers with the same additions.
template <bool kWide>
VELMORA_INLINE TFloat4 FourOutputs(const TDouble4* taps, const double* window) {
  TDouble4 s[4];
  PartialSums<4, kWide>(taps, window, s);
  // x01 = {s0[0] + s0[2], s0[1] + s0[3], s1[0] + s1[2], s1[1] + s1[3]}
  const TDouble4 x01 = __builtin_shuffle(s[0], s[1], TIndex4{0, 1, 4, 5}) +
                       __builtin_shuffle(s[0], s[1], TIndex4{2, 3, 6, 7});
  const TDouble4 x23 = __builtin_shuffle(s[2], s[3], TIndex4{0, 1, 4, 5}) +
                       __builtin_shuffle(s[2], s[3], TIndex4{2, 3, 6, 7});
  const TDouble4 sums = __builtin_shuffle(x01, x23, TIndex4{0, 2, 4, 6}) +
                        __builtin_shuffle(x01, x23, TIndex4{1, 3, 5, 7});
  return __builtin_convertvector(sums, TFloat4);
}

// Stores the 64 newest inputs, oldest first, at 0 .. 63 and 64 .. 127 of a
// history (write position 0).
void StoreHistory(double* history, const double* newest) {
  MemCopy(history, newest, kTaps * sizeof(double));
  MemCopy(history + kTaps, newest, kTaps * sizeof(double));
}

// Pushes count inputs into a history that holds its 64 newest at w .. w + 63,
// leaving it at write position 0.
void PushInputs(double* history, int32_t w, const float* inputs, int32_t count) {
  const int32_t pushed = count < kTaps ? count : kTaps;
  const int32_t kept = kTaps - pushed;
  double newest[kTaps];
  MemCopy(newest, history + w + pushed, size_t(kept) * sizeof(double));
  for (int32_t k = 0; k < pushed; ++k) newest[kept + k] = inputs[count - pushed + k];
  StoreHistory(history, newest);
}

// Decimates groups groups of samples in place. history holds the 64 newest
// inputs at w .. w + 63 on entry and is left at write position 0.
template <bool kWide>
VELMORA_INLINE void Decimate(const double* reversedTaps, double* history, int32_t w,
                             float* samples, int32_t groups) {
  TDouble4 taps[kTapVectors];
  for (int q = 0; q < kTapVectors; ++q) Load4(taps[q], reversedTaps + 4 * q);

  alignas(32) double window[kTaps + 4 * kChunkGroups];
  __builtin_memcpy(window, history + w, kTaps * sizeof(double));
  for (int32_t done = 0; done < groups;) {
    const int32_t chunk = groups - done < kChunkGroups ? groups - done : kChunkGroups;
    const float* inputs = samples + 4 * done;
    for (int32_t k = 0; k < 4 * chunk; ++k) window[kTaps + k] = inputs[k];
    // Every input of the chunk is read before any output overwrites it.
    float* outputs = samples + done;
    int32_t g = 0;
    for (; g + 4 <= chunk; g += 4) {
      const TFloat4 four = FourOutputs<kWide>(taps, window + 4 + 4 * g);
      __builtin_memcpy(outputs + g, &four, sizeof(four));
    }
    for (; g < chunk; ++g) outputs[g] = OneOutput<kWide>(taps, window + 4 + 4 * g);
    __builtin_memmove(window, window + 4 * chunk, kTaps * sizeof(double));
    done += chunk;
  }
  StoreHistory(history, window);
}

// The loop is built for wider vector units too; each call runs the build
// selected for the processor. The sums are the same in every build.
__attribute__((target("arch=x86-64-v4"))) void DecimateWide(const double* reversedTaps,
                                                             double* history, int32_t w,
                                                             float* samples, int32_t groups) {
  Decimate<true>(reversedTaps, history, w, samples, groups);
}

__attribute__((target("avx2"))) void DecimateAvx2(const double* reversedTaps, double* history,
                                                  int32_t w, float* samples, int32_t groups) {
  Decimate<false>(reversedTaps, history, w, samples, groups);
}

void DecimatePlain(const double* reversedTaps, double* history, int32_t w, float* samples,
                   int32_t groups) {
  Decimate<false>(reversedTaps, history, w, samples, groups);
}

void DecimateChannel(const double* reversedTaps, double* history, int32_t w, float* samples,
                     int32_t groups) {
  switch (ResamplerVectorBuild()) {
    case TResamplerVectorBuild::kWide:
      return DecimateWide(reversedTaps, history, w, samples, groups);
    case TResamplerVectorBuild::kAvx2:
      return DecimateAvx2(reversedTaps, history, w, samples, groups);
    default:
      return DecimatePlain(reversedTaps, history, w, samples, groups);
  }
}

}  // namespace

const double* TResamplerDecimator::SharedTaps() { return Shared().taps; }

void TResamplerDecimator::Init() {
  mpReversedTaps = Shared().reversed;
  // Settles the build choice before any audio thread decimates.
  ResamplerVectorBuild();
  Clear();
}

void TResamplerDecimator::Clear() {
  ZeroBytes(mLeftHistory, sizeof(mLeftHistory));
  ZeroBytes(mRightHistory, sizeof(mRightHistory));
  mWritePosition = 0;
}

void TResamplerDecimator::ProcessMono(float* samples, int32_t count) {
  const int32_t groups = count > 0 ? count / 4 : 0;
  if (groups == 0) return;
  // The right history follows the left one, so stereo decimation can take
  // over later without a click in the right channel. It takes the inputs
  // before they are overwritten by the outputs.
  PushInputs(mRightHistory, mWritePosition, samples, 4 * groups);
  DecimateChannel(mpReversedTaps, mLeftHistory, mWritePosition, samples, groups);
  mWritePosition = 0;
}

void TResamplerDecimator::ProcessStereo(float* left, float* right, int32_t count) {
  const int32_t groups = count > 0 ? count / 4 : 0;
  if (groups == 0) return;
  DecimateChannel(mpReversedTaps, mLeftHistory, mWritePosition, left, groups);
  DecimateChannel(mpReversedTaps, mRightHistory, mWritePosition, right, groups);
  mWritePosition = 0;
}

}  // namespace velmora
