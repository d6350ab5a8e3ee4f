#include "dsp/resampler/ResamplerDecimator.h"

#include "dsp/library/fir/FirDesign.h"
#include "foundation/memory/Memory.h"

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

inline double Dot(const double* __restrict taps, const double* __restrict window) {
  // Two independent groups of four partial sums: vector lanes that leave
  // registers for the second channel's sums, reduced in registers.
  double a[4] = {}, b[4] = {};
  for (int k = 0; k < kTaps; k += 8) {
    for (int j = 0; j < 4; ++j) a[j] += taps[k + j] * window[k + j];
    for (int j = 0; j < 4; ++j) b[j] += taps[k + 4 + j] * window[k + 4 + j];
  }
  for (int j = 0; j < 4; ++j) a[j] += b[j];
  return (a[0] + a[2]) + (a[1] + a[3]);
}

// Inputs arrive in groups of four, so the write position stays a multiple
// of four: each group is one contiguous, aligned run in both copies, which
// the dot product then reads back whole.
inline void PushGroup(double* __restrict history, int32_t w, const float* __restrict inputs) {
  for (int j = 0; j < 4; ++j) history[w + j] = inputs[j];
  for (int j = 0; j < 4; ++j) history[w + kTaps + j] = inputs[j];
}

// The group loops are built for wider vector units too and picked for the
// processor at load time; the sums are the same in every build.
#define VELMORA_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))

// Decimates one channel; the right history follows the left one, so stereo
// decimation can take over later without a click in the right channel.
VELMORA_VECTOR_CLONES int32_t DecimateMono(const double* taps, double* left, double* right,
                                           int32_t w, float* samples, int32_t groups) {
  for (int32_t g = 0; g < groups; ++g) {
    PushGroup(left, w, samples + 4 * g);
    PushGroup(right, w, samples + 4 * g);
    w = (w + 4) & (kTaps - 1);
    samples[g] = float(Dot(taps, left + w));
  }
  return w;
}

VELMORA_VECTOR_CLONES int32_t DecimateStereo(const double* taps, double* leftHistory,
                                             double* rightHistory, int32_t w, float* left,
                                             float* right, int32_t groups) {
  for (int32_t g = 0; g < groups; ++g) {
    PushGroup(leftHistory, w, left + 4 * g);
    PushGroup(rightHistory, w, right + 4 * g);
    w = (w + 4) & (kTaps - 1);
    left[g] = float(Dot(taps, leftHistory + w));
    right[g] = float(Dot(taps, rightHistory + w));
  }
  return w;
}

}  // namespace

const double* TResamplerDecimator::SharedTaps() { return Shared().taps; }

void TResamplerDecimator::Init() {
  mpReversedTaps = Shared().reversed;
  Clear();
}

void TResamplerDecimator::Clear() {
  ZeroBytes(mLeftHistory, sizeof(mLeftHistory));
  ZeroBytes(mRightHistory, sizeof(mRightHistory));
  mWritePosition = 0;
}

void TResamplerDecimator::ProcessMono(float* samples, int32_t count) {
  const int32_t groups = count > 0 ? count / 4 : 0;
  mWritePosition = DecimateMono(mpReversedTaps, mLeftHistory, mRightHistory, mWritePosition,
                                samples, groups);
}

void TResamplerDecimator::ProcessStereo(float* left, float* right, int32_t count) {
  const int32_t groups = count > 0 ? count / 4 : 0;
  mWritePosition = DecimateStereo(mpReversedTaps, mLeftHistory, mRightHistory, mWritePosition,
                                  left, right, groups);
}
