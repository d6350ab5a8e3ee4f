#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/memory/ReferenceCountable.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

// What file handling asks of its instance's player engine, which lies above
// it: the song loads quiet and start it, the previews play notes on it.
// The engine's side installs one per instance; without one there is no
// engine. The preview part runs in the Audio role and must neither
// allocate nor lock.
class TFileHandlerPlayer {
 public:
  virtual ~TFileHandlerPlayer();

  // ---- GUI role
  // Stops every note and effect and waits until the Audio role took it.
  virtual void Panic() = 0;
  virtual void StartPlaying(int32_t sequencePosition, int32_t line, bool flag) = 0;
  // Tells the GUI role that MIDI I/O runs again.
  virtual void PostMidiIOReenabled() = 0;

  // ---- Audio role
  // Being built or re-timed.
  virtual bool IsBusy() const = 0;
  virtual bool IsPlaying() const = 0;
  virtual int32_t SampleRate() const = 0;
  // Frames to the next beat (2) or bar (3); 0 for the kind 0.
  virtual int32_t LinesUntilPosition(int32_t waitKind) const = 0;
  // Runs the command `frameOffset` frames later, adding a reference.
  virtual void SendCommand(TCommand* command, int32_t frameOffset) = 0;
  // The player song: its tracks, its master and send tracks, its current
  // track clamped into range, and the note column live input would use.
  virtual int32_t TrackCount() const = 0;
  virtual int32_t CountSendAndGroupTracks() const = 0;
  virtual int32_t ClampedCurrentTrackIndex() const = 0;
  virtual int32_t CurrentSequenceTrackLine() const = 0;
  virtual void TriggerNoteColumnPreview(int32_t instrument, int32_t sample, int32_t track, int32_t note,
                                        int32_t noteColumn, float volume, float panning) = 0;
  virtual void TriggerNote(int32_t track, int32_t noteColumn, int32_t note, int32_t instrument, int32_t sample,
                           float volume, bool flag, bool noPhrase) = 0;
  virtual void ReleaseNote(int32_t track, int32_t noteColumn, int32_t flag) = 0;

  // ---- any role, read only
  // A voice still plays on the note column (the prehear reader stops once
  // its note ended). Engines without voices keep it playing.
  virtual bool IsNoteColumnActive(int32_t track, int32_t noteColumn) const { return true; }
};

// The calling instance's player (null removes it). The caller keeps it
// alive while it is installed.
void SetFileHandlerPlayer(TFileHandlerPlayer* player);
TFileHandlerPlayer* FileHandlerPlayer();

class TFileHandlerStopInstrumentPreviewCommand;

// Where the last prehear plays and which instrument preview stop is
// pending: per plug-in instance, so that one instance's preview never
// cancels another's stop. Written in the Audio role, read by the prehear
// reader; commands hold a reference, so a stop still scheduled when the
// instance goes finds it alive.
class TPreviewState : public TSingleton<TPreviewState>, public TReferenceCountable {
 public:
  bool DeleteInGuiThread() const override { return false; }

  std::atomic<int32_t> mPrehearTrackIndex{0};
  std::atomic<int32_t> mPrehearNoteColumnIndex{0};
  std::atomic<TFileHandlerStopInstrumentPreviewCommand*> mpPendingStop{nullptr};
};

// The calling instance's values; 0 and null without a preview state.
int32_t PrehearTrackIndex();
int32_t PrehearNoteColumnIndex();
TFileHandlerStopInstrumentPreviewCommand* PendingStopInstrumentPreviewCommand();

// Where a trigger waits while the song plays.
enum TPreviewWaitKind : int32_t { kPreviewAtOnce = 0, kPreviewNextBeat = 2, kPreviewNextBar = 3 };

// Starts playing a sample that is being preheard.
class TFileHandlerTriggerPrehearSampleCommand : public TCommand {
 public:
  TFileHandlerTriggerPrehearSampleCommand(int32_t instrument, int32_t sample);
  void Execute() override;

 private:
  int32_t mInstrumentIndex;
  int32_t mSampleIndex;
  int32_t mWaitKind = kPreviewAtOnce;
  TPtr<TPreviewState> mpState;
};

// Plays a note of a loaded instrument, stopped 1.5 s later with autoStop.
class TFileHandlerTriggerInstrumentPreviewCommand : public TCommand {
 public:
  TFileHandlerTriggerInstrumentPreviewCommand(int32_t instrument, bool autoStop, int32_t waitKind);
  void Execute() override;

  // The frames from the trigger to its stop.
  static int32_t StopDelayFrames(int32_t sampleRate);

 private:
  int32_t mInstrumentIndex;
  int32_t mAutoStop;
  int32_t mWaitKind;
  TPtr<TPreviewState> mpState;
};

// Releases an instrument preview's note unless a newer preview cancelled it.
class TFileHandlerStopInstrumentPreviewCommand : public TCommand {
 public:
  TFileHandlerStopInstrumentPreviewCommand(int32_t track, int32_t noteColumn);
  ~TFileHandlerStopInstrumentPreviewCommand() override;
  void Execute() override;

  bool IsCancelled() const { return mCancelled; }
  void Cancel() { mCancelled = true; }

 private:
  void ForgetAsPending();

  bool mCancelled = false;
  int32_t mTrackIndex;
  int32_t mNoteColumnIndex;
  TPtr<TPreviewState> mpState;
};

}  // namespace velmora
