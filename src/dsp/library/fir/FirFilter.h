#pragma once

#include <cstdint>

#include "foundation/memory/Array.h"

namespace velmora {

// A linear-phase FIR filter over float blocks, computed in double in direct
// form with N - 1 samples of history per channel. Taps come from a Kaiser
// band-pass design or are given as they are.
class TFirFilter {
 public:
  // Taps and histories zeroed: silent until Design or SetTaps.
  explicit TFirFilter(int32_t tapCount);
  TFirFilter(const TFirFilter&) = delete;
  TFirFilter& operator=(const TFirFilter&) = delete;

  int32_t TapCount() const { return mTapCount; }
  const double* Taps() const { return mTaps.Data(); }
  // The group delay in samples.
  int32_t Latency() const { return mTapCount / 2; }

  // Edges and rate in Hz. The same four values as the last design do
  // nothing; the histories carry over a redesign.
  void Design(double lowEdge, double highEdge, double sampleRate, double attenuationDb);
  // Uses the tapCount given taps; forgets the last design, so the next
  // Design call designs whatever its values.
  void SetTaps(const double* taps);

  // Output may be the input buffer.
  void Process(const float* input, float* output, int32_t frames);
  void ProcessStereo(const float* inputLeft, const float* inputRight, float* outputLeft,
                     float* outputRight, int32_t frames);
  void ClearHistory();

 private:
  using TDoubles = TArray<double, TAlignedAllocator<double, 32>>;

  // Frames filtered per pass through the work line.
  static constexpr int32_t kChunk = 256;

  void Filter(TDoubles& history, const float* input, float* output, int32_t frames);

  int32_t mTapCount;
  double mSampleRate = 0.0;
  double mLowEdge = 0.0;
  double mHighEdge = 0.0;
  double mAttenuation = 48.0;
  // The last N - 1 inputs of each channel, oldest first.
  TDoubles mHistoryLeft;
  TDoubles mHistoryRight;
  TDoubles mTaps;
  // The taps last to first, so each output is a forward dot product.
  TDoubles mReversedTaps;
  // History followed by one chunk of input.
  TDoubles mLine;
};

}  // namespace velmora
