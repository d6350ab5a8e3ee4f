#pragma once

#include <cstdint>

#include "audio_io/AudioBase.h"
#include "audio_io/AudioObject.h"
#include "dsp/library/DelayLines.h"
#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/threads/CommandScheduler.h"
#include "model/instrument/InstrumentTypes.h"
#include "model/song/SequencerTrack.h"
#include "player/engine/AudioValue.h"
#include "player/engine/PlayerPatternLineProcessor.h"
#include "player/engine/SamplePlayPositions.h"
#include "player/engine/devices/PlayerDspDeviceChain.h"

namespace velmora {

class TFilterDeviceParameter;
class TPlayerPatternTrack;
class TPlayerSong;
class TPlayerTrack;
class TPlayerVoiceFilterLanes;
class TResampler;

// How lines and live input reach one note column: the note column player
// and each of its voice columns. Delays are 256ths of a line, -1 "now, the
// wait is over"; a value argument is the effect's amount byte, passed by
// value so a delayed command always holds its own copy. Volumes 0..1,
// panning 0..1 (0.5 centre). Nothing happens in the defaults.
class TPlayerPatternLineFxProcessor {
 public:
  virtual ~TPlayerPatternLineFxProcessor() = default;
  virtual int32_t LastNote() const { return 48; }
  virtual int32_t LastTriggeredNote() const { return 48; }
  virtual int32_t LastInstrument() const { return 0; }
  virtual int32_t LastTriggeredInstrument() const { return 0; }
  virtual int32_t LastVelocity() const { return 127; }
  virtual int32_t LastTriggeredVelocity() const { return 127; }
  // note 120 OFF, 121 empty; instrument 255 empty; the value arguments are
  // the raw two-digit fields, 255 when empty.
  virtual void NoteOn(int32_t note, int32_t instrument, float volume, int32_t volumeValue,
                      float panning, int32_t panningValue, int32_t offset, bool glide, bool reverse,
                      int32_t delay, bool tickTrigger) {}
  virtual void NoteOff(int32_t delay) {}
  virtual void DeviceNoteOff(int32_t delay) {}
  virtual void NoteCut(int32_t delay) {}
  virtual void MemorizeRetriggerOffset(int32_t delay) {}
  virtual void Aftertouch(int32_t instrument, int32_t note, int32_t value, int32_t delay) {}
  virtual void Controller(int32_t instrument, int32_t number, int32_t value, int32_t delay) {}
  virtual void ChannelPressure(int32_t instrument, int32_t value, int32_t delay) {}
  virtual void PitchBend(int32_t instrument, int32_t high, int32_t low, int32_t delay) {}
  virtual void ProgramChange(int32_t instrument, int32_t program, int32_t delay) {}
  virtual bool IsModulating() const { return false; }
  virtual void ModulationReset(int32_t delay) {}
  virtual void SetColumnVolume(float volume, int32_t delay) {}
  virtual void SetColumnPanning(float panning, int32_t delay) {}
  virtual void ColumnVolumeRestart(int32_t delay) {}
  virtual void ColumnVolumeSlide(int32_t amount, int32_t tick, bool down, bool spread,
                                 int32_t delay) {}
  virtual void ColumnPanningSlide(int32_t amount, int32_t tick, bool down, bool spread,
                                  int32_t delay) {}
  virtual void ColumnPitchSlide(int32_t amount, int32_t tick, bool down, bool spread,
                                int32_t delay) {}
  virtual void ColumnPitchGlide(int32_t amount, int32_t tick, int32_t delay) {}
  virtual void Arpeggio(int32_t value, int32_t tick, int32_t delay) {}
  virtual void PitchSlide(int32_t value, int32_t tick, bool down, bool spread, int32_t delay) {}
  virtual void PitchGlide(int32_t value, int32_t tick, int32_t delay) {}
  virtual void VolumeSlicer(int32_t value, int32_t tick, float volume, int32_t delay) {}
  virtual void VolumeSlide(int32_t value, int32_t tick, bool down, bool spread, int32_t delay) {}
  virtual void Vibrato(int32_t value, int32_t tick, int32_t delay) {}
  virtual void Tremolo(int32_t value, int32_t tick, int32_t delay) {}
  virtual void AutoPan(int32_t value, int32_t tick, int32_t delay) {}
  virtual void SetEnvelopePos(int32_t value, int32_t delay) {}
  // direction 1 reverse, 0 forward; offset -1 none.
  virtual void SetPlayingDirectionAndOffset(int32_t direction, int32_t offset, int32_t delay) {}
};

// What starts a phrase on a column player.
struct TPhraseNoteOn {
  int32_t mNote = 48;
  int32_t mInstrument = -1;
  // The instrument as the line wrote it (255: empty, which lets a glide
  // keep the phrase's volume and panning); live notes give the index.
  int32_t mInstrumentValue = -1;
  float mVolume = 1.0f;
  int32_t mVolumeValue = 127;
  float mPanning = 0.5f;
  int32_t mPanningValue = 64;
  int32_t mOffset = -1;
  bool mGlide = false;
  bool mReverse = false;
  bool mTickTrigger = false;
  bool mAbort = false;
  bool mPreview = false;
  int32_t mDelay = 0;
};

// One of a track's twelve note-column players: a phrase and the direct
// voices of the column. The one here plays nothing; the voices and phrases
// come with their own players.
class TPlayerTrackColumnPlayer : public TReferenceCountable, public TPlayerPatternLineFxProcessor {
 public:
  explicit TPlayerTrackColumnPlayer(int32_t column) : mColumn(column) {}
  int32_t Column() const { return mColumn; }

  // ---- what sounds
  // Runs a phrase that no release is scheduled for, or a phrase start is
  // scheduled.
  virtual bool IsPhraseBusy() const { return false; }
  // The running flag alone.
  virtual bool RunsPhrase() const { return false; }
  // A phrase started as a preview runs and is not being stopped, or such
  // a start waits in the column's scheduler.
  virtual bool IsPhrasePreviewPlaying() const { return false; }
  // The line the column's running phrase is on when it is that phrase of
  // that instrument, else -1.
  virtual int32_t PhraseLineOf(int32_t /*instrument*/, int32_t /*phrase*/) const { return -1; }
  // Active voices of the direct column or of the phrase sub-columns.
  virtual bool HasActiveVoices() const { return false; }
  // What the track renders: more than the active voices, since a voice
  // whose note-off is scheduled is no longer active but must play up to
  // that frame and through its release.
  virtual bool NeedsRendering() const { return HasActiveVoices() || RunsPhrase(); }
  // The note and velocity with which the column plays the instrument: its
  // running phrase's, else a direct voice's; -1 when it plays none.
  virtual int32_t NoteOfInstrument(int32_t instrument) const { return -1; }
  virtual int32_t VelocityOfInstrument(int32_t instrument) const { return -1; }
  // A flag, not a call: the sequencer asks every column each block.
  bool HasPhraseSubColumns() const { return mHasPhraseSubColumns; }
  // Where the phrase's current line lies in the block (-1 when not known)
  // and its line's length in frames (0 without a phrase).
  virtual int32_t PhraseFrameOffset() const { return -1; }
  virtual double PhraseFramesPerLine() const { return 0.0; }
  // Adds the column's block into out through the shared resampler; the
  // scratch buffers are the track's, four blocks long. Whether it
  // produced audio.
  virtual bool RenderInto(const TResampler& resampler, float* outLeft, float* outRight,
                          int32_t frames, float* scratchLeft, float* scratchRight) {
    return false;
  }
  // Once every column rendered into the track's outputs: what a column
  // held back for the track's columns to run together goes in.
  virtual void FinishRenderInto() {}
  // Where the column holds voices back for that (none here).
  virtual TPlayerVoiceFilterLanes* FilterLanes() const { return nullptr; }
  // Off the audio thread, while it may play on the column: what the
  // column needs ready so that a live note reaching it next starts at once,
  // the track showing `shown` note columns. Run in the thread that changes
  // the count, before the Audio role takes it.
  virtual void PrepareShownNoteColumns(int32_t shown) {}

  // ---- notes
  virtual void PhraseNoteOn(const TPhraseNoteOn& note) {}
  virtual void PhraseNoteOff() {}
  virtual void PhraseStop(int32_t delay, int32_t flag) {}
  virtual void DirectNoteOn(int32_t note, int32_t instrument, float volume, int32_t volumeValue,
                            int32_t panningValue, bool glide, bool autoseek) {}
  virtual void DirectSampleNoteOn(int32_t sample, int32_t note, int32_t instrument, float volume,
                                  int32_t volumeValue, int32_t panningValue, bool glide,
                                  bool autoseek) {}
  virtual void DirectNoteOff() {}
  virtual void DirectStop(int32_t delay, int32_t flag) {}
  virtual void StopDirectVoicesNow() {}
  // Phrase note-ons scheduled and not yet started are dropped.
  virtual void CancelPendingPhraseNotes() {}

  // ---- instruments renumbered or gone
  virtual void RenumberInstrument(int32_t from, int32_t to) {}
  virtual void DropInstrument(int32_t instrument) {}
  virtual void SwapInstruments(int32_t a, int32_t b) {}
  // A voice of the track started a sample of the mute group.
  virtual void ChokeMuteGroup(int32_t instrument, int32_t muteGroup) {}

  // ---- one sample's voices: silenced at once, or re-bound to the
  // sample's properties (and re-pitched)
  virtual void StopSample(int32_t instrument, int32_t sample) {}
  virtual void RefreshSample(int32_t instrument, int32_t sample, bool repitch) {}

  // ---- time
  // A muted column of the running phrase stops its sub-column.
  virtual void StopPhraseSubColumn(int32_t instrument, int32_t phrase, int32_t subColumn,
                                   bool flag) {}
  virtual void AdvancePhrase(int32_t frames) {}
  // The autoseek's replay: the direct voices move on without sound, and
  // sound again, faded in, once the replay ends.
  virtual void AdvanceSilently(int32_t frames) {}
  virtual void EndSilentBlock() {}
  virtual void RetimePhrase() {}
  virtual void SetSampleRate(int32_t rate) {}
  virtual void BeatSyncRefresh() {}
  virtual void Reset() {}

  // ---- where the voices play, for the views
  // The rendering thread, after the column rendered the render numbered
  // `stamp`.
  void PublishPlayPositions(uint32_t stamp);
  // Any thread while the column lives: the positions of the voices that
  // played the sample in the render numbered `stamp` or the one before.
  int32_t ReadPlayPositions(uint32_t stamp, int32_t instrument, int32_t sample, bool inMaster,
                            TSamplePlayPosition* positions, int32_t capacity) const {
    return mPlayPositions.Read(stamp, instrument, sample, inMaster, positions, capacity);
  }
  // The same for the modulation ages of the set's held or released voices.
  int32_t ReadModulationAges(uint32_t stamp, int32_t instrument, int32_t set, bool released,
                             float* ages, int32_t capacity) const {
    return mPlayPositions.ReadModulationAges(stamp, instrument, set, released, ages, capacity);
  }
  // The same for the positions of a modulation device, by its document's
  // address, in the set's voices.
  int32_t ReadDevicePositions(uint32_t stamp, int32_t instrument, int32_t set, uintptr_t device,
                              float* positions, int32_t capacity) const {
    return mPlayPositions.ReadDevicePositions(stamp, instrument, set, device, positions, capacity);
  }

 protected:
  // Set by the player that binds the sub-columns; the track holding the
  // player counts it.
  void SetHasPhraseSubColumns(bool has);
  // The column's sounding voices, at most `capacity`; their count.
  virtual int32_t CollectPlayPositions(TSamplePlayPositionBoard::TVoice* voices,
                                       int32_t capacity) const {
    return 0;
  }

 private:
  friend class TPlayerTrack;

  TSamplePlayPositionBoard mPlayPositions;
  int32_t mColumn;
  bool mHasPhraseSubColumns = false;
  TPlayerTrack* mpCountingTrack = nullptr;
};

// What the track's MIDI device player and its plug-in device player share:
// notes and channel messages on (column, sub), sent on for an instrument.
// Sounds nothing here.
class TPlayerTrackInstrumentPlayer : public TReferenceCountable {
 public:
  virtual bool IsNoteActive(int32_t column, int32_t sub) const { return false; }
  virtual void NoteOn(int32_t instrument, int32_t column, int32_t sub, int32_t note,
                      int32_t velocity, int32_t delay, int32_t flag) {}
  virtual void NoteOff(int32_t column, int32_t sub, int32_t delay, int32_t flag) {}
  virtual void ColumnOff(int32_t column, int32_t sub) {}
  virtual void Aftertouch(int32_t instrument, int32_t column, int32_t note, int32_t value) {}
  virtual void Controller(int32_t instrument, int32_t number, int32_t value) {}
  virtual void ChannelPressure(int32_t instrument, int32_t value) {}
  virtual void PitchBend(int32_t instrument, int32_t low, int32_t high) {}
  virtual void ProgramChange(int32_t instrument, int32_t program) {}
  // Ends every note it sounds (and clears its scheduler).
  virtual void AllNotesOff() {}
  virtual void RenumberInstrument(int32_t from, int32_t to) {}
  virtual void DropInstrument(int32_t instrument) {}
  virtual void SwapInstruments(int32_t a, int32_t b) {}
  virtual void Reset() {}
};

// What an instrument's MIDI generator sends with: its output device, its
// channel, the instrument's and the generator's transpose together, the
// instrument's volume, the kind of instrument, the delay and the note
// length in milliseconds.
struct TPlayerMidiOutput {
  int32_t mDevice = -1;
  int32_t mChannel = 0;
  int32_t mTranspose = 0;
  float mVolume = 1.0f;
  TInstrumentTypes::TMidiInstrumentType mType =
      TInstrumentTypes::TMidiInstrumentType::kExternalMidi;
  int32_t mDelayMs = 0;
  int32_t mLengthMs = 8000;
};

// The track's player of the instruments' external MIDI: it turns the
// column events of instruments whose MIDI generator has an output device
// into timed messages for the MIDI layer, keeps the note sounding in each
// (column, sub-column) so it can be ended, and ends notes after the
// generator's length. Without a song (tests) it sends nothing.
class TPlayerTrackMidiDevicePlayer : public TPlayerTrackInstrumentPlayer {
 public:
  static constexpr int32_t kColumns = 12;
  // The direct notes and the twelve phrase sub-columns of a column.
  static constexpr int32_t kRecordsPerColumn = 13;
  // Lengths from this many milliseconds on never end a note.
  static constexpr int32_t kEndlessLengthMs = 8000;

  explicit TPlayerTrackMidiDevicePlayer(TPlayerSong* song = nullptr, TPlayerTrack* track = nullptr);
  ~TPlayerTrackMidiDevicePlayer() override;

  bool IsNoteActive(int32_t column, int32_t sub) const override;
  void NoteOn(int32_t instrument, int32_t column, int32_t sub, int32_t note, int32_t velocity,
              int32_t delay, int32_t flag) override;
  void NoteOff(int32_t column, int32_t sub, int32_t delay, int32_t flag) override;
  void ColumnOff(int32_t column, int32_t sub) override;
  void Aftertouch(int32_t instrument, int32_t column, int32_t note, int32_t value) override;
  void Controller(int32_t instrument, int32_t number, int32_t value) override;
  void ChannelPressure(int32_t instrument, int32_t value) override;
  void PitchBend(int32_t instrument, int32_t low, int32_t high) override;
  void ProgramChange(int32_t instrument, int32_t program) override;
  void AllNotesOff() override;
  // Control changes 120 and 123 on every channel of every instrument, then
  // every note is forgotten.
  virtual void Panic();
  void RenumberInstrument(int32_t from, int32_t to) override;
  void DropInstrument(int32_t instrument) override;
  void SwapInstruments(int32_t a, int32_t b) override;
  // A panic, and no note-off waits any more.
  void Reset() override;

  virtual bool SoundsInstrument(int32_t instrument, int32_t column, int32_t sub) const;
  virtual bool KnowsInstrument(int32_t instrument) const;
  bool IsInstrumentPlaying(int32_t instrument) const;
  // Of the direct notes; -1 when none sounds or the instrument has no
  // entry.
  int32_t NoteOf(int32_t instrument, int32_t column) const;
  int32_t VelocityOf(int32_t instrument, int32_t column) const;
  // Asked for every track each sub-chunk: inline, with no dispatch.
  bool HasDueCommand() const { return !mpScheduler->IsEmpty(); }
  virtual void ProcessScheduler(int32_t frames);
  // Notes off, then one entry per song instrument with an output device.
  virtual void RebuildInstrumentList();

 private:
  class TAutoNoteOffCommand;
  struct TNoteRecord {
    int32_t mChannel = 0;
    int32_t mNote = -1;
    int32_t mTranspose = 0;
    int32_t mVelocity = 0;
    int32_t mDelay = 0;
    // Tells a note from the one that replaced it in the record.
    int64_t mSerial = 0;
  };
  struct TInstrumentEntry {
    int32_t mInstrument = 0;
    TNoteRecord mRecords[kColumns][kRecordsPerColumn];
  };

  TInstrumentEntry* EntryOf(int32_t instrument);
  const TInstrumentEntry* EntryOf(int32_t instrument) const;
  static bool IsRecord(int32_t column, int32_t sub);
  static TNoteRecord& RecordOf(TInstrumentEntry& entry, int32_t column, int32_t sub) {
    return entry.mRecords[column][sub + 1];
  }
  void EndNote(TInstrumentEntry& entry, int32_t column, int32_t sub, int32_t delay, int32_t flag);
  // The message's delay in milliseconds from now.
  float DelayMs(const TPlayerMidiOutput& output, int32_t column, int32_t sub, int32_t delay,
                int32_t flag);
  void Send(int32_t instrument, int32_t status, int32_t data1, int32_t data2, int32_t column,
            int32_t sub, int32_t delay, int32_t flag);
  void Send(const TPlayerMidiOutput& output, int32_t status, int32_t data1, int32_t data2,
            int32_t column, int32_t sub, int32_t delay, int32_t flag);
  void AutoNoteOff(int32_t column, int32_t sub, int32_t delay, int32_t flag, int64_t serial);

  TPlayerSong* mpSong;
  TPlayerTrack* mpTrack;
  TPtr<TCommandScheduler> mpScheduler;
  TList<TInstrumentEntry> mEntries;
  // The scheduler's time where the current ProcessScheduler began; -1
  // outside it.
  int64_t mSchedulerBlockStart = -1;
  int32_t mCachedOffset = -1;
  float mCachedDelayMs = 0.0f;
  int64_t mNextSerial = 1;
};

class TAudioPluginDspDevice;
class TPlayerTrack;
class TPlayerInstrumentPluginGenerator;
class TPlayerSongInstrument;

// The track's side of the instruments' hosted plug-ins: it sends the notes
// and channel messages of the track's columns to the plug-in each
// instrument resolves to, at their frame of the block, remembers the
// notes it started per column and sub-column, renders the plug-ins whose
// lowest output track this is, and mixes their buses into this track as
// the routings name it. Its instruments are the song's: every instrument
// whose generator resolves to a device.
class TPlayerTrackPluginDevicePlayer : public TPlayerTrackInstrumentPlayer {
 public:
  // Notes of different instruments one (column, sub) holds at once; one
  // more ends the oldest.
  static constexpr int32_t kNotesPerSlot = 4;
  static constexpr int32_t kSubColumns = 13;

  // Without a song or track (tests of the track alone) it plays nothing.
  TPlayerTrackPluginDevicePlayer(TPlayerSong* song = nullptr, TPlayerTrack* track = nullptr);

  // ---- events; column 0 .. 11, sub -1 for the column or a phrase
  // sub-column 0 .. 11; delays in 256ths of a line; flag 1 for the
  // sequencer's events, which take the block offsets and compensation
  bool IsNoteActive(int32_t column, int32_t sub) const override;
  void NoteOn(int32_t instrument, int32_t column, int32_t sub, int32_t note, int32_t velocity,
              int32_t delay, int32_t flag) override;
  void NoteOff(int32_t column, int32_t sub, int32_t delay, int32_t flag) override;
  void ColumnOff(int32_t column, int32_t sub) override;
  void Aftertouch(int32_t instrument, int32_t column, int32_t note, int32_t value) override;
  void Controller(int32_t instrument, int32_t number, int32_t value) override;
  void ChannelPressure(int32_t instrument, int32_t value) override;
  void PitchBend(int32_t instrument, int32_t low, int32_t high) override;
  void ProgramChange(int32_t instrument, int32_t program) override;
  void AllNotesOff() override;
  // All sound and notes off on the 16 channels of every plug-in that
  // renders here; every note is forgotten.
  void Panic();
  void RenumberInstrument(int32_t from, int32_t to) override;
  void DropInstrument(int32_t instrument) override;
  void SwapInstruments(int32_t a, int32_t b) override;
  void Reset() override;
  // The note and velocity the instrument plays on the column; -1 without.
  int32_t NoteOf(int32_t instrument, int32_t column) const;
  int32_t VelocityOf(int32_t instrument, int32_t column) const;
  bool IsInstrumentPlaying(int32_t instrument) const;

  // ---- rendering
  // Some plug-in renders here or has an output routed here.
  bool IsActive() const;
  // Renders the plug-ins whose lowest output track this is and adds the
  // buses routed here into the buffers; whether it added any.
  bool Render(float* left, float* right, int32_t frames);
  // The written flags of the plug-ins rendered here; at the block start.
  void ClearAllOutputs();
  virtual bool AreAllInstrumentsIdle() const;
  // Every running plug-in instrument may be processed on an audio worker.
  virtual bool CanRunOnWorker() const;
  // The other tracks its playing instruments route audio to, each once.
  virtual int32_t RoutingTargets(int32_t* targets, int32_t capacity) const;

 private:
  struct TNote {
    int32_t mInstrument = -1;
    int32_t mNote = -1;
    int32_t mVelocity = 0;
    int32_t mTranspose = 0;
    int32_t mChannel = 0;
    int32_t mDelay = 0;
  };
  // The instrument's generator when its plug-in resolves to a device.
  TPlayerInstrumentPluginGenerator* Generator(int32_t instrument) const;
  TPlayerSongInstrument* Instrument(int32_t instrument) const;
  // The track index names this track; -1 names the master.
  bool Names(int32_t track) const;
  // Not an alias and its lowest output track is this one.
  bool RendersHere(const TPlayerInstrumentPluginGenerator& generator) const;
  bool HasOutputHere(const TPlayerInstrumentPluginGenerator& generator) const;
  int32_t EventFrame(const TPlayerInstrumentPluginGenerator& generator,
                     const TAudioPluginDspDevice& device, int32_t column, int32_t sub,
                     int32_t delay, int32_t flag) const;
  void AssignRoutings(const TPlayerInstrumentPluginGenerator& generator, bool all);
  // A channel message for the instrument: routings, the event, waking.
  void SendChannelEvent(int32_t instrument, int32_t column, int32_t kind, int32_t data1,
                        int32_t data2);
  void EndNote(TNote& note, int32_t column, int32_t sub, int32_t delay, int32_t flag);
  TNote* Slot(int32_t column, int32_t sub);
  const TNote* Slot(int32_t column, int32_t sub) const;
  template <typename TEach>
  void ForEachRenderedDevice(TEach each) const;

  TPlayerSong* mpSong;
  TPlayerTrack* mpTrack;
  TNote mNotes[12][kSubColumns][kNotesPerSlot];
};

// The audio side of one track: its kind and place, the mirrors of its
// state, routing, delay, columns and group nesting, twelve note-column
// players (none for send tracks), the MIDI and plug-in device players, the
// device chain, and what the mixer renders it with: scratch buffers, three
// delay lines, a load meter and the level meter. Document changes reach the
// mirrors in the Audio role; those of state, routing, delay and column
// states also tell the engine.
class TPlayerTrack : public TAudioObject, public TPlayerPatternLineProcessor {
 public:
  static constexpr int32_t kNoteColumns = 12;
  // Where the track's output goes.
  enum TOutputRoutingKind : int32_t { kRoutesToGroup = 0, kRoutesToMaster = 1, kRoutesToPair = 2 };
  // Makes the note-column players of new tracks; the instrument playback
  // installs its own at start-up. Null falls back to the empty base.
  using TColumnPlayerMaker = TPlayerTrackColumnPlayer* (*)(TPlayerSong* song, TPlayerTrack* track,
                                                           int32_t column);
  static void SetColumnPlayerMaker(TColumnPlayerMaker maker);

  // Without a document the track is of `kind` and its mirrors keep their
  // defaults (tests).
  TPlayerTrack(TPlayerSong* song, TSequencerTrack* document, int32_t index,
               int32_t kind = TSequencerTrack::kSequencer);
  ~TPlayerTrack() override;

  int32_t Kind() const { return mKind; }
  bool IsSendTrack() const { return mKind == TSequencerTrack::kSend; }
  bool IsMasterTrack() const { return mKind == TSequencerTrack::kMaster; }
  bool IsGroupTrack() const { return mKind == TSequencerTrack::kGroup; }
  int32_t Index() const { return mIndex; }
  void SetIndex(int32_t index);
  TSequencerTrack* Document() const { return mpDocument.Get(); }
  TPlayerSong* Song() const { return mpSong; }
  // Kept in the thread that renames the track (not for the audio thread).
  const TString& Name() const { return mName; }

  // ---- routing
  // The master routes to a pair; others by the sign of their routing.
  TOutputRoutingKind OutputRoutingKind() const;
  // The master for routing 0, the n-th enclosing group for -n (the
  // outermost one when fewer enclose the track, the master when none
  // does); null for the master itself and for an output pair.
  TPlayerTrack* OutputTargetTrack() const;
  // Counted from 0; -1 when the track routes to no pair.
  int32_t OutputPairIndex() const;
  // The first group track after this one whose nesting level is one less;
  // null at level 0.
  TPlayerTrack* ParentGroup() const;
  // The group is reached by following the routing through groups.
  bool IsInside(const TPlayerTrack* group) const;
  // Appends the indices of the group's members, nearest first.
  void CollectGroupMembers(TList<int32_t>& members) const;
  // Every active device of the chain, and its plug-in instruments, may run
  // on an audio worker.
  bool CanRunOnWorker() const;
  // Its own or an enclosing group's effective state is not active.
  bool IsMutedByState() const;
  bool IsOff() const { return mEffectiveState.Value() == TSequencerTrackTypes::kOff; }
  bool IsMuted() const { return mEffectiveState.Value() == TSequencerTrackTypes::kMute; }
  bool IsNoteColumnMuted(int32_t column) const override;

  // ---- the engine's passes over a line of the track's pattern track
  // Flag bits: 1 and 4 play the effect columns, 2 runs the track and device
  // commands, 8 the song-wide "Z" commands.
  void ProcessLineEffects(const TPlayerPatternLineContainer& lines, int32_t line, int32_t flags);
  // The envelopes of the pattern track: at tick 0 a line's points at their
  // offsets, at every tick the interpolated value; the master's tempo and
  // timing envelopes once per line.
  // With `timingOnly` the master's tempo and timing envelopes alone.
  void ProcessAutomation(const TPlayerPatternTrack& lines, int32_t line, int32_t tick,
                         bool timingOnly = false);
  // A "ZT", "ZL" or "ZK" that changes tempo or timing; stopping the song
  // is the line processing's own.
  void TimingCommand(char16_t command, int32_t amount, const TPlayerPatternLineContainer& lines);
  // Where a chase looks: a slot, searched backwards or forwards.
  struct TChasePosition {
    int32_t mSlot = 0;
    bool mBackwards = true;
  };
  // After a jump: every parameter the pattern reaches, and the routing,
  // take what the nearest automation or command sets, trying the
  // positions in order.
  void ChaseParameters(int32_t slot, int32_t line, const TChasePosition* positions, int32_t count);
  // The routing a "0J" amount gives this track.
  int32_t RoutingForCommand(int32_t amount) const;

  // ---- what the line processor asks of the track
  bool IsPatternDelayRunning() const override;
  // Also muted by the slot.
  bool IsMutedAt(int32_t sequencePosition) const override;
  int32_t NoteColumnCount() const override { return IsSendTrack() ? 0 : kNoteColumns; }
  TPlayerPatternLineFxProcessor* NoteColumnProcessor(int32_t column) const override {
    return NoteColumnPlayer(column);
  }
  // The track's, its groups' (innermost first) and the master's shown
  // effect columns at the line; a later match wins.
  bool HasEffectCommands(const TPlayerPatternLineContainer& container,
                         int32_t lineIndex) const override;
  bool FindEffectCommand(const TPlayerPatternLineContainer& container, int32_t lineIndex,
                         TPatternLineCharPair command, int32_t& amount) const override;
  // A sequencer track's effect columns reach itself, a group's its
  // members, the master's every track before it, each with its track of
  // the same pattern; a send's none.
  void CollectAffected(const TPlayerPatternLineContainer& container,
                       TPlayerAffectedPairs& pairs) override;

  // Null for send tracks, and past the twelve.
  TPlayerTrackColumnPlayer* NoteColumnPlayer(int32_t column) const;
  TPlayerTrackMidiDevicePlayer* MidiDevicePlayer() const { return mpMidiDevicePlayer.Get(); }
  TPlayerTrackPluginDevicePlayer* PluginDevicePlayer() const { return mpPluginDevicePlayer.Get(); }
  TPlayerDspDeviceChain& DeviceChain() const { return *mpDeviceChain; }
  // The players and chain are replaced by their own kinds once those
  // exist (and by tests); a send track releases the players it is given.
  void SetNoteColumnPlayer(int32_t column, TPlayerTrackColumnPlayer* player);
  // Off the audio thread, while it may play: every note column made ready
  // for a live note, as if all were shown.
  void PrepareAllNoteColumns() { PrepareShownNoteColumns(this, kNoteColumns); }
  void SetMidiDevicePlayer(TPlayerTrackMidiDevicePlayer* player);
  void SetPluginDevicePlayer(TPlayerTrackPluginDevicePlayer* player);
  void SetDeviceChain(TPlayerDspDeviceChain* chain);

  // The block's frames for the phrases of the note columns that hold
  // phrase sub-columns.
  void AdvancePhrases(int32_t frames) {
    // Most tracks never held a phrase: no walk over their twelve players.
    if (mPhrasePlayerCount == 0) {
      return;
    }
    for (const TPtr<TPlayerTrackColumnPlayer>& pPlayer : mNoteColumnPlayers) {
      if (pPlayer && pPlayer->HasPhraseSubColumns()) {
        pPlayer->AdvancePhrase(frames);
      }
    }
  }
  // A note-column player has a playing direct column or phrase.
  bool HasActiveColumns() const;
  // The flag the mixer reads, kept by UpdateActiveNoteColumns.
  bool HasActiveNoteColumns() const { return mActiveNoteColumns; }
  // A player's activity changed: the flag follows when it differs.
  void UpdateActiveNoteColumns(const TPlayerTrackColumnPlayer* player);

  // ---- rendering (the thread the mixer gives the track)
  // Adds every sounding column into the buffers; whether any produced.
  bool RenderNoteColumns(const TResampler& resampler, float* left, float* right, int32_t frames);
  // A line without delay passes the flag: the lines are not even looked at
  // while none delays.
  bool ProcessTrackDelay(bool hasAudio, float* left, float* right, int32_t frames) {
    return mDelaying ? mTrackDelayLine.Process(hasAudio, left, right, frames) : hasAudio;
  }
  bool ProcessCompensationDelay(bool hasAudio, float* left, float* right, int32_t frames) {
    return mDelaying ? mCompensationDelayLine.Process(hasAudio, left, right, frames) : hasAudio;
  }
  bool ProcessMeterDelay(bool hasAudio, float* left, float* right, int32_t frames) {
    return mDelaying ? mMeterDelayLine.Process(hasAudio, left, right, frames) : hasAudio;
  }
  void StartLoadMeter() { mLoadMeter.Start(); }
  void StopLoadMeter(int32_t frames, int32_t sampleRate) {
    mLoadMeter.Stop(frames, sampleRate, 0.0f);
  }
  float AverageLoad() const { return mLoadMeter.AveragePercent(); }
  // The level meter takes the block's peaks, or falls; the flag tells views
  // the track is not heard.
  void UpdateLevelMeter(const float* left, const float* right, int32_t frames, bool silenced);
  // Inline: an idle track's meter rests at 0 with no view to write to;
  // `silenced()` is asked only when a view shows the meter.
  template <typename TSilenced>
  void DecayLevelMeterAsking(int32_t frames, TSilenced silenced) {
    FallRaisedLevelMeter(frames);
    if (IsLevelMeterShown()) {
      StoreLevelMeter(silenced());
    }
  }
  void DecayLevelMeter(int32_t frames, bool silenced) {
    DecayLevelMeterAsking(frames, [silenced] { return silenced; });
  }
  float MeterPeakLeft() const { return mMeterPeak[0]; }
  float MeterPeakRight() const { return mMeterPeak[1]; }

  // ---- delays (delay compensation sets them)
  void SetTrackDelayFrames(int32_t frames);
  int32_t TrackDelayFrames() const { return mTrackDelayFrames; }
  void SetCompensationOffset(int32_t frames) { mCompensationOffset = frames; }
  int32_t CompensationOffset() const { return mCompensationOffset; }
  void SetCompensationDelay(int32_t frames) { SetLineDelay(mCompensationDelayLine, frames); }
  int32_t CompensationDelay() const { return mCompensationDelayLine.Delay(); }
  void SetMeterDelay(int32_t frames) { SetLineDelay(mMeterDelayLine, frames); }
  int32_t MeterDelay() const { return mMeterDelayLine.Delay(); }
  // Whether one of the track's delay lines delays: such a line writes the
  // buffers it is given also in silent blocks, one without leaves them.
  bool HasDelayLine() const { return mDelaying; }

  void SetSampleRate(int32_t rate);
  void SetBlockSize(int32_t frames);
  // The chain, every player, the scratch buffers, delay lines and meters
  // back to rest.
  void Reset();

 private:
  // This track's lines in the pattern of `container`, then those of its
  // groups (innermost first) and of the master, until `visit` answers
  // true. A container of no pattern is visited alone.
  template <typename TVisit>
  void ForEachChainContainer(const TPlayerPatternLineContainer& container, TVisit visit) const;
  // The track's lines in a pattern; null without them.
  const TPlayerPatternTrack* PatternTrack(int32_t pattern) const;
  void TrackCommand(char16_t command, int32_t amount, const TPlayerPatternLineContainer& lines);
  void DeviceCommand(TPatternLineCharPair number, int32_t amount);
  void SongCommand(char16_t command, int32_t amount, const TPlayerPatternLineContainer& lines);
  // The master's lines in the pattern automate its mixer's parameter.
  bool MasterAutomates(const TPlayerPatternLineContainer& lines, int32_t parameter) const;
  // The master mixer's tempo, lines-per-beat or ticks-per-line parameter.
  bool IsMasterTimingParameter(const TFilterDeviceParameter* parameter) const;
  void SetMixerParameter(int32_t which, int32_t amount);
  void StopAffected(const TPlayerPatternLineContainer& lines, int32_t amount);
  // The first hit along the positions; false without one.
  template <typename TFind>
  bool ChaseAlong(int32_t slot, int32_t line, const TChasePosition* positions, int32_t count,
                  TFind find) const;

  // Tells every column player; the changing thread, under the count's
  // notification lock.
  static void PrepareShownNoteColumns(void* track, const int& shown);
  // Mirrors the value; a change also tells the engine.
  void OnDocumentChanged(TObservable* sender, TNotificationKind kind);
  void ObserveDocument();
  bool IsLevelMeterShown() const { return mpDocument && mpDocument->MeterUseCount() > 0; }
  // Plain stores into the document, made while a view shows the meter.
  void StoreLevelMeter(bool silenced);
  void FallLevelMeter(int32_t frames);
  void FallRaisedLevelMeter(int32_t frames) {
    if (mMeterPeak[0] != 0.0f || mMeterPeak[1] != 0.0f) {
      FallLevelMeter(frames);
    }
  }
  void UnobserveDocument();
  // Sets one of the three lines and what HasDelayLine answers, also when
  // the line's ring can't be had.
  void SetLineDelay(TStereoDelayCompensation& line, int32_t frames);
  // The slot's player, counted while this track holds it.
  void PlaceNoteColumnPlayer(int32_t column, TPlayerTrackColumnPlayer* player);

  TPlayerSong* mpSong;
  TPtr<TSequencerTrack> mpDocument;
  int32_t mKind;
  int32_t mIndex;
  // What the mixer reads of an idle track, beside its kind: kept together.
  bool mActiveNoteColumns = false;
  bool mDelaying = false;
  float mMeterPeak[2] = {0.0f, 0.0f};
  TPtr<TPlayerDspDeviceChain> mpDeviceChain;
  TString mName;

 public:
  // ---- mirrors of the document (the state as enum ints)
  TAudioValue<int> mState;
  TAudioValue<int> mEffectiveState;
  TAudioValue<int> mTrackRouting;
  TAudioValue<float> mTrackDelay;
  TAudioValue<int> mGroupNestingLevel;
  TPreparedAudioValue<int> mNumberOfVisibleNoteColumns;
  TAudioValue<int> mNumberOfVisibleEffectColumns;
  TAudioValue<bool> mVolumeColumnIsVisible;
  TAudioValue<bool> mPanningColumnIsVisible;
  TAudioValue<bool> mDelayColumnIsVisible;
  TAudioValue<bool> mSampleEffectColumnIsVisible;
  // A state other than active mutes the column ("Off" as well as
  // "Mute").
  int32_t mNoteColumnStates[kNoteColumns] = {};

 private:
  TAlignedFloatArray mScratchLeft;
  TAlignedFloatArray mScratchRight;
  int32_t mTrackDelayFrames = 0;
  int32_t mCompensationOffset = 0;
  TStereoDelayCompensation mTrackDelayLine;
  TStereoDelayCompensation mCompensationDelayLine;
  TStereoDelayCompensation mMeterDelayLine;
  TPtr<TPlayerTrackColumnPlayer> mNoteColumnPlayers[kNoteColumns];
  TPtr<TPlayerTrackPluginDevicePlayer> mpPluginDevicePlayer;
  TPtr<TPlayerTrackMidiDevicePlayer> mpMidiDevicePlayer;
  // Players among the note columns' that hold phrase sub-columns; they
  // count themselves. Beside the MIDI player: the song's walk each block
  // reads both.
  int32_t mPhrasePlayerCount = 0;
  friend class TPlayerTrackColumnPlayer;
  TDspLoadMeter mLoadMeter;
  int32_t mSampleRate = 0;
  // Rate and block size were given once: the same again changes nothing.
  bool mSized = false;
};

// The kinds add nothing: the kind decides every difference.
class TPlayerMasterTrack : public TPlayerTrack {
 public:
  TPlayerMasterTrack(TPlayerSong* song, TSequencerTrack* document, int32_t index)
      : TPlayerTrack(song, document, index, TSequencerTrack::kMaster) {}
};

class TPlayerSendTrack : public TPlayerTrack {
 public:
  TPlayerSendTrack(TPlayerSong* song, TSequencerTrack* document, int32_t index)
      : TPlayerTrack(song, document, index, TSequencerTrack::kSend) {}
};

class TPlayerGroupTrack : public TPlayerTrack {
 public:
  TPlayerGroupTrack(TPlayerSong* song, TSequencerTrack* document, int32_t index)
      : TPlayerTrack(song, document, index, TSequencerTrack::kGroup) {}
};

}  // namespace velmora
