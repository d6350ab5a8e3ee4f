/*
 * Designs and runs two second-order stereo filters, one a plain biquad and the other a pair of
 * trapezoidal integrators with weighted taps. In both, Design turns kind, frequency, rate, quality
 * and gain into coefficients, and returns early when the arguments repeat. The processing calls
 * read those coefficients and carry each channel's state from block to block; Design leaves that
 * state alone, so a filter can be retuned while it runs. Design has to come first, because the
 * initial coefficients are zero and give silence.
 */
#include "dsp/library/filters/BiquadFilters.h"

#include <algorithm>
#include <cmath>

#include "dsp/library/FastMath.h"
#include "dsp/library/Fft.h"
#include "dsp/library/SetUpMemory.h"

namespace velmora {

// ---- TRbjBiquad

double TRbjBiquad::ClampFrequency(double frequency) const {
  return std::clamp(frequency, 0.0001 * mSampleRate, 0.45 * mSampleRate);
}

void TRbjBiquad::Design(int32_t kind, double frequency, double sampleRate, double q,
                        double gainDb) {
  if (!StoreSetUp(std::tie(mKind, mFrequency, mSampleRate, mQ, mGain), kind, frequency,
                  sampleRate, q, gainDb))
    return;

  // StoreSetUp has already put the new rate in mSampleRate, which ClampFrequency reads; clamping
  // before the store would use the last design's limits. At 48 kHz they are 4.8 Hz and 21600 Hz.
  const double w0 = 2.0 * M_PI * ClampFrequency(frequency) / sampleRate;
  const double cosW0 = std::cos(w0);
  const double sinW0 = std::sin(w0);
  double b0 = 0.0, b1 = 0.0, b2 = 0.0, a0 = 0.0, a1 = 0.0, a2 = 0.0;
  if (kind >= 0 && kind <= 5) {
    const double alpha = sinW0 / (2.0 * std::max(q, 0.0001));
    a0 = 1.0 + alpha;
    a1 = -2.0 * cosW0;
    a2 = 1.0 - alpha;
    switch (kind) {
      case 0:
        b0 = b2 = (1.0 - cosW0) / 2.0;
        b1 = 1.0 - cosW0;
        break;
      case 1:
        b0 = b2 = (1.0 + cosW0) / 2.0;
        b1 = -(1.0 + cosW0);
        break;
      case 2:
        // sin w0 / 2 is q x alpha, so the centre gain is q here and 1 in the next case.
        b0 = sinW0 / 2.0;
        b2 = -sinW0 / 2.0;
        break;
      case 3:
        b0 = alpha;
        b2 = -alpha;
        break;
      case 4:
        b0 = 1.0;
        b1 = -2.0 * cosW0;
        b2 = 1.0;
        break;
      default:
        b0 = 1.0 - alpha;
        b1 = -2.0 * cosW0;
        b2 = 1.0 + alpha;
        break;
    }
  } else if (kind >= 6 && kind <= 8) {
    // The square root of the linear gain: +12 dB gives about 1.995, and the peak's centre gain,
    // (alpha x a) / (alpha / a) = a^2, is about 3.98.
    const double a = std::pow(10.0, gainDb * 0.025);
    const double shelfQ = std::max(q, 0.04);
    const double alpha = sinW0 / (2.0 * shelfQ);
    if (kind == 6) {
      b0 = 1.0 + alpha * a;
      b1 = -2.0 * cosW0;
      b2 = 1.0 - alpha * a;
      a0 = 1.0 + alpha / a;
      a1 = -2.0 * cosW0;
      a2 = 1.0 - alpha / a;
    } else {
      const double twoSqrtAAlpha = std::sqrt(a) * sinW0 / shelfQ;
      // The high shelf is the low shelf with the cosine's sign turned.
      const double c = kind == 7 ? cosW0 : -cosW0;
      b0 = a * ((a + 1.0) - (a - 1.0) * c + twoSqrtAAlpha);
      b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * c);
      b2 = a * ((a + 1.0) - (a - 1.0) * c - twoSqrtAAlpha);
      a0 = (a + 1.0) + (a - 1.0) * c + twoSqrtAAlpha;
      a1 = -2.0 * ((a - 1.0) + (a + 1.0) * c);
      a2 = (a + 1.0) + (a - 1.0) * c - twoSqrtAAlpha;
      // Turning the cosine's sign mirrors the response about a quarter of the sample rate; the
      // mirror is complete only when the odd coefficients change sign too.
      if (kind == 8) {
        b1 = -b1;
        a1 = -a1;
      }
    }
  }
  mA0 = a0;
  // An unknown kind leaves a0 at 0 and takes the other branch, which avoids dividing by zero; the
  // output is silent once the two state values have drained.
  if (a0 != 0.0) {
    mB0 = b0 / a0;
    mB1 = b1 / a0;
    mB2 = b2 / a0;
    mA1 = a1 / a0;
    mA2 = a2 / a0;
  } else {
    mB0 = mB1 = mB2 = mA1 = mA2 = 0.0;
  }
}

void TRbjBiquad::ProcessStereo(float* left, float* right, int32_t frames) {
  float* channels[2] = {left, right};
  double* states[2] = {mLeftState, mRightState};
  for (int c = 0; c < 2; ++c) {
    float* buffer = channels[c];
    // The recurrence is the same as in Tick, and the state goes back after the loop, so block and
    // single-sample calls can follow each other on one channel.
    double z1 = states[c][0];
    double z2 = states[c][1];
    for (int32_t i = 0; i < frames; ++i) {
      const double x = buffer[i];
      const double y = mB0 * x + z1;
      z1 = mB1 * x - mA1 * y + z2;
      z2 = mB2 * x - mA2 * y;
      buffer[i] = float(y);
    }
    states[c][0] = z1;
    states[c][1] = z2;
  }
}

void TRbjBiquad::Reset() {
  std::fill(mLeftState, mLeftState + 4, 0.0);
  std::fill(mRightState, mRightState + 4, 0.0);
}

double TRbjBiquad::MagnitudeAt(double frequency) const {
  const double w = 2.0 * M_PI * ClampFrequency(frequency) / mSampleRate;
  const double cosW = std::cos(w);
  const double cos2W = std::cos(2.0 * w);
  // |b0 + b1 z^-1 + b2 z^-2|^2 on the unit circle, multiplied out into cosines. The denominator is
  // the same sum with a0 = 1.
  const double numerator = mB0 * mB0 + mB1 * mB1 + mB2 * mB2 +
                           2.0 * (mB0 + mB2) * mB1 * cosW + 2.0 * mB0 * mB2 * cos2W;
  const double denominator =
      1.0 + mA1 * mA1 + mA2 * mA2 + 2.0 * (1.0 + mA2) * mA1 * cosW + 2.0 * mA2 * cos2W;
  if (numerator > 0.0 && denominator > 0.0) return std::sqrt(numerator / denominator);
  return 0.0;
}

// ---- TTptFilter

namespace {

// The damping that gives a band of the given width in octaves around f.
double BandwidthDamping(double octaves, double frequency, double sampleRate, double g) {
  // r is the prewarped lower band edge over the prewarped centre, and the root below reduces to
  // |1/r - r|. One octave at a low frequency gives r = 0.707 and a damping of about 0.707, which
  // is a Q of 1.41.
  const double r = std::tan(std::pow(2.0, -octaves / 2.0) * M_PI * frequency / sampleRate) / g;
  return 2.0 * std::sqrt((1.0 - r * r) * (1.0 - r * r) / (4.0 * r * r));
}

}  // namespace

double ShelfGain(double gainDb) {
  if (gainDb == 0.0) return 1.0;
  if (gainDb <= -200.0) return 0.0;
  // 1.442695 is 1 / ln 2, which turns the natural exponent into a power of two: -6 dB gives
  // 2^-0.997, about 0.501.
  return FastPow2(float(gainDb * (std::log(10.0) * 0.05) * 1.442695));
}

void TTptFilter::Design(int32_t kind, double frequency, double sampleRate, double q,
                        double gainDb) {
  if (!StoreSetUp(std::tie(mKind, mFrequency, mSampleRate, mQ, mGain), kind, frequency,
                  sampleRate, q, gainDb))
    return;

  // The upper limit keeps the tangent below its pole at half the sample rate.
  const double f = std::clamp(frequency, 0.0001 * sampleRate, 0.49 * sampleRate);
  double g = std::tan(M_PI * f / sampleRate);
  // Damping is 1 / Q: quality 0..4 maps to a Q of 0.2..4, so k falls from 5 to 0.25. Kinds 3 to 8
  // replace this value.
  double k = 1.0 / (q * 0.25 * 3.8 + 0.2);
  double low = 0.0, band = 0.0, high = 0.0;
  switch (kind) {
    case 0:
      low = 1.0;
      break;
    case 1:
      high = 1.0;
      break;
    case 2:
      band = 1.0;
      break;
    case 3:
      // The width shrinks as quality rises: 4 octaves at q = 0, 0.2 at q = 4.
      k = BandwidthDamping((4.0 - q) * 0.25 * 3.8 + 0.2, f, sampleRate, g);
      band = k;
      break;
    case 4:
      k = BandwidthDamping((4.0 - q) * 0.25 * 7.7 + 0.3, f, sampleRate, g);
      low = high = 1.0;
      break;
    case 5:
      k = BandwidthDamping(q, f, sampleRate, g);
      low = high = 1.0;
      band = k;
      break;
    case 6: {
      const double octaves = q * 0.25 * 3.7 + 0.3;
      k = BandwidthDamping(octaves, f, sampleRate, g);
      low = high = 1.0;
      // At the centre the low and high taps cancel and the band tap has gain 1 / k, so the peak's
      // linear gain equals its width in octaves: 0.3 at q = 0, 4 at q = 4. gainDb plays no part.
      band = k * octaves;
      break;
    }
    case 7:
    case 8: {
      k = 1.0 / (q * 0.25 * 3.85 + 0.15);
      const double shelfGain = ShelfGain(gainDb);
      // A shelf of -200 dB or lower has no gain to divide by; the smallest
      // gain above it keeps the prewarp finite.
      g /= std::pow(shelfGain > 0.0 ? shelfGain : 1e-10, 0.25);
      low = kind == 7 ? shelfGain : 1.0;
      band = k;
      high = kind == 8 ? shelfGain : 1.0;
      break;
    }
    default:
      break;
  }
  mG = g;
  mK = k;
  // Solves the feedback loop within one sample, so Tick gets the high-pass tap directly from the
  // input and the two states.
  mH = 1.0 / (1.0 + g * k + g * g);
  mLowWeight = low;
  mBandWeight = band;
  mHighWeight = high;
}

void TTptFilter::ProcessMono(float* buffer, int32_t frames) {
  for (int32_t i = 0; i < frames; ++i) buffer[i] = float(Tick(0, buffer[i]));
  CopyLeftStateToRight();
}

void TTptFilter::ProcessStereo(float* left, float* right, int32_t frames) {
  for (int32_t i = 0; i < frames; ++i) left[i] = float(Tick(0, left[i]));
  for (int32_t i = 0; i < frames; ++i) right[i] = float(Tick(1, right[i]));
}

void TTptFilter::Reset() {
  mS1[0] = mS1[1] = 0.0;
  mS2[0] = mS2[1] = 0.0;
}

void TTptFilter::ComputeResponse(float* response, int32_t count) {
  // The samples run through the left channel's own state, so a call starts from what that state
  // holds and changes it.
  ResponseFromImpulse([this](float x) { return float(Tick(0, x)); }, response, count,
                      mSampleRate);
}

}  // namespace velmora
