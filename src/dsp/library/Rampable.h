#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "dsp/library/Ramps.h"

namespace velmora {

// One-pole smoothed value. Processing loops advance it inline, once per
// sample: current = current + (factor x step) x (target - current), with the
// instance's ramp rate factor. The members are public for those loops.
template <typename T>
class TRampable : public TRampableBase {
public:
  TRampable() = default;

  void SetStep(T step) { mStep = step; }

  // Snaps at once when one unscaled step would not move the current value,
  // so a ramp never crawls through its last representable values.
  void SetTarget(T target) {
    mTarget = target;
    if (SameBits(mCurrent + T(1) * mStep * (target - mCurrent), mCurrent)) mCurrent = target;
  }

  void SetCurrentAndTarget(T value) {
    mCurrent = value;
    mTarget = value;
  }

  void Finish() override { SetCurrentAndTarget(mTarget); }

  // True when one step with the given ramp rate factor would leave the
  // current value bit for bit unchanged.
  bool IsSettled(T factor) const {
    return SameBits(mCurrent + (mTarget - mCurrent) * (factor * mStep), mCurrent);
  }

  void Advance(T scaledStep) { mCurrent = mCurrent + scaledStep * (mTarget - mCurrent); }

  static bool SameBits(T a, T b) {
    using TBits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
    return std::bit_cast<TBits>(a) == std::bit_cast<TBits>(b);
  }

  T mStep = T(0.00390625);
  T mTarget = T(0);
  T mCurrent = T(0);
};

namespace RampableDetail {
inline void Snap(TRampable<float>& ramp, float value) { ramp.SetCurrentAndTarget(value); }
inline void Snap(TLinearRampable<float>& ramp, float value) { ramp.SnapTo(value); }

// Equal-power gains of a pan position in 0..1: exactly 1.0 on both sides at
// the centre, sqrt(2) on one side and 0 on the other when hard panned.
inline float LeftPanGain(float pan) { return pan == 0.5f ? 1.0f : std::sqrt(1.0f - pan) * 1.4142135f; }
inline float RightPanGain(float pan) { return pan == 0.5f ? 1.0f : std::sqrt(pan) * 1.4142135f; }

// Clamps to 0..1; false for NaN, which no caller can mean.
inline bool ClampPan(float& pan) {
  if (std::isnan(pan)) return false;
  pan = pan < 0.0f ? 0.0f : (pan > 1.0f ? 1.0f : pan);
  return true;
}
}  // namespace RampableDetail

// A left and a right gain ramp driven by a pan value (0..1, 0.5 centre).
template <typename TRamp>
class TPanRampableBase : public TRampableBase {
public:
  TPanRampableBase() {
    RampableDetail::Snap(mLeft, 1.0f);
    RampableDetail::Snap(mRight, 1.0f);
  }

  float PanValue() const { return mPanValue; }

  TRamp mLeft;
  TRamp mRight;
  float mPanValue = 0.5f;
};

template <typename T>
class TPanRampable : public TPanRampableBase<TRampable<T>> {
public:
  void SetPanning(T pan) {
    if (!RampableDetail::ClampPan(pan) || pan == this->mPanValue) return;
    this->mPanValue = pan;
    this->mLeft.SetTarget(RampableDetail::LeftPanGain(pan));
    this->mRight.SetTarget(RampableDetail::RightPanGain(pan));
  }

  void SetPanningImmediately(T pan) {
    SetPanning(pan);
    this->mLeft.SetCurrentAndTarget(this->mLeft.mTarget);
    this->mRight.SetCurrentAndTarget(this->mRight.mTarget);
  }

  void SetStep(T step) {
    this->mLeft.SetStep(step);
    this->mRight.SetStep(step);
  }

  void Finish() override { SetPanningImmediately(this->mPanValue); }
};

template <typename T>
class TLinearPanRampable : public TPanRampableBase<TLinearRampable<T>> {
public:
  // frames < 1 moves at the ramps' speed, otherwise arrives in frames steps.
  void SetPanning(T pan, int32_t frames) {
    if (!RampableDetail::ClampPan(pan) || pan == this->mPanValue) return;
    this->mPanValue = pan;
    this->mLeft.SetTarget(RampableDetail::LeftPanGain(pan), frames);
    this->mRight.SetTarget(RampableDetail::RightPanGain(pan), frames);
  }

  void SetPanningImmediately(T pan) {
    SetPanning(pan, 1);
    this->mLeft.SnapTo(this->mLeft.mTarget);
    this->mRight.SnapTo(this->mRight.mTarget);
  }

  void Finish() override { SetPanningImmediately(this->mPanValue); }
};

}  // namespace velmora
