/*
 * Answers the file handler's questions and requests by passing them to one player engine and its
 * song. Most calls are plain forwards that adapt arguments, clamp an index or give a default when
 * something is absent. Two go through the thread communicator: Panic waits for the Audio role,
 * while PostMidiIOReenabled sends a command first to the GUI role and from there to the Audio
 * role. The engine is not owned and must outlive this object.
 */
#include "plugin_shell/plugin/PlexaFileHandlerPlayer.h"

#include <algorithm>

#include "foundation/threads/ThreadCommunicator.h"
#include "player/engine/NoteOnOffInputHandler.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSong.h"
#include "player/engine/PlayerTrack.h"
#include "player/engine/devices/DspDevice.h"
#include "player/engine/devices/PlayerDspDeviceChain.h"
#include "player/instrument/PlayerTrackNoteColumnPlayer.h"

namespace velmora {

namespace {

// Posted to the GUI role, which forwards it to the Audio role: there every
// device of every track, and every instrument's plug-in device, hears that
// MIDI runs again.
class TMidiIOReenabledRequest : public TCommand {
 public:
  // With true the command is the GUI leg that only passes on, with false the Audio leg that does
  // the work.
  explicit TMidiIOReenabledRequest(bool forward) : mForward(forward) {}

  void Execute() override {
    TThreadCommunicator* communicator = TThreadCommunicator::Instance();
    if (mForward) {
      if (communicator) {
        // A fresh command carries the second leg, as the flag is set only on construction.
        TPtr<TCommand> request(new TMidiIOReenabledRequest(false));
        communicator->PostCommand(kThreadRoleAudio, request.Get());
      }
      return;
    }
    TPlayerEngine* engine = TPlayerEngine::Instance();
    // The engine may have gone or begun to reconfigure while the command was waiting; the notice
    // is then dropped.
    if (!engine || TPlayerEngine::IsBusyConfiguring()) {
      return;
    }
    TPlayerSong& song = engine->PlayerSong();
    for (int32_t track = 0; track < song.TrackCount(); ++track) {
      song.Track(track)->DeviceChain().ForEachDevice([](TDspDevice& device) { device.MidiReenabled(); });
    }
    for (int32_t instrument = 0; instrument < song.InstrumentCount(); ++instrument) {
      song.Instrument(instrument)->MidiReenabled();
    }
  }

 private:
  bool mForward;
};

}  // namespace

TPlexaFileHandlerPlayer::TPlexaFileHandlerPlayer(TPlayerEngine* engine) : mpEngine(engine) {}

TPlexaFileHandlerPlayer::~TPlexaFileHandlerPlayer() = default;

TPlayerSong& TPlexaFileHandlerPlayer::Song() const { return mpEngine->PlayerSong(); }

// Blocks until the Audio role has worked off what was posted to it, then processes the commands
// waiting here, so the caller goes on after the stop rather than during it. Without a communicator
// it returns right after the engine's panic.
void TPlexaFileHandlerPlayer::Panic() {
  mpEngine->Panic(false);
  if (TThreadCommunicator* communicator = TThreadCommunicator::Instance()) {
    communicator->WaitUntilProcessed(kThreadRoleAudio);
    communicator->ProcessCommands();
  }
}

void TPlexaFileHandlerPlayer::PostMidiIOReenabled() {
  if (TThreadCommunicator* communicator = TThreadCommunicator::Instance()) {
    TPtr<TCommand> request(new TMidiIOReenabledRequest(true));
    communicator->PostCommand(kThreadRoleGui, request.Get());
  }
}

void TPlexaFileHandlerPlayer::StartPlaying(int32_t sequencePosition, int32_t line, bool flag) {
  mpEngine->StartPlaying(sequencePosition, mpEngine->PlayMode(), flag);
  if (line > 0) {
    mpEngine->SetPlaybackLine(line, false);
  }
}

bool TPlexaFileHandlerPlayer::IsBusy() const {
  // The first test also answers busy when the calling instance's current engine is not the one
  // held here, or when it has none.
  return TPlayerEngine::Instance() != mpEngine || TPlayerEngine::IsBusyConfiguring() ||
         mpEngine->IsOfflineRendering();
}

bool TPlexaFileHandlerPlayer::IsPlaying() const { return mpEngine->IsPlaying(); }

int32_t TPlexaFileHandlerPlayer::SampleRate() const { return mpEngine->SampleRate(); }

int32_t TPlexaFileHandlerPlayer::LinesUntilPosition(int32_t waitKind) const {
  // The result counts frames, not lines, and is 0 for a preview that does not wait.
  return waitKind == kPreviewAtOnce ? 0 : mpEngine->FramesUntilBoundary(waitKind);
}

void TPlexaFileHandlerPlayer::SendCommand(TCommand* command, int32_t frameOffset) {
  mpEngine->SendCommand(command, frameOffset);
}

int32_t TPlexaFileHandlerPlayer::TrackCount() const { return Song().TrackCount(); }

int32_t TPlexaFileHandlerPlayer::CountSendAndGroupTracks() const { return Song().MasterAndSendTrackCount(); }

// A negative selection becomes track 0, so the result can be used as an index.
int32_t TPlexaFileHandlerPlayer::ClampedCurrentTrackIndex() const { return std::max(0, Song().SelectedTrackIndex()); }

int32_t TPlexaFileHandlerPlayer::CurrentSequenceTrackLine() const {
  // Answers the selected note column, or 0 when there is no input handler.
  const TNoteOnOffInputHandler* input = TNoteOnOffInputHandler::Instance();
  return input ? input->SelectedNoteColumn() : 0;
}

void TPlexaFileHandlerPlayer::TriggerNoteColumnPreview(int32_t instrument, int32_t sample, int32_t track, int32_t note,
                                                       int32_t noteColumn, float volume, float panning) {
  const TPlayerTrack* playerTrack = Song().Track(track);
  // A missing track or column, or a column player of another type, gives null here, and the
  // preview is silently skipped.
  if (auto* column = dynamic_cast<TPlayerTrackNoteColumnPlayer*>(
          playerTrack ? playerTrack->NoteColumnPlayer(noteColumn) : nullptr)) {
    column->DirectPreview(note, instrument, sample, volume, panning, false);
  }
}

void TPlexaFileHandlerPlayer::TriggerNote(int32_t track, int32_t noteColumn, int32_t note, int32_t instrument,
                                          int32_t sample, float volume, bool flag, bool noPhrase) {
  Song().TriggerNote(track, noteColumn, note, instrument, sample, volume, flag, noPhrase);
}

void TPlexaFileHandlerPlayer::ReleaseNote(int32_t track, int32_t noteColumn, int32_t flag) {
  // Any non-zero flag counts as true.
  Song().ReleaseNote(track, noteColumn, flag != 0);
}

bool TPlexaFileHandlerPlayer::IsNoteColumnActive(int32_t track, int32_t noteColumn) const {
  return Song().IsNoteColumnActive(track, noteColumn);
}

}  // namespace velmora
