#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "dsp/resampler/ResamplerState.h"
#include "player/instrument/PlayerChannelSample.h"
#include "player/instrument/PlayerKeyzoneMap.h"
#include "player/instrument/PlayerSampleModulationProcessor.h"

namespace velmora {

class TPlayerNoteColumn;
class TPlayerSong;
class TPlayerTrack;
class TPlayerVoiceFilterLanes;
class TResampler;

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
  // Started by the autoseek.
  bool mHardStart = false;
  bool mLoopReleased = false;
  bool mReleaseLayer = false;
  // Pitch = note - 48, whatever the base note and transposes.
  bool mNoteRelativeToC4 = false;
  // Bypasses the modulation stage and the sample's effect chain.
  bool mDirectOutput = false;
};

// One playing sample of a voice column: binds to a sample of an
// instrument, keeps its playback state for the shared resampler (position,
// 32.32 step, direction, loop and slice bounds, gain ramps) and renders it
// block by block. Its modulation ticks run from a scheduler of its own,
// one command reused tick after tick. Only the thread rendering the
// owning track touches it; nothing here allocates once it is built.
//
// A channel bound to a sample for which its instrument gives no channel
// sample (TPlayerInstrument::ChannelSample) keeps the states it is told
// and renders nothing.
class TPlayerSampleChannel {
 public:
  enum TState : int32_t {
    kPlaying = 0,
    kFree = 1,
    kFading = 2,
    kReleased = 3,
    kReleasedByNewNote = 4,
  };
  // How fast the volume moves to its target: 1/256, 1/64, 1/32, 1/16.
  enum TFadeKind : int32_t { kFadeDeclick = 0, kFadeRamp = 1, kFadeFast = 2, kFadeSlicer = 3 };

  // Room for a voice's large state (the resampler's playback record, the
  // modulation and filter stage), built at the channel's first binding to
  // a sample: a channel that never sounds leaves these pages untouched.
  struct TVoiceRoom {
    alignas(TResamplerState) unsigned char mPlayback[sizeof(TResamplerState)];
    alignas(TPlayerSampleModulationProcessor) unsigned char mModulation[sizeof(
        TPlayerSampleModulationProcessor)];
  };

  // A channel on its own keeps its room on the heap.
  TPlayerSampleChannel();
  // A channel in a column uses the room the column keeps for it.
  explicit TPlayerSampleChannel(TVoiceRoom* room);
  ~TPlayerSampleChannel();
  TPlayerSampleChannel(const TPlayerSampleChannel&) = delete;
  TPlayerSampleChannel& operator=(const TPlayerSampleChannel&) = delete;

  void Initialize(TPlayerSong* song, TPlayerTrack* track, TPlayerNoteColumn* column);

  bool IsFree() const { return mState == kFree; }
  bool IsSounding() const {
    return mState == kPlaying || mState == kReleased || mState == kReleasedByNewNote;
  }
  bool IsPlayingOrReleased() const { return mState == kPlaying || mState == kReleased; }
  // Free with nothing scheduled: rendering it would do nothing.
  bool IsIdle() const { return mState == kFree && mTickIn < 0; }

  // Back to free, forgetting its note.
  void Reset();
  // As Reset, and as a newly built channel: its voice's state (filter
  // memory included) is dropped, its counts start over.
  void Renew();
  // Binds to a sample of an instrument (-2, -1 the prehear instruments).
  void Bind(int32_t instrument, int32_t sample, const TPlayerKeyzoneSample* info);
  // Binds to the given sample of the instrument (null: none behind it).
  void Bind(int32_t instrument, int32_t sample, const TPlayerKeyzoneSample* info,
            TPlayerChannelSample* source);
  // Binds again to the same sample; re-pitches when it has frames, else
  // frees the channel.
  void Rebind();
  void Start(const TPlayerSampleChannelStart& start, int64_t engineTime);
  void SetState(int32_t state);
  // Into state 3 or 4, leaving a releasing loop, or fading out.
  void Release(int32_t state, int32_t fadeKind);
  // State 2, volume target 0.
  void FadeOut(int32_t fadeKind);
  void ApplySampleNewNoteAction();
  void SetFadeKind(int32_t fadeKind);
  void SetVolume(float volume, int32_t fadeKind);
  void SetVolume(float volume) { SetVolume(volume, mFadeKind); }
  void SetPanning(float panning);

  // ---- pitch. The base pitch is in semitones of CurrentPitch's measure;
  // glides and slides move it and the base step follows.
  void SetColumnPitch(double semitones);
  void SetColumnPitchOffset(double semitones) { SetColumnPitch(semitones); }
  void SetModulationPitch(double semitones);
  void ClearEffectPitch();
  void AddEffectPitch(double semitones);
  void SetEffectPitch(double semitones);
  void SetBaseStep(int64_t step);
  double CurrentPitch() const;
  void Repitch();
  void MovePitch(double semitones);
  // Moves the base pitch toward the target; a glide never passes it.
  void GlideTowardTarget(double semitones, bool jump);
  // The same in 32.32 step units, scaled by StepRatio: the slide and glide
  // of the old engines.
  void MoveBaseStep(double units);
  void GlideBaseStep(double units);
  // 1 for a beat-synced sample, else 44100 / sample rate, times the
  // sample's rate factor from engine version 1 on.
  double StepRatio() const;
  int64_t BaseStep() const { return mBaseStep; }
  int64_t TargetStep() const { return mTargetStep; }
  int64_t EffectiveStep() const { return Playback().mStep; }

  // ---- position
  void SetDirection(bool reverse);
  void SetStartPosition(int32_t offset);
  void SetPosition(int64_t frame);
  void SetPositionFromOffset(bool reverse, int32_t offset);
  void SetDirectionAndOffset(bool reverse, int32_t offset);
  int64_t PositionFrame() const { return TResamplerState::FrameIndex(Playback().mPosition); }
  int32_t SliceIndex() const { return mSliceIndex; }
  // Where a slice's frames start in its master sample; 0 for others.
  int64_t SliceOffset() const { return mSliceOffset; }
  // The share of the output on the right: right gain / (left + right),
  // 0.5 when both are silent.
  float RightShare() const;
  int64_t SliceEnd() const { return mSliceEnd; }

  // Renders frames into the scratch buffers (room for 4 x frames each) and
  // adds them into the outputs, both at frameOffset. Without a resampler
  // it only advances. True when audio was produced.
  // With lanes, a block whose filter can wait may go to them, to be
  // filtered and added when they run.
  bool Render(const TResampler* resampler, float* left, float* right, int32_t frames,
              int32_t frameOffset, float* scratchLeft, float* scratchRight,
              TPlayerVoiceFilterLanes* lanes = nullptr);
  // For the lanes: the voice's filter set up as it waited, and the filtered
  // block added as Render adds it.
  TVA2PoleFilter* SetUpSettledFilter(
      const TPlayerSampleModulationProcessor::TSettledFilter& settled) {
    return mModulation.SetUpSettledTwoPole(settled);
  }
  void AddFilteredBlock(float* filteredLeft, float* filteredRight, int32_t frames,
                        int32_t lastPiece, float* left, float* right, int32_t frameOffset);
  // A finished block into the outputs (or the instrument's effect chains).
  void AddBlock(const float* blockLeft, const float* blockRight, int32_t frames, float* left,
                float* right, int32_t frameOffset);
  // The silent advance of the least callers: ticks run, nothing sounds.
  void Render(int32_t frames) { Render(nullptr, nullptr, nullptr, frames, 0, nullptr, nullptr); }
  int32_t FramesUntilBoundary(int32_t frames) const {
    const bool slicedEnd = mProperties.mSliced && mSliceEnd >= 0;
    return slicedEnd || mProperties.mAutoFade ? FramesUntilEnd(frames, slicedEnd) : frames;
  }

  // ---- autoseek
  void SeekAdvance(int32_t frames);
  void EndBlock();

  // ---- modulation ticks
  void ProcessModulationTick();
  void SetEnvelopePosition(float position);
  // The play position of a document device in this voice; -1 for none.
  float ModulationDisplayValue(const TSampleModulationDevice* device) const;
  // The play positions of the voice's envelope and stepper devices by
  // their documents' addresses; none without modulation. Audio role.
  int32_t CollectDevicePositions(uintptr_t* devices, float* positions, int32_t capacity) const;
  const TPlayerSampleModulationProcessor& ModulationStage() const;

  // ---- instrument list maintenance
  void StopIfInstrument(int32_t instrument);

  // Before the first binding: the state a fresh voice starts from.
  const TResamplerState& Playback() const;
  const TPlayerChannelSample::TProperties& Properties() const { return mProperties; }
  bool HasData() const { return mVoiceBuilt && mPlayback.mNumFrames > 0; }
  // Whether the voice's large state was built (at the first binding); it
  // stays, and its filter memory carries from note to note.
  bool IsVoiceBuilt() const { return mVoiceBuilt; }
  bool HasDirectOutput() const { return mDirectOutput; }
  double HoldTime() const { return mHoldTime; }
  double FramesPerModulationTick() const {
    return mModulation.IsBound() ? mModulation.FramesForTicks(1.0) : UnboundFramesPerTick();
  }
  double ModulationTicksPerPatternTick() const;

  int32_t mState = kFree;
  // Modulation ticks since its start and since its release.
  double mAge = 0.0;
  double mReleaseAge = 0.0;
  int64_t mStartTime = -1;
  float mStartVolume = 0.0f;
  float mVolume = 0.0f;
  // The volume ramp's target (before modulation).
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

 private:
  TPlayerSampleChannel(TVoiceRoom* room, bool owned);
  // Builds the large state in its room, as a fresh voice's; dropping it
  // leaves the room for the next build.
  void BuildVoice();
  void DropVoice();
  // Under AddressSanitizer the room of a voice not built yet is poisoned,
  // so that any use of it before the first binding is reported.
  void PoisonRoom(bool poison);

  int32_t EngineVersion() const;
  // A tick's frames by the engine alone, for a channel without a stage.
  double UnboundFramesPerTick() const;
  int32_t EngineSampleRate() const;
  bool SampleOffsetCompatibility() const;
  double PitchOfNote(bool keyNotMappedToPitch) const;
  // The step of a pitch in semitones: the sample's rate ratio times 2^(p/12).
  int64_t StepOfPitch(double semitones) const;
  double PitchOfStep(int64_t step) const;
  bool IsBeatSynced() const { return mProperties.mBeatSync && mProperties.mBeatSyncLines > 0; }
  int64_t BeatSyncStep() const;
  void ComputeSteps(double pitch, bool glide);
  void UpdateEffectiveStep();
  void PrepareLoopGuards();
  void SwitchLoopOff();
  bool LoopActive() const;
  int64_t SlicePosition(int32_t slice) const;
  void ClampPosition();
  void SetVolumeTarget(float target);
  // Binds the stage to the sample's modulation set, continuing the
  // source's processors, and applies its first values.
  void StartModulation(const TPlayerSampleChannel* source, bool snap);
  // The stage's values onto the ramps and the pitch, reached over frames.
  void ApplyModulation(float volume, float panning, float pitch, double frames, bool snap);
  // Whether a bound stage's tick would change nothing: no processor runs
  // and the ramps rest at the values it would apply. The values come back
  // as the stage's update takes them.
  bool TickModulationHolds(float& volume, float& panning, float& pitch) const;
  int32_t ModulationVelocity() const;
  // Runs the voice's rendered piece through the stage's filter.
  void FilterPiece(float* left, float* right, int32_t frames);
  // A centred mono voice: its left samples filtered alone, copied right.
  bool FiltersMono() const;
  // Whether a rendered piece's filtering may wait: the settled values,
  // the same as the waiting pieces' when it continues them. With a sweep
  // (the lanes' pending one) a moving cutoff may wait too: the piece's
  // frames [first, first + frames) add their points, and a block that
  // becomes swept starts with its earlier pieces' settled gain.
  bool FilterCanWait(TPlayerSampleModulationProcessor::TSettledFilter& settled, bool continues,
                     int32_t first, int32_t frames, TVA2PoleSweep* sweep);
  // The waiting pieces filtered now, as FilterPiece would have (swept:
  // along the sweep).
  void FilterWaiting(float* left, float* right, int32_t frames, int32_t lastPiece,
                     const TPlayerSampleModulationProcessor::TSettledFilter& settled,
                     const TVA2PoleSweep* sweep);
  // The silence rule of a fading or released voice whose filter may ring:
  // free once its filtered output has stayed below the silence level for
  // a while, else after a hold.
  void FreeUnlessFilterRings(double ticks);
  // A released voice's piece may wait in the lanes while no tick can free
  // it; the waited block's output since its last tick counts toward its
  // end once filtered.
  bool ReleaseCanWait() const;
  // A released voice whose volume fell silent: its piece before a tick may
  // wait too while that tick cannot free it whatever the piece's peak
  // (one such tick a block); the tick's quiet count then waits for the
  // filtered piece.
  bool QuietCountCanWait() const;
  void CountWaitedQuiet(const float* left, const float* right);
  // The quiet count of a tick given the filter's peak since the last one.
  void CountQuiet(float peak, double ticks);
  bool QuietLongEnough(float quietTicks) const;
  double HoldLimitTicks() const;
  void NoteFilteredPeak(const float* left, const float* right, int32_t frames);
  void NoteWaitedPeak(const float* left, const float* right, int32_t frames, int32_t lastPiece);
  void ScheduleTick(int32_t frames) { mTickIn = std::max(1, frames); }
  // Runs the tick due now, then moves at most to the next one; the frames
  // moved.
  int32_t StepToTick(int32_t frames);
  // A tick's length in ticks.
  double TickLength() const;
  // A tick's length in ticks and frames, and the frames to the next one.
  struct TTickStep {
    double mTicks = 1.0;
    double mTickFrames = 0.0;
    int32_t mNext = 0;
  };
  // Moves the tick clock by one tick.
  TTickStep StepTickClock();
  // The fade kind a tick leaves: fast kinds expire with the voice's age.
  int32_t TickFadeKind(double tickFrames) const;
  // A tick's bookkeeping after its modulation: fade kind, silence, ages,
  // the next tick.
  void EndTick(const TTickStep& step);
  // Whether the tick due now would change nothing that rendering the next
  // frames reads: a playing voice without filter whose ramps rest at the
  // values the tick would give, short of any boundary.
  bool TickKeepsRendering(int32_t frames) const;
  // The bookkeeping of the tick due now, then the move to the next one, as
  // StepToTick moves; for a tick that keeps the rendering going.
  [[gnu::noinline]] int32_t PassTick(int32_t frames);
  void CheckSilence(double ticks);
  // The silence level of the song's engine version.
  float SilenceThreshold() const;
  // A fading or released voice whose volume has fallen below the silence
  // level (from engine version 2).
  bool VolumeFellSilent() const;
  void Free();
  // FramesUntilBoundary's count for a voice that ends at its slice's end
  // or, auto-fading, at its sample's.
  int32_t FramesUntilEnd(int32_t frames, bool slicedEnd) const;
  int32_t RenderPiece(const TResampler* resampler, float* left, float* right, int32_t frames);
  bool DeliverToGenerator(float* left, float* right, int32_t frames, int32_t frameOffset,
                          const float* scratchLeft, const float* scratchRight) const;

  // Set only for a channel on its own.
  std::unique_ptr<TVoiceRoom> mpOwnRoom;
  bool mVoiceBuilt = false;
  // In the room; used only once built.
  TResamplerState& mPlayback;
  TPlayerChannelSample::TProperties mProperties;
  TPlayerChannelSample* mpBoundSample = nullptr;
  TPtr<TSample::TBuffer> mpBoundBuffer;
  bool mSeek = false;
  bool mVelocityNotMapped = false;
  bool mNoteRelativeToC4 = false;
  bool mDirectOutput = false;
  int32_t mSliceIndex = -1;
  int64_t mSliceEnd = -1;
  int64_t mSliceOffset = 0;
  float mRateFactor = 1.0f;
  int64_t mBaseStep = 1;
  int64_t mTargetStep = 1;
  // The last base step UpdateEffectiveStep turned into semitones, and those.
  int64_t mPitchedStep = 0;
  double mPitchOfPitchedStep = 0.0;
  double mModulationPitch = 0.0;
  double mTickFraction = 0.0;
  double mHoldTime = 0.0;
  // The peak of a released voice's filtered output since the last tick;
  // -1: nothing filtered since.
  float mFilteredPeak = -1.0f;
  // Ticks its filter output has stayed below the silence level since.
  float mQuietTicks = 0.0f;
  // The piece [mFrom, mTo) of the block waits for the lanes while the tick
  // after it needs its peak: armed by the piece, owed by the tick.
  struct TWaitedQuiet {
    enum class TStage { kNone, kArmed, kOwed };
    int32_t mFrom = 0;
    int32_t mTo = 0;
    double mTicks = 0.0;
    float mPeakBefore = -1.0f;
    TStage mStage = TStage::kNone;
  };
  TWaitedQuiet mWaitedQuiet;
  float mModulationVolume = 1.0f;
  float mModulationPanning = 0.0f;
  bool mTickPending = false;
  // Its last block waits in the lanes it was given, or is queued there.
  bool mWaitsInLanes = false;
  TPlayerSampleModulationProcessor& mModulation;
  // Frames until the next modulation tick: 0 due at the next step, -1 none.
  int32_t mTickIn = -1;
  TPlayerSong* mpSong = nullptr;
  TPlayerTrack* mpTrack = nullptr;
  TPlayerNoteColumn* mpColumn = nullptr;
};

}  // namespace velmora
