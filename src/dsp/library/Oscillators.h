#pragma once

#include <cmath>
#include <cstdint>

#include "foundation/math/Numeric.h"

namespace velmora {

// Reads one of five shared 1024-sample wave tables (sine, triangle, curved
// triangle, saw, square) with linear interpolation. Users step it with
// Next in their own loops.
class TWavetableOscillator {
 public:
  static constexpr int32_t kTableSize = 1024;
  static constexpr int32_t kNumTables = 5;

  explicit TWavetableOscillator(double sampleRate);

  // Fills the tables once per process; later calls do nothing.
  static void BuildTables();
  static const double* Table(int32_t index);

  // Indices outside 0..4 are ignored.
  void SetWaveform(int32_t index);
  void SetSampleRate(double sampleRate);
  void SetFrequency(double frequency);
  void SetPhase(double degrees);

  double Next() {
    const double p = mPosition + mPhaseOffset;
    const double whole = std::floor(p);
    const int32_t i = int32_t(int64_t(whole) & (kTableSize - 1));
    const double value = mpTable[i] + (p - whole) * (mpTable[(i + 1) & (kTableSize - 1)] - mpTable[i]);
    mPosition += mIncrement;
    if (mPosition >= kTableSize) {
      mPosition -= kTableSize;
      // Only increments beyond the table (frequencies above the rate) need more.
      if (mPosition >= kTableSize) mPosition = std::fmod(mPosition, double(kTableSize));
    }
    return value;
  }

  double Increment() const { return mIncrement; }
  double PhaseOffset() const { return mPhaseOffset; }

 private:
  void UpdateIncrement() { mIncrement = mFrequency / mSampleRate * kTableSize; }

  double mSampleRate;
  double mFrequency = 1.0;
  double mPhase = 0.0;
  int32_t mWaveform = 0;
  const double* mpTable;
  double mPosition = 0.0;
  double mPhaseOffset = 0.0;
  double mIncrement = 0.0;
};

// Sine, triangle, saw and square from a phase, the saw's and the square's
// edges corrected by PolyBLEP.
class TPolyBlepOscillator {
 public:
  enum TWaveform : int32_t { kSine = 0, kTriangle = 1, kSaw = 2, kSquare = 3 };
  static constexpr double kMaxTriangleCoefficient = 1.99;

  explicit TPolyBlepOscillator(double sampleRate);

  void SetSampleRate(double sampleRate);
  void SetFrequency(double frequency);
  void SetWaveform(int32_t waveform) { mWaveform = waveform; }
  // Phase and triangle state 0.
  void Reset() {
    mPhaseRadians = 0.0;
    mTriangleState = 0.0;
  }

  static double PolyBlep(double t, double dt) {
    if (t < dt) {
      const double x = t / dt;
      return 2.0 * x - x * x - 1.0;
    }
    if (t > 1.0 - dt) {
      const double x = (t - 1.0) / dt;
      return x * x + 2.0 * x + 1.0;
    }
    return 0.0;
  }

  double Next() {
    constexpr double kTwoPi = 6.283185307179586;
    const double t = mPhaseRadians / kTwoPi;
    double value;
    switch (mWaveform) {
      case kSine:
        value = FastSin(mPhaseRadians);
        break;
      case kSaw:
        value = 2.0 * t - 1.0 - PolyBlep(t, mDt);
        break;
      default: {
        double half = t + 0.5;
        half -= std::floor(half);
        const double square =
            (mPhaseRadians < kTwoPi * 0.5 ? 1.0 : -1.0) + PolyBlep(t, mDt) - PolyBlep(half, mDt);
        if (mWaveform == kSquare) {
          value = square;
        } else {
          // A leaky integration whose coefficient is the increment in radians,
          // so that the shape does not depend on the frequency. From 2 on (from
          // the rate / pi up) it would diverge, so it is held below.
          const double c =
              mIncrement < kMaxTriangleCoefficient ? mIncrement : kMaxTriangleCoefficient;
          mTriangleState = square * c + (1.0 - c) * mTriangleState;
          value = mTriangleState;
        }
        break;
      }
    }
    mPhaseRadians += mIncrement;
    if (mPhaseRadians >= kTwoPi) {
      mPhaseRadians -= kTwoPi;
      if (mPhaseRadians >= kTwoPi) mPhaseRadians = std::fmod(mPhaseRadians, kTwoPi);
    }
    return value;
  }

  double Dt() const { return mDt; }

 private:
  void Update();

  double mSampleRate;
  double mFrequency = 440.0;
  double mPhase = 0.0;
  int32_t mWaveform = kSine;
  double mPhaseRadians = 0.0;
  double mPhaseOffset = 0.0;
  double mIncrement = 0.0;
  double mDt = 0.0;
  double mTriangleState = 0.0;
};

// A recursive sine: one multiply and one subtraction per sample. After
// Setup (w, phi) the n-th value of Next is sin(phi + (n - 1) w).
class TChorusLfo {
 public:
  void Setup(double w, double phase) {
    mW = w;
    mPhase = phase;
    mY2 = std::sin(phase - 2.0 * w);
    mY1 = std::sin(phase - w);
    mReserved = 0.0;
    mTwoCosW = 2.0 * std::cos(w);
  }

  double Next() {
    const double y = mTwoCosW * mY1 - mY2;
    mY2 = mY1;
    mY1 = y;
    return y;
  }

 private:
  double mW = 0.0;
  double mPhase = 0.0;
  double mY2 = 0.0;
  double mY1 = 0.0;
  double mReserved = 0.0;
  double mTwoCosW = 0.0;
};

}  // namespace velmora
