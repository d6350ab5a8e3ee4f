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

bool TResamplerState::AreRampsSettledByFactor() const {
  const float factor = DspSampleRateFactor();
  return mVolumeRamp.IsSettled(factor) && mFadeRamp.IsSettled(factor) &&
         mPanRamp.mLeft.IsSettled(factor) && mPanRamp.mRight.IsSettled(factor);
}

bool TResamplerState::IsMonoOutput() const {
  // Asked for every piece of every voice: the rate factor, a lookup in the
  // instance's globals, only once the plain fields agree.
  if (mNumChannels != 1 || mLeftGain != mRightGain || mPanRamp.mPanValue != 0.5f ||
      mModulationPanRamp.mPanValue != 0.5f || mModulationPanRamp.mLeft.IsRamping() ||
      mModulationPanRamp.mRight.IsRamping()) {
    return false;
  }
  const float factor = DspSampleRateFactor();
  return mPanRamp.mLeft.IsSettled(factor) && mPanRamp.mRight.IsSettled(factor);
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
