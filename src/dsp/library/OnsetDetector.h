#pragma once

#include <cstdint>

#include "dsp/library/Fft.h"
#include "foundation/memory/Array.h"

namespace velmora {

// Decides frame by frame whether a note or hit starts: each frame is
// windowed and transformed, its magnitudes whitened against slowly
// decaying per-bin peaks, and a rectified complex-domain value measures how
// far the spectrum departs from the one the two frames before predict,
// counting growing bins only. An onset is a rise of that value above its
// moving median by more than the threshold, at least the minimum distance
// after the last one.
class TOnsetDetector {
 public:
  // frameSize is a power of two of at least 4; times in seconds.
  TOnsetDetector(float sampleRate, uint32_t frameSize, float whiteningRelaxTime, float threshold,
                 float medianWindow, float minimumDistance);
  TOnsetDetector(const TOnsetDetector&) = delete;
  TOnsetDetector& operator=(const TOnsetDetector&) = delete;

  // frame holds FrameSize samples; frames are consecutive.
  bool ProcessFrame(const float* frame);

  uint32_t FrameSize() const { return mFrameSize; }
  uint32_t MedianLength() const { return mMedianLength; }
  uint32_t MinimumDistance() const { return mMinimumDistance; }
  float WhiteningDecay() const { return mWhiteningDecay; }
  // The detection value of the last frame.
  float DetectionValue() const { return mHistory[0]; }
  float Difference() const { return mDifference; }
  // Whitened magnitude of analysed bin j (0..FrameSize / 2 - 2).
  float WhitenedMagnitude(uint32_t bin) const { return mSpectrum[2 * bin + 2]; }

 private:
  void SetWhiteningRelaxTime(float seconds);
  void ComputeSpectrum(const float* frame);
  void WhitenSpectrum();
  void ComputeDetectionFunction();
  void PickPeak();

  TArray<float> mWork;
  float* mSpectrum = nullptr;
  float* mWhiteningPeaks = nullptr;
  float* mHistory = nullptr;
  float* mMedianScratch = nullptr;
  float* mPreviousFrame = nullptr;
  float mSampleRate;
  float mWhiteningRelaxTime = 0.0f;
  float mWhiteningDecay = 0.0f;
  float mWhiteningFloor = 0.1f;
  float mNormalisation;
  float mThreshold;
  uint32_t mMedianLength;
  uint32_t mMinimumDistance;
  uint32_t mHoldCounter = 0;
  uint32_t mFrameSize;
  uint32_t mBinCount;
  TFftWorkspace mFft;
  float mMagnitudeThreshold = 0.01f;
  float mDifference = 0.0f;
  float mPreviousDifference = 0.0f;
  bool mOnset = false;
  bool mMedianLengthIsOdd;
};

}  // namespace velmora
