#pragma once

#include <atomic>
#include <span>
#include <cstdint>
#include <limits>

#include "audio_io/AudioBase.h"
#include "audio_io/AudioDriver.h"
#include "audio_io/AudioPlayer.h"
#include "audio_io/AudioTimeInfo.h"
#include "foundation/memory/Array.h"
#include "foundation/memory/List.h"
#include "foundation/threads/CommandScheduler.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/Timers.h"
#include "model/devices/PlaybackEngineVersions.h"
#include "model/playback/PlayerEngineAccess.h"
#include "model/song/SongTimeAlgorithm.h"
#include "player/engine/AudioSpinLock.h"
#include "player/engine/AudioValue.h"
#include "player/engine/PlayerEngineAutoseek.h"
#include "player/engine/PlayerEngineMixer.h"
#include "player/engine/PlayerEnginePdc.h"
#include "player/engine/PlayerEngineSong.h"
#include "player/engine/PlayerSong.h"
#include "player/engine/PlayerVoiceTiming.h"
#include "player/engine/TickTimeCounter.h"

namespace velmora {

class TFilterDeviceParameter;
class TMasterTrackMixerDevice;
class TPatternLine;
class TPlayerPatternTrackEnvelope;

// Follows the steps of the sequencer and render loops (tests and
// diagnostics); offsets are frames into the block.
class TSequencerProbe {
 public:
  virtual ~TSequencerProbe() = default;
  virtual void LineStart(int32_t offset) {}
  virtual void TickStart(int32_t offset, int32_t tick) {}
  virtual void SubChunk(int32_t offset, int32_t frames) {}
  virtual void RenderChunk(int32_t offset, int32_t frames) {}
};

// The audio side of a plug-in instance: the player the audio driver calls
// once per block. It counts song time in ticks and lines, runs the commands
// other code gives it at the right frame of a block (three queues and two
// schedulers), keeps audio-thread copies of the settings it reads, renders
// through its mixer, and stops everything when the audio thread stays
// overloaded (automatic panic). One per instance, made and dropped in the
// GUI role through Create and Destroy.
class TPlayerEngine final : public TAudioPlayer, public TPlayerEngineAccess {
 public:
  // The message shown after an automatic panic.
  static const char16_t kAutoPanicText[];

  // Replaces the instance's engine by a new one for the song; on a
  // TReadableException while it is built the previous engine is back in
  // place and the exception passes on.
  static TPlayerEngine* Create(TPlayerEngineSong* song, bool pluginMode);
  static void Destroy();
  static TPlayerEngine* Instance() {
    return static_cast<TPlayerEngine*>(TPlayerEngineAccess::Instance());
  }
  // An engine exists and is being built or re-timed: its rate, block size
  // and schedulers are not to be relied on.
  static bool IsBusyConfiguring();

  ~TPlayerEngine() override;

  bool IsPluginMode() const { return mPluginMode; }
  TPlayerEngineSong* Song() const { return mpSong.Get(); }
  TPlayerSong& PlayerSong() { return *mpPlayerSong; }
  TTickTimeCounter& TickTimeCounter() { return *mpTickTimeCounter; }
  const TTickTimeCounter& TickTimeCounter() const { return *mpTickTimeCounter; }

  // ---- the audio player

  bool IsOutputPairActive(int32_t pair) override { return IsOutputPairUsed(pair); }
  bool IsOutputPairUsed(int32_t pair) const {
    return pair >= 0 && pair < mOutputPairUsed.Size() && mOutputPairUsed[pair] != 0;
  }
  // The pairs in use, ascending: the block's end looks at these alone.
  std::span<const int32_t> UsedOutputPairs() const {
    return {mUsedOutputPairs.Data(), size_t(mUsedOutputPairs.Count())};
  }
  uint64_t SilentOutputPairs() override;

  // ---- command routing

  // Audio threads only. An offset above 0 runs the command that many frames
  // from the sequencer scheduler's time; otherwise it runs at once inside a
  // sub-chunk's command phase, else at the start of the next sub-chunk.
  void SendCommand(TCommand* command, int32_t frameOffset);
  // Runs at the next line start.
  void QueueLineCommand(TCommand* command);
  // On the render timeline, at the offset cut down to a multiple of 16
  // frames; at once for less than 16.
  void ScheduleRenderCommand(TCommand* command, int32_t frameOffset);
  int64_t SchedulerPosition() const { return mpSequencerScheduler->CurrentTime(); }
  // The redirectors' work (Audio role).
  void RedirectToLineQueue(TCommand* command);
  void RedirectToBlockQueue(TCommand* command);
  // The audio I/O's current player is this engine and its driver runs.
  bool IsActiveDriverPlayer() const;
  bool IsAutoseeking() const { return mpAutoseek->IsSeeking(); }
  TPlayerEngineAutoseek& Autoseek() const { return *mpAutoseek; }
  // Rendering to a file, or in a render state of its own: live input waits.
  bool BlocksLiveInput() const { return mRendering || mOfflineRendering; }
  // Rendering to a file not in real time.
  bool RestrictsMidiSends() const override { return mRendering && !mOfflineRendering; }
  // The delay compensation's latency in frames, negative track delays
  // included: what the host is told.
  int32_t PdcLatency() const { return mpPdc->Latency(true); }
  TPlayerEnginePdc* Pdc() const { return mpPdc.Get(); }
  // The metronome's precount runs before playback starts.
  bool IsPrecountRunning() const { return mPrecountRunning; }

  // ---- routing of the output pairs

  void UpdateOutputPairUsage();
  // A track, routing or device changed: usage, the workers' plan and the
  // delay compensation follow.
  void OnOutputRoutingChanged();
  // A track became off or muted: its notes stop.
  void OnTrackStateChanged(int32_t track);
  // The track delays are computed anew.
  void OnTrackDelayChanged(int32_t track);
  // A muted column's note stops.
  void OnNoteColumnStateChanged(int32_t track, int32_t column, bool muted);
  TPlayerEngineMixer& Mixer() { return *mpMixer; }
  // A phrase's note column state changed: every track's note-column
  // players stop that sub-column of a running phrase.
  void ForwardPhraseColumnChange(int32_t instrument, int32_t phrase, int32_t column, int32_t value);

  // ---- panics

  void StopAllInstrumentsAndEffects();
  void CheckAutoPanic(int32_t frames);
  // GUI role: stops everything through the Audio role; with `wait`, also
  // until the devices' stop has run (at most 2000 ms, while blocks run),
  // then restarts the hosted plug-ins and sends the MIDI instruments'
  // programs again.
  void Panic(bool wait);
  // The milliseconds of a steady clock and a pause, for the GUI's waits;
  // null members mean the system's.
  struct TWaitClock {
    double (*mpNow)() = nullptr;
    void (*mpSleep)(int32_t milliseconds) = nullptr;
  };
  static void SetWaitClock(const TWaitClock& clock);

  // ---- sample rate

  // The re-timing for a new rate (Audio role, or any thread while no audio
  // runs).
  void ApplySampleRate(int32_t rate);

  // ---- song time

  // A line of a pattern was written (old contents may be null): commands
  // that move song time mark the caches dirty, on the audio thread at once
  // and through a command from elsewhere.
  void OnPatternLineWritten(const TPatternLine* oldLine, const TPatternLine* newLine);
  static bool LineMovesSongTime(const TPatternLine& line);
  bool SongTimeCachesDirty() const { return mSongTimeCachesDirty; }
  // The song time answers from the song as it is now at its next query;
  // positions follow at the next line start or publication.
  void SetSongTimeCachesDirty();
  bool ChaseNeeded() const { return mChaseNeeded; }
  void SetChaseNeeded() { mChaseNeeded = true; }

  // ---- timing (over the tick time counter)

  int64_t TotalFrames() const { return mpTickTimeCounter->TotalFrames(); }
  int32_t TickIndex() const { return mpTickTimeCounter->Tick(); }
  int32_t FramePositionInLine() const;
  double FramesPerLine() const { return mpTickTimeCounter->FramesPerLine(); }
  // The voices' timing of the song (the compatibility one or the plain),
  // taken once as the tracks start rendering a chunk; null outside that.
  const TPlayerVoiceTiming* VoiceTiming(const TPlayerSong* song, bool compatibility) const {
    return mVoiceTimingTaken && song == mpPlayerSong.Get() ? &mVoiceTiming[compatibility ? 1 : 0]
                                                           : nullptr;
  }
  double FramesPerTick() const { return mpTickTimeCounter->FramesPerTick(); }
  double StraightLineLength() const { return mpTickTimeCounter->StraightFramesPerLine(); }
  double StraightLineLengthAtSongTempo() const {
    return mpTickTimeCounter->StraightFramesPerLineAtSongTempo();
  }
  // A delay in 256ths of a line in frames.
  int32_t LineFractionToFrames(int32_t amount) const;
  bool UsesNewTiming() const { return mPlaybackEngineVersion.Value() >= kEngineVersionNewTiming; }
  float SongBpm() const { return mSongTempo; }
  // Frames to the next line (1), beat (2) or bar (3) boundary, for quantized
  // notes and phrase restarts; 0 for kind 0.
  int32_t FramesUntilBoundary(int32_t kind) const;

  // ---- state of the current block

  int32_t SubChunkOffset() const { return mSubChunkOffset; }
  bool IsInCommandPhase() const { return mInCommandPhase; }
  // Record 1 is record 0 itself unless moved back by a latency.
  const TAudioTimeInfo& TimeInfo(int32_t index) const {
    return mTimeInfo[index != 0 && mTimeInfoMovedBack ? 1 : 0];
  }
  // Where a published record's system time comes from: the clock now, the
  // block's start (read once a block), or the last record's (the end of a
  // block keeps the start's).
  enum class TSystemTime { kNow, kBlockStart, kKept };
  // Refills record 0 from the engine's state and copies it for outside
  // readers (record 1, moved back by the compensated latency when the
  // engine is a transport slave that compensates).
  void PublishTimeInfo(TSystemTime systemTime = TSystemTime::kNow);
  // Moves one record on by a chunk of the render loop.
  void AdvanceTimeEvent(TAudioTimeInfo& info, int32_t frames);
  // The plug-in's host (plug-in mode) or a transport master hands its
  // record with a block: the engine starts, stops, relocates and glides
  // its tempo to keep in step.
  void FollowHostTransport(const TAudioTimeInfo& host, int32_t frames);
  void FollowTransportMaster(const TAudioTimeInfo& master, int32_t frames);
  // Jumps to the target when allowed and far off, else bends the current
  // tempo of the next block towards it; true after a jump.
  bool CorrectTempoDrift(bool relocate, double position, double target, int32_t frames);
  const TAudioTimeInfo& LastMasterTransport() const { return mLastMasterTransport; }
  // MIDI sync out to the sync output device.
  void SendMidiStart();
  void SendMidiStop();
  void SendSongPositionPointer();
  void SendMidiClock();
  // The delay in milliseconds a sync message gets at that many frames into
  // the current sub-chunk.
  float MidiEventDelay(double frameOffset) const;
  // The running audio driver's output latency; 0 under a plug-in host,
  // whose latency the host compensates.
  float AudioOutputLatencyMs() const;
  // Milliseconds since the current block began.
  float BlockElapsedMs() const { return float(mBlockTimer.ElapsedMs()); }
  // A host start, stop or jump: the selected phrase follows.
  void RunPhrasePlaybackSync(bool retrigger, bool relocate);
  // The sync at once, or (while playing) at the next bar, when the
  // selected instrument plays phrases (Audio role).
  void PostPhrasePlaybackSync();
  void SchedulePhrasePlaybackSync();
  // The time-info events' work: both records at once.
  void StoreTimeInfoPlaying(bool playing);
  void StoreTimeInfoPosition(double samplePosition, double beats);
  void StoreTimeInfoTempo(float songTempo, float currentTempo, int32_t ticksPerLine,
                          double lineFrames);
  void StoreTimeInfoTiming(float songTempo, float currentTempo, int32_t linesPerBeat,
                           int32_t ticksPerLine, double lineFrames);
  // The tempo outside readers see: the song tempo with the current timing;
  // with the older one scaled by the ticks per line (6 is unscaled).
  float ConvertTempo(float tempo, int32_t ticksPerLine) const {
    return UsesNewTiming() || tempo == 0.0f ? tempo : ScaleOldTimingTempo(tempo, ticksPerLine);
  }
  // The current block's buffers of each pair (null where the host gave
  // none), advanced through the block by the render loop.
  int32_t InputPairCount() const { return mInputPointers[0].Size(); }
  const float* InputLeft(int32_t pair) const { return mInputPointers[0][pair]; }
  const float* InputRight(int32_t pair) const { return mInputPointers[1][pair]; }
  float* OutputLeft(int32_t pair) const { return mOutputPointers[0][pair]; }
  float* OutputRight(int32_t pair) const { return mOutputPointers[1][pair]; }
  // The lock a track holds while it adds into the pair.
  TAudioSpinLock& OutputLock(int32_t pair) { return mOutputLocks[pair]; }
  // Whoever adds into a pair's buffers marks it, so that the driver skips
  // the pairs left silent.
  void MarkOutputPairWritten(int32_t pair);
  bool IsOutputPairWritten(int32_t pair) const;

  // ---- load and automatic panic

  TDspLoadMeter& LoadMeter() { return mLoadMeter; }
  float AutoPanicAccumulator() const { return mAutoPanicAccumulator; }
  int64_t PendingAutoPanics() const { return mPendingAutoPanics.load(); }
  void AutoPanicHandled() { mPendingAutoPanics.fetch_sub(1); }

  // ---- transport, GUI side: requests posted to the Audio role
  void StartPlaying(int32_t sequenceIndex, int32_t playMode, bool restart);
  void StopPlaying();
  void SetPlayMode(int32_t mode);
  void SetBeatLoop(bool on, double start, double end);
  void SetPlaybackTime(double beats);
  void PostStopAllNotes();
  bool IsStartRequested() const { return mStartRequested; }
  // The text of the warning shown when playback starts without audio.
  static const char16_t kAudioIoDisabledTitle[];
  static const char16_t kAudioIoDisabledText[];

  // ---- tempo and timing
  // Keeps a tempo in 32..999; not a number gives 32.
  static float ClampTempo(float tempo);
  // GUI role: the tempos and signature the Audio role takes.
  void SetBpmRange(float songTempo, float currentTempo);
  void SetSignatureNumerator(int32_t numerator);
  void SetSignatureDenominator(int32_t denominator);
  // Audio role. Each writes the song, and re-times the engine when the
  // value changed; changes by automation reach the time info at their
  // frame of the block.
  void SetBpm(float songTempo, float currentTempo, bool automation);
  void SetLinesPerBeat(int32_t lines, bool automation);
  void SetTicksPerLine(int32_t ticks, bool automation);
  // The master track's mixer in the song; null without one.
  const TMasterTrackMixerDevice* MasterMixer() const;
  // The master mixer's tempo, lines-per-beat or ticks-per-line parameter.
  bool IsMasterTimingParameter(const TFilterDeviceParameter* parameter) const;
  // The master mixer's tempo and timing parameters.
  enum TTimingParameter : int32_t { kBpmParameter, kLpbParameter, kTplParameter };
  // One of them changed (by automation): the setter follows, unless a
  // setter set it.
  void OnMasterTimingParameter(int32_t which, float value);
  // A "ZG": the song's shuffle switch, applied to the current line.
  void SetGrooveFromCommand(int32_t value);
  // Brings tempo, timing and groove (and with `withTracks` the tracks'
  // state) to what the song sets at the place; -2 for the current slot or
  // line.
  void Chase(bool withTracks, int32_t slot = -2, int32_t line = -2);
  // The stack the chase of the tracks may take for its list of places;
  // beyond it the chase fails with a readable error.
  void SetChaseStackRoom(size_t bytes) { mChaseStackRoom = bytes; }
  // An outside tempo turned back into the song's.
  float HostTempoToSongTempo(float tempo, int32_t ticksPerLine) const;

  // ---- transport, audio side
  void StartPlayingAt(int32_t sequenceIndex, int32_t playMode, bool restart, bool resetTick);
  void StopSong();
  void StopAllNotes();
  void ApplyPlayMode(int32_t mode);
  void SetFreeBeatLoop(bool on, double start, double end);
  void SetBlockLoop(bool on, int32_t coefficient);
  void SetSequenceLoopRange(int32_t first, int32_t last);
  // The loop between two beat positions as the best fitting loop: the
  // pattern, a range of slots, a block of the pattern, else none.
  void SetLoopModeFromBeatLoop(bool on, double start, double end);
  void SetCurrentPosInSequencer(int32_t sequenceIndex);
  void SetCurrentLine(int32_t line);
  void SetPositionInBeats(double beats);
  // Plays the slot when the current pattern ends (room for 128).
  void QueueSequencePosition(int32_t sequenceIndex);
  // A track's "ZB": the pattern ends at the next line start; whether the
  // tempo is synced (then the next pattern starts at line 0).
  bool SetJump(int32_t line);
  // A track's "ZD": the song stays on its line for that many lines.
  void SetPatternDelay(int32_t lines);
  bool IsPatternDelayRunning() const { return mPatternDelayLines > 0; }
  // Rendering through effect chains apart from the song (the sample
  // editor): song time counts from 0 while it runs, and everything is
  // back at rest after it.
  void BeginOfflineRender();
  void AdvanceOffline(int32_t frames);
  void EndOfflineRender();
  bool IsOfflineRendering() const { return mOfflineRendering; }
  // Live notes quantized while stopped count lines from now.
  void RestartIdleLineClock();
  void OnSequenceChanged();
  void OnPatternLengthChanged();
  // An envelope came, went or changed: one on the master's tempo or timing
  // moves song time.
  void OnAutomationEnvelopeChanged(const TPlayerPatternTrackEnvelope& envelope);
  // A slot's mutes changed: the current slot's tracks follow.
  void OnMutedTracksChanged(int32_t slot, const TList<int32_t>& before,
                            const TList<int32_t>& after);
  // Kinds: 0 unmuted, 1 muted, 2 muted by solo.
  void OnTrackMuteStateChanged(int32_t track, int32_t kind);

  // ---- transport queries
  enum TLoopKind : int32_t {
    kFreeBeatLoop = 0,
    kBlockLoop = 1,
    kPatternLoop = 2,
    kSequenceRangeLoop = 3,
    kNoLoop = 4
  };
  int32_t PlayingSequenceIndex() const { return mSequenceIndex; }
  int32_t PlayMode() const { return mPlayMode; }
  // 64 for a slot past the sequence.
  int32_t LinesOfSequenceSlot(int32_t sequenceIndex) const;
  TLoopKind LoopKind() const;
  double LoopStartBeats() const { return mLoopStart; }
  double LoopEndBeats() const { return mLoopEnd; }
  double SongLengthBeats() const { return mSongLength; }
  // The grooved position with the progress into the line while playing.
  double SongPositionInBeats() const;
  double StraightSongPositionInBeats() const { return mStraightSongPosition; }
  double SlotStartBeats() const { return mSlotStart; }
  int32_t LoopCount() const { return mLoopCounter; }
  int32_t LinesPlayed() const { return mLinesPlayed; }
  int32_t IdleLines() const { return mIdleLines; }
  TSequenceRange SequenceLoopRange() const { return mSequenceLoopRange; }
  bool IsBlockLoopOn() const { return mBlockLoopOn; }
  int32_t BlockLoopStart() const { return mBlockLoopStart; }
  int32_t BlockLoopLength() const { return mBlockLoopLength; }
  bool IsFreeBeatLoopOn() const { return mFreeBeatLoopOn; }
  double FreeBeatLoopStart() const { return mFreeBeatLoopStart; }
  double FreeBeatLoopEnd() const { return mFreeBeatLoopEnd; }
  // The tempo follows the plug-in's host or the MIDI clock.
  bool IsTempoSynced() const;
  // Lines of one bar of the song's signature.
  int32_t LinesPerBar() const;

  // Null removes it; set while no block runs.
  void SetSequencerProbe(TSequencerProbe* probe) { mpSequencerProbe = probe; }

  // The MIDI output device of "sync out", -1 for none.
  int32_t MidiSyncOutputDevice() const { return mMidiSyncOutputDevice; }

  // ---- what the song model asks (TPlayerEngineAccess)

  bool IsRunning() const override { return IsActiveDriverPlayer(); }
  int32_t NumOutputPairs() const override { return NumOutputs(); }
  bool IsPlaying() const override { return mPlaying; }
  bool IsPlayingFlag() const override { return mPlaying; }
  bool StateByte() const override { return mStartRequested; }
  float CurrentBpm() const override { return mCurrentTempo; }
  // The audio thread's last setting of the tick counter, published.
  int32_t LinesPerBeat() const override {
    return mTimingLinesPerBeat.load(std::memory_order_relaxed);
  }
  int32_t TicksPerLine() const override { return mTicksPerLine; }
  int32_t PlaybackSampleRate() const override { return SampleRate(); }
  // A line's frames without groove at the current tempo, and the rate, as
  // the tick counter was last set up; read from any thread.
  struct TLineTiming {
    double mStraightFramesPerLine = 0.0;
    int32_t mSampleRate = 0;
  };
  TLineTiming PublishedLineTiming() const {
    return {mPublishedFramesPerLine.load(std::memory_order_relaxed),
            mPublishedSampleRate.load(std::memory_order_relaxed)};
  }
  int32_t LoopCoefficient() const override { return mBlockLoopCoefficient; }
  int32_t PlayingLineInPattern() const override { return mLine; }
  void SetPlaybackLine(int32_t line, bool atLine) override;
  void SetPlaybackSequencePosition(int32_t position, bool atLine) override;
  TSequenceRange ClampLoopToSequence(int32_t sequenceLength) const override;
  void PostUpdateAutomationState() override;

  // ---- the preferences and song settings the audio thread reads

  TAudioValue<bool> mSyncToMidiClock;
  TAudioValue<bool> mSyncSendClock;
  TAudioValue<bool> mSyncSendMMC;
  TAudioValue<bool> mSyncSendSPP;
  TAudioValue<bool> mSyncSendStartStop;
  TAudioValue<float> mSyncOutOffset;
  TAudioValue<bool> mMetronomeIsOn;
  TAudioValue<int> mMetronomeBeatsPerBar;
  TAudioValue<int> mMetronomeLinesPerBeat;
  TAudioValue<float> mMetronomeVolume;
  TAudioValue<bool> mMetronomePrecountIsOn;
  TAudioValue<int> mMetronomePrecountBars;
  TAudioValue<bool> mAutoPanicIsOn;
  TAudioValue<int> mAutoPanicCpuThreshold;
  TAudioValue<int> mAutoPanicTimeThreshold;
  TAudioValue<bool> mStopNotesOnSongPosChanges;
  TAudioValue<bool> mPluginDelayCompensationIsOn;
  TAudioValue<bool> mCompensateLatenciesAsTransportSlave;
  TAudioValue<int> mTransportSlaveMode;
  TAudioValue<bool> mAdjustVstTempoWithTPL;
  TAudioValue<int> mPlaybackEngineVersion;
  // The song's timing as the Audio role sees it.
  TAudioValue<float> mSongBeatsPerMin;
  TAudioValue<int> mSongLinesPerBeat;
  TAudioValue<int> mSongTicksPerLine;

 protected:
  void OnNumInputsChanged(int32_t pairs) override;
  void OnNumOutputsChanged(int32_t pairs) override;
  void OnSampleRateChanged(int32_t rate) override;
  void OnBlockSizeChanged(int32_t frames) override;
  void ProcessBlock(const TAudioInputChannels& inputsLeft, const TAudioInputChannels& inputsRight,
                    const TAudioOutputChannels& outputsLeft,
                    const TAudioOutputChannels& outputsRight, int32_t frames,
                    TAudioTimeInfo* info) override;

 private:
  using TChannel = TAudioDriverBuffers::TChannel;

  // Only through Create: the engine is in the instance's slot while it is
  // being built.
  TPlayerEngine(TPlayerEngineSong* song, bool pluginMode);

  // One block of at most the input copies' length.
  void RenderBlock(const TAudioInputChannels& inputsLeft, const TAudioInputChannels& inputsRight,
                   const TAudioOutputChannels& outputsLeft,
                   const TAudioOutputChannels& outputsRight, int32_t offset, int32_t frames,
                   TAudioTimeInfo* info);
  void RunSequencer(int32_t frames);
  void PointAtBuffers(const TAudioInputChannels& inputsLeft, const TAudioInputChannels& inputsRight,
                      const TAudioOutputChannels& outputsLeft,
                      const TAudioOutputChannels& outputsRight, int32_t offset, int32_t frames);
  // Off the block's path: the host's lists seldom change.
  [[gnu::noinline]] void RepointBuffers(const TAudioInputChannels& inputsLeft,
                                        const TAudioInputChannels& inputsRight,
                                        const TAudioOutputChannels& outputsLeft,
                                        const TAudioOutputChannels& outputsRight, int32_t offset,
                                        int32_t frames);
  // True when the pair reads a copy of the host's samples (a silent copy
  // of a missing input stays silent and needs no refresh).
  bool PointAtInputPair(int32_t pair, const TAudioInputChannels& inputsLeft,
                        const TAudioInputChannels& inputsRight, int32_t offset, int32_t frames);
  bool IsOutputBuffer(const float* buffer) const;
  void RunRenderLoop(int32_t frames);
  // Fills the voices' timing and marks it taken.
  inline void TakeVoiceTiming();
  struct TVoiceTimingInputs;
  // Off the block's path: the inputs seldom move.
  [[gnu::noinline]] void MakeVoiceTiming(const TVoiceTimingInputs& inputs);
  void AdvanceBuffers(int32_t frames);
  void ProcessLineStart();
  void ProcessTickStart();
  // ---- tempo steps
  // The setters' work after their write of the song; the song's own
  // changes come here directly.
  void TakeBpm(float songTempo, float currentTempo, bool automation);
  void TakeLinesPerBeat(int32_t lines, bool automation);
  void TakeTicksPerLine(int32_t ticks, bool automation);
  // Outside a setter already running: the master mixer's parameter
  // follows, and `apply` runs when the value changed.
  template <typename TApply>
  void Guarded(int32_t parameter, float value, bool changed, TApply apply);
  void ApplyTempo(bool automation);
  void ApplyTicksPerLine(bool automation);
  void ApplyLinesPerBeat(bool automation);
  // The master mixer's parameter of the timing value follows it.
  void SetMasterTimingParameter(int32_t which, float value);
  // The amount of the nearest valid command along the chase's order of
  // slots: back from (slot, line), then forward; -1 for none.
  int32_t ChasedCommand(TPatternLineCharPair code, int32_t slot, int32_t line) const;
  // Every track's parameters and routing at the place.
  void ChaseTracks(int32_t slot, int32_t line);
  // ---- transport steps
  void PlayingLineStart();
  void AdvanceLine();
  // A loop or slot change put the line back: the common steps after it.
  void LoopedTo(int32_t line);
  void EndPrecount();
  void ProcessLineForAllTracks();
  void ProcessTickForAllTracks();
  void PlayMetronome();
  // The slot's lines, clamped.
  int32_t ClampLine(int32_t line) const;
  int32_t ClampSequenceIndex(int32_t index) const;
  TSongPosition CurrentSongPosition() const;
  void Resynchronise();
  void RecomputePositions();
  void RecomputeLoopBounds();
  void UpdateBlockLoop(bool adoptSlot);
  void StopNotesOnPositionChange(int32_t oldSlot);
  void TakeQueuedPosition();
  void LatchMeters();
  double BeatsAt(int32_t slot, int32_t line);
  // The block of the loop within the slot's pattern, or false.
  bool FitBlock(int32_t slot, double start, double end, int32_t& first, int32_t& length,
                int32_t& coefficient);
  void WakeMidiOutput();

  // Sets the counter up from the engine's timing values and the song's
  // groove, keeping the position in the line in beats.
  void RetimeTickCounter();
  // Sets the counter up from the engine's timing values and the song's
  // groove, and publishes its timing lines per beat; the position is left
  // to the caller.
  void SetupTickCounter();
  // Publishes the tick counter's line timing for the GUI role.
  void PublishLineTiming();
  void ResizeOutputs(int32_t pairs);

  // ---- transport sync steps
  double FramesPerBeat() const;
  // Song-time caches marked dirty are rebuilt with the positions.
  void RefreshDirtySongTime();
  // Record 1 after a write of record 0: its copy moved back by the
  // compensated latency when the engine is a transport slave that
  // compensates, else record 0 itself.
  inline void MoveBackByLatency();
  void MoveBackByCompensatedLatency();
  float ScaleOldTimingTempo(float tempo, int32_t ticksPerLine) const;
  // What every record readers see gets of a write.
  template <typename TWrite>
  void WriteTimeInfo(TWrite write);
  // Moves the engine's records on by a chunk.
  void AdvanceTimeInfo(int32_t frames);
  // A record's position in beats (else its sample position through the
  // song time); `known` false when it gives neither.
  double BeatsOfRecord(const TAudioTimeInfo& info, bool& known);
  void FollowOutsideTempo(const TAudioTimeInfo& info);
  double BarLengthInBeats(const TAudioTimeInfo& info) const;
  // The position wrapped into the active loop, else into the song.
  double WrappedEnginePosition() const;
  void SendSyncShort(uint8_t status, int32_t data1, int32_t data2, float delay);
  void SendSyncSysex(const uint8_t* bytes, int32_t length, float delay);
  void RequestSyncFlush();
  void ResetMidiClock();
  void SendMidiStartOrStop(bool start);
  void ResizeInputs(int32_t pairs, int32_t frames);

  // The song settings and the MIDI preferences the engine follows.
  void SubscribeToSong();
  void UnsubscribeFromSong();
  void TimingChanged(TObservable* sender, TNotificationKind kind);
  void SyncOutputChanged(TObservable* sender, TNotificationKind kind);
  void ResolveMidiSyncOutput();

  static void CommandsBegin(void* engine);
  static void CommandsEnd(void* engine);
  // Puts the engine into the instance's slot holding one reference (null
  // drops the slot's reference).
  static void SetInstanceEngine(TPlayerEngine* engine);
  void Attach();

  // ---- parts (the player song first: the others are made with it)
  TPtr<TPlayerEngineSong> mpSong;
  bool mPluginMode;
  std::atomic<bool> mBusyConfiguring{true};
  TPtr<TPlayerSong> mpPlayerSong;
  TPtr<TPlayerEnginePdc> mpPdc;
  TPtr<TPlayerEngineMixer> mpMixer;
  TPtr<TPlayerEngineAutoseek> mpAutoseek;
  TPtr<TTickTimeCounter> mpTickTimeCounter;
  TDspLoadMeter mLoadMeter;
  // The last block fed the load meter.
  bool mLoadMetered = true;
  THighResolutionTimer mCommandTimer;
  float mExtraMilliseconds = 0.0f;

  // ---- transport: stopped until the transport plays
  // What the song model reads on the GUI role is atomic: the audio thread
  // writes it.
  std::atomic<bool> mPlaying{false};
  std::atomic<bool> mStartRequested{false};
  bool mWasPlayingBeforeStop = false;
  bool mRendering = false;
  std::atomic<bool> mOfflineRendering{false};
  bool mPrecountRunning = false;
  std::atomic<int32_t> mBlockLoopCoefficient{4};
  TSequenceRange mSequenceLoopRange;
  std::atomic<float> mCurrentTempo{0.0f};
  float mSongTempo = 0.0f;
  float mPendingCurrentTempo = -1.0f;
  float mPendingSongTempo = -1.0f;
  std::atomic<int32_t> mTicksPerLine{0};
  int32_t mPendingTicksPerLine = -1;
  int32_t mLinesPerBeat = 0;
  int32_t mPendingLinesPerBeat = -1;
  std::atomic<int32_t> mLine{0};
  std::atomic<int32_t> mSequenceIndex{0};
  std::atomic<int32_t> mPlayMode{0};
  std::atomic<int32_t> mRequestedPlayMode{-1};
  bool mBlockLoopOn = false;
  int32_t mBlockLoopStart = 0;
  int32_t mBlockLoopLength = 1;
  int32_t mBlockLoopSequenceIndex = 0;
  bool mFreeBeatLoopOn = false;
  double mFreeBeatLoopStart = 0.0;
  double mFreeBeatLoopEnd = 4.0;
  bool mStartedBeforeSong = false;
  bool mLineStarted = false;
  int32_t mPatternDelayLines = 0;
  int32_t mPatternDelayCounter = 0;
  bool mJumpPending = false;
  int32_t mJumpLine = 0;
  int32_t mPrecountCounter = 0;
  int32_t mPrecountLength = 0;
  std::atomic<int32_t> mLoopCounter{0};
  int32_t mLinesPlayed = 0;
  int32_t mIdleLines = 0;
  double mSlotStart = 0.0;
  double mSongPosition = 0.0;
  double mStraightSongPosition = 0.0;
  double mLoopStart = 0.0;
  double mLoopEnd = 16.0;
  double mSongLength = 16.0;
  bool mRepositionPending = false;
  bool mRelocated = false;
  bool mSongPositionPointerPending = false;
  std::atomic<int32_t> mTimingLinesPerBeat{0};
  std::atomic<double> mPublishedFramesPerLine{0.0};
  std::atomic<int32_t> mPublishedSampleRate{0};
  TPlayerVoiceTiming mVoiceTiming[2];
  bool mVoiceTimingTaken = false;
  // What the voice timing was made from: worked out again only when one
  // of them moves (never equal at first).
  struct TVoiceTimingInputs {
    int32_t mLinesPerBeat = -1;
    int32_t mTicksPerLine = 0;
    double mFramesPerLine = 0.0;
    int32_t mSampleRate = 0;
    int32_t mEngineVersion = 0;
    bool operator==(const TVoiceTimingInputs&) const = default;
  } mVoiceTimingInputs;
  TList<int32_t> mQueuedSequencePositions;
  bool mTempoChanged = false;

  float mAutoPanicAccumulator = 0.0f;
  TAudioTimeInfo mTimeInfo[2];
  // Record 1 differs from record 0 (only in its positions).
  bool mTimeInfoMovedBack = false;
  TAudioTimeInfo mLastMasterTransport;
  int32_t mMidiClocksInBeat = 23;
  double mMidiClockAccumulator = 0.0;
  // The host's signature last written to the song, until it comes back.
  int32_t mWrittenSignature[2] = {0, 0};
  int32_t mSubChunkOffset = 0;
  THighResolutionTimer mBlockTimer;
  bool mInCommandPhase = false;
  bool mChaseNeeded = false;
  bool mSongTimeCachesDirty = false;

  // ---- buffers of the block, per pair
  TArray<TAudioSpinLock> mOutputLocks;
  TArray<float*> mOutputPointers[2];
  TArray<const float*> mInputPointers[2];
  TArray<TChannel> mInputCopies[2];
  // The lists' generation the pointers were made for (0: made anew next
  // block), and bit n: input pair n reads a copy of the host's samples.
  uint64_t mPointedGeneration = 0;
  uint64_t mCopiedInputPairs = 0;
  TArray<uint8_t> mOutputPairUsed;
  // Reserved to the pair count: never grows on the audio thread.
  TList<int32_t> mUsedOutputPairs;
  // Bit n for pair n, since the block began; tracks mark it on workers.
  std::atomic<uint64_t> mOutputPairsWritten{~uint64_t(0)};

  // ---- queues and schedulers
  TCommandQueue mLineStartQueue;
  TCommandQueue mBlockStartQueue;
  TCommandQueue mSubChunkQueue;
  TAudioSpinLock mCommandLock;
  TPtr<TCommandScheduler> mpSequencerScheduler;
  TAudioSpinLock mRenderLock;
  TPtr<TCommandScheduler> mpRenderScheduler;
  bool mSetterGuard = false;
  size_t mChaseStackRoom = 64 * 1024;
  std::atomic<int64_t> mPendingAutoPanics{0};
  int32_t mMidiSyncOutputDevice = -1;
  bool mSubscribed = false;
  TSequencerProbe* mpSequencerProbe = nullptr;
};

// The player's start-up and shut-down hooks: the preferences, the audio-side
// device factory, the live note input, the MIDI sync agent, both ReWire
// roles and the Jack transport, for this and every later plug-in instance;
// shut down in the reverse order.
void InitPlayerSubsystems();
void ShutdownPlayerSubsystems();

// Reports an exception that left a block; the application installs its
// handler of unhandled exceptions (the argument is the thread's name).
using TUnhandledExceptionReporter = void (*)(const char* threadName);
void SetUnhandledExceptionReporter(TUnhandledExceptionReporter reporter);
// Hands the exception being handled to the installed reporter, or logs it.
void ReportUnhandledException(const char* threadName);

}  // namespace velmora
