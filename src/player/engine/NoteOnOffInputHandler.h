#pragma once

#include <atomic>
#include <cstdint>

#include "document/observables/Observable.h"
#include "foundation/memory/List.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/Singleton.h"
#include "foundation/threads/Timers.h"

namespace velmora {

class TPlayerSong;

// One live note that is held: what the event asked for and what it played.
struct TTriggeredNote {
  int32_t mRequestedInstrument = -1;
  int32_t mRequestedTrack = -1;
  int32_t mRequestedVelocity = -1;
  int32_t mNote = -1;
  int32_t mVelocity = -1;
  int32_t mInstrument = -1;
  int32_t mTrack = -1;
  int32_t mNoteColumn = -1;
  bool mBypassPhrases = false;
  bool mReleasedWhileSustained = false;
  bool mMonoGlide = false;
  int64_t mTriggerTime = -1;
};

// The notes held on one input note, oldest first.
using TNoteState = TList<TTriggeredNote>;

// Sustain pedal and glide of one requested (instrument, track) pair.
struct TInstrumentState {
  int32_t mRequestedInstrument = -1;
  int32_t mRequestedTrack = -1;
  bool mSustainPedalDown = false;
  bool mGliding = false;
  int32_t mGlideNoteColumn = -1;
};

// A view's callback for the notes that start and stop sounding.
struct TNoteTriggerNotifier {
  using TCallback = void (*)(void* context, int32_t instrument, int32_t note, int32_t velocity,
                             bool noteOn);
  TCallback mpCallback = nullptr;
  void* mpContext = nullptr;
  bool operator==(const TNoteTriggerNotifier& other) const {
    return mpCallback == other.mpCallback && mpContext == other.mpContext;
  }
};

// Turns notes and channel messages played live (host MIDI, the computer
// keyboard, screen keyboards, OSC) into triggers and releases on the note
// columns of the player song's tracks. It keeps the table of held notes,
// applies the instrument's play modes, the keyboard octave and the sustain
// pedal, and tells views which notes sound. All its state belongs to the
// Audio role: other threads go through the posting operations. Its lists
// are reserved when it is made and never grow on the audio thread.
class TNoteOnOffInputHandler : public TObserver, public TSingleton<TNoteOnOffInputHandler> {
 public:
  static constexpr int32_t kInputNoteCount = 120;
  static constexpr int32_t kHeldNotesPerInputNote = 16;
  static constexpr int32_t kInstrumentStateRoom = 128;
  static constexpr int32_t kNoteColumnCount = 12;
  static constexpr int32_t kControllerCount = 128;
  static constexpr int32_t kSustainController = 64;

  TNoteOnOffInputHandler();
  ~TNoteOnOffInputHandler() override;

  // ---- posting (any thread)

  void PostNoteOn(int32_t sample, int32_t note, int32_t velocity, bool octaveRelative,
                  bool fromMidi, int32_t frameOffset);
  void PostPreviewNoteOn(int32_t note, bool fromMidi);
  void PostNoteOff(int32_t note, bool fromMidi, int32_t frameOffset);
  void PostPreviewNoteOff(int32_t note, bool fromMidi);
  void PostColumnNoteOff(int32_t line, int32_t column);
  void PostColumnNoteOffRow(int32_t line);
  void PostAftertouch(int32_t note, int32_t value, int32_t frameOffset);
  void PostController(int32_t number, int32_t value, int32_t frameOffset);
  void PostChannelPressure(int32_t value, int32_t frameOffset);
  void PostPitchBend(int32_t low, int32_t high, int32_t frameOffset);

  // In the Audio role, a positive offset runs the command at that frame of
  // the block through the engine; elsewhere it is posted to the Audio role
  // and the offset is dropped. Takes no reference of its own.
  void RunLiveInputCommand(TCommand* command, int32_t frameOffset);

  // ---- Audio role; instrument and track -1 mean the selected ones

  // Called from another role, these two post their command instead.
  void NoteOn(int32_t instrument, int32_t track, int32_t sample, int32_t note, int32_t velocity,
              int32_t line, bool octaveRelative, bool fromMidi, bool quantize,
              float elapsedMs = 0.0f);
  void NoteOff(int32_t instrument, int32_t track, int32_t note, int32_t line, bool fromMidi,
               bool quantize, float elapsedMs = 0.0f);
  void ColumnNoteOff(int32_t line, int32_t column);
  void ColumnNoteOffRow(int32_t line);
  void Aftertouch(int32_t instrument, int32_t track, int32_t note, int32_t value,
                  float elapsedMs = 0.0f);
  void Controller(int32_t instrument, int32_t track, int32_t number, int32_t value,
                  float elapsedMs = 0.0f);
  void ChannelPressure(int32_t instrument, int32_t track, int32_t value, float elapsedMs = 0.0f);
  void PitchBend(int32_t instrument, int32_t track, int32_t low, int32_t high,
                 float elapsedMs = 0.0f);

  // The engine's hooks.
  void OnTickStart(int32_t tick);
  // Listeners hear one note-off per held note; no release is sent.
  void ResetAllNotes();

  // The column a new note takes on a track (resolved indices).
  int32_t ChooseNoteColumn(int32_t instrument, int32_t track, bool monophonic);

  // ---- GUI role

  void AddNoteListener(TNoteTriggerNotifier::TCallback callback, void* context);
  bool RemoveNoteListener(TNoteTriggerNotifier::TCallback callback, void* context);
  void NotifyNoteListeners(int32_t instrument, int32_t note, int32_t velocity, bool noteOn);
  // The note column of the selected track's cursor.
  int32_t SelectedNoteColumn() const;

  // Plain flags the GUI writes and the Audio role reads.
  void SetPhraseEditorShown(bool shown) { mPhraseEditorShown = shown; }
  bool PhraseEditorShown() const { return mPhraseEditorShown; }
  void SetWindowActive(bool active) { mWindowActive = active; }
  void SetWindowGating(bool gating) { mWindowGating = gating; }

  // ---- state (Audio role)

  const TNoteState& NoteState(int32_t inputNote) const { return mNoteStates[inputNote]; }
  int32_t HeldNoteCount() const;
  const TList<TInstrumentState>& InstrumentStates() const { return mInstrumentStates; }
  int32_t LastVelocity() const { return mLastVelocity; }
  int32_t LastNote() const { return mLastNote; }
  bool IsControllerIgnored(int32_t number) const;

 private:
  // Runs a new command of a posting operation; a pool that can't serve it
  // drops the event.
  void Dispatch(TCommand* command, int32_t frameOffset);
  void IgnoredControllersChanged(TObservable* sender, TNotificationKind kind);
  void CopyIgnoredControllers();

  // Gate and checks shared by every audio-role operation.
  bool IsGateOpen() const;
  // The player song when the gate is open and the event valid, else null.
  TPlayerSong* AcceptedSong(int32_t instrument, int32_t track, int32_t sample, int32_t note,
                            int32_t velocity) const;
  bool IsValidEvent(TPlayerSong& song, int32_t instrument, int32_t track, int32_t sample,
                    int32_t note, int32_t velocity) const;
  bool HasPhraseEditorFocus() const;
  bool IsPhraseEditorInput(bool fromMidi) const { return !fromMidi && HasPhraseEditorFocus(); }
  static bool Matches(int32_t requested, int32_t held) {
    return requested == -1 || held == -1 || requested == held;
  }

  TInstrumentState* FindInstrumentState(int32_t instrument, int32_t track);
  // Null when the table is full.
  TInstrumentState* InstrumentStateFor(int32_t instrument, int32_t track);
  bool IsSustainDown(int32_t instrument, int32_t track);

  int64_t TriggerTime(int32_t line) const;
  // A full list of the input note forgets its oldest entry, with its
  // notification, so that a new one fits without growing.
  void MakeRoom(int32_t inputNote);
  void ForgetHeldNote(int32_t inputNote, int32_t index, int32_t notifiedInstrument);
  void PostNotification(int32_t instrument, int32_t note, int32_t velocity, bool noteOn);
  void ReleaseSustainedNotes(int32_t instrument);

  TNoteState mNoteStates[kInputNoteCount];
  TList<TInstrumentState> mInstrumentStates;
  TList<TNoteTriggerNotifier> mNotifiers;
  int32_t mLastVelocity = 127;
  int32_t mLastNote = 48;
  std::atomic<bool> mPhraseEditorShown{false};
  std::atomic<bool> mWindowActive{false};
  std::atomic<bool> mWindowGating{false};
  // Copied from the MIDI preferences in the thread that edits them, so
  // that every thread reads it without the document.
  std::atomic<bool> mIgnoredControllers[kControllerCount];
  bool mObservingMidiPreferences = false;
};

// ---- the commands that carry live input into the Audio role

// Each notes when it was made; its run passes the milliseconds since.
class TLiveInputCommand : public TCommand {
 protected:
  TMillisecondTimer mTimer;
};

class TProcessNoteOnCommand : public TLiveInputCommand {
 public:
  TProcessNoteOnCommand(int32_t instrument, int32_t track, int32_t sample, int32_t note,
                        int32_t velocity, int32_t line, bool octaveRelative, bool fromMidi,
                        bool quantize)
      : mInstrument(instrument),
        mTrack(track),
        mSample(sample),
        mNote(note),
        mVelocity(velocity),
        mLine(line),
        mOctaveRelative(octaveRelative),
        mFromMidi(fromMidi),
        mQuantize(quantize) {}
  void Execute() override;

 private:
  int32_t mInstrument, mTrack, mSample, mNote, mVelocity, mLine;
  bool mOctaveRelative, mFromMidi, mQuantize;
};

class TProcessNoteOffCommand : public TLiveInputCommand {
 public:
  TProcessNoteOffCommand(int32_t instrument, int32_t track, int32_t note, int32_t line,
                         bool fromMidi, bool quantize)
      : mInstrument(instrument),
        mTrack(track),
        mNote(note),
        mLine(line),
        mFromMidi(fromMidi),
        mQuantize(quantize) {}
  void Execute() override;

 private:
  int32_t mInstrument, mTrack, mNote, mLine;
  bool mFromMidi, mQuantize;
};

class TProcessColumnNoteOffCommand : public TCommand {
 public:
  TProcessColumnNoteOffCommand(int32_t line, int32_t column) : mLine(line), mColumn(column) {}
  void Execute() override;

 private:
  int32_t mLine, mColumn;
};

class TProcessColumnNoteOffRowCommand : public TCommand {
 public:
  explicit TProcessColumnNoteOffRowCommand(int32_t line) : mLine(line) {}
  void Execute() override;

 private:
  int32_t mLine;
};

class TProcessAftertouchCommand : public TLiveInputCommand {
 public:
  TProcessAftertouchCommand(int32_t note, int32_t value) : mNote(note), mValue(value) {}
  void Execute() override;

 private:
  int32_t mInstrument = -1, mTrack = -1, mNote, mValue;
};

class TProcessControllerCommand : public TLiveInputCommand {
 public:
  TProcessControllerCommand(int32_t number, int32_t value) : mNumber(number), mValue(value) {}
  void Execute() override;

 private:
  int32_t mInstrument = -1, mTrack = -1, mNumber, mValue;
};

class TProcessChannelPressureCommand : public TLiveInputCommand {
 public:
  explicit TProcessChannelPressureCommand(int32_t value) : mValue(value) {}
  void Execute() override;

 private:
  int32_t mInstrument = -1, mTrack = -1, mValue;
};

class TProcessPitchBendCommand : public TLiveInputCommand {
 public:
  TProcessPitchBendCommand(int32_t low, int32_t high) : mLow(low), mHigh(high) {}
  void Execute() override;

 private:
  int32_t mInstrument = -1, mTrack = -1, mLow, mHigh;
};

// Runs in the GUI role.
class TProcessNoteTriggerNotifiersCommand : public TCommand {
 public:
  TProcessNoteTriggerNotifiersCommand(int32_t instrument, int32_t note, int32_t velocity,
                                      bool noteOn)
      : mInstrument(instrument), mNote(note), mVelocity(velocity), mNoteOn(noteOn) {}
  void Execute() override;

 private:
  int32_t mInstrument, mNote, mVelocity;
  bool mNoteOn;
};

}  // namespace velmora
