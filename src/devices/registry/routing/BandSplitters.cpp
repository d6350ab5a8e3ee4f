/*
 * Splits stereo audio into a low and a high band with cascaded second-order sections. A new split
 * position or sample rate goes through UpdateCoefficients, which redesigns both paths but leaves
 * their state alone, so only Reset clears the history.
 */
#include "devices/registry/routing/BandSplitters.h"

#include <cmath>
#include <numbers>

#include "dsp/library/CurveTables.h"
#include "dsp/library/filters/CrossoverSplitter.h"

namespace velmora {

void TSplitterBiquad::Design(bool highPass, double sinW, double cosW, double alpha) {
  // Dividing by 1 + alpha scales the leading feedback coefficient to 1, which is why Run needs no
  // division.
  const double k = 1.0 / (1.0 + alpha);
  if (highPass) {
    mB0 = 0.5 * (1.0 + cosW) * k;
    mB1 = -(1.0 + cosW) * k;
  } else {
    mB0 = 0.5 * (1.0 - cosW) * k;
    mB1 = (1.0 - cosW) * k;
  }
  mB2 = mB0;
  mA1 = -2.0 * cosW * k;
  mA2 = (1.0 - alpha) * k;
}

void TSplitterBiquad::Clear() {
  for (auto& channel : mState) channel[0] = channel[1] = 0.0;
}

template <int32_t kStages>
TLinkwitzRileySplitter<kStages>::TLinkwitzRileySplitter() {
  // Computes the first coefficients at the default rate, so the splitter can run before
  // SetSampleRate is called.
  SetSplitPosition(0.0f);
  Reset();
}

template <int32_t kStages>
void TLinkwitzRileySplitter<kStages>::SetSplitPosition(float x) {
  // A curve value of 0.5 gives 12 + 10994 = 11006 Hz. The unheld frequency is stored, so a later,
  // higher rate can reach it again.
  mSplitFrequency = 12.0 + 21988.0 * ExpCurveLookup(x);
  UpdateCoefficients();
}

template <int32_t kStages>
void TLinkwitzRileySplitter<kStages>::SetSampleRate(float rate) {
  // A rate that is not positive would give no design at all.
  if (!(rate > 0.0f)) return;
  mSampleRate = rate;
  UpdateCoefficients();
}

template <int32_t kStages>
double TLinkwitzRileySplitter<kStages>::DesignedFrequency() const {
  return HeldSplitFrequency(mSplitFrequency, mSampleRate);
}

template <int32_t kStages>
void TLinkwitzRileySplitter<kStages>::UpdateCoefficients() {
  const double w = 2.0 * std::numbers::pi * DesignedFrequency() / mSampleRate;
  const double sinW = std::sin(w);
  const double cosW = std::cos(w);
  for (int32_t stage = 0; stage < kStages; ++stage) {
    // The Butterworth pole pairs of order 2 x kStages: alpha = sin(w) / 2Q
    // with Q = 1 / (2 sin((2 stage + 1) pi / (4 kStages))).
    const double alpha =
        sinW * std::sin(double(2 * stage + 1) * std::numbers::pi / double(4 * kStages));
    // The sine above is 0.707 for one stage, and 0.383 and 0.924 for two. Both copies get the same
    // design, which makes each band a Butterworth filter applied twice.
    for (int32_t copy = 0; copy < 2; ++copy) {
      mLow[copy * kStages + stage].Design(false, sinW, cosW, alpha);
      mHigh[copy * kStages + stage].Design(true, sinW, cosW, alpha);
    }
  }
}

template <int32_t kStages>
void TLinkwitzRileySplitter<kStages>::Reset() {
  for (int32_t i = 0; i < kSections; ++i) {
    mLow[i].Clear();
    mHigh[i].Clear();
  }
}

template <int32_t kStages>
void TLinkwitzRileySplitter<kStages>::Process(const float* inLeft, const float* inRight,
                                              float* lowLeft, float* lowRight, float* highLeft,
                                              float* highRight, int32_t frames) {
  for (int32_t i = 0; i < frames; ++i) {
    // Read both inputs before any output overwrites them.
    const float left = inLeft[i];
    const float right = inRight[i];
    ProcessSample(left, right, &lowLeft[i], &lowRight[i], &highLeft[i], &highRight[i]);
  }
}

// The members are defined in this file and the header declares these instances extern, so another
// stage count needs a line in both places.
template class TLinkwitzRileySplitter<1>;
template class TLinkwitzRileySplitter<2>;

}  // namespace velmora
