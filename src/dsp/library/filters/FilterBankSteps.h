#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "dsp/library/Rampable.h"
#include "dsp/library/Ramps.h"
#include "dsp/library/filters/FilterBankCore.h"

// The building blocks that filter banks 1 and 2 share, in single precision
// on samples in the engine's +-32768 scale. Each bank keeps the state words
// where its own layout wants them and passes their addresses.

namespace velmora {

namespace FilterBankSteps {

// The nearest integer, halves away from zero.
inline int32_t Nearest(double value) { return int32_t(value >= 0.0 ? value + 0.5 : value - 0.5); }

// The two-pole section on a first and a second pole.
inline float TwoPole(float u, float f, float feedback, float* poles) {
  poles[0] = (feedback * (poles[0] - poles[1]) + u) * f + poles[0] * (1.0f - f);
  poles[1] = poles[0] * f + poles[1] * (1.0f - f);
  return poles[1];
}

// Table building, in double: the band filters' alpha (sinh of the clamped
// argument times sin w0; 0 where sin w0 is too small) and one entry.
inline double TableAlpha(double w0, double sn, double bandwidth) {
  constexpr double kLimit = 80.41590118408203;
  if (std::fabs(sn) <= 0.0001) return 0.0;
  double z = w0 * bandwidth / sn;
  z = z < -kLimit ? -kLimit : (z > kLimit ? kLimit : z);
  return std::sinh(z) * sn;
}
inline void StoreTableEntry(float* entry, double b0, double b1, double b2, double a0, double a1,
                            double a2) {
  entry[0] = float(b0 / a0);
  entry[1] = float(b1 / a0);
  entry[2] = float(b2 / a0);
  entry[3] = float(-a1 / a0);
  entry[4] = float(-a2 / a0);
}
// The resonance shape of a table step (0..127, fractional in bank 2).
inline double TableShape(double step) { return 4.0 * std::pow(step / 127.0, 4.0) + 0.1; }
// What the entries of one resonance step share across all cutoffs: the
// shape and the peaking gain 10^(step/80). Worked out once per step, not
// per entry, as a table set is built on the way to the host's first block.
struct TTableStep {
  double mShape;
  double mPeakingGain;
};
inline TTableStep TableStep(double step) {
  return {TableShape(step), std::pow(10.0, step * 0.0125)};
}
// The peaking entry: gain and bandwidth of the step.
inline void StorePeakingEntry(float* entry, double w0, double sn, double cs,
                              const TTableStep& step) {
  const double a = step.mPeakingGain;
  const double alpha = TableAlpha(w0, sn, step.mShape);
  StoreTableEntry(entry, 1.0 + alpha * a, -2.0 * cs, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * cs,
                  1.0 - alpha / a);
}
// The band-reject entry of a band alpha (TableAlpha).
inline void StoreBandRejectEntry(float* entry, double alpha, double cs) {
  StoreTableEntry(entry, 1.0, -2.0 * cs, 1.0, 1.0 + alpha, -2.0 * cs, 1.0 - alpha);
}

// A table biquad: entry b0, b1, b2, -a1, -a2 (all over a0); state x[n-1],
// x[n-2], y[n-1], y[n-2]. The output may be clamped before it is kept.
inline float TableBiquad(const float* entry, float x, float* state) {
  return entry[0] * x + entry[1] * state[0] + entry[2] * state[1] + entry[3] * state[2] +
         entry[4] * state[3];
}
inline void ShiftBiquad(float x, float y, float* state) {
  state[3] = state[2];
  state[1] = state[0];
  state[2] = y;
  state[0] = x;
}

// The bell equaliser's den and num factors of the four gains (-15, -6, +6
// and +15 dB), in type order.
constexpr float kBellDen[4] = {5.2727275f, 3.909091f, 2.090909f, 0.7272727f};
constexpr float kBellNum[4] = {0.7272727f, 2.090909f, 3.909091f, 5.2727275f};

struct TBellCoefficients {
  float mU = 0.0f;
  float mT2 = 0.0f;
  float mB0 = 0.0f;
  float mB2 = 0.0f;
};

// The bell's coefficients for a centre in Hz and a width factor qr; bell is
// 0..3 for -15, -6, +6, +15 dB.
inline TBellCoefficients BellCoefficients(float fc, float qr, int32_t bell) {
  const float v = 1.0f / (fc * 6.2831855f);
  const float k = v / std::tan(v / 88200.0f);
  const float b = v * v * k * k;
  const float d = k * v * qr;
  const float a0 = kBellDen[bell] * d + b + 1.0f;
  TBellCoefficients c;
  c.mU = 2.0f * (1.0f - b) / a0;
  c.mT2 = (1.0f - kBellDen[bell] * d + b) / a0;
  c.mB0 = (kBellNum[bell] * d + b + 1.0f) / a0;
  c.mB2 = (1.0f - kBellNum[bell] * d + b) / a0;
  return c;
}

// State: copy of w[n-1], w[n-1], w[n-2]. The feed-forward sum takes the new
// w twice and the previous one once, as these filters always sounded.
inline float Bell(const TBellCoefficients& c, float x, float* state) {
  const float w = x - c.mU * state[1] - c.mT2 * state[2];
  state[2] = state[1];
  state[0] = w;
  state[1] = w;
  return c.mB0 * w + c.mU * w + c.mB2 * state[2];
}

// The distortions' feedback scales, types 16..19.
constexpr float kDistortionFeedback[4] = {0.25f, 0.56f, 0.78f, 0.96f};

// The power-law shaper and its DC blocker; state: blocker output, previous
// shaped value. The shaper drops the sign.
inline float ShapeAndBlock(float y, float resonance, float* state) {
  // Far beyond any sample; keeps the integer conversion defined.
  const float limited = y > 2.0e9f ? 2.0e9f : (y < -2.0e9f ? -2.0e9f : y);
  const int32_t n = Nearest(limited);
  const float a = float(n < 0 ? -int64_t(n) : int64_t(n)) * (1.0f / 32767.0f);
  const float e = 1.0f - resonance * 0.0787401f * 0.09090909f;
  const float d = ::powf(a, e) * 32767.0f;
  const float z = state[0] * 0.99f + (d - state[1]);
  state[0] = z;
  state[1] = d;
  return z;
}

// The modulators' sine of whole degrees; 0..359 are read.
inline void FillDegreeSines(float (&table)[512]) {
  for (int32_t i = 0; i < 512; ++i) table[i] = float(std::sin(i * 0.0174532));
}

// The ring and amplitude modulators' phase in degrees, wrapped by whole
// turns once it passes 360000, and the sine at it.
inline float Modulate(float x, float increment, float* phase, const float* sineTable) {
  if (*phase + increment > 360000.0f) {
    *phase = std::fmod(*phase, 360.0f) + increment;
  } else {
    *phase = *phase + increment;
  }
  int32_t degree = Nearest(*phase) % 360;
  if (degree < 0) degree += 360;
  return x * sineTable[degree];
}

// One step of a smoothing ramp: current += (target - current) x (rate
// factor x step).
inline void AdvanceRamp(TRampable<float>* ramp, float rateFactor) {
  ramp->mCurrent = ramp->mCurrent + (ramp->mTarget - ramp->mCurrent) * (rateFactor * ramp->mStep);
}

// A bank's three process calls, compiled once per type so that a block
// dispatches once. TBank gives CoefficientsFor(tables, type, cutoff,
// resonance, flag), what one sample needs, and Tick<type>(coefficients, x,
// state).
template <typename TTables>
struct TKernels {
  void (*mMono)(float, float, const TTables&, bool, float*, float*, int32_t);
  void (*mRamped)(TRampable<float>*, TRampable<float>*, const TTables&, bool, float*, float*,
                  int32_t);
  void (*mSample)(float, float, const TTables&, bool, float*, float*);
};

// kCutoffOnly: the type whose ramped call leaves the resonance ramp alone.
template <typename TBank, int32_t kType, int32_t kCutoffOnly>
struct TTypeKernels {
  using TTables = typename TBank::TTables;
  static void Mono(float cutoff, float resonance, const TTables& tables, bool flag, float* state,
                   float* buffer, int32_t frames) {
    const auto c = TBank::CoefficientsFor(tables, kType, cutoff, resonance, flag);
    for (int32_t i = 0; i < frames; ++i)
      buffer[i] = TBank::template Tick<kType>(c, buffer[i], state);
  }
  static void Ramped(TRampable<float>* cutoff, TRampable<float>* resonance, const TTables& tables,
                     bool flag, float* state, float* buffer, int32_t frames) {
    const float factor = DspSampleRateFactor();
    for (int32_t i = 0; i < frames; ++i) {
      AdvanceRamp(cutoff, factor);
      if (kType != kCutoffOnly) AdvanceRamp(resonance, factor);
      const auto c =
          TBank::CoefficientsFor(tables, kType, cutoff->mCurrent, resonance->mCurrent, flag);
      buffer[i] = TBank::template Tick<kType>(c, buffer[i], state);
    }
  }
  static void Sample(float cutoff, float resonance, const TTables& tables, bool flag, float* state,
                     float* sample) {
    *sample = TBank::template Tick<kType>(
        TBank::CoefficientsFor(tables, kType, cutoff, resonance, flag), *sample, state);
  }
};

// Each bank's source gives its kernel table as kTable.
template <typename TBank>
struct TBankKernels;

template <typename TBank, int32_t kCutoffOnly, int32_t... kTypes>
constexpr std::array<TKernels<typename TBank::TTables>, sizeof...(kTypes)> MakeKernels(
    std::integer_sequence<int32_t, kTypes...>) {
  return {TKernels<typename TBank::TTables>{&TTypeKernels<TBank, kTypes, kCutoffOnly>::Mono,
                                            &TTypeKernels<TBank, kTypes, kCutoffOnly>::Ramped,
                                            &TTypeKernels<TBank, kTypes, kCutoffOnly>::Sample}...};
}

}  // namespace FilterBankSteps

// The banks' shared calls, instantiated by each bank's source.
template <typename TBank, int32_t kStateWords, typename TTables>
void TFilterBankCore<TBank, kStateWords, TTables>::ProcessSample(float cutoff, float resonance,
                                                                 float* sample) {
  if (HasKernel()) {
    FilterBankSteps::TBankKernels<TBank>::kTable[size_t(mType)].mSample(
        cutoff, resonance, *mpTables, static_cast<const TBank*>(this)->KernelFlag(), mState,
        sample);
  }
}

template <typename TBank, int32_t kStateWords, typename TTables>
void TFilterBankCore<TBank, kStateWords, TTables>::ProcessMono(float cutoff, float resonance,
                                                               float* buffer, int32_t frames) {
  if (HasKernel() && frames > 0) {
    FilterBankSteps::TBankKernels<TBank>::kTable[size_t(mType)].mMono(
        cutoff, resonance, *mpTables, static_cast<const TBank*>(this)->KernelFlag(), mState, buffer,
        frames);
  }
}

template <typename TBank, int32_t kStateWords, typename TTables>
void TFilterBankCore<TBank, kStateWords, TTables>::ProcessRamped(TRampable<float>* cutoff,
                                                                 TRampable<float>* resonance,
                                                                 float* buffer, int32_t frames) {
  if (HasKernel() && frames > 0) {
    FilterBankSteps::TBankKernels<TBank>::kTable[size_t(mType)].mRamped(
        cutoff, resonance, *mpTables, static_cast<const TBank*>(this)->KernelFlag(), mState, buffer,
        frames);
  }
}

}  // namespace velmora
