#include "player/instrument/PlayerSampleChannel.h"

#include <algorithm>

namespace velmora {

void TPlayerSampleChannel::Reset() {
  const int32_t starts = mStarts;
  const int32_t releases = mReleases;
  *this = TPlayerSampleChannel();
  mStarts = starts;
  mReleases = releases;
}

void TPlayerSampleChannel::Bind(int32_t instrument, int32_t sample,
                                const TPlayerKeyzoneSample* info) {
  mInstrument = instrument;
  mSample = sample;
  mpSampleInfo = info;
}

void TPlayerSampleChannel::Start(const TPlayerSampleChannelStart& start, int64_t engineTime) {
  const double pitch = start.mKeyNotMappedToPitch ? 0.0 : double(start.mNote - start.mBaseNote);
  if (start.mGlide) {
    // The voice stays; only its goal moves.
    mTargetPitch = pitch;
    mNote = start.mNote;
    if (mState == kReleased && start.mGlideRevives) {
      mState = kPlaying;
    }
  } else {
    mBasePitch = mTargetPitch = pitch;
    mNote = start.mNote;
    mBaseNote = start.mBaseNote;
    mState = kPlaying;
    mAge = 0;
    mReleaseAge = 0;
    if (start.mpSource) {
      mAge = start.mpSource->mAge;
      mReleaseAge = start.mpSource->mReleaseAge;
    }
    mStartTime = engineTime;
    mStartVolume = start.mVolume;
    mReverse = start.mReverse;
    mOffset = start.mOffset;
    mLoopReleased = start.mLoopReleased;
    mReleaseLayer = start.mReleaseLayer;
    mHardStart = start.mHardStart;
    mEffectPitchOffset = 0.0;
  }
  mVolume = mVolumeTarget = start.mVolume;
  mPanning = start.mPanning;
  mColumnPitch = start.mColumnPitch;
  ++mStarts;
}

void TPlayerSampleChannel::Release(int32_t state, int32_t fadeKind) {
  mState = state;
  mFadeKind = fadeKind;
  mReleaseAge = 0;
  ++mReleases;
}

void TPlayerSampleChannel::FadeOut(int32_t fadeKind) {
  mState = kFading;
  mFadeKind = fadeKind;
  mVolumeTarget = 0.0f;
}

void TPlayerSampleChannel::SetVolume(float volume, int32_t fadeKind) {
  mVolumeTarget = volume;
  mFadeKind = fadeKind;
}

void TPlayerSampleChannel::GlideTowardTarget(double semitones, bool jump) {
  if (jump) {
    mBasePitch = mTargetPitch;
  } else if (mBasePitch < mTargetPitch) {
    mBasePitch = std::min(mTargetPitch, mBasePitch + semitones);
  } else {
    mBasePitch = std::max(mTargetPitch, mBasePitch - semitones);
  }
}

void TPlayerSampleChannel::SetDirectionAndOffset(bool reverse, int32_t offset) {
  mReverse = reverse;
  if (offset != -1) {
    mOffset = offset;
  }
}

void TPlayerSampleChannel::Render(int32_t frames) {
  if (mState == kFree) {
    return;
  }
  if (mState == kFading) {
    Reset();
    return;
  }
  mVolume = mVolumeTarget;
  mAge += frames;
  if (mState != kPlaying) {
    mReleaseAge += frames;
  }
}

}  // namespace velmora
