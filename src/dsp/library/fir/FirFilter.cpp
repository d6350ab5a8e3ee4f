/*
 * Convolves float blocks with a stored tap set, working in double on one scratch line that holds
 * the previous N - 1 inputs followed by new ones. Design and SetTaps fill the taps and their
 * reversed copy together. Process and ProcessStereo pass a channel's history to Filter, which
 * loads it, runs the block in chunks and saves it back. Mono calls share the left history with
 * stereo ones.
 */
#include "dsp/library/fir/FirFilter.h"

#include <algorithm>

#include "dsp/library/BufferRoutines.h"
#include "dsp/library/fir/FirDesign.h"

namespace velmora {

TFirFilter::TFirFilter(int32_t tapCount) : mTapCount(std::max<int32_t>(1, tapCount)) {
  mTaps.SetSize(mTapCount);
  mReversedTaps.SetSize(mTapCount);
  // A single tap keeps no history; one spare element keeps the arrays real.
  mHistoryLeft.SetSize(mTapCount);
  mHistoryRight.SetSize(mTapCount);
  mLine.SetSize(mTapCount - 1 + kChunk);
  std::fill(mTaps.begin(), mTaps.end(), 0.0);
  std::fill(mReversedTaps.begin(), mReversedTaps.end(), 0.0);
  std::fill(mLine.begin(), mLine.end(), 0.0);
  ClearHistory();
}

void TFirFilter::Design(double lowEdge, double highEdge, double sampleRate, double attenuationDb) {
  if (lowEdge == mLowEdge && highEdge == mHighEdge && sampleRate == mSampleRate &&
      attenuationDb == mAttenuation)
    return;
  mLowEdge = lowEdge;
  mHighEdge = highEdge;
  mSampleRate = sampleRate;
  mAttenuation = attenuationDb;
  DesignKaiserBandpassFir(mTaps.Data(), mTapCount, sampleRate, lowEdge, highEdge, attenuationDb);
  for (int32_t i = 0; i < mTapCount; ++i) mReversedTaps[i] = mTaps[mTapCount - 1 - i];
}

void TFirFilter::SetTaps(const double* taps) {
  // A zero rate differs from any real design's, so the next Design cannot return early and keep
  // these taps.
  mSampleRate = mLowEdge = mHighEdge = mAttenuation = 0.0;
  for (int32_t i = 0; i < mTapCount; ++i) {
    mTaps[i] = taps ? taps[i] : 0.0;
    mReversedTaps[mTapCount - 1 - i] = mTaps[i];
  }
}

void TFirFilter::ClearHistory() {
  std::fill(mHistoryLeft.begin(), mHistoryLeft.end(), 0.0);
  std::fill(mHistoryRight.begin(), mHistoryRight.end(), 0.0);
}

void TFirFilter::Filter(TDoubles& history, const float* input, float* output, int32_t frames) {
  const int32_t keep = mTapCount - 1;
  double* line = mLine.Data();
  const double* taps = mReversedTaps.Data();
  std::copy(history.begin(), history.begin() + keep, line);
  for (int32_t done = 0; done < frames;) {
    const int32_t count = std::min(kChunk, frames - done);
    // The whole chunk is read before any output is written, so in place
    // works.
    for (int32_t i = 0; i < count; ++i) line[keep + i] = double(input[done + i]);
    for (int32_t i = 0; i < count; ++i) {
      // With 3 taps, keep is 2 and frame 0 reads line[0] to line[2]; the newest sample, line[2],
      // meets taps[2], which is mTaps[0].
      const double* window = line + i;
      double sum = 0.0;
      for (int32_t k = 0; k < mTapCount; ++k) sum += taps[k] * window[k];
      output[done + i] = float(sum);
    }
    // Carries the newest keep samples to the front. With keep 4 and count 1, line[1..4] moves to
    // line[0..3], so older history survives a short chunk.
    std::copy(line + count, line + count + keep, line);
    done += count;
  }
  std::copy(line, line + keep, history.begin());
}

void TFirFilter::Process(const float* input, float* output, int32_t frames) {
  if (frames <= 0) return;
  TFlushToZeroScope flushToZero;
  Filter(mHistoryLeft, input, output, frames);
}

void TFirFilter::ProcessStereo(const float* inputLeft, const float* inputRight, float* outputLeft,
                               float* outputRight, int32_t frames) {
  if (frames <= 0) return;
  TFlushToZeroScope flushToZero;
  // The left output is written before the right input is read, so outputLeft must not overlap
  // inputRight.
  Filter(mHistoryLeft, inputLeft, outputLeft, frames);
  Filter(mHistoryRight, inputRight, outputRight, frames);
}

}  // namespace velmora
