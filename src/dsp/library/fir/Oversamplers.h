#pragma once

#include <cstdint>

#include "foundation/memory/Array.h"
#include "foundation/memory/ReferenceCountable.h"

namespace velmora {

// Polyphase FIR interpolator and decimator pair for one factor, stereo.
// Filtering runs in double; outputs are narrowed to float.
class TFirOversamplerBase : public TReferenceCountable {
 public:
  // The delay of an up and down round trip, in high-rate samples.
  virtual int32_t Latency() const = 0;
  // factor x frames samples per output.
  virtual void UpsampleStereo(const float* inputLeft, const float* inputRight, float* outputLeft,
                              float* outputRight, int32_t frames) = 0;
  virtual void UpsampleMono(const float* input, float* output, int32_t frames) = 0;
  // highRateFrames / factor samples per output.
  virtual void DownsampleStereo(const float* inputLeft, const float* inputRight, float* outputLeft,
                                float* outputRight, int32_t highRateFrames) = 0;
  virtual void DownsampleMono(const float* input, float* output, int32_t highRateFrames) = 0;
  virtual void Reset() = 0;
  // The taps of the interpolation filter (N values, gain F at DC).
  virtual const double* InterpolationTaps() const = 0;
};

// One FIR history of R doubles (R the power of two above N). Each sample is
// stored twice, R apart, so every window of N past samples is contiguous.
template <int32_t N>
class TFirPolyphaseStage {
 public:
  static constexpr int32_t kRing = [] {
    int32_t r = 1;
    while (r <= N) r *= 2;
    return r;
  }();

  void Reset() {
    for (double& value : mHistory) value = 0.0;
    mPosition = 0;
  }

  void Push(float x) {
    mHistory[mPosition] = double(x);
    mHistory[mPosition + kRing] = double(x);
    mPosition = (mPosition + 1) & (kRing - 1);
  }

  // Sum over k < count of taps[k] x (the sample k back from the newest),
  // with the taps given last to first.
  double Dot(const double* reversedTaps, int32_t count) const {
    const double* window = mHistory + mPosition + kRing - count;
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int32_t k = 0;
    for (; k + 4 <= count; k += 4) {
      s0 += reversedTaps[k] * window[k];
      s1 += reversedTaps[k + 1] * window[k + 1];
      s2 += reversedTaps[k + 2] * window[k + 2];
      s3 += reversedTaps[k + 3] * window[k + 3];
    }
    for (; k < count; ++k) s0 += reversedTaps[k] * window[k];
    return (s0 + s1) + (s2 + s3);
  }

 private:
  double mHistory[2 * kRing] = {};
  int32_t mPosition = 0;
};

template <int32_t F, int32_t N>
class TFirOversampler final : public TFirOversamplerBase {
  static_assert(F >= 2 && N >= F, "a factor of 2 or more and at least F taps");

 public:
  TFirOversampler();

  int32_t Latency() const override { return N; }
  void UpsampleStereo(const float* inputLeft, const float* inputRight, float* outputLeft,
                      float* outputRight, int32_t frames) override;
  void UpsampleMono(const float* input, float* output, int32_t frames) override;
  void DownsampleStereo(const float* inputLeft, const float* inputRight, float* outputLeft,
                        float* outputRight, int32_t highRateFrames) override;
  void DownsampleMono(const float* input, float* output, int32_t highRateFrames) override;
  void Reset() override;
  const double* InterpolationTaps() const override { return mInterpolationTaps; }

 private:
  // Taps of phase p: hI[F k + p] for F k + p < N.
  static constexpr int32_t kPhaseLength = (N + F - 1) / F;
  static constexpr int32_t PhaseTaps(int32_t p) { return (N - 1 - p) / F + 1; }

  void Interpolate(TFirPolyphaseStage<N>& stage, float x, float* output) const;

  TFirPolyphaseStage<N> mUpLeft;
  TFirPolyphaseStage<N> mUpRight;
  TFirPolyphaseStage<N> mDownLeft;
  TFirPolyphaseStage<N> mDownRight;
  double mInterpolationTaps[N];
  double mDecimationTaps[N];
  // The same, reversed per polyphase branch and as a whole.
  double mPhaseTaps[F][kPhaseLength];
  double mReversedDecimationTaps[N];
};

extern template class TFirOversampler<2, 31>;
extern template class TFirOversampler<4, 63>;
extern template class TFirOversampler<8, 127>;

// The switchable oversampling of a device: up-samples a stereo block into
// its own work buffers and decimates them back after the device has
// processed them at the high rate.
class TOversampler {
 public:
  enum TFactor : int32_t { kFactor1x = 0, kFactor2x = 1, kFactor4x = 2, kFactor8x = 3 };
  static constexpr int32_t kFactorCount = 4;
  // "1x", "2x", "4x", "8x"; null for other values.
  static const char* FactorName(TFactor factor);
  // 1, 2, 4, 8; -1 for other values.
  static int32_t FactorFromEnum(int32_t factor);

  TOversampler();
  TOversampler(const TOversampler&) = delete;
  TOversampler& operator=(const TOversampler&) = delete;

  TFactor FactorEnum() const { return mFactor; }
  int32_t BlockSize() const { return mBlockSize; }
  // A value outside the enumeration is refused.
  void SetFactor(TFactor factor);
  void SetBlockSize(int32_t frames);
  int32_t Factor() const { return FactorFromEnum(mFactor); }
  // Base-rate samples of the round trip.
  int32_t Latency() const;

  // At 1x the inputs come back as they are; otherwise the work buffers with
  // factor x frames. Blocks longer than the block size are cut to it.
  void UpsampleStereo(float* inputLeft, float* inputRight, int32_t frames, float** highLeft,
                      float** highRight, int32_t* highFrames);
  // Decimates what the last UpsampleStereo left; nothing at 1x or when
  // nothing is pending.
  void DownsampleStereo(float* outputLeft, float* outputRight);
  void Reset();

  TFirOversamplerBase* CurrentOversampler() const { return mOversamplers[mFactor].Get(); }

 private:
  void ResizeBuffers();

  TFactor mFactor = kFactor1x;
  int32_t mBlockSize = 0;
  int32_t mPendingFrames = 0;
  TPtr<TFirOversamplerBase> mOversamplers[kFactorCount];
  TArray<float, TAlignedAllocator<float, 32>> mBufferLeft;
  TArray<float, TAlignedAllocator<float, 32>> mBufferRight;
};

}  // namespace velmora
