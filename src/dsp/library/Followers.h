#pragma once

#include <cstdint>

namespace velmora {

// A time in milliseconds as a one-pole smoothing coefficient. Mode 1: the
// pole decays to 1 % (-40 dB) in the time; any other mode: the time is one
// time constant (decay to 1/e).
class TTimeConstant {
 public:
  TTimeConstant(int32_t mode, double timeMs, double sampleRate);

  void SetSampleRate(double sampleRate);
  void SetTime(double timeMs);
  void Update();

  double Coefficient() const { return mCoefficient; }

 private:
  double mSampleRate;
  double mCoefficient = 0.0;
  double mTime;
  int32_t mMode;
};

// Follows a level with separate attack and release speeds and smooths the
// result over ten times the attack time. Users call Next once per sample
// and read mSmoothed.
class TAttackReleaseFollower {
 public:
  // Value 0; attack 1 ms and release 10 ms at 44100 Hz.
  TAttackReleaseFollower();

  void SetValue(double value) {
    mValue = value;
    mSmoothed = value;
  }
  void SetAttack(double timeMs, double sampleRate);
  void SetRelease(double timeMs, double sampleRate);

  // level: the non-negative level of the current sample.
  void Next(double level) {
    if (mValue <= level)
      mValue = level + (mValue - level) * mAttack;
    else if (mValue > 0.00001)
      mValue = level + (mValue - level) * mRelease;
    mSmoothed = mValue + (mSmoothed - mValue) * mSmoothing;
  }

  double mValue = 0.0;
  double mSmoothed = 0.0;
  double mAttack = 0.0;
  double mSmoothing = 0.0;
  double mRelease = 0.0;
};

}  // namespace velmora
