#pragma once

#include <cstdint>

#include "audio_io/AudioObject.h"
#include "foundation/memory/ReferenceCountable.h"
#include "model/song/SequencerTrack.h"
#include "player/engine/AudioValue.h"
#include "player/engine/devices/PlayerDspDeviceChain.h"

namespace velmora {

class TPlayerSong;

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
  // Active voices of the direct column or of the phrase sub-columns.
  virtual bool HasActiveVoices() const { return false; }
  virtual bool HasPhraseSubColumns() const { return false; }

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

  // ---- instruments renumbered or gone
  virtual void RenumberInstrument(int32_t from, int32_t to) {}
  virtual void DropInstrument(int32_t instrument) {}
  virtual void SwapInstruments(int32_t a, int32_t b) {}
  // A voice of the track started a sample of the mute group.
  virtual void ChokeMuteGroup(int32_t instrument, int32_t muteGroup) {}

  // ---- time
  virtual void AdvancePhrase(int32_t frames) {}
  virtual void RetimePhrase() {}
  virtual void SetSampleRate(int32_t rate) {}
  virtual void Reset() {}

 private:
  int32_t mColumn;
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

// The track's player of the instruments' external MIDI.
class TPlayerTrackMidiDevicePlayer : public TPlayerTrackInstrumentPlayer {
 public:
  virtual bool SoundsInstrument(int32_t instrument, int32_t column, int32_t sub) const {
    return false;
  }
  virtual bool KnowsInstrument(int32_t instrument) const { return false; }
  virtual bool HasDueCommand() const { return false; }
  virtual void ProcessScheduler(int32_t frames) {}
  virtual void RebuildInstrumentList() {}
};

// The track's player of the instruments' hosted plug-ins.
class TPlayerTrackPluginDevicePlayer : public TPlayerTrackInstrumentPlayer {
 public:
  virtual bool AreAllInstrumentsIdle() const { return true; }
  // The other tracks its playing instruments route audio to.
  virtual int32_t RoutingTargets(int32_t* targets, int32_t capacity) const { return 0; }
};


// The audio side of one track: its kind and place, the mirrors of its
// state, routing and group nesting, twelve note-column players (none for
// send tracks), the MIDI and plug-in device players and the device chain.
class TPlayerTrack : public TAudioObject {
 public:
  static constexpr int32_t kNoteColumns = 12;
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
  int32_t Index() const { return mIndex; }
  void SetIndex(int32_t index) { mIndex = index; }
  TSequencerTrack* Document() const { return mpDocument.Get(); }
  TPlayerSong* Song() const { return mpSong; }

  // The first group track after this one whose nesting level is one less;
  // null at level 0.
  TPlayerTrack* ParentGroup() const;
  // Its own or an enclosing group's effective state is not active.
  bool IsMutedByState() const;

  // Null for send tracks, and past the twelve.
  TPlayerTrackColumnPlayer* NoteColumnPlayer(int32_t column) const;
  TPlayerTrackMidiDevicePlayer* MidiDevicePlayer() const { return mpMidiDevicePlayer.Get(); }
  TPlayerTrackPluginDevicePlayer* PluginDevicePlayer() const { return mpPluginDevicePlayer.Get(); }
  TPlayerDspDeviceChain& DeviceChain() const { return *mpDeviceChain; }
  // The players and chain are replaced by their own kinds once those
  // exist (and by tests); a send track releases the players it is given.
  void SetNoteColumnPlayer(int32_t column, TPlayerTrackColumnPlayer* player);
  void SetMidiDevicePlayer(TPlayerTrackMidiDevicePlayer* player);
  void SetPluginDevicePlayer(TPlayerTrackPluginDevicePlayer* player);
  void SetDeviceChain(TPlayerDspDeviceChain* chain);

  // A note-column player has a playing direct column or phrase.
  bool HasActiveColumns() const;

  void SetSampleRate(int32_t rate);
  void SetBlockSize(int32_t frames);
  // The chain and every player back to rest.
  void Reset();

 private:
  TPlayerSong* mpSong;
  TPtr<TSequencerTrack> mpDocument;
  int32_t mKind;
  int32_t mIndex;

 public:
  // ---- mirrors of the document (the state as enum ints)
  TAudioValue<int> mState;
  TAudioValue<int> mEffectiveState;
  TAudioValue<int> mTrackRouting;
  TAudioValue<int> mGroupNestingLevel;
  TAudioValue<int> mNumberOfVisibleNoteColumns;
  TAudioValue<int> mNumberOfVisibleEffectColumns;
  TAudioValue<bool> mVolumeColumnIsVisible;
  TAudioValue<bool> mPanningColumnIsVisible;
  TAudioValue<bool> mDelayColumnIsVisible;
  TAudioValue<bool> mSampleEffectColumnIsVisible;

 private:
  TPtr<TPlayerTrackColumnPlayer> mNoteColumnPlayers[kNoteColumns];
  TPtr<TPlayerTrackPluginDevicePlayer> mpPluginDevicePlayer;
  TPtr<TPlayerTrackMidiDevicePlayer> mpMidiDevicePlayer;
  TPtr<TPlayerDspDeviceChain> mpDeviceChain;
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
