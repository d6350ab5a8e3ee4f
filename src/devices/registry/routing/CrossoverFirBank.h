#pragma once

#include <cstdint>

#include "dsp/library/fir/FirFilter.h"

namespace velmora {

// Three linear-phase FIR filters of one length, low, middle and high,
// whose edges meet at two split positions; the bands sum to the input
// delayed by half the length. The lower position always gives the lower
// edge.
class TCrossoverFirBank {
 public:
  enum TBand : int32_t { kLow = 0, kMiddle = 1, kHigh = 2, kBandCount = 3 };

  TCrossoverFirBank(int32_t tapCount, float attenuationDb);

  // Positions 0..1 on the exponential curve up to 22050 Hz; a redesign
  // only when a value changed.
  void SetSplits(float first, float second);
  void SetSampleRate(float rate);
  void Design();

  // The band outputs may not be the inputs.
  void ProcessStereo(const float* left, const float* right, float* const* bandLeft,
                     float* const* bandRight, int32_t frames);
  void ClearHistory();
  int32_t Latency() const { return mFilters[kLow].Latency(); }

  float FirstSplit() const { return mFirst; }
  float SecondSplit() const { return mSecond; }
  const TFirFilter& Filter(TBand band) const { return mFilters[band]; }

 private:
  TFirFilter mFilters[kBandCount];
  float mFirst = 0.3f;
  float mSecond = 0.7f;
  float mSampleRate = 44100.0f;
  float mAttenuation;
};

}  // namespace velmora
