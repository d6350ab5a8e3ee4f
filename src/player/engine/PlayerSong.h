#pragma once

#include <atomic>
#include <cstdint>

#include "audio_io/AudioObject.h"
#include "foundation/memory/List.h"
#include "foundation/threads/Lock.h"
#include "model/mapping/PlayerMidiMapper.h"
#include "model/song/VelmoraSong.h"
#include "player/engine/AudioValue.h"
#include "player/engine/PlayerGlobalSongData.h"
#include "player/engine/PlayerPatternPool.h"
#include "player/engine/PlayerPatternSequence.h"
#include "player/engine/PlayerSongInstrument.h"
#include "player/engine/PlayerSongTime.h"
#include "player/engine/PlayerTrack.h"

namespace velmora {

class TSampleModulationDevice;

class TPlayerEngine;
class TPlayerEngineSong;
class TPlayerOscMapper;
class TPlayerRecordManager;

// The Audio role's mirror of the song: one player track per track and one
// player instrument per instrument, in the document's order, kept in step
// by observers of the two lists; the timing events handed to every device;
// and the note and MIDI operations of live input and playback. Its lists
// change only in the Audio role; the song lock guards the track list
// against queries from other threads, and the audio thread only ever tries
// it: a track-list change that finds it held waits for the next block.
class TPlayerSong : public TAudioObject, public TPlayerDspChainSong {
 public:
  // Room for list changes waiting for the song lock; never grows on the
  // audio thread.
  static constexpr int32_t kPendingChangeRoom = 256;

  TPlayerSong(TPlayerEngine* engine, TPlayerEngineSong* song);
  ~TPlayerSong() override;

  TPlayerEngine* Engine() const { return mpEngine; }
  // Null for an engine song without a document (tests of the engine).
  TVelmoraSong* Document() const { return mpSong.Get(); }
  TPlayerGlobalSongData& GlobalSongData() { return *mpGlobalSongData; }
  // Null for an engine song without a document.
  TPlayerPatternPool* PatternPool() const { return mpPatternPool.Get(); }
  TPlayerMidiMapper* MidiMapper() const { return mpMidiMapper.Get(); }
  TPlayerOscMapper* OscMapper() const { return mpOscMapper.Get(); }
  // Null for an engine song without a document.
  TPlayerRecordManager* RecordManager() const { return mpRecordManager.Get(); }
  TPlayerPatternSequence& Sequence() const { return *mpSequence; }
  TPlayerSongTime& SongTime() const { return *mpSongTime; }
  // In the GUI role after the song's patterns, tracks, lengths or sequence
  // changed: the song time gets the storage its caches will need, so that
  // the Audio role refreshes them without allocating.
  void PrepareSongTimeRoom();
  const bool* ShuffleSwitch() const { return mpGlobalSongData->ShuffleSwitch(); }
  const int32_t* ShuffleAmounts() const { return mpGlobalSongData->ShuffleAmounts(); }
  // The keyboard octave of octave-relative live notes.
  int32_t Octave() const { return mpGlobalSongData->mOctave.Value(); }

  // ---- tracks (Audio role)
  int32_t TrackCount() const override { return mTracks.Count(); }
  // Inline: the mixer asks for every track each block.
  TPlayerTrack* Track(int32_t index) const {
    return index >= 0 && index < mTracks.Count() ? mTracks[index].Get() : nullptr;
  }
  TPlayerTrack* MasterTrack() const { return mpMasterTrack.Get(); }
  // Counts the track list's changes (inserts, removals, swaps): whoever
  // keeps a track looked up by index keeps it while the count stays.
  uint32_t TrackListVersion() const { return mTrackListVersion; }
  int32_t MasterAndSendTrackCount() const override;
  // Also the master track's index.
  int32_t SequencerTrackCount() const { return TrackCount() - MasterAndSendTrackCount(); }
  int32_t SelectedTrackIndex() const;
  TPlayerTrack* SelectedTrack() const { return Track(SelectedTrackIndex()); }
  // The selected column of the selected track (note and effect columns
  // counted together, in characters).
  int32_t SelectedColumn() const { return mSelectedColumn.Value(); }
  int32_t SpectrumTrackDisplayA() const { return mSpectrumTrackDisplayA.Value(); }
  int32_t SpectrumTrackDisplayB() const { return mSpectrumTrackDisplayB.Value(); }
  bool IsSequencerTrack(int32_t track) const {
    return IsTrackOfKind(track, TSequencerTrack::kSequencer);
  }
  bool IsMasterTrack(int32_t track) const { return IsTrackOfKind(track, TSequencerTrack::kMaster); }
  bool IsSendTrack(int32_t track) const { return IsTrackOfKind(track, TSequencerTrack::kSend); }
  bool IsGroupTrack(int32_t track) const { return IsTrackOfKind(track, TSequencerTrack::kGroup); }
  bool TrackHasActiveColumns(int32_t track) const;
  // The track's or an enclosing group's state is not active, or the
  // playing slot mutes it.
  bool IsTrackMuted(int32_t track) const override;
  // The record manager's linked track while its panel is shown.
  bool IsTrackRecording(int32_t track) const override;

  // ---- what the tracks' chains ask (TPlayerDspChainSong)
  float GlobalTrackHeadroom() const override;
  TPlayerDspDeviceChain* TrackChain(int32_t track) const override;
  bool IsTrackOff(int32_t track) const override;
  void ReportTrackSendMeter(int32_t track, const float* left, const float* right,
                            int32_t frames) override;
  int32_t OutputPairCount() const override;
  // Rendering to a file, or in the engine's own render state.
  bool RendersOffline() const override;
  // Every pattern's envelopes of the track follow its chain's edits.
  void TrackDevicesEdited(int32_t track, TDeviceEdit edit, int32_t a, int32_t b) override;
  int32_t InputPairCount() const override;
  const float* InputLeft(int32_t pair) const override;
  const float* InputRight(int32_t pair) const override;
  bool SampleRecordingEnabled() const;
  bool TrackRoutingEnabled() const;

  // ---- instruments (Audio role); -1 and -2 are the prehear instruments
  int32_t InstrumentCount() const { return mInstruments.Count(); }
  // Null at or past the count.
  TPlayerSongInstrument* Instrument(int32_t index) const {
    return index >= 0 && index < mInstruments.Count() ? mInstruments[index].Get()
                                                      : InstrumentOrPrehear(index);
  }
  TPlayerSongInstrument* PrehearInstrument() const { return mpPrehearInstrument.Get(); }
  TPlayerSongInstrument* SecondPrehearInstrument() const { return mpSecondPrehearInstrument.Get(); }
  // Clamped into the list; -1 (the prehear instrument) without instruments.
  int32_t SelectedInstrumentIndex() const;
  TPlayerSongInstrument* SelectedInstrument() const {
    return Instrument(SelectedInstrumentIndex());
  }

  // ---- list operations (Audio role; the track ones under the song
  // lock); public for the mirrors' tests
  void InsertTrack(TPlayerTrack* track, int32_t index);
  void RemoveTrack(int32_t index);
  void SwapTracks(int32_t a, int32_t b);
  void InsertInstrument(TPlayerSongInstrument* instrument, int32_t index);
  void RemoveInstrument(int32_t index);
  // List changes that found the song lock held, retried in order; the
  // engine calls it at each block start (nearly always none, seen inline).
  void RetryPendingChanges() {
    if (!mPendingChanges.IsEmpty()) {
      RetryHeldChanges();
    }
  }
  int32_t PendingChangeCount() const { return mPendingChanges.Count(); }
  // Held by other threads for composite queries (re-entrant); the Audio
  // role only tries it.
  TCriticalSection& SongLock() const { return mSongLock; }

  // ---- block operations (Audio role)
  void ProcessFrames(int32_t frames);
  void BroadcastLineStart();
  void BroadcastTickStart();
  void BroadcastStartPlaying(double position);
  void BroadcastStopPlaying();
  void BroadcastRelocate(double position);
  void BroadcastTempo(float bpm);
  void BroadcastTiming(int32_t linesPerBeat, int32_t ticksPerLine);
  // After tempo and timing changes: every note-column player's beat-synced
  // voices take the new line length.
  void BeatSyncRefreshAllTracks();
  void SetBlockSize(int32_t frames);
  void SetSampleRate(int32_t rate);
  // Every track's and instrument's playback state back to rest.
  void ResetAll();
  // Off the audio thread, while it may play (an instance's resume): the
  // voices of every note column of the sequencer tracks mapped in, so
  // that no burst of live notes faults a page in on the audio thread.
  void PrepareNoteColumnVoices();

  // ---- notes and MIDI (Audio role)
  void TriggerNote(int32_t track, int32_t column, int32_t note, int32_t instrument, int32_t sample,
                   float volume, bool glide, bool skipPhrase);
  void ReleaseNote(int32_t track, int32_t column, bool skipPhrase);
  void StopTrackNote(int32_t track, int32_t column, int32_t delay, bool skipPhrase, int32_t flag);
  void StopAllTrackNotes(int32_t track, int32_t delay, int32_t flag);
  void TrackMidiNoteOn(int32_t instrument, int32_t track, int32_t column, int32_t sub, int32_t note,
                       int32_t velocity, int32_t delay, int32_t flag);
  void SendTrackMidiNoteOff(int32_t track, int32_t column, int32_t sub, int32_t delay,
                            int32_t flag);
  void SendTrackMidiColumnOff(int32_t track, int32_t column, int32_t sub);
  void SendTrackMidiAftertouch(int32_t instrument, int32_t track, int32_t column, int32_t note,
                               int32_t value);
  void SendTrackMidiController(int32_t instrument, int32_t track, int32_t number, int32_t value);
  void SendTrackMidiChannelPressure(int32_t instrument, int32_t track, int32_t value);
  void SendTrackMidiPitchBend(int32_t instrument, int32_t track, int32_t low, int32_t high);
  void SendTrackMidiProgramChange(int32_t instrument, int32_t track, int32_t program);
  void MidiAllNotesOff(int32_t track);
  void AllTracksMidiNotesOff();
  void RebuildMidiInstrumentLists();
  void TrackPluginNoteOn(int32_t instrument, int32_t track, int32_t column, int32_t sub,
                         int32_t note, int32_t velocity, int32_t delay, int32_t flag);
  void SendTrackPluginNoteOff(int32_t track, int32_t column, int32_t sub, int32_t delay,
                              int32_t flag);
  void SendTrackPluginColumnOff(int32_t track, int32_t column, int32_t sub);
  void SendTrackPluginAftertouch(int32_t instrument, int32_t track, int32_t column, int32_t note,
                                 int32_t value);
  void SendTrackPluginController(int32_t instrument, int32_t track, int32_t number, int32_t value);
  void SendTrackPluginChannelPressure(int32_t instrument, int32_t track, int32_t value);
  void SendTrackPluginPitchBend(int32_t instrument, int32_t track, int32_t low, int32_t high);
  void SendTrackPluginProgramChange(int32_t instrument, int32_t track, int32_t program);
  void PluginAllNotesOff(int32_t track);
  void CutNoteColumn(int32_t track, int32_t column);
  // The phrase preview plays on the last note column of the preview track
  // (the selected track clamped into the tracks).
  static constexpr int32_t kPhrasePreviewColumn = 11;
  int32_t PreviewTrackIndex() const { return SelectedTrackIndex(); }
  // Starts the instrument's phrase for the note at full volume, centred,
  // when its phrase generator has one for the note.
  void TriggerPhrasePreview(int32_t instrument, int32_t track, int32_t note);
  // Stops the preview column's phrase when a preview plays there or its
  // voices still sound.
  void ReleasePhrasePreview(int32_t track);
  void SetColumnPressure(int32_t instrument, int32_t track, int32_t column, int32_t value);
  // To the instrument's own inputs; only the direct notes' sub-column -1
  // moves them, and controller 123 stops the notes of (track, column).
  void SendInstrumentController(int32_t instrument, int32_t track, int32_t column,
                                int32_t subColumn, int32_t number, int32_t value, int32_t delay,
                                int32_t flag);
  void SendInstrumentChannelPressure(int32_t instrument, int32_t subColumn, int32_t value,
                                     int32_t delay);
  void SendInstrumentPitchBend(int32_t instrument, int32_t subColumn, int32_t high, int32_t low,
                               int32_t delay);

  // ---- one sample's voices in every note column of every track (Audio
  // role): stopped when its data goes, re-bound when its properties change
  void StopSampleVoices(int32_t instrument, int32_t sample);
  void RefreshSampleVoices(int32_t instrument, int32_t sample, bool repitch);

  // ---- the note and velocity the last modulation graph ran for (Audio
  // role)
  int32_t LastGraphNote() const { return mLastGraphNote; }
  int32_t LastGraphVelocity() const { return mLastGraphVelocity; }
  void SetLastGraphNote(int32_t note, int32_t velocity) {
    mLastGraphNote = note;
    mLastGraphVelocity = velocity;
  }

  // ---- queries: other threads hold the song lock for the answer, the
  // Audio role (which owns the lists) reads without it; tracks past the
  // master answer false
  // The column has a busy phrase, active voices, or a MIDI or plug-in
  // note on (column, -1).
  bool IsNoteColumnSounding(int32_t track, int32_t column) const;
  bool IsTrackMidiNoteActive(int32_t track, int32_t column, int32_t sub) const;
  bool IsTrackPluginNoteActive(int32_t track, int32_t column, int32_t sub) const;
  bool IsPhraseColumnPlaying(int32_t track, int32_t column) const;
  bool IsPhraseColumnActive(int32_t track, int32_t column) const;
  // The preview column runs a preview phrase not being stopped, or one
  // waits to start there.
  bool IsPhrasePreviewPlaying(int32_t track) const;
  // The preview column's phrase or any of its voices still sounds.
  bool IsPhrasePreviewSounding(int32_t track) const;
  bool IsTrackSounding(int32_t track) const;
  bool IsNoteColumnActive(int32_t track, int32_t column) const;
  // Appends the line of every column of the track that runs that phrase of
  // that instrument, in column order.
  void ActivePhraseLines(int32_t track, int32_t instrument, int32_t phrase,
                         TList<int>& lines) const;
  // The notes the instrument sounds with: one (note, velocity) pair per
  // sounding column of every track up to the master that knows both, in
  // track and column order, from the column's phrase or voices, else its
  // plug-in or MIDI note. Replaces the list's content; keeps its room.
  struct TActiveNote {
    int32_t mNote;
    int32_t mVelocity;
  };
  void ActiveNotes(int32_t instrument, TList<TActiveNote>& notes) const;
  // A voice of a column of a track up to the master played the sample in
  // the last render (what the columns published).
  bool IsSamplePlayingAnywhere(int32_t instrument, int32_t sample) const;
  // The sample editor's play cursors: up to `capacity` positions of the
  // voices of every track up to the master that play the sample, in
  // track and column order; a sliced sample adds its slices' voices,
  // counted in its frames. Their count; none for indices outside the
  // document. Reads what the columns published after their last render.
  int32_t SampleEditInfo(int32_t instrument, int32_t sample, TSamplePlayPosition* positions,
                         int32_t capacity) const;
  // The modulation preview's voice marks: the ages in modulation ticks of
  // the voices of the track's columns that run the instrument's set, held
  // ones (or ones released, their age since the release), in column order;
  // up to `capacity`, their count. None for a track that is not queried.
  int32_t HeldVoiceModulationPositions(int32_t track, int32_t instrument, int32_t set, float* ages,
                                       int32_t capacity) const;
  int32_t ReleasedVoiceModulationPositions(int32_t track, int32_t instrument, int32_t set,
                                           float* ages, int32_t capacity) const;
  // The modulation device editors' play marks: where the device (of the
  // instrument's set) stands in the voices of the track's columns, in its
  // own time units, in column order; up to `capacity`, their count. Reads
  // what the columns published and allocates nothing.
  int32_t ModulationDevicePlayPositions(int32_t track, const TSampleModulationDevice* device,
                                        int32_t instrument, int32_t set, float* positions,
                                        int32_t capacity) const;

  // ---- renders counted for the published play positions: the mixer
  // counts each of its renders of `frames` (Audio role), readers compare
  // (any thread). The columns publish only while some reader asked within
  // the last kPlayPositionReadSeconds of audio (a fresh song counts as
  // asked): a song nobody watches spends nothing on its positions, and a
  // reader that comes back finds them from the next render on.
  static constexpr int32_t kPlayPositionReadSeconds = 2;
  void AdvanceRenderStamp(int32_t frames);
  uint32_t RenderStamp() const { return mRenderStamp.load(std::memory_order_acquire); }
  // Rendering threads, during a render: whether its columns publish.
  bool PublishesPlayPositions() const {
    return mPublishesPlayPositions.load(std::memory_order_relaxed);
  }

  // The velocity of a volume 0..1: round(volume x 127), halves away from
  // zero, at most 127.
  static int32_t VolumeToVelocity(float volume);

  // ---- the voice pool: the instrument playback above installs its maker,
  // which the construction calls last; null without a maker
  using TNoteColumnPoolMaker = TAudioObject* (*)(TPlayerSong* song);
  static void SetNoteColumnPoolMaker(TNoteColumnPoolMaker maker);
  TAudioObject* NoteColumnPool() const { return mpNoteColumnPool.Get(); }

 private:
  void RetryHeldChanges();
  // A change of the document's lists as the Audio role applies it.
  struct TListChange {
    enum TKind : int32_t {
      kTrackAdded,
      kTrackRemoved,
      kTracksSwapped,
      kInstrumentAdded,
      kInstrumentRemoved,
      kInstrumentsSwapped,
    };
    TKind mKind = kTrackAdded;
    int32_t mFirst = -1;
    int32_t mSecond = -1;
    // The added node, compared only: its pending player object is found by
    // it.
    const TDocumentNode* mpDocument = nullptr;
  };
  class TQueryLock;

  bool IsTrackOfKind(int32_t track, int32_t kind) const;
  bool IsQueryTrack(int32_t track) const;
  int32_t VoiceModulationPositions(int32_t track, int32_t instrument, int32_t set, bool released,
                                   float* ages, int32_t capacity) const;
  // What `read` (column player, stamp, out, room; its count) finds in the
  // track's columns, appended up to `capacity`.
  template <typename TRead>
  int32_t ReadTrackColumns(int32_t track, float* values, int32_t capacity, TRead read) const;
  TPlayerSongInstrument* InstrumentOrPrehear(int32_t index) const;
  TPtr<TPlayerTrack> MakeTrack(TSequencerTrack* document, int32_t index);
  void RenumberTracks(int32_t from);
  void RenumberInstruments(int32_t from);
  void Broadcast(const TDeviceBroadcast& event);
  // The plug-in path: asks the engine to re-plan its mixer when the
  // player's idle state or routing targets changed.
  template <typename TOperation>
  void WithReplanCheck(TPlayerTrack& track, TOperation operation);

  // The rate and block size a player object is fitted to.
  struct TPlayerFit {
    int32_t mRate = 0;
    int32_t mBlockSize = 0;
    bool operator==(const TPlayerFit& other) const = default;
    template <typename TPlayer>
    void ApplyTo(TPlayer& player) const {
      player.SetSampleRate(mRate);
      player.SetBlockSize(mBlockSize);
    }
  };
  TPlayerFit EngineFit() const;
  // Applies a block size or rate (the field of the fit) to every
  // instrument and track player.
  void FitEveryPlayer(int32_t TPlayerFit::*field, int32_t value);
  // Audio role, with the song lock held: the fits owed to the waiting
  // players, at the engine's rate and block size.
  void PayOwedWaitingFit();
  // In the making thread: a player made with `made` waits under the song
  // lock, fitted anew when a fit ran while it was made.
  template <typename TPlayer>
  void AddWaitingPlayer(TList<TPtr<TPlayer>>& list, const TPtr<TPlayer>& player,
                        const TPlayerFit& made);
  // The list operations with the song lock already held.
  void InsertTrackLocked(TPlayerTrack* track, int32_t index);
  void RemoveTrackLocked(int32_t index);
  void SwapTracksLocked(int32_t a, int32_t b);
  // In the Audio role: applied now unless earlier changes wait or the song
  // lock is held, then kept for the next block.
  void ApplyOrDefer(const TListChange& change);
  // False when the song lock was held.
  bool TryApply(const TListChange& change);
  void ApplyTrackAdded(const TListChange& change);
  void ApplyTrackRemoved(int32_t index);
  void ApplyTracksSwapped(int32_t a, int32_t b);
  void ApplyInstrumentAdded(const TListChange& change);
  void ApplyInstrumentRemoved(int32_t index);
  void ApplyInstrumentsSwapped(int32_t a, int32_t b);
  // Keeps the generators' and plug-in routings' track indices on their
  // tracks: `follow` maps an old index to the new one.
  template <typename TFollow>
  void RetargetInstruments(TFollow follow);
  // Every track's twelve note-column players, in track order.
  template <typename TCall>
  void ForEachNoteColumnPlayer(TCall call) const;

  // ---- observers of the document's lists
  // Direct: build the player object in the changing thread.
  void OnInstrumentAddedDirect(TObservable* sender, TNotificationKind kind);
  void OnTrackAddedDirect(TObservable* sender, TNotificationKind kind);
  // Audio role: apply the change.
  void OnInstrumentListChanged(TObservable* sender, TNotificationKind kind);
  void OnTrackListChanged(TObservable* sender, TNotificationKind kind);
  static bool ListChangeOf(TObservable* sender, bool tracks, TListChange& change);

  TPlayerEngine* mpEngine;
  TPtr<TVelmoraSong> mpSong;
  TPtr<TPlayerGlobalSongData> mpGlobalSongData;
  TList<TPtr<TPlayerSongInstrument>> mInstruments;
  // Beside the instruments: each block's generators read both.
  uint32_t mTrackListVersion = 0;
  TAudioValue<int> mSelectedInstrumentIndex;
  TPtr<TPlayerSongInstrument> mpSecondPrehearInstrument;
  TPtr<TPlayerSongInstrument> mpPrehearInstrument;
  mutable TCriticalSection mSongLock;
  std::atomic<uint32_t> mRenderStamp{0};
  // Any thread counts its reads of the positions; the Audio role compares
  // with the count it saw and counts the frames rendered since.
  void NotePlayPositionsRead() const {
    mPlayPositionReads.fetch_add(1, std::memory_order_relaxed);
  }
  mutable std::atomic<uint32_t> mPlayPositionReads{0};
  uint32_t mSeenPlayPositionReads = 0;
  int64_t mUnreadFrames = 0;
  std::atomic<bool> mPublishesPlayPositions{true};
  TList<TPtr<TPlayerTrack>> mTracks;
  TPtr<TPlayerTrack> mpMasterTrack;
  TAudioValue<int> mSelectedTrackIndex;
  TAudioValue<int> mSpectrumTrackDisplayA;
  TAudioValue<int> mSpectrumTrackDisplayB;
  TAudioValue<int> mSelectedColumn;
  // Built in the changing thread, taken by the Audio role; both under the
  // song lock.
  TList<TPtr<TPlayerSongInstrument>> mPendingInstruments;
  TList<TPtr<TPlayerTrack>> mPendingTracks;
  // Under the song lock: what the waiting players are fitted to.
  TPlayerFit mWaitingFit;
  // Audio role: a fit found the song lock held; the next block that takes
  // the lock fits the waiting players before it lists one.
  bool mWaitingFitOwed = false;
  TList<TListChange> mPendingChanges;
  int32_t mLastGraphNote = 48;
  int32_t mLastGraphVelocity = 127;
  TPtr<TAudioObject> mpNoteColumnPool;
  TPtr<TPlayerPatternPool> mpPatternPool;
  // The mirror of the song's MIDI mappings.
  TPtr<TPlayerMidiMapper> mpMidiMapper;
  TPtr<TPlayerOscMapper> mpOscMapper;
  TPtr<TPlayerRecordManager> mpRecordManager;
  TPtr<TPlayerPatternSequence> mpSequence;
  TPtr<TPlayerSongTime> mpSongTime;
  // The song time's room once the rooms on their way are taken (GUI role).
  TSongTimeAlgorithm::TRoomSize mSongTimeRoom;
};

}  // namespace velmora
