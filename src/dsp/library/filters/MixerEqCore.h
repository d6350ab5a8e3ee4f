#pragma once

#include <cstdint>

#include "dsp/library/Rampable.h"

namespace velmora {

// The sections of a console-style three-band equaliser. Boosting adds a
// filtered copy of the signal; cutting blends the signal toward a filter
// whose corner moves with the cut; the blend is |gain| / 18. Each section's
// filter state is cleared where its gain crosses 0 (boost and cut run
// different structures).

// What the three sections share: the gain ramp, the blend and the choice
// by the gain's sign between boost and cut. TSection gives Clear(); the
// source holds each section's coefficients and steps.
template <typename TSection>
struct TMixerEqSection {
  TMixerEqSection() { mGainRamp.SetStep(1.0f / 256.0f); }
  // Advances the ramps one step and follows them.
  void Update(float rateFactor);
  // A gain of 0 passes the samples as they are.
  double Process(double x);
  // At the current coefficients, the gain's sign looked at once.
  void ProcessBlock(float* buffer, int32_t frames);

  TRampable<float> mGainRamp;
  double mMix = 0.0;
};

// The shelves' boost: the signal plus mBoost times what a one-pole filter
// at TShelf::kBoostCorner Hz (on mS) takes away from it or passes.
template <typename TShelf>
struct TMixerEqShelf : TMixerEqSection<TShelf> {
  float mSampleRate = 44100.0f;
  double mC = 0.0;
  double mBoost = 0.0;
  double mS = 0.0;
};

struct TMixerEqHighShelf : TMixerEqShelf<TMixerEqHighShelf> {
  static constexpr double kBoostCorner = 10500.0;
  void Clear() { mS = mW1 = mW2 = 0.0; }

  double mT = 0.0;
  // The cut's recursion over its denominator (t + 1)^2, kept by the update.
  double mCutScale = 0.0;
  double mCutW1 = 0.0;
  double mCutW2 = 0.0;
  double mW1 = 0.0;
  double mW2 = 0.0;
};

struct TMixerEqLowShelf : TMixerEqShelf<TMixerEqLowShelf> {
  static constexpr double kBoostCorner = 70.0;
  void Clear() { mS = mS1 = mS2 = 0.0; }

  double mS1 = 0.0;
  double mS2 = 0.0;
};

struct TMixerEqPeak : TMixerEqSection<TMixerEqPeak> {
  TMixerEqPeak() {
    mFrequencyRamp.SetStep(1.0f / 512.0f);
    mQRamp.SetStep(1.0f / 256.0f);
  }
  void Clear() { mW1 = mW2 = mL1 = mL2 = mH1 = mH2 = 0.0; }
  bool IsMoving(float rateFactor) const {
    return !mGainRamp.IsSettled(rateFactor) || !mFrequencyRamp.IsSettled(rateFactor) ||
           !mQRamp.IsSettled(rateFactor);
  }

  TRampable<float> mFrequencyRamp;
  TRampable<float> mQRamp;
  double mSampleRate = 44100.0;
  double mCLow = 0.0;
  double mCHigh = 0.0;
  double mT = 0.0;
  double mQ = 0.0;
  // Centre in Hz: 400 + 3000 x (frequency parameter)^2.
  double mF = 0.0;
  double mA = 0.0;
  double mK = 0.0;
  double mG = 0.0;
  // The boost's recursion over its denominator t^2 + 1 + d, kept by the
  // update, and the band-pass gain A d.
  double mBoostScale = 0.0;
  double mBoostW1 = 0.0;
  double mBoostW2 = 0.0;
  double mBoostGain = 0.0;
  double mW1 = 0.0;
  double mW2 = 0.0;
  double mL1 = 0.0;
  double mL2 = 0.0;
  double mH1 = 0.0;
  double mH2 = 0.0;
};

// The mixer EQ's signal path: a high shelf, a low shelf and a sweepable mid
// band per channel, gains in dB, mid frequency and Q normalised 0..1, every
// control smoothed per sample. Resting bands with a gain of 0 cost nothing.
class TMixerEqCore {
 public:
  TMixerEqCore();

  // Rates below 44100 run at 44100.
  void SetSampleRate(float rate);
  float SampleRate() const { return mSampleRate; }

  void SetHighGainTarget(float gainDb);
  void SetLowGainTarget(float gainDb);
  void SetMidGainTarget(float gainDb);
  void SetMidFrequencyTarget(float value);
  void SetMidQTarget(float value);
  // At once, for the response view.
  void SetHighGain(float gainDb);
  void SetLowGain(float gainDb);
  void SetMidGain(float gainDb);
  void SetMidFrequency(float value);
  void SetMidQ(float value);

  // The left and right ramp of one control, for the owner's ramp handling.
  struct TRampPair {
    TRampable<float>* mpLeft;
    TRampable<float>* mpRight;
  };
  TRampPair HighShelfPair() { return {&mHighShelves[0].mGainRamp, &mHighShelves[1].mGainRamp}; }
  TRampPair LowShelfPair() { return {&mLowShelves[0].mGainRamp, &mLowShelves[1].mGainRamp}; }
  TRampPair PeakPair() { return {&mPeaks[0].mGainRamp, &mPeaks[1].mGainRamp}; }
  TRampPair PeakFrequencyPair() { return {&mPeaks[0].mFrequencyRamp, &mPeaks[1].mFrequencyRamp}; }
  TRampPair PeakQPair() { return {&mPeaks[0].mQRamp, &mPeaks[1].mQRamp}; }

  // In place; mono runs the left sections only.
  void ProcessMono(float* buffer, int32_t frames);
  void ProcessStereo(float* left, float* right, int32_t frames);
  // Clears all six sections' states; ramps and coefficients stay.
  void Reset();
  // Linear magnitudes at count log-spaced points from 20 Hz to 20 kHz, from
  // the left sections' own steps. For views, never on the audio thread.
  void ComputeResponse(float* response, int32_t count);
  // One sample through the left high shelf, low shelf and peak.
  float ProcessSampleLeft(float sample);

  const TMixerEqHighShelf& HighShelf(int32_t channel) const { return mHighShelves[channel]; }
  const TMixerEqLowShelf& LowShelf(int32_t channel) const { return mLowShelves[channel]; }
  const TMixerEqPeak& Peak(int32_t channel) const { return mPeaks[channel]; }

 private:
  template <int32_t kChannels>
  void Process(float* left, float* right, int32_t frames);

  float mSampleRate = 44100.0f;
  TMixerEqHighShelf mHighShelves[2];
  TMixerEqLowShelf mLowShelves[2];
  TMixerEqPeak mPeaks[2];
};

}  // namespace velmora
