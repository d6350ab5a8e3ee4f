/*
 * Turns live notes, controllers, pressure and pitch bend into calls on the player song in the
 * Audio role. The Post methods pack each input into a command, which Dispatch posts, schedules or
 * runs at once and which then calls the matching method, such as NoteOn or Controller.
 * mNoteStates, indexed by the incoming note number, remembers where each held note was started, so
 * that its note-off and aftertouch reach that column even after the selection moved.
 * mInstrumentStates keeps the sustain pedal and the glide for each requested instrument and track.
 * Note starts and ends go back to the GUI role's listeners as commands.
 */
#include "player/engine/NoteOnOffInputHandler.h"

#include <algorithm>
#include <climits>

#include "audio_io/midi/MidiIO.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/instrument/NoteScale.h"
#include "model/playback/PlayerPrefs.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSong.h"

namespace velmora {

namespace {

// The running engine's player song; none while the engine is being built
// or re-timed.
TPlayerSong* ReadySong() {
  TPlayerEngine* engine = TPlayerEngine::Instance();
  if (!engine || TPlayerEngine::IsBusyConfiguring()) {
    return nullptr;
  }
  return &engine->PlayerSong();
}

// A MIDI preference switch; on while the instance has no MIDI layer.
bool MidiSwitch(TObservableBaseType<bool> TMidiIO::*member) {
  const TMidiIO* midi = TMidiIO::Instance();
  return !midi || (midi->*member).Value();
}

}  // namespace

// ---- what the handler reads of the player song

namespace {

// The last track a live event may address: the master track's index.
int32_t HighestValidTrack(TPlayerSong& song) {
  // With 8 sequencer tracks, the master and one send track this is 10 - 2 = 8, the index right
  // after the last sequencer track. Send tracks lie above it and are refused.
  return song.TrackCount() - song.MasterAndSendTrackCount();
}

// The last test matters when the song counts no master or send track: the highest valid index then
// equals the track count, one past the end. -1 is refused too, so callers resolve it first.
bool IsValidTrack(TPlayerSong& song, int32_t track) {
  return track >= 0 && track <= HighestValidTrack(song) && track < song.TrackCount();
}

// An explicit index passes through unchecked, so range checks stay with the caller. The selected
// index may itself be -1, which InstrumentAt then maps to the prehear instrument.
int32_t ResolveInstrument(TPlayerSong& song, int32_t instrument) {
  return instrument == -1 ? song.SelectedInstrumentIndex() : instrument;
}

// When a send track is selected, the event lands on the master track instead of being refused.
int32_t ResolveTrack(TPlayerSong& song, int32_t track) {
  return track == -1 ? std::min(song.SelectedTrackIndex(), HighestValidTrack(song)) : track;
}

bool IsValidInstrumentIndex(TPlayerSong& song, int32_t instrument) {
  return instrument >= 0 && instrument < song.InstrumentCount();
}

// Instrument -1 (no instruments) is the prehear instrument.
TPlayerSongInstrument* InstrumentAt(TPlayerSong& song, int32_t instrument) {
  return instrument == -1 ? song.PrehearInstrument() : song.Instrument(instrument);
}

bool MakesSound(TPlayerSongInstrument* instrument) {
  return instrument->HasSampleData() || instrument->HasPluginOutput() ||
         instrument->HasMidiGenerator();
}

// Takes a null instrument, unlike MakesSound, whose caller must check first. NoteOff and
// Controller use the answer to decide whether the sustain pedal is acted out here or left to the
// device.
bool PlaysThroughDevices(TPlayerSongInstrument* instrument) {
  return instrument && (instrument->HasMidiGenerator() || instrument->HasPluginOutput());
}

// The characters of one note column in the track's cursor positions.
int32_t NoteColumnWidth(int32_t kind, bool volume, bool panning, bool delay) {
  // A note takes 3 characters and each visible sub-column 2 more: with volume and delay shown, a
  // column is 3 + 2 * 2 = 7 wide. Tracks of other kinds have the bare 3, whatever their flags say.
  if (kind != TSequencerTrack::kSequencer) {
    return 3;
  }
  return 3 + 2 * (int32_t(volume) + int32_t(panning) + int32_t(delay));
}

int32_t NoteColumnWidth(const TPlayerTrack& track) {
  return NoteColumnWidth(track.Kind(), track.mVolumeColumnIsVisible.Value(),
                         track.mPanningColumnIsVisible.Value(),
                         track.mDelayColumnIsVisible.Value());
}

// Hands a channel message to the target track's MIDI and plug-in players
// as far as the instrument plays through them, and always to the
// instrument's global properties.
template <typename TMidi, typename TPlugin, typename TProperties>
void ForwardChannelMessage(TPlayerSong& song, int32_t instrument, int32_t track, TMidi midi,
                           TPlugin plugin, TProperties properties) {
  // The -1 placeholders are resolved once, so that all three receivers get the same pair.
  // `properties` runs even when there is no target, so it must work from the indices alone.
  const int32_t resolvedInstrument = ResolveInstrument(song, instrument);
  const int32_t resolvedTrack = ResolveTrack(song, track);
  if (!IsValidTrack(song, resolvedTrack)) {
    return;
  }
  TPlayerSongInstrument* target = InstrumentAt(song, resolvedInstrument);
  if (target && target->HasMidiGenerator()) {
    midi(resolvedInstrument, resolvedTrack);
  }
  if (target && target->HasPluginOutput()) {
    plugin(resolvedInstrument, resolvedTrack);
  }
  properties(resolvedInstrument, resolvedTrack);
}

}  // namespace

// ---- life

TNoteOnOffInputHandler::TNoteOnOffInputHandler() : TObserver(kThreadRoleNone) {
  // The room is reserved up front. MakeRoom and InstrumentStateFor keep the counts within these
  // limits, so that appending in the Audio role does not have to grow a list.
  for (TNoteState& state : mNoteStates) {
    state.Reserve(kHeldNotesPerInputNote);
  }
  mInstrumentStates.Reserve(kInstrumentStateRoom);
  for (std::atomic<bool>& ignored : mIgnoredControllers) {
    ignored = false;
  }
  // Both observables lead to the same full copy of the list. The first copy is taken after the
  // observers are in place, so a change made in between is not missed.
  if (TMidiIO* midi = TMidiIO::Instance()) {
    midi->mIgnoredControllers.AnyChangeObservable().AddObserver(
        this, &TNoteOnOffInputHandler::IgnoredControllersChanged, kDeliverDirect);
    midi->mIgnoredControllers.ChangedObservable().AddObserver(
        this, &TNoteOnOffInputHandler::IgnoredControllersChanged, kDeliverDirect);
    mObservingMidiPreferences = true;
    CopyIgnoredControllers();
  }
}

TNoteOnOffInputHandler::~TNoteOnOffInputHandler() = default;

void TNoteOnOffInputHandler::IgnoredControllersChanged(TObservable* sender,
                                                       TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    CopyIgnoredControllers();
  }
}

// Collects the list in a local table before touching the atomics. Clearing them first would let
// IsControllerIgnored, asked from another thread at that moment, let through a controller that is
// on both the old and the new list. Numbers outside the table are skipped, and without a MIDI
// layer nothing is ignored.
void TNoteOnOffInputHandler::CopyIgnoredControllers() {
  bool ignored[kControllerCount] = {};
  if (const TMidiIO* midi = TMidiIO::Instance()) {
    const auto& list = midi->mIgnoredControllers;
    for (int i = 0; i < list.Count(); ++i) {
      const int number = list.Value(i);
      if (number >= 0 && number < kControllerCount) {
        ignored[number] = true;
      }
    }
  }
  for (int32_t number = 0; number < kControllerCount; ++number) {
    mIgnoredControllers[number] = ignored[number];
  }
}

// The range is tested before the table is read. A number outside it counts as not ignored.
bool TNoteOnOffInputHandler::IsControllerIgnored(int32_t number) const {
  return number >= 0 && number < kControllerCount && mIgnoredControllers[number];
}

// ---- posting

void TNoteOnOffInputHandler::RunLiveInputCommand(TCommand* command, int32_t frameOffset) {
  // There are three ways to run a command. From another role it is posted and runs when the Audio
  // role gets to it, without regard to the frame offset. In the Audio role a positive offset hands
  // it to the engine to run that many frames later. With no offset, or while the engine is being
  // configured, it runs before this call returns.
  if (!InThreadRole(kThreadRoleAudio)) {
    if (TThreadCommunicator* communicator = TThreadCommunicator::Instance()) {
      communicator->PostCommand(kThreadRoleAudio, command);
    }
    return;
  }
  TPlayerEngine* engine = TPlayerEngine::Instance();
  if (frameOffset > 0 && engine && !TPlayerEngine::IsBusyConfiguring()) {
    engine->SendCommand(command, frameOffset);
    return;
  }
  command->Execute();
}

void TNoteOnOffInputHandler::Dispatch(TCommand* command, int32_t frameOffset) {
  // Holds the command while it is posted or executed, so that one run at once is still alive until
  // Execute returns. Allocation can answer null here, and the input is then dropped.
  const TPtr<TCommand> held(command);
  if (held) {
    RunLiveInputCommand(held.Get(), frameOffset);
  }
}

void TNoteOnOffInputHandler::PostNoteOn(int32_t sample, int32_t note, int32_t velocity,
                                        bool octaveRelative, bool fromMidi, int32_t frameOffset) {
  // Instrument, track and line go out as -1. The first two are resolved when the command runs, so
  // a selection changed in the meantime is the one that counts.
  Dispatch(
      new TProcessNoteOnCommand(-1, -1, sample, note, velocity, -1, octaveRelative, fromMidi, true),
      frameOffset);
}

// The velocity of -1 makes NoteOn play at 127, and the note is taken as it is, without the octave
// shift.
void TNoteOnOffInputHandler::PostPreviewNoteOn(int32_t note, bool fromMidi) {
  Dispatch(new TProcessNoteOnCommand(-1, -1, -1, note, -1, -1, false, fromMidi, true), 0);
}

void TNoteOnOffInputHandler::PostNoteOff(int32_t note, bool fromMidi, int32_t frameOffset) {
  Dispatch(new TProcessNoteOffCommand(-1, -1, note, -1, fromMidi, true), frameOffset);
}

void TNoteOnOffInputHandler::PostPreviewNoteOff(int32_t note, bool fromMidi) {
  PostNoteOff(note, fromMidi, 0);
}

void TNoteOnOffInputHandler::PostColumnNoteOff(int32_t line, int32_t column) {
  Dispatch(new TProcessColumnNoteOffCommand(line, column), 0);
}

void TNoteOnOffInputHandler::PostColumnNoteOffRow(int32_t line) {
  Dispatch(new TProcessColumnNoteOffRowCommand(line), 0);
}

void TNoteOnOffInputHandler::PostAftertouch(int32_t note, int32_t value, int32_t frameOffset) {
  // Testing the switch here saves a command that would do nothing. Aftertouch tests it again,
  // since it can change before the command runs; controllers, channel pressure and pitch bend
  // follow the same pattern.
  if (MidiSwitch(&TMidiIO::mRecordAndPlayAftertouch)) {
    Dispatch(new TProcessAftertouchCommand(note, value), frameOffset);
  }
}

void TNoteOnOffInputHandler::PostController(int32_t number, int32_t value, int32_t frameOffset) {
  if (MidiSwitch(&TMidiIO::mRecordAndPlayControllers) && !IsControllerIgnored(number)) {
    Dispatch(new TProcessControllerCommand(number, value), frameOffset);
  }
}

void TNoteOnOffInputHandler::PostChannelPressure(int32_t value, int32_t frameOffset) {
  if (MidiSwitch(&TMidiIO::mRecordAndPlayChannelPressure)) {
    Dispatch(new TProcessChannelPressureCommand(value), frameOffset);
  }
}

void TNoteOnOffInputHandler::PostPitchBend(int32_t low, int32_t high, int32_t frameOffset) {
  // Pitch bend shares the switch of the controllers, but has no number to look up in the ignored
  // list.
  if (MidiSwitch(&TMidiIO::mRecordAndPlayControllers)) {
    Dispatch(new TProcessPitchBendCommand(low, high), frameOffset);
  }
}

// ---- gate, validity and small tables

bool TNoteOnOffInputHandler::IsGateOpen() const {
  // This gate holds for every input that goes through AcceptedSong, not just for notes that came
  // from MIDI: a MIDI layer that is present but not running closes it, while no MIDI layer at all
  // leaves it open.
  if (TPlayerEngine::IsBusyConfiguring()) {
    return false;
  }
  const TMidiIO* midi = TMidiIO::Instance();
  return !midi || midi->IsRunning();
}

// The common entry check of notes and channel messages. Messages that carry no note pass 0 and a
// velocity of -1, which satisfy the range checks. The song is tested first because IsValidEvent
// needs it.
TPlayerSong* TNoteOnOffInputHandler::AcceptedSong(int32_t instrument, int32_t track, int32_t sample,
                                                  int32_t note, int32_t velocity) const {
  TPlayerSong* song = ReadySong();
  if (!song || !IsGateOpen() || !IsValidEvent(*song, instrument, track, sample, note, velocity)) {
    return nullptr;
  }
  return song;
}

// Instrument and track may be -1 and are then not checked here, so a caller that resolves them
// must test the result itself. A sample index is checked against the resolved instrument, and a
// velocity of -1 means that none was given.
bool TNoteOnOffInputHandler::IsValidEvent(TPlayerSong& song, int32_t instrument, int32_t track,
                                          int32_t sample, int32_t note, int32_t velocity) const {
  if (track != -1 && !IsValidTrack(song, track)) {
    return false;
  }
  if (instrument != -1 && !IsValidInstrumentIndex(song, instrument)) {
    return false;
  }
  if (sample != -1) {
    TPlayerSongInstrument* target = InstrumentAt(song, ResolveInstrument(song, instrument));
    if (!target || sample < 0 || sample >= target->SampleCount()) {
      return false;
    }
  }
  return note >= 0 && note < kInputNoteCount && velocity >= -1 && velocity <= 128;
}

bool TNoteOnOffInputHandler::HasPhraseEditorFocus() const {
  return mPhraseEditorShown && (!mWindowGating || mWindowActive);
}

// The key is the pair as requested, not as resolved. A pedal pressed for (-1, -1) is therefore
// kept apart from one pressed for the explicit indices of the same selected instrument and track.
TInstrumentState* TNoteOnOffInputHandler::FindInstrumentState(int32_t instrument, int32_t track) {
  for (TInstrumentState& state : mInstrumentStates) {
    if (state.mRequestedInstrument == instrument && state.mRequestedTrack == track) {
      return &state;
    }
  }
  return nullptr;
}

TInstrumentState* TNoteOnOffInputHandler::InstrumentStateFor(int32_t instrument, int32_t track) {
  if (TInstrumentState* state = FindInstrumentState(instrument, track)) {
    return state;
  }
  // Full: the pedal or glide of one more pair is not kept.
  if (mInstrumentStates.Count() >= kInstrumentStateRoom) {
    return nullptr;
  }
  // The new entry stays in the list when its pedal goes up or its glide ends, ready for the next
  // use of the pair. ResetAllNotes empties the whole list.
  TInstrumentState state;
  state.mRequestedInstrument = instrument;
  state.mRequestedTrack = track;
  mInstrumentStates.Append(state);
  return &mInstrumentStates.Last();
}

bool TNoteOnOffInputHandler::IsSustainDown(int32_t instrument, int32_t track) {
  const TInstrumentState* state = FindInstrumentState(instrument, track);
  return state && state->mSustainPedalDown;
}

int32_t TNoteOnOffInputHandler::HeldNoteCount() const {
  int32_t count = 0;
  for (const TNoteState& state : mNoteStates) {
    count += state.Count();
  }
  return count;
}

int64_t TNoteOnOffInputHandler::TriggerTime(int32_t line) const {
  const TPlayerEngine* engine = TPlayerEngine::Instance();
  if (!engine) {
    return 0;
  }
  const int64_t now = engine->SchedulerPosition();
  const TPlayerPrefs* prefs = TPlayerPrefs::Instance();
  // While the pattern follows the player, live input is dated ahead by one line, or by one more
  // than the quantization amount. With 6000 frames per line and an amount of 4, the time is now +
  // 6000 * 5 = now + 30000. Input with a line of its own, or during the precount, is dated now.
  // ChooseNoteColumn and the glide in NoteOff compare these times.
  if (line != -1 || !engine->IsPlayingFlag() || engine->IsPrecountRunning() || !prefs ||
      !prefs->mFollowPlayer.Value()) {
    return now;
  }
  double lines = 1.0;
  if (prefs->mRecordQuantizationEnabled.Value()) {
    lines = 1.0 + std::max(1, prefs->mRecordQuantizationAmount.Value());
  }
  return now + int64_t(engine->FramesPerLine() * lines);
}

// Listeners belong to the GUI role, so the event travels there as a command and the Audio role
// does not wait for them. If no command can be made, this notification is lost but the note itself
// is unaffected.
void TNoteOnOffInputHandler::PostNotification(int32_t instrument, int32_t note, int32_t velocity,
                                              bool noteOn) {
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  if (!communicator) {
    return;
  }
  TPtr<TCommand> command(
      new TProcessNoteTriggerNotifiersCommand(instrument, note, velocity, noteOn));
  if (command) {
    communicator->PostCommand(kThreadRoleGui, command.Get());
  }
}

// Ends the bookkeeping of a held note but sends nothing to the player song; a release is the
// caller's business. The notification has to come before RemoveAt, because `held` refers into the
// list. Another note may stand at the index afterwards, so loops must look at the same index
// again.
void TNoteOnOffInputHandler::ForgetHeldNote(int32_t inputNote, int32_t index,
                                            int32_t notifiedInstrument) {
  TNoteState& state = mNoteStates[inputNote];
  const TTriggeredNote& held = state[index];
  PostNotification(notifiedInstrument, held.mNote, held.mVelocity, false);
  state.RemoveAt(index);
}

// Drops the first entry when the list is full, so that the Append at the end of NoteOn stays
// within the reserved room.
void TNoteOnOffInputHandler::MakeRoom(int32_t inputNote) {
  TNoteState& state = mNoteStates[inputNote];
  if (state.Count() >= kHeldNotesPerInputNote) {
    ForgetHeldNote(inputNote, 0, state[0].mInstrument);
  }
}

// ---- note-on

void TNoteOnOffInputHandler::NoteOn(int32_t instrument, int32_t track, int32_t sample, int32_t note,
                                    int32_t velocity, int32_t line, bool octaveRelative,
                                    bool fromMidi, bool quantize, float elapsedMs) {
  // Calls from other roles are sent on as a command with the same arguments, so that the held-note
  // lists are changed in the Audio role without locks.
  if (!InThreadRole(kThreadRoleAudio)) {
    Dispatch(new TProcessNoteOnCommand(instrument, track, sample, note, velocity, line,
                                       octaveRelative, fromMidi, quantize),
             0);
    return;
  }
  TPlayerSong* song = AcceptedSong(instrument, track, sample, note, velocity);
  if (!song) {
    return;
  }
  if (fromMidi && !MidiSwitch(&TMidiIO::mRecordAndPlayVelocity)) {
    velocity = -1;
  }
  const int32_t resolvedInstrument = ResolveInstrument(*song, instrument);
  const int32_t resolvedTrack = ResolveTrack(*song, track);
  // AcceptedSong let a track of -1 pass, so the resolved one is tested here.
  if (!IsValidTrack(*song, resolvedTrack)) {
    return;
  }
  // The held note is filed under the number that came in, not under the one played. The key's
  // note-off brings the same number, so it finds the note even if the octave or the scale changed
  // while the key was down.
  const int32_t inputNote = note;
  // Octave 4 leaves the note unchanged, since 12 * 4 - 48 = 0. At octave 5, note 48 plays as 60;
  // at octave 0, note 30 would be -18 and is dropped below.
  int32_t played = octaveRelative ? note + 12 * song->Octave() - 48 : note;
  const int32_t playedVelocity = velocity == -1 ? 127 : velocity;
  if (played < 0 || played >= kInputNoteCount) {
    return;
  }
  mLastVelocity = playedVelocity;
  mLastNote = played;

  TPlayerSongInstrument* target = InstrumentAt(*song, resolvedInstrument);
  const bool phraseEditorInput = IsPhraseEditorInput(fromMidi);
  TPlayerEngine& engine = *TPlayerEngine::Instance();
  // Delays the note to the instrument's next quantize boundary. The command carries the original
  // request, so octave and selection are applied when it runs; passing `played` would shift the
  // octave twice. Its quantize flag is false, or the note could be put off again. With 0 frames to
  // go the note starts now.
  if (quantize && !phraseEditorInput && target && target->Quantize() != 0) {
    const int32_t frames = engine.FramesUntilBoundary(target->Quantize());
    if (frames > 0) {
      TPtr<TCommand> later(new TProcessNoteOnCommand(instrument, track, sample, note, velocity,
                                                     line, octaveRelative, fromMidi, false));
      if (later) {
        engine.SendCommand(later.Get(), frames);
      }
      return;
    }
  }

  const bool monophonic = !phraseEditorInput && target && target->IsMonophonic();
  const bool glides = monophonic && target->MonophonicGlide() > 0;
  int32_t column = -1;
  // A monophonic instrument keeps to the column of a note it already holds on this track, so that
  // the new note takes over that voice. This search must come before the loop below, which drops
  // those very entries.
  if (monophonic) {
    for (int32_t n = 0; n < kInputNoteCount && column == -1; ++n) {
      for (const TTriggeredNote& held : mNoteStates[n]) {
        if (held.mTrack == resolvedTrack && held.mInstrument == resolvedInstrument) {
          column = held.mNoteColumn;
          break;
        }
      }
    }
    // Without glide the older notes are forgotten, and their note-offs will find nothing and leave
    // the new note sounding. With glide they stay, because NoteOff can slide back to one of them.
    if (!glides) {
      for (int32_t n = 0; n < kInputNoteCount; ++n) {
        TNoteState& state = mNoteStates[n];
        for (int32_t i = 0; i < state.Count();) {
          if (Matches(instrument, state[i].mRequestedInstrument) &&
              Matches(track, state[i].mRequestedTrack)) {
            ForgetHeldNote(n, i, resolvedInstrument);
          } else {
            ++i;
          }
        }
      }
    }
  }
  if (column == -1) {
    TNoteState& state = mNoteStates[inputNote];
    int32_t reused = -1;
    // Striking a key again under the sustain pedal reuses the column of its earlier note.
    // Otherwise repeated strikes of one key would spread over the columns while the pedal keeps
    // the old notes held. The column is read before the entry is forgotten.
    if (IsSustainDown(instrument, track)) {
      for (int32_t i = 0; i < state.Count(); ++i) {
        if (Matches(instrument, state[i].mRequestedInstrument) &&
            Matches(track, state[i].mRequestedTrack)) {
          reused = state[i].mNoteColumn;
          ForgetHeldNote(inputNote, i, state[i].mInstrument);
          break;
        }
      }
    }
    column =
        reused != -1 ? reused : ChooseNoteColumn(resolvedInstrument, resolvedTrack, monophonic);
  }

  bool glide = false;
  // The first note of a phrase starts plainly; a note slides only when another is already held on
  // the same track and instrument. OnTickStart then moves the pitch of the stored column at each
  // tick. With no room for a state, the note is still triggered with the glide flag.
  if (glides) {
    for (int32_t n = 0; n < kInputNoteCount && !glide; ++n) {
      for (const TTriggeredNote& held : mNoteStates[n]) {
        if (held.mTrack == resolvedTrack && held.mInstrument == resolvedInstrument) {
          glide = true;
          break;
        }
      }
    }
    if (glide) {
      if (TInstrumentState* state = InstrumentStateFor(instrument, track)) {
        state->mGliding = true;
        state->mGlideNoteColumn = column;
      }
    }
  }

  // The scale is applied last, after mLastNote was taken, so that one keeps the note before
  // transposing. The transposed note is what is triggered, announced and stored as held.
  if (target && target->Scale() != 0) {
    const TNoteScale scale{.mType = target->Scale(), .mKey = target->ScaleKey()};
    played = scale.TransposeNote(played, 0);
  }
  // A note pushed out here is announced as off before the new one is announced as on.
  MakeRoom(inputNote);
  song->TriggerNote(resolvedTrack, column, played, resolvedInstrument, sample,
                    float(playedVelocity) / 127.0f, glide, phraseEditorInput);
  PostNotification(resolvedInstrument, played, playedVelocity, true);

  // Both pairs are kept: the requested one to recognise the note-off that belongs to this note,
  // the resolved one to act on the track and instrument where the note really sounds.
  TTriggeredNote held;
  held.mRequestedInstrument = instrument;
  held.mRequestedTrack = track;
  held.mRequestedVelocity = velocity;
  held.mNote = played;
  held.mVelocity = playedVelocity;
  held.mInstrument = resolvedInstrument;
  held.mTrack = resolvedTrack;
  held.mNoteColumn = column;
  held.mBypassPhrases = phraseEditorInput;
  held.mMonoGlide = glides;
  held.mTriggerTime = TriggerTime(line);
  mNoteStates[inputNote].Append(held);
}

int32_t TNoteOnOffInputHandler::ChooseNoteColumn(int32_t instrument, int32_t track,
                                                 bool monophonic) {
  TPlayerSong* song = ReadySong();
  if (!song || !IsValidTrack(*song, track)) {
    return 0;
  }
  // The cursor gives the first column to try. With two note columns 3 wide, position 4 lies in
  // column 4 / 3 = 1, while position 6 is the start of the effect columns and also gives 1, the
  // last note column. Positions outside both are divided by the width and capped at the last
  // column.
  const TPlayerTrack& playerTrack = *song->Track(track);
  const int32_t width = NoteColumnWidth(playerTrack);
  const int32_t visibleNoteColumns = playerTrack.mNumberOfVisibleNoteColumns.Value();
  const int32_t position = song->SelectedColumn();
  // Past the note columns the cursor is in an effect column (4 characters
  // each).
  const int32_t intoEffects = position - width * visibleNoteColumns;
  int32_t base = 0;
  if (intoEffects >= 0 && intoEffects / 4 < playerTrack.mNumberOfVisibleEffectColumns.Value()) {
    base = std::max(0, visibleNoteColumns - 1);
  } else {
    base = std::max(0, position) / width;
  }
  base = std::min(base, kNoteColumnCount - 1);

  // Tallies the notes held on this track per column, whatever their instrument: how many there are
  // and when the newest was triggered. INT64_MIN marks a column without any.
  int32_t heldOn[kNoteColumnCount] = {};
  int64_t newest[kNoteColumnCount];
  std::fill(std::begin(newest), std::end(newest), INT64_MIN);
  int32_t count = 0;
  for (const TNoteState& state : mNoteStates) {
    for (const TTriggeredNote& held : state) {
      if (held.mTrack != track) {
        continue;
      }
      ++count;
      if (held.mNoteColumn >= 0 && held.mNoteColumn < kNoteColumnCount) {
        ++heldOn[held.mNoteColumn];
        newest[held.mNoteColumn] = std::max(newest[held.mNoteColumn], held.mTriggerTime);
      }
    }
  }

  TPlayerSongInstrument* target =
      IsValidInstrumentIndex(*song, instrument) ? song->Instrument(instrument) : nullptr;
  // Monophonic, missing and silent instruments do not look for a free column; they count the held
  // notes from the base. With base 2 and three notes held on the track the result is column 5,
  // capped at the last one.
  if (monophonic || !target || !MakesSound(target)) {
    return std::min(base + count, kNoteColumnCount - 1);
  }
  // A free column has neither a held note nor a voice still sounding, so the tail of a released
  // note is not cut off while another column is free. Columns left of the base are not considered.
  for (int32_t column = base; column < kNoteColumnCount; ++column) {
    if (heldOn[column] == 0 && !song->IsNoteColumnSounding(track, column)) {
      return column;
    }
  }
  // All taken: the column whose newest note is the oldest; one without
  // held notes never wins over the base. Chords arrive at one time: among
  // equal times the column holding fewer notes wins, so that they spread
  // over the columns instead of piling onto the base, where its voices
  // would steal from each other.
  int32_t chosen = base;
  // Suppose the base holds two notes, the newest from time 500, the next column one note from 500
  // and a third one from 700. The second column wins: its time ties with the base and it holds
  // fewer notes. If the base is merely sounding, its INT64_MIN cannot be undercut and it stays
  // chosen.
  int64_t oldest = heldOn[base] > 0 ? newest[base] : INT64_MIN;
  for (int32_t column = base + 1; column < kNoteColumnCount; ++column) {
    if (heldOn[column] > 0 && (newest[column] < oldest ||
                         (newest[column] == oldest && heldOn[column] < heldOn[chosen]))) {
      oldest = newest[column];
      chosen = column;
    }
  }
  return chosen;
}

// ---- note-off

void TNoteOnOffInputHandler::NoteOff(int32_t instrument, int32_t track, int32_t note, int32_t line,
                                     bool fromMidi, bool quantize, float elapsedMs) {
  if (!InThreadRole(kThreadRoleAudio)) {
    Dispatch(new TProcessNoteOffCommand(instrument, track, note, line, fromMidi, quantize), 0);
    return;
  }
  TPlayerSong* song = AcceptedSong(instrument, track, -1, note, -1);
  if (!song) {
    return;
  }
  const int32_t resolvedInstrument = ResolveInstrument(*song, instrument);
  // The prehear instrument (-1) leaves the target null here, so its note-offs are neither held
  // back by the pedal nor quantized.
  TPlayerSongInstrument* target = IsValidInstrumentIndex(*song, resolvedInstrument)
                                      ? song->Instrument(resolvedInstrument)
                                      : nullptr;
  TNoteState& state = mNoteStates[note];

  // For instruments that play through no device the pedal is acted out here: the note is marked,
  // stays held and is let go by ReleaseSustainedNotes. With MIDI or plug-in output the note-off
  // goes on, since Controller forwards the pedal itself to the device.
  if (target && !PlaysThroughDevices(target) && IsSustainDown(instrument, track)) {
    for (TTriggeredNote& held : state) {
      if (held.mRequestedTrack == track && held.mRequestedInstrument == instrument) {
        held.mReleasedWhileSustained = true;
      }
    }
    return;
  }

  // Works like the delay in NoteOn. The pedal is tested again when the command runs, so one
  // pressed in the meantime still holds the note.
  if (quantize && !IsPhraseEditorInput(fromMidi) && target && target->Quantize() != 0) {
    TPlayerEngine& engine = *TPlayerEngine::Instance();
    const int32_t frames = engine.FramesUntilBoundary(target->Quantize());
    if (frames > 0) {
      TPtr<TCommand> later(
          new TProcessNoteOffCommand(instrument, track, note, line, fromMidi, false));
      if (later) {
        engine.SendCommand(later.Get(), frames);
      }
      return;
    }
  }

  // Each pass handles one matching note and removes it, then searches from the start, because
  // removal changes the indices. The loop ends when no match is left.
  for (;;) {
    int32_t index = -1;
    for (int32_t i = 0; i < state.Count(); ++i) {
      if (Matches(instrument, state[i].mRequestedInstrument) &&
          Matches(track, state[i].mRequestedTrack)) {
        index = i;
        break;
      }
    }
    if (index == -1) {
      return;
    }
    const TTriggeredNote held = state[index];
    // A note whose track or instrument went away is only forgotten.
    if (held.mTrack <= HighestValidTrack(*song) && held.mTrack < song->TrackCount() &&
        held.mInstrument < song->InstrumentCount()) {
      bool triggeredAgain = false;
      // Looks for the note to slide back to: the latest one held on another key of the same track
      // and instrument. With three keys pressed in turn and the last released, that is the second.
      // The released note is still in the list and is counted in `gliding`.
      if (held.mMonoGlide) {
        int32_t gliding = 0;
        const TTriggeredNote* back = nullptr;
        for (int32_t n = 0; n < kInputNoteCount; ++n) {
          for (const TTriggeredNote& other : mNoteStates[n]) {
            if (other.mTrack != held.mTrack || other.mInstrument != held.mInstrument ||
                !other.mMonoGlide) {
              continue;
            }
            ++gliding;
            if (n != note && (!back || other.mTriggerTime > back->mTriggerTime)) {
              back = &other;
            }
          }
        }
        if (!back) {
          back = &held;
        }
        // A count of 1 means that just the released note is left, so the glide ends and the note
        // is released normally below. With more, the other note is triggered again with glide,
        // provided its column still sounds, and this replaces the release.
        if (gliding == 1) {
          if (TInstrumentState* glideState = FindInstrumentState(instrument, track)) {
            glideState->mGliding = false;
            glideState->mGlideNoteColumn = -1;
          }
        } else if (gliding >= 2 && song->IsNoteColumnSounding(back->mTrack, back->mNoteColumn)) {
          song->TriggerNote(back->mTrack, back->mNoteColumn, back->mNote, back->mInstrument, -1,
                            float(back->mVelocity) / 127.0f, true, back->mBypassPhrases);
          triggeredAgain = true;
        }
      }
      if (!triggeredAgain) {
        TPlayerSongInstrument* heldInstrument = InstrumentAt(*song, held.mInstrument);
        // A column that went silent by itself needs no release, unless the instrument has a
        // mapping that answers to the note-off, which has to be triggered even then.
        if (song->IsNoteColumnSounding(held.mTrack, held.mNoteColumn) ||
            (heldInstrument && heldInstrument->HasNoteOffMapping(held.mNote, held.mVelocity))) {
          song->ReleaseNote(held.mTrack, held.mNoteColumn, held.mBypassPhrases);
        }
      }
    }
    ForgetHeldNote(note, index, held.mInstrument);
  }
}

// ---- column note-offs

void TNoteOnOffInputHandler::ColumnNoteOff(int32_t line, int32_t column) {
  // Works on the column of the selected track, whatever started the note there, and leaves the
  // held notes as they are. A key that is still down therefore gets its own note-off later.
  TPlayerSong* song = ReadySong();
  if (!song || !IsGateOpen() || column < 0 || column >= kNoteColumnCount) {
    return;
  }
  const int32_t track = ResolveTrack(*song, -1);
  if (IsValidTrack(*song, track)) {
    song->ReleaseNote(track, column, HasPhraseEditorFocus());
  }
}

void TNoteOnOffInputHandler::ColumnNoteOffRow(int32_t line) {
  TPlayerSong* song = ReadySong();
  if (!song || !IsGateOpen()) {
    return;
  }
  const int32_t track = ResolveTrack(*song, -1);
  if (!IsValidTrack(*song, track)) {
    return;
  }
  // The visible count is capped, so that the loop stays within the columns a track can have.
  const int32_t columns =
      std::min(song->Track(track)->mNumberOfVisibleNoteColumns.Value(), kNoteColumnCount);
  for (int32_t column = 0; column < columns; ++column) {
    song->ReleaseNote(track, column, HasPhraseEditorFocus());
  }
}

// ---- channel messages

void TNoteOnOffInputHandler::Aftertouch(int32_t instrument, int32_t track, int32_t note,
                                        int32_t value, float elapsedMs) {
  if (!MidiSwitch(&TMidiIO::mRecordAndPlayAftertouch)) {
    return;
  }
  TPlayerSong* song = AcceptedSong(instrument, track, -1, note, -1);
  if (!song) {
    return;
  }
  // The message goes to the first matching held note, on the column stored at its note-on, so it
  // follows the voice even if the cursor has moved. If that note's instrument or track is gone,
  // nothing is sent.
  for (const TTriggeredNote& held : mNoteStates[note]) {
    if (!Matches(instrument, held.mRequestedInstrument) || !Matches(track, held.mRequestedTrack)) {
      continue;
    }
    if (held.mInstrument >= song->InstrumentCount() || !IsValidTrack(*song, held.mTrack)) {
      return;
    }
    TPlayerSongInstrument* target = InstrumentAt(*song, held.mInstrument);
    if (target && target->HasMidiGenerator()) {
      song->SendTrackMidiAftertouch(held.mInstrument, held.mTrack, held.mNoteColumn, note, value);
    }
    if (target && target->HasPluginOutput()) {
      song->SendTrackPluginAftertouch(held.mInstrument, held.mTrack, held.mNoteColumn, note, value);
    }
    song->SetColumnPressure(held.mInstrument, held.mTrack, held.mNoteColumn, value);
    return;
  }
}

void TNoteOnOffInputHandler::Controller(int32_t instrument, int32_t track, int32_t number,
                                        int32_t value, float elapsedMs) {
  if (!MidiSwitch(&TMidiIO::mRecordAndPlayControllers) || IsControllerIgnored(number)) {
    return;
  }
  TPlayerSong* song = AcceptedSong(instrument, track, -1, 0, -1);
  if (!song) {
    return;
  }
  const int32_t resolvedInstrument = ResolveInstrument(*song, instrument);
  TPlayerSongInstrument* target = InstrumentAt(*song, resolvedInstrument);
  if (number == kSustainController) {
    // Values from 64 up press the pedal, 63 and below lift it. Lifting does not create a state,
    // since a pair without one already counts as up.
    const bool down = value >= 64;
    if (TInstrumentState* state =
            down ? InstrumentStateFor(instrument, track) : FindInstrumentState(instrument, track)) {
      state->mSustainPedalDown = down;
    }
    // The state above must be updated before this release: NoteOff asks IsSustainDown, and would
    // just mark the notes again if the pedal still counted as down. For an instrument without
    // device output the pedal ends here, while other instruments also get it as a controller
    // message.
    if (!PlaysThroughDevices(target)) {
      if (!down) {
        ReleaseSustainedNotes(resolvedInstrument);
      }
      return;
    }
  }
  ForwardChannelMessage(
      *song, instrument, track,
      [&](int32_t i, int32_t t) { song->SendTrackMidiController(i, t, number, value); },
      [&](int32_t i, int32_t t) { song->SendTrackPluginController(i, t, number, value); },
      [&](int32_t i, int32_t t) {
        song->SendInstrumentController(i, t, -1, -1, number, value, 0, 0);
      });
}

// Each note held back by the pedal gets its note-off once; a note-off
// can take others of its input note with it, or leave the note held (and
// marked again) when another pedal still holds it back.
void TNoteOnOffInputHandler::ReleaseSustainedNotes(int32_t instrument) {
  for (int32_t n = 0; n < kInputNoteCount; ++n) {
    TNoteState& state = mNoteStates[n];
    for (int32_t i = 0; i < state.Count();) {
      TTriggeredNote& held = state[i];
      if (held.mInstrument != instrument || !held.mReleasedWhileSustained) {
        ++i;
        continue;
      }
      // The mark is cleared before NoteOff, which may remove the entry and leave `held` dangling.
      // If the count is unchanged, the note stayed, for instance because its note-off was
      // quantized, and the loop moves on. Otherwise it starts again at 0: one call can remove
      // several notes, so the old index means nothing.
      held.mReleasedWhileSustained = false;
      const int32_t count = state.Count();
      NoteOff(held.mRequestedInstrument, held.mRequestedTrack, n, -1, true, true);
      i = state.Count() == count ? i + 1 : 0;
    }
  }
}

void TNoteOnOffInputHandler::ChannelPressure(int32_t instrument, int32_t track, int32_t value,
                                             float elapsedMs) {
  if (!MidiSwitch(&TMidiIO::mRecordAndPlayChannelPressure)) {
    return;
  }
  if (TPlayerSong* song = AcceptedSong(instrument, track, -1, 0, -1)) {
    ForwardChannelMessage(
        *song, instrument, track,
        [&](int32_t i, int32_t t) { song->SendTrackMidiChannelPressure(i, t, value); },
        [&](int32_t i, int32_t t) { song->SendTrackPluginChannelPressure(i, t, value); },
        [&](int32_t i, int32_t) { song->SendInstrumentChannelPressure(i, -1, value, 0); });
  }
}

void TNoteOnOffInputHandler::PitchBend(int32_t instrument, int32_t track, int32_t low, int32_t high,
                                       float elapsedMs) {
  if (!MidiSwitch(&TMidiIO::mRecordAndPlayControllers)) {
    return;
  }
  if (TPlayerSong* song = AcceptedSong(instrument, track, -1, 0, -1)) {
    // The instrument's own pitch bend takes the high part before the low one, the reverse of the
    // two track calls.
    ForwardChannelMessage(
        *song, instrument, track,
        [&](int32_t i, int32_t t) { song->SendTrackMidiPitchBend(i, t, low, high); },
        [&](int32_t i, int32_t t) { song->SendTrackPluginPitchBend(i, t, low, high); },
        [&](int32_t i, int32_t) { song->SendInstrumentPitchBend(i, -1, high, low, 0); });
  }
}

// ---- engine hooks

[[gnu::hot]] void TNoteOnOffInputHandler::OnTickStart(int32_t tick) {
  TPlayerSong* song = ReadySong();
  if (!song) {
    return;
  }
  // Moves each active glide on by one tick. The requested pair is resolved anew and the glide
  // amount read each time, so a changed setting takes effect at the next tick, and switching off
  // monophonic mode or glide stops the slide without touching the state.
  for (const TInstrumentState& state : mInstrumentStates) {
    if (!state.mGliding || state.mGlideNoteColumn < 0 ||
        state.mGlideNoteColumn >= kNoteColumnCount) {
      continue;
    }
    const int32_t track = ResolveTrack(*song, state.mRequestedTrack);
    const int32_t instrument = ResolveInstrument(*song, state.mRequestedInstrument);
    if (!IsValidTrack(*song, track) || !IsValidInstrumentIndex(*song, instrument)) {
      continue;
    }
    TPlayerSongInstrument* target = song->Instrument(instrument);
    if (target && target->IsMonophonic() && target->MonophonicGlide() > 0) {
      if (TPlayerTrackColumnPlayer* player =
              song->Track(track)->NoteColumnPlayer(state.mGlideNoteColumn)) {
        player->PitchGlide(target->MonophonicGlide(), tick, 0);
      }
    }
  }
}

// Listeners hear of the end of each held note, but nothing is sent to the player song, so
// silencing the voices is left to the caller. Pedals and glides are forgotten as well.
void TNoteOnOffInputHandler::ResetAllNotes() {
  for (TNoteState& state : mNoteStates) {
    for (const TTriggeredNote& held : state) {
      PostNotification(held.mInstrument, held.mNote, held.mVelocity, false);
    }
    state.ClearCount();
  }
  mInstrumentStates.ClearCount();
}

// ---- listeners (GUI role)

void TNoteOnOffInputHandler::AddNoteListener(TNoteTriggerNotifier::TCallback callback,
                                             void* context) {
  mNotifiers.Append(TNoteTriggerNotifier{callback, context});
}

bool TNoteOnOffInputHandler::RemoveNoteListener(TNoteTriggerNotifier::TCallback callback,
                                                void* context) {
  bool removed = false;
  // The same callback and context may have been added more than once; all of these entries go, and
  // the answer tells whether there was one.
  while (mNotifiers.Remove(TNoteTriggerNotifier{callback, context})) {
    removed = true;
  }
  return removed;
}

void TNoteOnOffInputHandler::NotifyNoteListeners(int32_t instrument, int32_t note, int32_t velocity,
                                                 bool noteOn) {
  // The count is read again on each pass and the entry copied before the call, because a callback
  // may add or remove listeners and change the list under the loop.
  for (int32_t i = 0; i < mNotifiers.Count(); ++i) {
    const TNoteTriggerNotifier notifier = mNotifiers[i];
    if (notifier.mpCallback) {
      notifier.mpCallback(notifier.mpContext, instrument, note, velocity, noteOn);
    }
  }
}

int32_t TNoteOnOffInputHandler::SelectedNoteColumn() const {
  TPlayerSong* song = ReadySong();
  if (!song) {
    return 0;
  }
  // The mirrors and the track list belong to the Audio role: other roles
  // read the document.
  if (TVelmoraSong* document = song->Document(); document && !InThreadRole(kThreadRoleAudio)) {
    // An empty track list has to be answered first: the clamp below needs an upper bound that is
    // not under its lower one, and there would be no track to read.
    const int32_t count = document->TrackCount();
    if (count <= 0) {
      return 0;
    }
    const TSequencerTrack& track =
        *document->Tracks().At(std::clamp(document->SelectedTrackIndex(), 0, count - 1));
    return document->SelectedColumn() / NoteColumnWidth(track.Type(), track.VolumeColumnIsVisible(),
                                                        track.PanningColumnIsVisible(),
                                                        track.DelayColumnIsVisible());
  }
  const int32_t track = song->SelectedTrackIndex();
  if (track < 0 || track >= song->TrackCount()) {
    return 0;
  }
  // With columns 7 wide, cursor position 8 is in column 8 / 7 = 1. Unlike in ChooseNoteColumn,
  // positions in the effect columns are divided in the same way.
  return song->SelectedColumn() / NoteColumnWidth(*song->Track(track));
}

// ---- commands

void TProcessNoteOnCommand::Execute() {
  // The handler is looked up when the command runs, not when it is made, since a command may still
  // be on its way when the handler is gone. The commands below do the same.
  if (TNoteOnOffInputHandler* handler = TNoteOnOffInputHandler::Instance()) {
    handler->NoteOn(mInstrument, mTrack, mSample, mNote, mVelocity, mLine, mOctaveRelative,
                    mFromMidi, mQuantize, mTimer.ElapsedMs());
  }
}

void TProcessNoteOffCommand::Execute() {
  if (TNoteOnOffInputHandler* handler = TNoteOnOffInputHandler::Instance()) {
    handler->NoteOff(mInstrument, mTrack, mNote, mLine, mFromMidi, mQuantize, mTimer.ElapsedMs());
  }
}

void TProcessColumnNoteOffCommand::Execute() {
  if (TNoteOnOffInputHandler* handler = TNoteOnOffInputHandler::Instance()) {
    handler->ColumnNoteOff(mLine, mColumn);
  }
}

void TProcessColumnNoteOffRowCommand::Execute() {
  if (TNoteOnOffInputHandler* handler = TNoteOnOffInputHandler::Instance()) {
    handler->ColumnNoteOffRow(mLine);
  }
}

void TProcessAftertouchCommand::Execute() {
  if (TNoteOnOffInputHandler* handler = TNoteOnOffInputHandler::Instance()) {
    handler->Aftertouch(mInstrument, mTrack, mNote, mValue, mTimer.ElapsedMs());
  }
}

void TProcessControllerCommand::Execute() {
  if (TNoteOnOffInputHandler* handler = TNoteOnOffInputHandler::Instance()) {
    handler->Controller(mInstrument, mTrack, mNumber, mValue, mTimer.ElapsedMs());
  }
}

void TProcessChannelPressureCommand::Execute() {
  if (TNoteOnOffInputHandler* handler = TNoteOnOffInputHandler::Instance()) {
    handler->ChannelPressure(mInstrument, mTrack, mValue, mTimer.ElapsedMs());
  }
}

void TProcessPitchBendCommand::Execute() {
  if (TNoteOnOffInputHandler* handler = TNoteOnOffInputHandler::Instance()) {
    handler->PitchBend(mInstrument, mTrack, mLow, mHigh, mTimer.ElapsedMs());
  }
}

void TProcessNoteTriggerNotifiersCommand::Execute() {
  // The last step of PostNotification, reached in the GUI role, where the listener list is kept.
  if (TNoteOnOffInputHandler* handler = TNoteOnOffInputHandler::Instance()) {
    handler->NotifyNoteListeners(mInstrument, mNote, mVelocity, mNoteOn);
  }
}

}  // namespace velmora
