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
  // Eight partial sums so the compiler can keep vector lanes independent.
  double acc[8] = {};
  for (int k = 0; k < kTaps; k += 8)
    for (int j = 0; j < 8; ++j) acc[j] += taps[k + j] * window[k + j];
  return ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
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
  int32_t w = mWritePosition;
  for (int32_t g = 0; g < groups; ++g) {
    for (int j = 0; j < 4; ++j) {
      // Both histories follow, so stereo decimation can take over later
      // without a click in the right channel.
      const double x = samples[4 * g + j];
      mLeftHistory[w] = mLeftHistory[w + kTaps] = x;
      mRightHistory[w] = mRightHistory[w + kTaps] = x;
      w = (w + 1) & (kTaps - 1);
    }
    samples[g] = float(Dot(mpReversedTaps, mLeftHistory + w));
  }
  mWritePosition = w;
}

void TResamplerDecimator::ProcessStereo(float* left, float* right, int32_t count) {
  const int32_t groups = count > 0 ? count / 4 : 0;
  int32_t w = mWritePosition;
  for (int32_t g = 0; g < groups; ++g) {
    for (int j = 0; j < 4; ++j) {
      const double l = left[4 * g + j];
      const double r = right[4 * g + j];
      mLeftHistory[w] = mLeftHistory[w + kTaps] = l;
      mRightHistory[w] = mRightHistory[w + kTaps] = r;
      w = (w + 1) & (kTaps - 1);
    }
    left[g] = float(Dot(mpReversedTaps, mLeftHistory + w));
    right[g] = float(Dot(mpReversedTaps, mRightHistory + w));
  }
  mWritePosition = w;
}
