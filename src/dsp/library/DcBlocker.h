#pragma once

#include <cstdint>

namespace velmora {

// A first-order DC-blocking high-pass, y = x - x1 + R y1, with its pole
// R = 1 - 2 pi / rate just below 1 (about 1 Hz). Computed in double, in
// place on float blocks; the left state serves mono blocks.
class TDcBlocker {
 public:
  // Cleared, set for 44100 Hz.
  TDcBlocker();

  // A rate at which the pole would leave the unit circle (pi or less, or
  // no number) is refused.
  void SetSampleRate(double rate);
  double Pole() const { return mPole; }

  void ProcessMono(float* buffer, int32_t frames);
  void ProcessStereo(float* left, float* right, int32_t frames);
  // One sample of channel 0 (left) or 1 (right), for owners that stay in
  // double between their own step and this one.
  double ProcessSample(int32_t channel, double x) {
    double& y1 = channel == 0 ? mY1Left : mY1Right;
    double& x1 = channel == 0 ? mX1Left : mX1Right;
    const double y = x - x1 + mPole * y1;
    x1 = x;
    y1 = y;
    return y;
  }
  void Reset();

 private:
  double mPole = 0.0;
  double mY1Left = 0.0;
  double mX1Left = 0.0;
  double mY1Right = 0.0;
  double mX1Right = 0.0;
};

// A hyperbolic soft clip: samples within the knee pass unchanged, larger
// ones bend towards the ceiling without reaching it. The curve is
// continuous with slope 1 at the knee and odd.
class TSoftClipper {
 public:
  TSoftClipper() = default;

  double Clip(double x) const {
    if (x > mKnee) {
      return mCeiling - (mCeiling - mKnee) * (mCeiling - mKnee) / (mCeiling - 2.0 * mKnee + x);
    }
    if (x < -mKnee) {
      return -(mCeiling - (mCeiling - mKnee) * (mCeiling - mKnee) / (mCeiling - 2.0 * mKnee - x));
    }
    return x;
  }

  double Ceiling() const { return mCeiling; }
  double Knee() const { return mKnee; }

 private:
  double mCeiling = 32767.0;
  // 0.85 of full scale, taken from the single-precision 0.85.
  double mKnee = 32767.0 * double(0.85f);
};

}  // namespace velmora
