#pragma once

#include <cstdint>

namespace velmora {

// A second-order Linkwitz-Riley pair: two critically damped sections, low-
// and high-pass, sharing one denominator. The high band comes out inverted,
// so low + high is an all-pass of the input. Computed in double per sample;
// the split moves without clearing the state, so glides do not click.
class TCrossoverSplitter {
 public:
  TCrossoverSplitter();

  // x in 0..1 on the exponential curve: 10 Hz to 22040 Hz.
  void SetSplitPosition(float x);
  void SetSampleRate(float rate);
  // Recomputes the coefficients; the state stays.
  void UpdateCoefficients();
  void Reset();

  // One sample of channel 0 (left) or 1 (right).
  void ProcessSample(int32_t channel, float x, float& low, float& high) {
    const double in = x;
    double* s = mLowState[channel];
    const float lowOut = float(mCoefficients[kLowB0] * in + s[0]);
    s[0] = mCoefficients[kLowB1] * in - mCoefficients[kA1] * lowOut + s[1];
    s[1] = mCoefficients[kLowB2] * in - mCoefficients[kA2] * lowOut;
    s = mHighState[channel];
    const float highOut = float(mCoefficients[kHighB0] * in + s[0]);
    s[0] = mCoefficients[kHighB1] * in - mCoefficients[kA1] * highOut + s[1];
    s[1] = mCoefficients[kHighB2] * in - mCoefficients[kA2] * highOut;
    low = lowOut;
    high = -highOut;
  }

  // The split the position asks for.
  double SplitFrequency() const { return mSplitFrequency; }
  // The split the filters are designed at: held below half the rate, where
  // the pair stops being a low and a high band.
  double DesignedFrequency() const;
  double SampleRate() const { return mSampleRate; }

 private:
  enum : int32_t { kA1, kA2, kLowB0, kLowB1, kLowB2, kHighB0, kHighB1, kHighB2, kCoefficientCount };

  double mCoefficients[kCoefficientCount] = {};
  double mLowState[2][2] = {};
  double mHighState[2][2] = {};
  double mSplitFrequency = 10.0;
  double mSampleRate = 44100.0;
};

// The highest split a design at the given rate accepts, just below half
// the rate; shared by the band splitters so that all kinds stay stable.
double HeldSplitFrequency(double frequency, double sampleRate);

}  // namespace velmora
