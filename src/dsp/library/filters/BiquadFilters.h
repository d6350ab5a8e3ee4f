#pragma once

#include <cstdint>

namespace velmora {

// A stereo biquad on the Audio EQ Cookbook's coefficients, transposed
// direct form II with double-precision state. Kinds: 0 low-pass, 1 high-
// pass, 2 band-pass (constant skirt gain), 3 band-pass (0 dB peak), 4 notch,
// 5 all-pass, 6 peaking, 7 low shelf, 8 high shelf; others give silence.
class TRbjBiquad {
 public:
  TRbjBiquad() = default;

  // Repeated arguments return at once, so users design every block.
  void Design(int32_t kind, double frequency, double sampleRate, double q, double gainDb);
  void ProcessStereo(float* left, float* right, int32_t frames);
  // One sample through one channel's state (0 left, 1 right), for users
  // that filter a detector signal frame by frame.
  double Tick(int channel, double x) {
    double* s = channel == 0 ? mLeftState : mRightState;
    const double y = mB0 * x + s[0];
    s[0] = mB1 * x - mA1 * y + s[1];
    s[1] = mB2 * x - mA2 * y;
    return y;
  }
  void Reset();
  // The linear magnitude of the design at a frequency.
  double MagnitudeAt(double frequency) const;

  double mB0 = 0.0, mB1 = 0.0, mB2 = 0.0;
  // a0 before the normalisation.
  double mA0 = 0.0;
  double mA1 = 0.0, mA2 = 0.0;

 private:
  double ClampFrequency(double frequency) const;

  int32_t mKind = -1;
  double mFrequency = 0.0;
  double mSampleRate = 0.0;
  double mQ = 0.0;
  double mGain = 0.0;
  // z1, z2 and two reserved doubles per channel.
  double mLeftState[4] = {};
  double mRightState[4] = {};
};

// A trapezoidal-integration state-variable filter whose output weighs its
// low-, band- and high-pass taps. Kinds: 0 low-pass, 1 high-pass, 2 band-
// pass, 3 band-pass (0 dB peak), 4 band-reject, 5 (unit response), 6 peak,
// 7 low shelf, 8 high shelf; others give silence. The quality runs 0..4.
class TTptFilter {
 public:
  TTptFilter() = default;

  void Design(int32_t kind, double frequency, double sampleRate, double q, double gainDb);
  // Runs the left state, then copies it into the right one.
  void ProcessMono(float* buffer, int32_t frames);
  void ProcessStereo(float* left, float* right, int32_t frames);
  void Reset();
  // Magnitude response curve at the stored sample rate.
  void ComputeResponse(float* response, int32_t count);

  // One sample through one channel's state (0 left, 1 right).
  double Tick(int channel, double x) {
    double& s1 = mS1[channel];
    double& s2 = mS2[channel];
    const double hp = (x - mK * s1 - mG * s1 - s2) * mH;
    const double bp = mG * hp + s1;
    s1 = mG * hp + bp;
    const double lp = mG * bp + s2;
    s2 = mG * bp + lp;
    return mLowWeight * lp + mBandWeight * bp + mHighWeight * hp;
  }
  void CopyLeftStateToRight() {
    mS1[1] = mS1[0];
    mS2[1] = mS2[0];
  }

 private:
  int32_t mKind = -1;
  double mFrequency = 0.0;
  double mSampleRate = 44100.0;
  double mQ = 0.0;
  double mGain = 0.0;
  double mG = 0.0;
  double mH = 0.0;
  double mK = 0.0;
  double mLowWeight = 0.0;
  double mBandWeight = 0.0;
  double mHighWeight = 0.0;
  double mS1[2] = {};
  double mS2[2] = {};
};

// 10^(gain / 20) in single precision by the fast power of two; exactly 1
// at 0 dB, 0 at -200 dB and below.
double ShelfGain(double gainDb);

}  // namespace velmora
