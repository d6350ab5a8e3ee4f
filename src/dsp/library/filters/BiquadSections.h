#pragma once

#include <cstdint>
#include <utility>

#include "dsp/library/Rampable.h"
#include "foundation/memory/Array.h"
#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"

namespace velmora {

// A second-order section in direct form II with double-precision state,
// designed from a frequency (Hz), a gain (dB) and a bandwidth (a shelf's
// slope or a band's width in octaves) by one of the designs below.
class TBiquad : public TReferenceCountable {
 public:
  TBiquad() = default;

  // Designs when any argument differs from the last design's; the state is
  // kept.
  void SetParameters(float frequency, float gainDb, float bandwidth, float sampleRate);
  // Writes the five coefficients.
  virtual void Design(float frequency, float gainDb, float bandwidth, float sampleRate) = 0;
  // |H| at a frequency, limited to 0 .. rate / 2 - 1.
  float MagnitudeAt(float frequency) const;
  void ClearState() { mW1 = mW2 = 0.0; }

  double Process(double x) {
    const double w = x + mMinusA1 * mW1 + mMinusA2 * mW2;
    const double y = mB0 * w + mB1 * mW1 + mB2 * mW2;
    mW2 = mW1;
    mW1 = w;
    return y;
  }

  double MinusA1() const { return mMinusA1; }
  double MinusA2() const { return mMinusA2; }
  double B0() const { return mB0; }
  double B1() const { return mB1; }
  double B2() const { return mB2; }
  double W1() const { return mW1; }
  double W2() const { return mW2; }
  float SampleRate() const { return mSampleRate; }

 protected:
  // The cookbook's common terms: f limited to 1 .. fs/2 - 1, its cos and
  // sin, and A = 10^(gain / 40) by the fast float approximations.
  struct TTerms {
    double mW0;
    double mCos;
    double mSin;
    double mA;
  };
  static TTerms TermsFor(float frequency, float gainDb, float sampleRate);
  void Store(double b0, double b1, double b2, double a0, double a1, double a2);

  double mMinusA1 = 0.0;
  double mMinusA2 = 0.0;
  double mB0 = 0.0;
  double mB1 = 0.0;
  double mB2 = 0.0;
  double mW1 = 0.0;
  double mW2 = 0.0;
  float mFrequency = 0.0f;
  float mGain = 0.0f;
  float mBandwidth = 0.0f;
  float mSampleRate = 44100.0f;
  // The first SetParameters designs even when it repeats the initial
  // values, so no section runs on zero coefficients.
  bool mDesigned = false;
};

// Bandwidth: the shelf slope S. A slope whose square-root term turns
// negative designs with that term at 0.
class TLowShelfBiquad : public TBiquad {
 public:
  void Design(float frequency, float gainDb, float bandwidth, float sampleRate) override;
};

class THighShelfBiquad : public TBiquad {
 public:
  void Design(float frequency, float gainDb, float bandwidth, float sampleRate) override;
};

// Bandwidth in octaves, at least 441 / fs (0.01 octave at 44.1 kHz).
class TBandBiquad : public TBiquad {
 public:
  void Design(float frequency, float gainDb, float bandwidth, float sampleRate) override;
};

// N sections as an equaliser: a low shelf, N - 2 peaking bands and a high
// shelf, each band's gain, frequency and bandwidth smoothed by its own
// ramp. Bands at 0 dB that do not move are left out of the block.
class TMultiBandFilter : public TReferenceCountable {
 public:
  // Ramps set at once to 0 dB, the frequencies and the bandwidths; nothing
  // designed before the first block or SnapRamps.
  TMultiBandFilter(const float* frequencies, const float* bandwidths, int32_t bandCount,
                   float sampleRate);

  void SetGains(const float* gainsDb);
  void SetFrequencies(const float* frequencies);
  void SetBandwidths(const float* bandwidths);
  // Every ramp to its target, and every section designed there.
  void SnapRamps();
  // Clears every section, then SnapRamps.
  void Reset();
  // In place, samples in the engine's +-32768 scale.
  void Process(float* buffer, int32_t frames);

  int32_t BandCount() const { return mBandCount; }
  float SampleRate() const { return mSampleRate; }
  const TBiquad& Section(int32_t band) const { return *mBiquads[band]; }
  const TRampable<float>& GainRamp(int32_t band) const { return mGainRamps[band]; }
  const TRampable<float>& FrequencyRamp(int32_t band) const { return mFrequencyRamps[band]; }
  const TRampable<float>& BandwidthRamp(int32_t band) const { return mBandwidthRamps[band]; }

 private:
  bool IsMoving(int32_t band, float factor) const;

  TArray<TRampable<float>> mGainRamps;
  TArray<TRampable<float>> mFrequencyRamps;
  TArray<TRampable<float>> mBandwidthRamps;
  TArray<TPtr<TBiquad>> mBiquads;
  TList<std::pair<TBiquad*, int32_t>> mActiveBands;
  int32_t mBandCount = 0;
  float mSampleRate = 44100.0f;
};

}  // namespace velmora
