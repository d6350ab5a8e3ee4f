#pragma once

#include <cstdint>

#include "player/instrument/PlayerKeyzoneMap.h"

namespace velmora {

// How a sample channel starts.
struct TPlayerSampleChannelStart {
  // The channel whose ages and modulation carry over; null for none.
  const class TPlayerSampleChannel* mpSource = nullptr;
  int32_t mNote = 48;
  int32_t mBaseNote = 48;
  bool mGlide = false;
  // A glide brings a note-off-released voice back (engine version 6 on).
  bool mGlideRevives = true;
  float mVolume = 1.0f;
  float mPanning = 0.5f;
  double mColumnPitch = 0.0;
  int32_t mOffset = -1;
  bool mReverse = false;
  bool mKeyNotMappedToPitch = false;
  bool mVelocityNotMappedToVolume = false;
  bool mHardStart = false;
  bool mLoopReleased = false;
  bool mReleaseLayer = false;
};

// One voice of a note column: the least of a playing sample that the note
// column needs (its state, ages, volumes, instrument and sample). It keeps
// what it was told so far instead of sounding; the resampler and the
// modulation stage build on it.
class TPlayerSampleChannel {
 public:
  enum TState : int32_t {
    kPlaying = 0,
    kFree = 1,
    kFading = 2,
    kReleased = 3,
    kReleasedByNewNote = 4,
  };
  // 0 declick, 1 ramp, 3 slicer: how the volume moves to its target.
  enum TFadeKind : int32_t { kFadeDeclick = 0, kFadeRamp = 1, kFadeSlicer = 3 };

  bool IsFree() const { return mState == kFree; }
  bool IsSounding() const {
    return mState == kPlaying || mState == kReleased || mState == kReleasedByNewNote;
  }
  bool IsPlayingOrReleased() const { return mState == kPlaying || mState == kReleased; }

  // Back to free, forgetting its note.
  void Reset();
  void Bind(int32_t instrument, int32_t sample, const TPlayerKeyzoneSample* info);
  void Start(const TPlayerSampleChannelStart& start, int64_t engineTime);
  // Into state 3 or 4.
  void Release(int32_t state, int32_t fadeKind);
  // State 2, volume target 0.
  void FadeOut(int32_t fadeKind);
  void SetVolume(float volume, int32_t fadeKind);
  void SetPanning(float panning) { mPanning = panning; }
  void SetColumnPitch(double semitones) { mColumnPitch = semitones; }
  // Moves the base pitch; a glide never passes its target.
  void MovePitch(double semitones) { mBasePitch += semitones; }
  void GlideTowardTarget(double semitones, bool jump);
  void SetDirectionAndOffset(bool reverse, int32_t offset);
  // Advances by a block: ages grow, a fading voice falls silent.
  void Render(int32_t frames);

  // Pitch as heard: base, column and effect offsets, in semitones.
  double Pitch() const { return mBasePitch + mColumnPitch + mEffectPitchOffset; }

  int32_t mState = kFree;
  // Frames since its start and since its release.
  int64_t mAge = 0;
  int64_t mReleaseAge = 0;
  int64_t mStartTime = -1;
  float mStartVolume = 0.0f;
  float mVolume = 0.0f;
  float mVolumeTarget = 0.0f;
  int32_t mFadeKind = kFadeDeclick;
  float mPanning = 0.5f;
  int32_t mInstrument = -1;
  int32_t mSample = -1;
  const TPlayerKeyzoneSample* mpSampleInfo = nullptr;
  int32_t mNote = 48;
  int32_t mBaseNote = 48;
  bool mReleaseLayer = false;
  bool mLoopReleased = false;
  bool mReverse = false;
  int32_t mOffset = -1;
  double mBasePitch = 0.0;
  double mTargetPitch = 0.0;
  double mColumnPitch = 0.0;
  double mEffectPitchOffset = 0.0;
  bool mHardStart = false;
  // How often each call came, for the views and the tests.
  int32_t mStarts = 0;
  int32_t mReleases = 0;
};

}  // namespace velmora
