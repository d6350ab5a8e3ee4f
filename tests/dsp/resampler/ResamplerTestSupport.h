#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "dsp/resampler/Resampler.h"

namespace velmora {

namespace ResamplerTest {

// The process's tables as a voice that may play sinc finds them.
inline const TResampler& SharedResampler() {
  TResampler::NeedSinc();
  return TResampler::Shared();
}

// One whole frame in the voices' 32.32 fixed-point positions.
constexpr int64_t kFrame = int64_t(1) << 32;

inline int64_t Step(double framesPerFrame) {
  return int64_t(std::llround(framesPerFrame * 4294967296.0));
}

// Ramps that move through a whole block: one-pole ramps far from their
// targets, counted linear ramps that end inside it.
inline void SetMovingRamps(TResamplerState& state) {
  state.mVolume = 0.8f;
  state.mLeftGain = 0.9f;
  state.mRightGain = 1.1f;
  state.mVolumeRamp.mCurrent = 0.2f;
  state.mVolumeRamp.mTarget = 1.0f;
  state.mFadeRamp.mCurrent = 0.0f;
  state.mFadeRamp.mTarget = 1.0f;
  state.mModulationVolumeRamp.SetTarget(0.5f, 37);
  state.mPanRamp.SetPanning(0.3f);
  state.mModulationPanRamp.SetPanning(0.7f, 23);
}

// Ramps at rest away from unity.
inline void SetRestingRamps(TResamplerState& state) {
  state.mVolume = 0.8f;
  state.mLeftGain = 0.9f;
  state.mRightGain = 1.1f;
  state.mVolumeRamp.SetCurrentAndTarget(0.6f);
  state.mPanRamp.SetPanningImmediately(0.3f);
  state.mModulationPanRamp.SetPanningImmediately(0.6f);
}

// Only the counted modulation ramps move.
inline void SetMovingCountedRamps(TResamplerState& state) {
  SetRestingRamps(state);
  state.mModulationVolumeRamp.SetTarget(0.5f, 37);
  state.mModulationPanRamp.SetPanning(0.7f, 23);
}

// Only the counted volume ramp moves, and arrives inside a group of four
// frames while the counted pan ramps rest.
inline void SetMovingCountedVolumeRamp(TResamplerState& state) {
  SetRestingRamps(state);
  state.mModulationVolumeRamp.SetTarget(0.5f, 13);
}

// Only one one-pole ramp moves, the right side of the pan.
inline void SetMovingRightPanRamp(TResamplerState& state) {
  SetRestingRamps(state);
  state.mPanRamp.mRight.mTarget = 1.3f;
}

}  // namespace ResamplerTest

}  // namespace velmora
