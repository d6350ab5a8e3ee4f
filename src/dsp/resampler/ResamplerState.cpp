#include "dsp/resampler/ResamplerState.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace velmora {

TResamplerState::TResamplerState() {
  mDecimator.Init();
  Reset();
}

void TResamplerState::Reset() {
  mNumChannels = 0;
  mNumFrames = 0;
  mpLeftData = nullptr;
  mpRightData = nullptr;
  mInterpolation = TAudioTypes::TSampleInterpolationMode::kCubic;
  mOversampling = false;
  mPosition = 0;
  mStep = 0;
  mBackwards = false;
  mEndReached = false;
  mLoopMode = TAudioTypes::TLoopMode::kOff;
  mLoopStart = 0;
  mLoopEnd = 0;
  mLoopReleasePending = false;
  mVolume = 1.0f;
  mLeftGain = 1.0f;
  mRightGain = 1.0f;
  mFadeRamp.SetCurrentAndTarget(1.0f);
  mFadeRamp.SetStep(0.015625f);
  mVolumeRamp.SetCurrentAndTarget(1.0f);
  mVolumeRamp.SetStep(0.00390625f);
  mModulationVolumeRamp.SnapTo(1.0f);
  mPanRamp.SetPanningImmediately(0.5f);
  mPanRamp.SetStep(0.00390625f);
  mModulationPanRamp.SetPanningImmediately(0.5f);
  mLoopEntered = false;
  mDecimator.Clear();
}

namespace {

// Every piece of every voice asks, so the held voice's answer (all ramps
// resting) is reached in integer operations on the bits, without branches
// or calls; the rate factor's test stays out of line.
//
// A ramp at its target that any finite scaled step leaves as it is: the
// step adds a zero to a value that is neither zero nor infinite. The rate
// factor lies in (0, 44100], so steps up to 1e30 stay finite when scaled.
// By the bits: current's magnitude in 1 .. largest finite (neither zero,
// infinite nor NaN), the same bits as the target, the step's magnitude at
// most 1e30's (NaN above it).
uint32_t Magnitude(float value) { return std::bit_cast<uint32_t>(value) & 0x7fffffffu; }

bool RestsAtTarget(const TRampable<float>& ramp) {
  constexpr uint32_t kLargestFinite = 0x7f7fffffu;
  const uint32_t current = std::bit_cast<uint32_t>(ramp.mCurrent);
  return (current == std::bit_cast<uint32_t>(ramp.mTarget)) &
         (Magnitude(ramp.mCurrent) - 1u < kLargestFinite) &
         (Magnitude(ramp.mStep) <= std::bit_cast<uint32_t>(1e30f));
}

}  // namespace

bool TResamplerState::AreRampsSettled() const {
  if (mModulationVolumeRamp.IsRamping() | mModulationPanRamp.mLeft.IsRamping() |
      mModulationPanRamp.mRight.IsRamping())
    return false;
  // Held voices rest: their test needs no rate factor.
  if (RestsAtTarget(mVolumeRamp) & RestsAtTarget(mFadeRamp) & RestsAtTarget(mPanRamp.mLeft) &
      RestsAtTarget(mPanRamp.mRight))
    return true;
  return AreRampsSettledByFactor();
}

bool TResamplerState::AreRampsSettledByFactor() const {
  const float factor = DspSampleRateFactor();
  return mVolumeRamp.IsSettled(factor) && mFadeRamp.IsSettled(factor) &&
         mPanRamp.mLeft.IsSettled(factor) && mPanRamp.mRight.IsSettled(factor);
}

bool TResamplerState::IsMonoOutput() const {
  const float factor = DspSampleRateFactor();
  return mNumChannels == 1 && mLeftGain == mRightGain && mPanRamp.mLeft.IsSettled(factor) &&
         mPanRamp.mRight.IsSettled(factor) && mPanRamp.mPanValue == 0.5f &&
         !mModulationPanRamp.mLeft.IsRamping() && !mModulationPanRamp.mRight.IsRamping() &&
         mModulationPanRamp.mPanValue == 0.5f;
}

bool TResamplerState::Advance(int32_t frames) {
  mEndReached = false;
  // Negative counts would move the voice against its direction.
  if (frames <= 0) return false;
  if (mStep < kMinStep || mStep > kMaxStep) mStep = std::clamp(mStep, kMinStep, kMaxStep);
  UpdateLoopEntered(frames);
  const bool crossing = WouldCrossBoundary(frames);
  mPosition = MovedPosition(frames);
  if (!crossing) return false;

  const TAudioTypes::TLoopMode mode = EffectiveLoopMode();
  const int64_t start = mLoopStart;
  const int64_t end = mLoopEnd;
  const int64_t length = end - start;
  int64_t n = FrameIndex(mPosition);
  bool ended = false;
  switch (mode) {
    case TAudioTypes::TLoopMode::kForward:
      if (!mBackwards) {
        if (n >= end) n = start + (n - end) % length;
      } else if (mLoopEntered) {
        if (n <= start) {
          mBackwards = false;
          n = start + (start - n) % length;
        }
      } else {
        ended = n < 0;
      }
      break;
    case TAudioTypes::TLoopMode::kBackward:
      if (n >= end) {
        mBackwards = true;
        n = end - (n - end) % length;
      } else if (n < start) {
        if (mLoopEntered) {
          n = end - (start - n) % length;
          mBackwards = true;
        } else {
          ended = n < 0;
        }
      }
      break;
    case TAudioTypes::TLoopMode::kPingPong:
      if (n > end) {
        const int64_t q = (n - end) / length;
        const int64_t r = (n - end) % length;
        mBackwards = (q & 1) == 0;
        n = mBackwards ? end - r : start + r;
      } else if (n >= mNumFrames) {
        // Landing exactly on a loop end that is the sample end: turn there,
        // as the kernels do, rather than stop on a frame outside the data.
        mBackwards = true;
      } else if (n <= start) {
        if (mLoopEntered) {
          const int64_t q = (start - n) / length;
          const int64_t r = (start - n) % length;
          mBackwards = (q & 1) != 0;
          n = mBackwards ? end - r : start + r;
        } else if (n < 0) {
          n = 0;
          ended = true;
        }
      }
      break;
    case TAudioTypes::TLoopMode::kOff:
      ended = mBackwards ? n < 0 : n >= mNumFrames;
      break;
  }
  if (ended) {
    if (mode == TAudioTypes::TLoopMode::kPingPong) mPosition = (mPosition & 0xffffffffll);
    mEndReached = true;
    return true;
  }
  if (mode != TAudioTypes::TLoopMode::kOff) {
    // A wrap onto a loop end at the sample end would leave the voice on the
    // guard frame; keep it on the last frame of the data.
    n = std::min<int64_t>(n, mNumFrames - 1);
    mPosition = int64_t(uint64_t(n) << 32) | (mPosition & 0xffffffffll);
  }
  return false;
}

}  // namespace velmora
