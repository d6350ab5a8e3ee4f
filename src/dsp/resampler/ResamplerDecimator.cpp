#include "dsp/resampler/ResamplerDecimator.h"

#include "dsp/library/VectorBuild.h"
#include "dsp/library/fir/FirDesign.h"
#include "foundation/memory/Memory.h"

namespace velmora {

#define VELMORA_INLINE inline __attribute__((always_inline))

namespace {

constexpr int kTaps = TResamplerDecimator::kTapCount;

struct alignas(64) TSharedTaps {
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

// Vectors of the sums, as wide as the build's registers.
using TDouble2 = double __attribute__((vector_size(16)));
using TDouble4 = double __attribute__((vector_size(32)));
using TDouble8 = double __attribute__((vector_size(64)));
using TFloat4 = float __attribute__((vector_size(16)));

// Groups decimated per pass over a block: their inputs are widened into a
// linear window behind the 64 newest inputs, small enough to stay on the
// stack and in the first-level cache.
constexpr int32_t kChunkGroups = 64;

template <class TVector>
VELMORA_INLINE void Load(TVector& v, const double* p) {
  __builtin_memcpy(&v, p, sizeof(v));
}

// The instruction sets the loop is built for. Each output keeps two groups
// of four partial sums (taps 8m..8m+3 and 8m+4..8m+7 of every eight), added
// in tap order, and is their sum s reduced as (s0 + s2) + (s1 + s3): the
// same sums in every build, only the registers that hold them differ.
enum class TBuild { kPlain, kAvx2, kWide };

// The sums s of kOutputs consecutive groups whose windows start 4 inputs
// apart at window.
template <int kOutputs>
VELMORA_INLINE void WideSums(const double* taps, const double* window, TDouble4* sums) {
  // 32 registers: the taps stay in eight of them, and both groups of an
  // output share one 512-bit register.
  TDouble8 acc[kOutputs];
  for (int i = 0; i < kOutputs; ++i) acc[i] = TDouble8{};
#pragma GCC unroll 8
  for (int m = 0; m < kTaps / 8; ++m) {
    TDouble8 t;
    Load(t, taps + 8 * m);
#pragma GCC unroll 4
    for (int i = 0; i < kOutputs; ++i) {
      TDouble8 x;
      Load(x, window + 8 * m + 4 * i);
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
}

// The same on 16 registers of TVector: the partial sums of the outputs stay
// in registers, the taps and inputs are loaded where they are needed (the
// loop over the taps is kept rolled, so no load is hoisted out of it and
// spilled). sums[i] holds s of output i in 4 / lanes vectors.
template <class TVector, int kOutputs>
VELMORA_INLINE void NarrowSums(const double* taps, const double* window, TVector (*sums)[4]) {
  constexpr int kLanes = sizeof(TVector) / sizeof(double);
  constexpr int kSumVectors = 4 / kLanes;
  // Tap vector q adds to partial sum vector q % (8 / lanes); the first half
  // of them belongs to the first group of four.
  constexpr int kPartials = 8 / kLanes;
  TVector acc[kOutputs][kPartials];
  for (int i = 0; i < kOutputs; ++i)
    for (int k = 0; k < kPartials; ++k) acc[i][k] = TVector{};
#pragma GCC unroll 1
  for (int m = 0; m < kTaps; m += 8) {
#pragma GCC unroll 4
    for (int k = 0; k < kPartials; ++k) {
      TVector t;
      Load(t, taps + m + kLanes * k);
#pragma GCC unroll 4
      for (int i = 0; i < kOutputs; ++i) {
        TVector x;
        Load(x, window + 4 * i + m + kLanes * k);
        acc[i][k] += t * x;
      }
    }
  }
  for (int i = 0; i < kOutputs; ++i)
    for (int h = 0; h < kSumVectors; ++h) sums[i][h] = acc[i][h] + acc[i][h + kSumVectors];
}

VELMORA_INLINE float Reduce(const TDouble4& s) { return float((s[0] + s[2]) + (s[1] + s[3])); }

VELMORA_INLINE float Reduce(const TDouble2* s) {
  const TDouble2 t = s[0] + s[1];
  return float(t[0] + t[1]);
}

// Four sums reduced in vector registers with the same additions.
VELMORA_INLINE TFloat4 ReduceFour(const TDouble4* s) {
  // x01 = {s0[0] + s0[2], s0[1] + s0[3], s1[0] + s1[2], s1[1] + s1[3]}
  const TDouble4 x01 = __builtin_shufflevector(s[0], s[1], 0, 1, 4, 5) +
                       __builtin_shufflevector(s[0], s[1], 2, 3, 6, 7);
  const TDouble4 x23 = __builtin_shufflevector(s[2], s[3], 0, 1, 4, 5) +
                       __builtin_shufflevector(s[2], s[3], 2, 3, 6, 7);
  const TDouble4 sums =
      __builtin_shufflevector(x01, x23, 0, 2, 4, 6) + __builtin_shufflevector(x01, x23, 1, 3, 5, 7);
  return __builtin_convertvector(sums, TFloat4);
}

// Outputs computed together: as many as keep their sums in registers.
template <TBuild kBuild>
constexpr int kOutputsPerPass = kBuild == TBuild::kPlain ? 3 : 4;

// Writes kOutputs outputs (1 or kOutputsPerPass).
template <TBuild kBuild, int kOutputs>
VELMORA_INLINE void Outputs(const double* taps, const double* window, float* outputs) {
  if constexpr (kBuild == TBuild::kPlain) {
    TDouble2 s[kOutputs][4];
    NarrowSums<TDouble2, kOutputs>(taps, window, s);
    for (int i = 0; i < kOutputs; ++i) outputs[i] = Reduce(s[i]);
  } else {
    TDouble4 s[kOutputs];
    if constexpr (kBuild == TBuild::kWide) {
      WideSums<kOutputs>(taps, window, s);
    } else {
      TDouble4 narrow[kOutputs][4];
      NarrowSums<TDouble4, kOutputs>(taps, window, narrow);
      for (int i = 0; i < kOutputs; ++i) s[i] = narrow[i][0];
    }
    if constexpr (kOutputs == 4) {
      const TFloat4 four = ReduceFour(s);
      __builtin_memcpy(outputs, &four, sizeof(four));
    } else {
      for (int i = 0; i < kOutputs; ++i) outputs[i] = Reduce(s[i]);
    }
  }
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
template <TBuild kBuild>
VELMORA_INLINE void Decimate(const double* reversedTaps, double* history, int32_t w,
                             float* samples, int32_t groups) {
  constexpr int kOutputs = kOutputsPerPass<kBuild>;
  alignas(64) double window[kTaps + 4 * kChunkGroups];
  __builtin_memcpy(window, history + w, kTaps * sizeof(double));
  for (int32_t done = 0; done < groups;) {
    const int32_t chunk = groups - done < kChunkGroups ? groups - done : kChunkGroups;
    const float* inputs = samples + 4 * done;
    for (int32_t k = 0; k < 4 * chunk; ++k) window[kTaps + k] = inputs[k];
    // Every input of the chunk is read before any output overwrites it.
    float* outputs = samples + done;
    int32_t g = 0;
    for (; g + kOutputs <= chunk; g += kOutputs)
      Outputs<kBuild, kOutputs>(reversedTaps, window + 4 + 4 * g, outputs + g);
    for (; g < chunk; ++g) Outputs<kBuild, 1>(reversedTaps, window + 4 + 4 * g, outputs + g);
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
  Decimate<TBuild::kWide>(reversedTaps, history, w, samples, groups);
}

__attribute__((target("avx2"))) void DecimateAvx2(const double* reversedTaps, double* history,
                                                  int32_t w, float* samples, int32_t groups) {
  Decimate<TBuild::kAvx2>(reversedTaps, history, w, samples, groups);
}

void DecimatePlain(const double* reversedTaps, double* history, int32_t w, float* samples,
                   int32_t groups) {
  Decimate<TBuild::kPlain>(reversedTaps, history, w, samples, groups);
}

void DecimateChannel(const double* reversedTaps, double* history, int32_t w, float* samples,
                     int32_t groups) {
  switch (VectorBuild()) {
    case TVectorBuild::kWide: return DecimateWide(reversedTaps, history, w, samples, groups);
    case TVectorBuild::kAvx2: return DecimateAvx2(reversedTaps, history, w, samples, groups);
    default:
      return DecimatePlain(reversedTaps, history, w, samples, groups);
  }
}

}  // namespace

const double* TResamplerDecimator::SharedTaps() { return Shared().taps; }

void TResamplerDecimator::Init() {
  mpReversedTaps = Shared().reversed;
  // Settles the build choice before any audio thread decimates.
  VectorBuild();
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
