/*
 * Raises blocks to 2, 4 or 8 times their rate and brings them back, using one low-pass design per
 * factor for both directions. TFirOversampler holds the filters and their running histories;
 * TOversampler picks one by factor and owns the high-rate buffers. A block goes through
 * UpsampleStereo, is processed in place through the returned pointers, and then DownsampleStereo
 * reads those same buffers. The frame count kept between the two calls ties them together, so they
 * must come in pairs.
 */
#include "dsp/library/fir/Oversamplers.h"

#include <algorithm>

#include "dsp/library/fir/FirDesign.h"

namespace velmora {

// ---- TFirOversampler

template <int32_t F, int32_t N>
TFirOversampler<F, N>::TFirOversampler() {
  double h[N];
  // With the high rate taken as 1, the edge 0.45 / F lies at 0.45 of the base rate, just below its
  // Nyquist limit of 0.5.
  DesignKaiserBandpassFir(h, N, 1.0, 0.0, 0.45 / F, 96.0);
  double sum = 0.0;
  for (double tap : h) sum += tap;
  for (int32_t i = 0; i < N; ++i) {
    // Dividing by the sum gives the decimator unity gain at DC. The interpolator needs F times
    // that, because each output uses only about one in F of the taps.
    mDecimationTaps[i] = h[i] / sum;
    mInterpolationTaps[i] = h[i] * F / sum;
  }
  for (int32_t i = 0; i < N; ++i) mReversedDecimationTaps[i] = mDecimationTaps[N - 1 - i];
  for (int32_t p = 0; p < F; ++p) {
    const int32_t count = PhaseTaps(p);
    // Each branch is stored last tap first, as Dot expects. For F = 2 and N = 31, phase 0 has 16
    // taps starting with tap 30, and phase 1 has 15 starting with tap 29, plus one zero of
    // padding.
    for (int32_t j = 0; j < kPhaseLength; ++j)
      mPhaseTaps[p][j] = j < count ? mInterpolationTaps[F * (count - 1 - j) + p] : 0.0;
  }
  Reset();
}

template <int32_t F, int32_t N>
void TFirOversampler<F, N>::Reset() {
  mUpLeft.Reset();
  mUpRight.Reset();
  mDownLeft.Reset();
  mDownRight.Reset();
}

template <int32_t F, int32_t N>
void TFirOversampler<F, N>::Interpolate(TFirPolyphaseStage<N>& stage, float x,
                                        float* output) const {
  stage.Push(x);
  // One push serves all F outputs: the zeros that upsampling would insert between inputs are never
  // stored, and each phase skips the taps that would meet them.
  for (int32_t p = 0; p < F; ++p) output[p] = float(stage.Dot(mPhaseTaps[p], PhaseTaps(p)));
}

template <int32_t F, int32_t N>
void TFirOversampler<F, N>::UpsampleStereo(const float* inputLeft, const float* inputRight,
                                           float* outputLeft, float* outputRight, int32_t frames) {
  for (int32_t i = 0; i < frames; ++i) {
    Interpolate(mUpLeft, inputLeft[i], outputLeft + F * i);
    Interpolate(mUpRight, inputRight[i], outputRight + F * i);
  }
}

template <int32_t F, int32_t N>
void TFirOversampler<F, N>::UpsampleMono(const float* input, float* output, int32_t frames) {
  for (int32_t i = 0; i < frames; ++i) Interpolate(mUpLeft, input[i], output + F * i);
}

template <int32_t F, int32_t N>
void TFirOversampler<F, N>::DownsampleStereo(const float* inputLeft, const float* inputRight,
                                             float* outputLeft, float* outputRight,
                                             int32_t highRateFrames) {
  const int32_t frames = highRateFrames / F;
  for (int32_t i = 0; i < frames; ++i) {
    const float* left = inputLeft + F * i;
    const float* right = inputRight + F * i;
    mDownLeft.Push(left[0]);
    mDownRight.Push(right[0]);
    // The output is taken right after the first sample of each group. The other F - 1 are pushed
    // afterwards without a Dot, since they only matter as history for the next output.
    outputLeft[i] = float(mDownLeft.Dot(mReversedDecimationTaps, N));
    outputRight[i] = float(mDownRight.Dot(mReversedDecimationTaps, N));
    for (int32_t p = 1; p < F; ++p) {
      mDownLeft.Push(left[p]);
      mDownRight.Push(right[p]);
    }
  }
}

template <int32_t F, int32_t N>
void TFirOversampler<F, N>::DownsampleMono(const float* input, float* output,
                                           int32_t highRateFrames) {
  const int32_t frames = highRateFrames / F;
  for (int32_t i = 0; i < frames; ++i) {
    mDownLeft.Push(input[F * i]);
    output[i] = float(mDownLeft.Dot(mReversedDecimationTaps, N));
    for (int32_t p = 1; p < F; ++p) mDownLeft.Push(input[F * i + p]);
  }
}

// The member templates are defined here, so a new factor and length pair needs a line here and a
// matching extern declaration in the header.
template class TFirOversampler<2, 31>;
template class TFirOversampler<4, 63>;
template class TFirOversampler<8, 127>;

// ---- TOversampler

const char* TOversampler::FactorName(TFactor factor) {
  static const char* const kNames[kFactorCount] = {"1x", "2x", "4x", "8x"};
  return factor >= 0 && factor < kFactorCount ? kNames[factor] : nullptr;
}

int32_t TOversampler::FactorFromEnum(int32_t factor) {
  return factor >= 0 && factor < kFactorCount ? 1 << factor : -1;
}

TOversampler::TOversampler() {
  // The 1x slot gets no filter, which is why the methods below deal with kFactor1x before they use
  // CurrentOversampler.
  mOversamplers[kFactor2x] = new TFirOversampler<2, 31>();
  mOversamplers[kFactor4x] = new TFirOversampler<4, 63>();
  mOversamplers[kFactor8x] = new TFirOversampler<8, 127>();
}

void TOversampler::SetFactor(TFactor factor) {
  if (FactorFromEnum(factor) < 0 || factor == mFactor) return;
  // Must be set before ResizeBuffers, whose Reset clears the filter of the current factor;
  // otherwise the new one would start with history from its last use.
  mFactor = factor;
  ResizeBuffers();
}

void TOversampler::SetBlockSize(int32_t frames) {
  frames = std::max<int32_t>(0, frames);
  if (frames == mBlockSize) return;
  mBlockSize = frames;
  ResizeBuffers();
}

void TOversampler::ResizeBuffers() {
  // Sized for the largest factor: a factor change arrives on the audio
  // thread and must find the buffers ready.
  const int32_t size = FactorFromEnum(kFactor8x) * mBlockSize;
  mBufferLeft.SetSize(size);
  mBufferRight.SetSize(size);
  // Drops an upsampled block not yet brought back, since its frame count no longer fits the
  // cleared buffers or the new factor.
  mPendingFrames = 0;
  Reset();
}

int32_t TOversampler::Latency() const {
  if (mFactor == kFactor1x) return 0;
  // Whole base-rate samples, rounded down: 31 / 2, 63 / 4 and 127 / 8 all give 15.
  return CurrentOversampler()->Latency() / Factor();
}

void TOversampler::UpsampleStereo(float* inputLeft, float* inputRight, int32_t frames,
                                  float** highLeft, float** highRight, int32_t* highFrames) {
  frames = std::max<int32_t>(0, frames);
  if (mFactor == kFactor1x) {
    mPendingFrames = frames;
    *highLeft = inputLeft;
    *highRight = inputRight;
    *highFrames = frames;
    return;
  }
  // The buffers hold only mBlockSize frames at the largest factor. With a block size of 512 at 4x,
  // a request for 600 frames yields 2048 high-rate frames, and the way back writes 512.
  frames = std::min(frames, mBlockSize);
  mPendingFrames = frames;
  CurrentOversampler()->UpsampleStereo(inputLeft, inputRight, mBufferLeft.Data(),
                                       mBufferRight.Data(), frames);
  *highLeft = mBufferLeft.Data();
  *highRight = mBufferRight.Data();
  *highFrames = frames * Factor();
}

void TOversampler::DownsampleStereo(float* outputLeft, float* outputRight) {
  if (mFactor != kFactor1x && mPendingFrames > 0)
    CurrentOversampler()->DownsampleStereo(mBufferLeft.Data(), mBufferRight.Data(), outputLeft,
                                           outputRight, mPendingFrames * Factor());
  mPendingFrames = 0;
}

void TOversampler::Reset() {
  if (mFactor == kFactor1x) return;
  std::fill(mBufferLeft.begin(), mBufferLeft.end(), 0.0f);
  std::fill(mBufferRight.begin(), mBufferRight.end(), 0.0f);
  CurrentOversampler()->Reset();
}

}  // namespace velmora
