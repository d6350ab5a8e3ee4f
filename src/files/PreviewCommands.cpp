/*
 * Plays samples and instruments as previews through one registered player, by commands that the
 * player's engine executes. A trigger needs a player that is not busy, may send itself back to
 * wait for a position, then chooses a track and note column and starts the note there. An
 * instrument preview can also queue a delayed stop command. TPreviewState shares the place of the
 * last sample prehear and the pending stop, so that a new instrument preview can cancel the stop
 * of the one before.
 */
#include "files/PreviewCommands.h"

#include <cmath>

#include "foundation/threads/InstanceGlobals.h"
#include "model/playback/PlayerPrefs.h"

namespace velmora {

namespace {

int32_t PlayerSlot() {
  static const int32_t sSlot = AllocateGlobalSlot();
  return sSlot;
}
// Forces the slot's allocation during static initialization; a call that comes even earlier
// allocates it through the function's own static.
const int32_t gPlayerSlotAtLoad = PlayerSlot();

// The player to run a preview on now: none without an engine or while it
// is busy.
TFileHandlerPlayer* ReadyPlayer() {
  TFileHandlerPlayer* player = FileHandlerPlayer();
  return player && !player->IsBusy() ? player : nullptr;
}

// The common start of both triggers: false when the command waits for the
// next beat or bar (it was handed back to the engine) or cannot play.
bool WaitForPosition(TFileHandlerPlayer& player, TCommand& command, int32_t& waitKind) {
  if (waitKind == kPreviewAtOnce || !player.IsPlaying()) {
    return true;
  }
  const int32_t frames = player.LinesUntilPosition(waitKind);
  if (frames <= 0) {
    return true;
  }
  // `waitKind` is the command's own member: cleared before the command is sent, it makes the
  // second Execute play at once instead of waiting for yet another position.
  waitKind = kPreviewAtOnce;
  player.SendCommand(&command, frames);
  return false;
}

struct TPreviewPlace {
  int32_t mTrack;
  int32_t mNoteColumn;
};

TPreviewPlace ChoosePlace(const TFileHandlerPlayer& player) {
  const int32_t tracks = player.TrackCount();
  const int32_t masterAndSends = player.CountSendAndGroupTracks();
  const int32_t current = player.ClampedCurrentTrackIndex();
  const TPlayerPrefs* prefs = TPlayerPrefs::Instance();
  const bool onMaster = prefs && prefs->mPrehearSampleFilesOnMaster.Value();
  // With 10 tracks, 3 of them master and sends, tracks 0 to 6 are sequencer tracks and 7 is the
  // first behind them. A current track from 7 up also goes to 7.
  if (onMaster || current >= tracks - masterAndSends) {
    return {tracks - masterAndSends, 11};
  }
  return {current, player.CurrentSequenceTrackLine()};
}

}  // namespace

TFileHandlerPlayer::~TFileHandlerPlayer() = default;

void SetFileHandlerPlayer(TFileHandlerPlayer* player) { SetGlobalSlot(PlayerSlot(), player); }

TFileHandlerPlayer* FileHandlerPlayer() { return static_cast<TFileHandlerPlayer*>(GetGlobalSlot(PlayerSlot())); }

int32_t PrehearTrackIndex() {
  const TPreviewState* state = TPreviewState::Instance();
  return state ? state->mPrehearTrackIndex.load() : 0;
}

int32_t PrehearNoteColumnIndex() {
  const TPreviewState* state = TPreviewState::Instance();
  return state ? state->mPrehearNoteColumnIndex.load() : 0;
}

// The pointer holds only while the command lives; the command's destructor takes it out of the
// state.
TFileHandlerStopInstrumentPreviewCommand* PendingStopInstrumentPreviewCommand() {
  const TPreviewState* state = TPreviewState::Instance();
  return state ? state->mpPendingStop.load() : nullptr;
}

// ---- prehear

TFileHandlerTriggerPrehearSampleCommand::TFileHandlerTriggerPrehearSampleCommand(int32_t instrument, int32_t sample)
    : mInstrumentIndex(instrument), mSampleIndex(sample), mpState(TPreviewState::Instance()) {}

// Can run twice for one preview: the first run may only send the command back, the second one
// plays.
void TFileHandlerTriggerPrehearSampleCommand::Execute() {
  TFileHandlerPlayer* player = ReadyPlayer();
  if (!player || !WaitForPosition(*player, *this, mWaitKind)) {
    return;
  }
  const TPreviewPlace place = ChoosePlace(*player);
  if (mpState) {
    mpState->mPrehearTrackIndex.store(place.mTrack);
    mpState->mPrehearNoteColumnIndex.store(place.mNoteColumn);
  }
  player->TriggerNoteColumnPreview(mInstrumentIndex, mSampleIndex, place.mTrack, 48, place.mNoteColumn, 1.0f, 0.5f);
}

// ---- instrument preview

TFileHandlerTriggerInstrumentPreviewCommand::TFileHandlerTriggerInstrumentPreviewCommand(int32_t instrument,
                                                                                         bool autoStop,
                                                                                         int32_t waitKind)
    : mInstrumentIndex(instrument),
      mAutoStop(autoStop ? 1 : 0),
      mWaitKind(waitKind),
      mpState(TPreviewState::Instance()) {}

int32_t TFileHandlerTriggerInstrumentPreviewCommand::StopDelayFrames(int32_t sampleRate) {
  // 1500 milliseconds in frames: 66150 at 44100 Hz, 72000 at 48000 Hz.
  return static_cast<int32_t>(std::lround(static_cast<float>(sampleRate) * 0.001f * 1500.0f));
}

void TFileHandlerTriggerInstrumentPreviewCommand::Execute() {
  TFileHandlerPlayer* player = ReadyPlayer();
  if (!player || !WaitForPosition(*player, *this, mWaitKind)) {
    return;
  }
  const TPreviewPlace place = ChoosePlace(*player);
  const TPlayerPrefs* prefs = TPlayerPrefs::Instance();
  const float volume = prefs ? prefs->mPrehearSampleVolume.Value() : 1.0f;
  player->TriggerNote(place.mTrack, place.mNoteColumn, 48, mInstrumentIndex, -1, volume, false, false);
  // An older stop would release the new note early if both share a place, so it is cancelled even
  // without auto stop. This must come before the new stop is constructed, because its constructor
  // overwrites the pending pointer.
  if (mpState) {
    if (TFileHandlerStopInstrumentPreviewCommand* pending = mpState->mpPendingStop.load()) {
      pending->Cancel();
    }
  }
  if (mAutoStop) {
    // From the Audio role's command pool: no heap.
    auto* stop = new TFileHandlerStopInstrumentPreviewCommand(place.mTrack, place.mNoteColumn);
    if (stop) {
      player->SendCommand(stop, StopDelayFrames(player->SampleRate()));
    }
  }
}

// ---- stop

TFileHandlerStopInstrumentPreviewCommand::TFileHandlerStopInstrumentPreviewCommand(int32_t track,
                                                                                   int32_t noteColumn)
    : mTrackIndex(track), mNoteColumnIndex(noteColumn), mpState(TPreviewState::Instance()) {
  // Registers itself, so constructing a stop is enough to make it the pending one.
  if (mpState) {
    mpState->mpPendingStop.store(this);
  }
}

TFileHandlerStopInstrumentPreviewCommand::~TFileHandlerStopInstrumentPreviewCommand() { ForgetAsPending(); }

void TFileHandlerStopInstrumentPreviewCommand::ForgetAsPending() {
  if (mpState) {
    // The exchange clears the pointer only if it still names this command; a newer stop stays
    // registered. On a mismatch it writes the found value into its first argument, hence the local
    // copy.
    TFileHandlerStopInstrumentPreviewCommand* self = this;
    mpState->mpPendingStop.compare_exchange_strong(self, nullptr);
  }
}

void TFileHandlerStopInstrumentPreviewCommand::Execute() {
  TFileHandlerPlayer* player = ReadyPlayer();
  if (!player) {
    return;
  }
  // Tracks may have been removed since the trigger. The bound is inclusive because previews also
  // play on the first track behind the sequencer tracks: 10 - 3 = 7 is valid, 8 is not.
  if (!mCancelled && mTrackIndex <= player->TrackCount() - player->CountSendAndGroupTracks()) {
    player->ReleaseNote(mTrackIndex, mNoteColumnIndex, 0);
  }
  ForgetAsPending();
}

}  // namespace velmora
