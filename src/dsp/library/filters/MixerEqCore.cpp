/*
 * Equalises float buffers in place, one band after the other over the whole block: high shelf, low
 * shelf, then the mid band. The target setters only point the ramps; while a ramp moves, Process
 * calls Update before each sample, which advances the ramps and rebuilds the coefficients for the
 * gain's sign. Once a section has settled, ProcessBlock runs the rest of the block on fixed
 * coefficients. Since Update is the one place that rebuilds them, a change of sample rate or a
 * jump of a ramp has to be followed by a call to it.
 */
#include "dsp/library/filters/MixerEqCore.h"

#include <cmath>
#include <numbers>

#include "dsp/library/Fft.h"
#include "dsp/library/Ramps.h"

namespace velmora {

namespace {

constexpr double kMixerEqTwoPi = 2.0 * std::numbers::pi;

// 10^(dB / 20) in single precision; -200 dB and below count as 0.
double MixerEqAmplitude(double gainDb) {
  if (gainDb <= -200.0) return 0.0;
  return float(std::exp(gainDb * std::numbers::ln10 * 0.05));
}

// ---- the sections' own steps: the other ramps, the coefficients for a
// gain, and one sample of boost or cut

template <typename TShelf>
void MixerEqAdvanceShape(TMixerEqShelf<TShelf>& /*shelf*/, float /*rateFactor*/) {}

template <typename TShelf>
void MixerEqFollowBoost(TMixerEqShelf<TShelf>& s, double g) {
  // The one-pole's coefficient is taken as 2 pi fc / rate: the high shelf's 10500 Hz at 44100
  // gives 1.496, still below 2, where the recursion would stop decaying.
  s.mC = kMixerEqTwoPi * TShelf::kBoostCorner / s.mSampleRate;
  s.mBoost = MixerEqAmplitude(g) - 1.0;
}

void MixerEqFollowCut(TMixerEqHighShelf& s, double g) {
  // The corner falls from just under 22050 Hz near 0 dB to about 3000 Hz at -18 dB, so a deeper
  // cut also reaches further down.
  const double corner = (MixerEqAmplitude(g) - 0.1259) * 21793.8 + 3000.0;
  s.mT = std::tan(std::numbers::pi * corner / s.mSampleRate);
  const double t2 = s.mT * s.mT;
  s.mCutScale = 1.0 / (t2 + 2.0 * s.mT + 1.0);
  s.mCutW1 = 2.0 * (t2 - 1.0) * s.mCutScale;
  s.mCutW2 = (t2 - 2.0 * s.mT + 1.0) * s.mCutScale;
}

inline double MixerEqBoost(TMixerEqHighShelf& s, double x) {
  const double y = (1.0 - s.mMix) * x + s.mMix * (x + s.mBoost * (x - s.mS));
  s.mS = s.mS + s.mC * (x - s.mS);
  return y;
}

// A critically damped low-pass, bilinear with t.
inline double MixerEqCut(TMixerEqHighShelf& s, double x) {
  const double w = x * s.mCutScale - s.mCutW2 * s.mW2 - s.mCutW1 * s.mW1;
  const double y = (1.0 - s.mMix) * x + s.mMix * s.mT * s.mT * (w + 2.0 * s.mW1 + s.mW2);
  s.mW2 = s.mW1;
  s.mW1 = w;
  return y;
}

void MixerEqFollowCut(TMixerEqLowShelf& s, double g) {
  // The corner rises from about 10.5 Hz near 0 dB to about 452 Hz at -18 dB. The boost uses mC as
  // well, so it holds the corner of whichever side was followed last.
  const double corner = 452.0 - (MixerEqAmplitude(g) - 0.1258) * 505.0;
  s.mC = kMixerEqTwoPi * corner / s.mSampleRate;
}

inline double MixerEqBoost(TMixerEqLowShelf& s, double x) {
  const double y = (1.0 - s.mMix) * x + s.mMix * (x + s.mBoost * s.mS);
  s.mS = s.mS + s.mC * (x - s.mS);
  return y;
}

// A critically damped state-variable high-pass.
inline double MixerEqCut(TMixerEqLowShelf& s, double x) {
  const double h = x - 2.0 * s.mS1 - s.mS2;
  // mS2 takes in the mS1 just updated, so these two lines cannot change places without changing
  // the filter.
  s.mS1 = s.mS1 + s.mC * h;
  s.mS2 = s.mS2 + s.mC * s.mS1;
  return (1.0 - s.mMix) * x + s.mMix * h;
}

void MixerEqAdvanceShape(TMixerEqPeak& s, float rateFactor) {
  s.mFrequencyRamp.Advance(rateFactor * s.mFrequencyRamp.mStep);
  s.mQRamp.Advance(rateFactor * s.mQRamp.mStep);
  const double p = s.mFrequencyRamp.mCurrent;
  // Worked out before the coefficients are followed, as both boost and cut read mF. A parameter of
  // 0.25 gives 400 + 3000 x 0.0625 = 587.5 Hz.
  s.mF = 400.0 + 3000.0 * p * p;
}

void MixerEqFollowBoost(TMixerEqPeak& s, double g) {
  s.mT = std::tan(std::numbers::pi * s.mF / s.mSampleRate);
  s.mA = MixerEqAmplitude(g);
  s.mQ = 0.66 * double(s.mQRamp.mCurrent);
  const double t2 = s.mT * s.mT;
  // d sets the bandwidth, from 2 t at a Q parameter of 0 down to 0.68 t at 1. The factor 0.66 in
  // mQ keeps d above 0 there, so the recursion still decays at full Q.
  const double d = 2.0 * (1.0 - s.mQ) * s.mT;
  s.mBoostScale = 1.0 / (t2 + 1.0 + d);
  s.mBoostW1 = 2.0 * (t2 - 1.0) * s.mBoostScale;
  s.mBoostW2 = (t2 + 1.0 - d) * s.mBoostScale;
  s.mBoostGain = s.mA * d;
}

void MixerEqFollowCut(TMixerEqPeak& s, double g) {
  const double q = s.mQRamp.mCurrent;
  const double w = kMixerEqTwoPi * s.mF / s.mSampleRate;
  // Both corners sit at the centre for q = 1 and spread to a quarter of it and four times it for q
  // = 0. At 3400 Hz and a rate of 44100 the largest mCHigh is 4 x 0.484 = 1.94, just short of the
  // 2 where its one-pole would stop decaying.
  s.mCLow = (0.75 * q + 0.25) * w;
  s.mCHigh = (3.0 * (1.0 - q) + 1.0) * w;
  // At -6 dB this gives mK = 1.137 and mG = 0.126.
  s.mK = (MixerEqAmplitude(-g) - 1.0) * 1.1428;
  s.mG = 0.5 * MixerEqAmplitude(2.0 * g);
}

// A band-pass of peak gain 1 added with gain A.
inline double MixerEqBoost(TMixerEqPeak& s, double x) {
  const double w = x * s.mBoostScale - s.mBoostW2 * s.mW2 - s.mBoostW1 * s.mW1;
  const double y = (1.0 - s.mMix) * x + s.mMix * (x + s.mBoostGain * (w - s.mW2));
  s.mW2 = s.mW1;
  s.mW1 = w;
  return y;
}

inline double MixerEqCut(TMixerEqPeak& s, double x) {
  // The cut lifts both sides rather than carving the middle: low raises what lies below the centre
  // in two stages, high what lies above it, and mG brings the sum down. All four sums read the old
  // states, so the updates come after them.
  const double a = x + s.mK * (x - s.mH1);
  const double b = x + s.mK * s.mL1;
  const double low = b + s.mK * s.mL2;
  const double high = a + s.mK * (a - s.mH2);
  s.mL1 = s.mL1 + s.mCLow * (x - s.mL1);
  s.mL2 = s.mL2 + s.mCLow * (b - s.mL2);
  s.mH1 = s.mH1 + s.mCHigh * (x - s.mH1);
  s.mH2 = s.mH2 + s.mCHigh * (a - s.mH2);
  return (1.0 - s.mMix) * x + s.mMix * s.mG * (low + high);
}

}  // namespace

// ---- what the sections share

template <typename TSection>
void TMixerEqSection<TSection>::Update(float rateFactor) {
  TSection& section = static_cast<TSection&>(*this);
  // Taken before the ramp moves, so that the one step that changes the sign is noticed: -0.01 to
  // 0.02 clears the state, 0.02 to 0.05 does not. Leaving an exact 0 counts as a crossing too.
  const float previous = mGainRamp.mCurrent;
  mGainRamp.Advance(rateFactor * mGainRamp.mStep);
  MixerEqAdvanceShape(section, rateFactor);
  const double g = mGainRamp.mCurrent;
  // Near 0 dB the blend is near 0, so either structure gives almost x and the clear below makes
  // next to no step. Gains within +-18 dB keep it within 0..1.
  mMix = std::fabs(g) / 18.0;
  // Boost and cut run different structures: the state is cleared where the
  // gain crosses 0.
  if (g > 0.0) {
    MixerEqFollowBoost(section, g);
    if (previous <= 0.0f) section.Clear();
  } else if (g < 0.0) {
    MixerEqFollowCut(section, g);
    if (previous >= 0.0f) section.Clear();
  }
}

template <typename TSection>
double TMixerEqSection<TSection>::Process(double x) {
  TSection& section = static_cast<TSection&>(*this);
  const float g = mGainRamp.mCurrent;
  return g > 0.0f ? MixerEqBoost(section, x) : (g < 0.0f ? MixerEqCut(section, x) : x);
}

template <typename TSection>
void TMixerEqSection<TSection>::ProcessBlock(float* buffer, int32_t frames) {
  TSection& section = static_cast<TSection&>(*this);
  const float g = mGainRamp.mCurrent;
  // Neither ramps nor coefficients move here, so the caller has to have settled the section first.
  if (g > 0.0f) {
    for (int32_t i = 0; i < frames; ++i)
      buffer[i] = float(MixerEqBoost(section, double(buffer[i])));
  } else if (g < 0.0f) {
    for (int32_t i = 0; i < frames; ++i) buffer[i] = float(MixerEqCut(section, double(buffer[i])));
  }
}

TMixerEqCore::TMixerEqCore() {
  for (TMixerEqPeak& peak : mPeaks) {
    // Only the targets are set; the currents get there through Update.
    peak.mFrequencyRamp.mTarget = 0.25f;
    peak.mQRamp.mTarget = 0.5f;
  }
}

void TMixerEqCore::SetSampleRate(float rate) {
  // The high shelf's cut corner comes close to 22050 Hz, and its tangent needs that to stay below
  // Nyquist. The Update calls below rebuild the coefficients for the new rate and also move each
  // ramp one step.
  mSampleRate = rate < 44100.0f ? 44100.0f : rate;
  const float factor = DspSampleRateFactor();
  for (int32_t c = 0; c < 2; ++c) {
    mHighShelves[c].mSampleRate = mSampleRate;
    mHighShelves[c].Update(factor);
    mLowShelves[c].mSampleRate = mSampleRate;
    mLowShelves[c].Update(factor);
    mPeaks[c].mSampleRate = mSampleRate;
    mPeaks[c].Update(factor);
  }
}

void TMixerEqCore::SetHighGainTarget(float gainDb) {
  for (TMixerEqHighShelf& shelf : mHighShelves) shelf.mGainRamp.SetTarget(gainDb);
}

void TMixerEqCore::SetLowGainTarget(float gainDb) {
  for (TMixerEqLowShelf& shelf : mLowShelves) shelf.mGainRamp.SetTarget(gainDb);
}

void TMixerEqCore::SetMidGainTarget(float gainDb) {
  for (TMixerEqPeak& peak : mPeaks) peak.mGainRamp.SetTarget(gainDb);
}

void TMixerEqCore::SetMidFrequencyTarget(float value) {
  for (TMixerEqPeak& peak : mPeaks) {
    peak.mFrequencyRamp.SetTarget(value);
    peak.mGainRamp.SetTarget(peak.mGainRamp.mTarget);
    peak.mQRamp.SetTarget(peak.mQRamp.mTarget);
  }
}

void TMixerEqCore::SetMidQTarget(float value) {
  for (TMixerEqPeak& peak : mPeaks) {
    peak.mQRamp.SetTarget(value);
    peak.mGainRamp.SetTarget(peak.mGainRamp.mTarget);
    peak.mFrequencyRamp.SetTarget(peak.mFrequencyRamp.mTarget);
  }
}

void TMixerEqCore::SetHighGain(float gainDb) {
  for (TMixerEqHighShelf& shelf : mHighShelves) {
    // Process makes no Update for a settled ramp, so without the one here the old coefficients
    // would stay in use after the jump.
    shelf.mGainRamp.SetCurrentAndTarget(gainDb);
    shelf.Update(DspSampleRateFactor());
  }
}

void TMixerEqCore::SetLowGain(float gainDb) {
  for (TMixerEqLowShelf& shelf : mLowShelves) {
    shelf.mGainRamp.SetCurrentAndTarget(gainDb);
    shelf.Update(DspSampleRateFactor());
  }
}

void TMixerEqCore::SetMidGain(float gainDb) {
  for (TMixerEqPeak& peak : mPeaks) {
    peak.mGainRamp.SetCurrentAndTarget(gainDb);
    peak.Update(DspSampleRateFactor());
  }
}

void TMixerEqCore::SetMidFrequency(float value) {
  for (TMixerEqPeak& peak : mPeaks) {
    peak.mFrequencyRamp.SetCurrentAndTarget(value);
    peak.Update(DspSampleRateFactor());
  }
}

void TMixerEqCore::SetMidQ(float value) {
  for (TMixerEqPeak& peak : mPeaks) {
    peak.mQRamp.SetCurrentAndTarget(value);
    peak.Update(DspSampleRateFactor());
  }
}

template <int32_t kChannels>
void TMixerEqCore::Process(float* left, float* right, int32_t frames) {
  const float factor = DspSampleRateFactor();
  float* buffers[2] = {left, right};
  const auto run = [&](auto* sections, auto isMoving, auto isActive) {
    bool active = false;
    // One channel that moves or has a gain to hold is enough to run the band on all channels. The
    // mid band counts its frequency and Q ramps as well, so they glide on even at 0 dB.
    for (int32_t c = 0; c < kChannels; ++c)
      active = active || isMoving(sections[c]) || isActive(sections[c]);
    if (!active) return;
    for (int32_t c = 0; c < kChannels; ++c) {
      auto& section = sections[c];
      float* buffer = buffers[c];
      // Targets hold within a block: once settled, a section stays so.
      int32_t i = 0;
      // The costly tan and exp calls are made per sample only while a ramp moves. If it settles
      // after 10 of 64 frames, ProcessBlock gets the other 54; if it never does, it gets 0 and
      // returns.
      for (; i < frames && isMoving(section); ++i) {
        section.Update(factor);
        buffer[i] = float(section.Process(double(buffer[i])));
      }
      section.ProcessBlock(buffer + i, frames - i);
    }
  };
  const auto gainMoving = [factor](const auto& section) {
    return !section.mGainRamp.IsSettled(factor);
  };
  const auto gainSet = [](const auto& section) { return section.mGainRamp.mTarget != 0.0f; };
  run(mHighShelves, gainMoving, gainSet);
  run(mLowShelves, gainMoving, gainSet);
  run(
      mPeaks, [factor](const TMixerEqPeak& peak) { return peak.IsMoving(factor); }, gainSet);
}

void TMixerEqCore::ProcessMono(float* buffer, int32_t frames) {
  // The right sections' ramps stand still meanwhile and go on from there in the next stereo block.
  Process<1>(buffer, nullptr, frames);
}

void TMixerEqCore::ProcessStereo(float* left, float* right, int32_t frames) {
  Process<2>(left, right, frames);
}

void TMixerEqCore::Reset() {
  for (int32_t c = 0; c < 2; ++c) {
    mHighShelves[c].Clear();
    mLowShelves[c].Clear();
    mPeaks[c].Clear();
  }
}

float TMixerEqCore::ProcessSampleLeft(float sample) {
  const float factor = DspSampleRateFactor();
  double x = sample;
  if (!mHighShelves[0].mGainRamp.IsSettled(factor)) mHighShelves[0].Update(factor);
  x = mHighShelves[0].Process(x);
  if (!mLowShelves[0].mGainRamp.IsSettled(factor)) mLowShelves[0].Update(factor);
  x = mLowShelves[0].Process(x);
  if (mPeaks[0].IsMoving(factor)) mPeaks[0].Update(factor);
  return float(mPeaks[0].Process(x));
}

// Each probe sample moves the left ramps and states as audio would, so the curve is that of the
// set gains only if the ramps have settled beforehand.
void TMixerEqCore::ComputeResponse(float* response, int32_t count) {
  ResponseFromImpulse([this](float x) { return ProcessSampleLeft(x); }, response, count,
                      mSampleRate);
}

// The member templates are defined in this source, so callers elsewhere can link only to the
// section types listed here; a new one needs its own line.
template struct TMixerEqSection<TMixerEqHighShelf>;
template struct TMixerEqSection<TMixerEqLowShelf>;
template struct TMixerEqSection<TMixerEqPeak>;

}  // namespace velmora
