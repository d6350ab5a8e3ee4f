#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

#include "foundation/threads/InstanceGlobals.h"

namespace velmora {

// The ramp rate factor of the calling thread's plug-in instance: 44100 /
// sample rate, 1.0 until a rate is set. Ramp speeds are given for 44.1 kHz;
// the factor keeps their glide equally long in seconds at every rate. The
// last rate set in the instance wins.
void SetDspSampleRateFactor(int32_t sampleRate);
inline float DspSampleRateFactor();

// The factor lives in a slot of the plug-in instance's globals table, so
// that instances at different rates in one process each ramp at their own
// rate: every thread working for an instance (its audio thread and workers,
// the host's and the GUI's calls) has its table selected. Threads without
// a selection share the default table's. The slot holds the float's bits;
// an empty slot, as in every new table, is 1.0. Written by rate changes,
// read by the ramps on the audio threads, so the read stays inline.
inline int32_t DspSampleRateFactorSlot() {
  static const int32_t sSlot = AllocateGlobalSlot();
  return sSlot;
}

inline std::atomic_ref<void*> DspSampleRateFactorBits(TInstanceGlobals& table) {
  return std::atomic_ref<void*>(table.mSlots[DspSampleRateFactorSlot()]);
}

inline float DspSampleRateFactor() {
  TInstanceGlobals* table = CurrentGlobalsTable();
  const auto bits = table ? uint32_t(reinterpret_cast<uintptr_t>(
                                DspSampleRateFactorBits(*table).load(std::memory_order_relaxed)))
                          : 0u;
  return bits == 0 ? 1.0f : std::bit_cast<float>(bits);
}

// Base of every ramped value, so owners can settle ramps generically.
class TRampableBase {
public:
  virtual ~TRampableBase() = default;
  // Jump to the target at once.
  virtual void Finish() = 0;
};

// Linear parameter ramp: either a counted ramp that arrives after exactly
// n advances, or a speed ramp that moves mStepSize (given for 44.1 kHz) per
// advance. The members are public because processing loops step them inline.
template <typename T>
class TLinearRampable : public TRampableBase {
public:
  TLinearRampable() = default;

  void SetStepSize(T stepSize) {
    mStepSize = stepSize;
    mIncrement = stepSize * T(DspSampleRateFactor());
    if (mValue > mTarget) mIncrement = -mIncrement;
    mRemainingSteps = StepsTo(mTarget);
    if (mRemainingSteps == 0) mValue = mTarget;
  }

  // steps >= 1: counted ramp; steps < 1 (callers pass -1): speed ramp.
  void SetTarget(T target, int32_t steps) {
    mTarget = target;
    if (target == mValue) {
      mRemainingSteps = 0;
      return;
    }
    if (steps < 1) {
      mIncrement = mStepSize * T(DspSampleRateFactor());
      if (target < mValue) mIncrement = -mIncrement;
      mRemainingSteps = StepsTo(target);
    } else {
      mRemainingSteps = steps;
      mIncrement = (target - mValue) / T(steps);
      mStepSize = mIncrement < T(0) ? -mIncrement : mIncrement;
    }
    if (mRemainingSteps == 0) mValue = target;
  }

  void SnapTo(T value) {
    mValue = value;
    mTarget = value;
    mRemainingSteps = 0;
  }

  void Finish() override { SnapTo(mTarget); }

  void Advance() {
    if (mRemainingSteps > 0) {
      mValue += mIncrement;
      if (--mRemainingSteps == 0) mValue = mTarget;
    }
  }

  bool IsRamping() const { return mRemainingSteps > 0; }

  int32_t mRemainingSteps = 0;
  T mStepSize = T(0.01);
  T mIncrement = T(0);
  T mTarget = T(0);
  T mValue = T(0);

private:
  // Whole increments from the value to the target, truncated. A zero or
  // non-finite quotient (step size 0, absurd distances) snaps instead of
  // leaving the ramp stuck or overflowing the count.
  int32_t StepsTo(T target) const {
    if (mIncrement == T(0)) return 0;
    const T steps = (target - mValue) / mIncrement;
    if (!(steps >= T(0))) return 0;
    if (steps >= T(2147483647.0)) return 2147483647;
    return int32_t(steps);
  }
};

}  // namespace velmora
