/*
 * Keeps three FIR filters tuned to two split positions and runs each stereo block through all of
 * them, one filter per band; a changed split or rate redesigns all three.
 */
#include "devices/registry/routing/CrossoverFirBank.h"

#include <algorithm>

#include "dsp/library/CurveTables.h"

namespace velmora {

TCrossoverFirBank::TCrossoverFirBank(int32_t tapCount, float attenuationDb)
    : mFilters{TFirFilter(tapCount), TFirFilter(tapCount), TFirFilter(tapCount)},
      mAttenuation(attenuationDb) {
  Design();
}

void TCrossoverFirBank::SetSplits(float first, float second) {
  if (first == mFirst && second == mSecond) return;
  mFirst = first;
  mSecond = second;
  Design();
}

void TCrossoverFirBank::SetSampleRate(float rate) {
  // The negated test also turns NaN away.
  if (!(rate > 0.0f) || rate == mSampleRate) return;
  mSampleRate = rate;
  Design();
}

void TCrossoverFirBank::Design() {
  const double nyquist = 0.5 * double(mSampleRate);
  // The frequency is capped at half the rate: at 32000 Hz, position 1 would be 22050 Hz and
  // becomes 16000.
  const auto edge = [nyquist](float position) {
    return std::min(22050.0 * ExpCurveLookup(position), nyquist);
  };
  // Sorting lets the splits cross: first 0.7 and second 0.3 still take the low edge from 0.3.
  const double low = edge(std::min(mFirst, mSecond));
  const double high = edge(std::max(mFirst, mSecond));
  mFilters[kLow].Design(0.0, low, mSampleRate, mAttenuation);
  mFilters[kMiddle].Design(low, high, mSampleRate, mAttenuation);
  mFilters[kHigh].Design(high, std::min(22050.0, nyquist), mSampleRate, mAttenuation);
}

void TCrossoverFirBank::ProcessStereo(const float* left, const float* right, float* const* bandLeft,
                                      float* const* bandRight, int32_t frames) {
  for (int32_t band = 0; band < kBandCount; ++band)
    mFilters[band].ProcessStereo(left, right, bandLeft[band], bandRight[band], frames);
}

void TCrossoverFirBank::ClearHistory() {
  for (TFirFilter& filter : mFilters) filter.ClearHistory();
}

}  // namespace velmora
