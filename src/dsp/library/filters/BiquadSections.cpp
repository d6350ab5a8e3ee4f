/*
 * Designs second-order sections and chains them into an equaliser whose settings glide.
 * SetParameters compares its arguments with the last design and, when they differ, calls the
 * subclass's Design, which takes shared terms from TermsFor and hands raw coefficients to Store.
 * The equaliser's setters only move ramp targets; Process advances the ramps, redesigns the
 * sections as they move and passes each sample through the active sections in series. SnapRamps
 * skips the glide and designs each section at its targets.
 */
#include "dsp/library/filters/BiquadSections.h"

#include <cmath>
#include <complex>
#include <numbers>

#include "dsp/library/FastMath.h"
#include "dsp/library/Ramps.h"

namespace velmora {

void TBiquad::SetParameters(float frequency, float gainDb, float bandwidth, float sampleRate) {
  if (mDesigned && frequency == mFrequency && gainDb == mGain && bandwidth == mBandwidth &&
      sampleRate == mSampleRate) {
    return;
  }
  mDesigned = true;
  mFrequency = frequency;
  mGain = gainDb;
  mBandwidth = bandwidth;
  mSampleRate = sampleRate;
  Design(frequency, gainDb, bandwidth, sampleRate);
}

float TBiquad::MagnitudeAt(float frequency) const {
  // Keeps the query just under half the rate: 22049 Hz at 44.1 kHz.
  const double top = double(mSampleRate) / 2.0 - 1.0;
  const double f = frequency < 0.0f ? 0.0 : (frequency > top ? top : double(frequency));
  const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / mSampleRate);
  const std::complex<double> z2 = z1 * z1;
  const std::complex<double> numerator = mB0 + mB1 * z1 + mB2 * z2;
  // The feedback coefficients are stored negated, hence the minus signs.
  const std::complex<double> denominator = 1.0 - mMinusA1 * z1 - mMinusA2 * z2;
  const double power = std::norm(denominator);
  return power > 0.0 ? float(std::abs(numerator) / std::sqrt(power)) : 0.0f;
}

TBiquad::TTerms TBiquad::TermsFor(float frequency, float gainDb, float sampleRate) {
  const float top = sampleRate / 2.0f - 1.0f;
  // At audio rates this keeps w0 strictly between 0 and pi, so sin w0 stays above zero; the band
  // design divides by it.
  const float f = frequency > top ? top : (frequency < 1.0f ? 1.0f : frequency);
  TTerms terms;
  terms.mW0 = 2.0 * std::numbers::pi * double(f) / double(sampleRate);
  terms.mCos = std::cos(terms.mW0);
  terms.mSin = std::sin(terms.mW0);
  // gain / 40 x log2(10) is the exponent: +12 dB gives 0.3 x 3.32 = 0.997 and A of about 1.995.
  // A^2 is then the full linear gain, about 3.98.
  terms.mA = FastPow2((gainDb * 0.025f) * FastLog2(10.0f));
  return terms;
}

// Normalises by a0, which must not be zero, and negates a1 and a2 so that Process only adds.
void TBiquad::Store(double b0, double b1, double b2, double a0, double a1, double a2) {
  mB0 = b0 / a0;
  mB1 = b1 / a0;
  mB2 = b2 / a0;
  mMinusA1 = -a1 / a0;
  mMinusA2 = -a2 / a0;
}

namespace {

// sin w0 x sqrt((A^2 + 1) / S - (A - 1)^2): 2 sqrt(A) alpha of the shelves.
// Steep slopes at large gains would take the root of a negative number;
// they design with the term at 0 instead.
double ShelfSectionK(double a, double sn, double slope) {
  // With slope 1 this reduces to 2A. For A = 2 it is 5 / S - 1, which is 4 at S = 1 and reaches
  // zero at S = 5; steeper slopes take the 0 branch.
  const double argument = (a * a + 1.0) / slope - (a - 1.0) * (a - 1.0);
  return argument > 0.0 ? sn * std::sqrt(argument) : 0.0;
}

}  // namespace

void TLowShelfBiquad::Design(float frequency, float gainDb, float bandwidth, float sampleRate) {
  const TTerms t = TermsFor(frequency, gainDb, sampleRate);
  const double a = t.mA, cs = t.mCos;
  const double k = ShelfSectionK(a, t.mSin, bandwidth);
  // At 0 Hz the numerator sums to 4 A^2 (1 - cos w0) and the denominator to 4 (1 - cos w0), so the
  // low end gets the full gain A^2, while the gain at half the rate is 1.
  Store(a * ((a + 1.0) - (a - 1.0) * cs + k), 2.0 * a * ((a - 1.0) - (a + 1.0) * cs),
        a * ((a + 1.0) - (a - 1.0) * cs - k), (a + 1.0) + (a - 1.0) * cs + k,
        -2.0 * ((a - 1.0) + (a + 1.0) * cs), (a + 1.0) + (a - 1.0) * cs - k);
}

void THighShelfBiquad::Design(float frequency, float gainDb, float bandwidth, float sampleRate) {
  const TTerms t = TermsFor(frequency, gainDb, sampleRate);
  const double a = t.mA, cs = t.mCos;
  const double k = ShelfSectionK(a, t.mSin, bandwidth);
  // The low shelf with the signs of the cosine and of the odd coefficients turned, which moves the
  // full gain to half the rate and leaves 0 Hz at 1.
  Store(a * ((a + 1.0) + (a - 1.0) * cs + k), -2.0 * a * ((a - 1.0) + (a + 1.0) * cs),
        a * ((a + 1.0) + (a - 1.0) * cs - k), (a + 1.0) - (a - 1.0) * cs + k,
        2.0 * ((a - 1.0) - (a + 1.0) * cs), (a + 1.0) - (a - 1.0) * cs - k);
}

void TBandBiquad::Design(float frequency, float gainDb, float bandwidth, float sampleRate) {
  const TTerms t = TermsFor(frequency, gainDb, sampleRate);
  const double narrowest = 441.0 / double(sampleRate);
  const double octaves = double(bandwidth) < narrowest ? narrowest : double(bandwidth);
  // w0 / sin w0 makes up for the bilinear transform's squeezing of bands near half the rate. At
  // low frequencies it is about 1, so one octave gives alpha = 0.354 sin w0, a Q of about 1.41.
  const double alpha = t.mSin * std::sinh(std::numbers::ln2 / 2.0 * octaves * t.mW0 / t.mSin);
  Store(1.0 + alpha * t.mA, -2.0 * t.mCos, 1.0 - alpha * t.mA, 1.0 + alpha / t.mA, -2.0 * t.mCos,
        1.0 - alpha / t.mA);
}

TMultiBandFilter::TMultiBandFilter(const float* frequencies, const float* bandwidths,
                                   int32_t bandCount, float sampleRate)
    : mBandCount(bandCount > 0 ? bandCount : 0), mSampleRate(sampleRate) {
  mGainRamps.SetSize(mBandCount);
  mFrequencyRamps.SetSize(mBandCount);
  mBandwidthRamps.SetSize(mBandCount);
  mBiquads.SetSize(mBandCount);
  // Process appends a band at most once per block, so this is room enough for its list.
  mActiveBands.Reserve(mBandCount);
  for (int32_t band = 0; band < mBandCount; ++band) {
    // Process scales the step by the sample-rate factor and advances the ramp by it once per
    // sample. Frequency takes a quarter of the step used for gain and bandwidth.
    mGainRamps[band].SetStep(1.0f / 32.0f);
    mGainRamps[band].SetCurrentAndTarget(0.0f);
    mFrequencyRamps[band].SetStep(1.0f / 128.0f);
    mFrequencyRamps[band].SetCurrentAndTarget(frequencies[band]);
    mBandwidthRamps[band].SetStep(1.0f / 32.0f);
    mBandwidthRamps[band].SetCurrentAndTarget(bandwidths[band]);
    // The first test wins when there is a single band, which becomes a low shelf; two bands give
    // the two shelves and no peaking band.
    if (band == 0) {
      mBiquads[band] = new TLowShelfBiquad();
    } else if (band == mBandCount - 1) {
      mBiquads[band] = new THighShelfBiquad();
    } else {
      mBiquads[band] = new TBandBiquad();
    }
  }
}

// Reads BandCount() values and sets targets only; the sections follow in Process or SnapRamps.
void TMultiBandFilter::SetGains(const float* gainsDb) {
  for (int32_t band = 0; band < mBandCount; ++band) mGainRamps[band].SetTarget(gainsDb[band]);
}

void TMultiBandFilter::SetFrequencies(const float* frequencies) {
  for (int32_t band = 0; band < mBandCount; ++band)
    mFrequencyRamps[band].SetTarget(frequencies[band]);
}

void TMultiBandFilter::SetBandwidths(const float* bandwidths) {
  for (int32_t band = 0; band < mBandCount; ++band)
    mBandwidthRamps[band].SetTarget(bandwidths[band]);
}

void TMultiBandFilter::SnapRamps() {
  for (int32_t band = 0; band < mBandCount; ++band) {
    mGainRamps[band].Finish();
    mFrequencyRamps[band].Finish();
    mBandwidthRamps[band].Finish();
    // Changes coefficients but keeps the section's state; Reset clears that first.
    mBiquads[band]->SetParameters(mFrequencyRamps[band].mTarget, mGainRamps[band].mTarget,
                                  mBandwidthRamps[band].mTarget, mSampleRate);
  }
}

void TMultiBandFilter::Reset() {
  for (int32_t band = 0; band < mBandCount; ++band) mBiquads[band]->ClearState();
  SnapRamps();
}

bool TMultiBandFilter::IsMoving(int32_t band, float factor) const {
  return !mGainRamps[band].IsSettled(factor) || !mFrequencyRamps[band].IsSettled(factor) ||
         !mBandwidthRamps[band].IsSettled(factor);
}

void TMultiBandFilter::Process(float* buffer, int32_t frames) {
  // Full scale, 32768, becomes 0.5 inside the sections. They are linear, so kOut restores the
  // level exactly, but W1() and W2() read in the scaled-down units.
  constexpr double kIn = 1.0 / 65536.0;
  constexpr double kOut = 65536.0;
  const float factor = DspSampleRateFactor();
  mActiveBands.ClearCount();
  bool moving = false;
  for (int32_t band = 0; band < mBandCount; ++band) {
    const bool bandMoving = IsMoving(band, factor);
    moving = moving || bandMoving;
    // At 0 dB A is 1 and a section's numerator equals its denominator, so a settled flat band can
    // be skipped. One still gliding towards 0 dB stays in until its ramps settle.
    if (bandMoving || std::fabs(mGainRamps[band].mTarget) > 1e-6f) {
      mActiveBands.Append({mBiquads[band].Get(), band});
    }
  }
  const int32_t active = mActiveBands.Count();
  if (active == 0) return;

  int32_t i = 0;
  // The ramp phase: designs follow the ramps sample by sample until no
  // active band moves any more.
  while (moving && i < frames) {
    // Raised again below by a band that still moves after its step. A glide longer than the block
    // goes on in the next call, which tests the ramps afresh.
    moving = false;
    double x = double(buffer[i]) * kIn;
    for (int32_t n = 0; n < active; ++n) {
      const int32_t band = mActiveBands[n].second;
      TRampable<float>& gain = mGainRamps[band];
      TRampable<float>& frequency = mFrequencyRamps[band];
      TRampable<float>& bandwidth = mBandwidthRamps[band];
      gain.Advance(factor * gain.mStep);
      frequency.Advance(factor * frequency.mStep);
      bandwidth.Advance(factor * bandwidth.mStep);
      moving = moving || IsMoving(band, factor);
      // Runs after the ramps advance, so the sample on which the last one settles is still
      // designed before the loop ends. Bands whose values did not change return early.
      mActiveBands[n].first->SetParameters(frequency.mCurrent, gain.mCurrent, bandwidth.mCurrent,
                                           mSampleRate);
      x = mActiveBands[n].first->Process(x);
    }
    buffer[i] = float(x * kOut);
    ++i;
  }
  // The coefficients are now fixed for the rest of the block, so only the filtering remains.
  for (; i < frames; ++i) {
    double x = double(buffer[i]) * kIn;
    for (int32_t n = 0; n < active; ++n) x = mActiveBands[n].first->Process(x);
    buffer[i] = float(x * kOut);
  }
}

}  // namespace velmora
