#pragma once

#include <cstdint>

#include "dsp/library/filters/CrossoverSplitter.h"

namespace velmora {

// One second-order section of a band splitter, in transposed direct form
// II and double precision, with a state pair per channel.
struct TSplitterBiquad {
  double mB0 = 0.0;
  double mB1 = 0.0;
  double mB2 = 0.0;
  double mA1 = 0.0;
  double mA2 = 0.0;
  double mState[2][2] = {};

  // The cookbook low- or high-pass at w = 2 pi f / fs with the given
  // alpha = sin(w) / 2Q; the state stays.
  void Design(bool highPass, double sinW, double cosW, double alpha);
  void Clear();
  float Run(int32_t channel, float x) {
    double* s = mState[channel];
    const double in = x;
    const double y = mB0 * in + s[0];
    s[0] = mB1 * in - mA1 * y + s[1];
    s[1] = mB2 * in - mA2 * y;
    return float(y);
  }
};

// Linkwitz-Riley splitters whose bands sum to an all-pass without
// inverting either: fourth order (each band two Butterworth sections of Q
// 1/sqrt 2) and eighth order (each band a fourth-order Butterworth filter
// twice). The split runs 12 Hz to 22000 Hz on the exponential curve, held
// just below half the rate; coefficients change without touching the
// state, so split glides do not click.
template <int32_t kStages>
class TLinkwitzRileySplitter {
 public:
  TLinkwitzRileySplitter();

  void SetSplitPosition(float x);
  void SetSampleRate(float rate);
  void UpdateCoefficients();
  void Reset();

  void ProcessSample(float inLeft, float inRight, float* lowLeft, float* lowRight, float* highLeft,
                     float* highRight) {
    *lowLeft = RunPath(mLow, 0, inLeft);
    *lowRight = RunPath(mLow, 1, inRight);
    *highLeft = RunPath(mHigh, 0, inLeft);
    *highRight = RunPath(mHigh, 1, inRight);
  }
  // An output may be an input of the same call.
  void Process(const float* inLeft, const float* inRight, float* lowLeft, float* lowRight,
               float* highLeft, float* highRight, int32_t frames);

  double SplitFrequency() const { return mSplitFrequency; }
  double DesignedFrequency() const;
  double SampleRate() const { return mSampleRate; }

 private:
  // Each path: the Butterworth stages, then the same stages again.
  static constexpr int32_t kSections = 2 * kStages;

  static float RunPath(TSplitterBiquad* path, int32_t channel, float x) {
    for (int32_t i = 0; i < kSections; ++i) x = path[i].Run(channel, x);
    return x;
  }

  TSplitterBiquad mLow[kSections];
  TSplitterBiquad mHigh[kSections];
  double mSplitFrequency = 12.0;
  double mSampleRate = 44100.0;
};

using TLR4Splitter = TLinkwitzRileySplitter<1>;
using TLR8Splitter = TLinkwitzRileySplitter<2>;

extern template class TLinkwitzRileySplitter<1>;
extern template class TLinkwitzRileySplitter<2>;

// The second-order splitter (its high band inverted) with the stereo
// calls of the Linkwitz-Riley ones, so that a pair of it splits like
// theirs.
class TLR2Splitter {
 public:
  void SetSplitPosition(float x) { mSplitter.SetSplitPosition(x); }
  void SetSampleRate(float rate) { mSplitter.SetSampleRate(rate); }
  void Reset() { mSplitter.Reset(); }

  void ProcessSample(float inLeft, float inRight, float* lowLeft, float* lowRight, float* highLeft,
                     float* highRight) {
    mSplitter.ProcessSample(0, inLeft, *lowLeft, *highLeft);
    mSplitter.ProcessSample(1, inRight, *lowRight, *highRight);
  }
  // An output may be an input of the same call.
  void Process(const float* inLeft, const float* inRight, float* lowLeft, float* lowRight,
               float* highLeft, float* highRight, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
      ProcessSample(inLeft[i], inRight[i], &lowLeft[i], &lowRight[i], &highLeft[i], &highRight[i]);
    }
  }

 private:
  TCrossoverSplitter mSplitter;
};

// The two splitters of a three-band split: the low split first, then the
// high split. Positions are set on each member.
template <typename TSplitter>
class TStereoSplitterPair {
 public:
  void SetSampleRate(int32_t rate) {
    mLow.SetSampleRate(float(rate));
    mHigh.SetSampleRate(float(rate));
  }
  void Reset() {
    mLow.Reset();
    mHigh.Reset();
  }

  TSplitter mLow;
  TSplitter mHigh;
};

}  // namespace velmora
