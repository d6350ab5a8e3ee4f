/*
 * Reduces each frame to one detection value and reports an onset when that value climbs past the
 * median of the recent ones. The steps of a frame pass their results on through mSpectrum and
 * mHistory, so their order is fixed: whitening overwrites the magnitudes that the detection value
 * is summed from. Whitening peaks, history, the previous frame's values and the hold counter carry
 * over from call to call. All float arrays but the transform's own are slices of one block, mWork.
 */
#include "dsp/library/OnsetDetector.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr double kOnsetPi = 3.14159265358979323846;

// Into (-pi, pi].
float WrapPhase(float h) {
  // The floor counts the whole turns to remove: 4 gives floor(-1.14) + 1 = -1, so one turn comes
  // off and -2.28 remains.
  if (h <= -float(kOnsetPi) || h >= float(kOnsetPi))
    h = h + (std::floor((-float(kOnsetPi) - h) / (2.0f * float(kOnsetPi))) + 1.0f) * 2.0f *
                float(kOnsetPi);
  return h;
}

uint32_t FramesOf(float seconds, float rate, uint32_t frameSize) {
  // Rounds to the nearest frame: 0.03 s at 44100 Hz in frames of 512 is 2.58 and becomes 3.
  const float frames = seconds * rate / float(frameSize) + 0.5f;
  return frames > 0.0f ? uint32_t(frames) : 0u;
}

}  // namespace

TOnsetDetector::TOnsetDetector(float sampleRate, uint32_t frameSize, float whiteningRelaxTime,
                               float threshold, float medianWindow, float minimumDistance)
    : mSampleRate(sampleRate), mThreshold(threshold) {
  // The spectrum layout needs at least one analysed bin.
  uint32_t n = 4;
  while (n < frameSize && n < (1u << 24)) n *= 2;
  mFrameSize = n;
  mBinCount = n / 2 - 1;
  mMedianLength = std::max(3u, FramesOf(medianWindow, sampleRate, n));
  mMedianLengthIsOdd = (mMedianLength & 1u) != 0;
  mMinimumDistance = FramesOf(minimumDistance, sampleRate, n);
  // Needs mFrameSize, so it can't move above that assignment.
  SetWhiteningRelaxTime(whiteningRelaxTime);
  mNormalisation = float(231.70475 / std::pow(double(n), 1.5));
  mFft.Init(int32_t(n), kFftNoScaling);

  const int32_t total = int32_t(n + (n / 2 + 1) + 2 * mMedianLength + 3 * mBinCount);
  mWork.SetSize(total);
  // The zeros make the time before the first frame count as silence in the history, the peaks and
  // the previous values.
  std::fill(mWork.begin(), mWork.end(), 0.0f);
  mSpectrum = mWork.Data();
  mWhiteningPeaks = mSpectrum + n;
  mHistory = mWhiteningPeaks + (n / 2 + 1);
  mMedianScratch = mHistory + mMedianLength;
  mPreviousFrame = mMedianScratch + mMedianLength;
}

void TOnsetDetector::SetWhiteningRelaxTime(float seconds) {
  mWhiteningRelaxTime = seconds;
  // At 0 seconds the peak has no memory and equals the current magnitude; the case also avoids a
  // division by 0.
  mWhiteningDecay = seconds == 0.0f
                        ? 0.0f
                        : std::exp(-2.30258509f * float(mFrameSize / 2) / (seconds * mSampleRate));
}

bool TOnsetDetector::ProcessFrame(const float* frame) {
  ComputeSpectrum(frame);
  WhitenSpectrum();
  ComputeDetectionFunction();
  PickPeak();
  return mOnset;
}

void TOnsetDetector::ComputeSpectrum(const float* frame) {
  float* data = mFft.Data();
  const uint32_t n = mFrameSize;
  for (uint32_t j = 0; j < n; ++j) {
    float s = 0.5f * (1.0f - std::cos(2.0f * float(kOnsetPi) * float(j) / float(n - 1))) * frame[j];
    if (std::fabs(s) < 1e-12f) s = 0.0f;
    data[j] = s;
  }
  mFft.ForwardInPlace();
  mSpectrum[0] = data[0];
  mSpectrum[1] = data[1];
  // Writes mBinCount pairs, magnitude first and phase second, behind the two single values; 2 + 2
  // * (n / 2 - 1) fills exactly n floats.
  for (uint32_t j = 0; j + 2 <= n / 2; ++j) {
    mSpectrum[2 * j + 2] = std::hypot(data[2 * j], data[2 * j + 1]);
    mSpectrum[2 * j + 3] = std::atan2(data[2 * j + 1], data[2 * j]);
  }
}

void TOnsetDetector::WhitenSpectrum() {
  auto whiten = [this](float& magnitude, float& peak) {
    const float a = std::fabs(magnitude);
    // The peak never drops below the current magnitude, so the quotient is at most 1. The floor
    // keeps quiet bins quiet: 0.02 over a low peak becomes 0.2, not 1.
    peak = peak > a ? a + (peak - a) * mWhiteningDecay : a;
    magnitude = magnitude / std::max(mWhiteningFloor, peak);
  };
  whiten(mSpectrum[0], mWhiteningPeaks[0]);
  for (uint32_t j = 0; j < mBinCount; ++j) whiten(mSpectrum[2 * j + 2], mWhiteningPeaks[1 + j]);
  whiten(mSpectrum[1], mWhiteningPeaks[mFrameSize / 2]);
}

void TOnsetDetector::ComputeDetectionFunction() {
  for (uint32_t i = mMedianLength - 1; i > 0; --i) mHistory[i] = mHistory[i - 1];
  double sum = 0.0;
  for (uint32_t j = 0; j < mBinCount; ++j) {
    const float g = std::fabs(mSpectrum[2 * j + 2]);
    const float phase = mSpectrum[2 * j + 3];
    const float* previous = mPreviousFrame + 3 * j;
    const float d = previous[0];
    if (g > mMagnitudeThreshold && g >= d) {
      const float h = WrapPhase(previous[2] + previous[1] - phase);
      // The root's argument can't be negative: as the cosine is at most 1, it is at least d * d +
      // g * g - d * g.
      sum += std::sqrt(double(d) * d + double(g) * g - std::cos(double(h)) * d * g);
    }
  }
  for (uint32_t j = 0; j < mBinCount; ++j) {
    float* previous = mPreviousFrame + 3 * j;
    const float phase = mSpectrum[2 * j + 3];
    // The phase step must be taken before previous[1] is overwritten. Step plus phase is what the
    // next frame expects.
    previous[2] = WrapPhase(phase - previous[1]);
    previous[1] = phase;
    previous[0] = std::fabs(mSpectrum[2 * j + 2]);
  }
  mHistory[0] = float(double(mNormalisation) * sum);
}

void TOnsetDetector::PickPeak() {
  mPreviousDifference = mDifference;
  const uint32_t length = mMedianLength;
  // Sorted in a copy, since mHistory has to stay in time order.
  std::copy(mHistory, mHistory + length, mMedianScratch);
  // Selection sort: the largest remaining value (its first occurrence) goes
  // to the end.
  for (uint32_t end = length; end > 1; --end) {
    uint32_t largest = 0;
    for (uint32_t i = 1; i < end; ++i)
      if (mMedianScratch[i] > mMedianScratch[largest]) largest = i;
    std::swap(mMedianScratch[largest], mMedianScratch[end - 1]);
  }
  const float median = mMedianLengthIsOdd
                           ? mMedianScratch[(length - 1) / 2]
                           : 0.5f * (mMedianScratch[length / 2 - 1] + mMedianScratch[length / 2]);
  mDifference = mHistory[0] - median;
  // The difference above is updated even while holding, so a value that stays over the threshold
  // doesn't fire when the hold ends. A distance of 3 blocks the next three frames.
  if (mHoldCounter > 0) {
    mOnset = false;
    --mHoldCounter;
    return;
  }
  mOnset = mDifference > mThreshold && mThreshold >= mPreviousDifference;
  if (mOnset) mHoldCounter = mMinimumDistance;
}

}  // namespace velmora
