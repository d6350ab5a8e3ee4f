/*
 * Plays, restarts and stops the preview of a phrase by sending commands from the GUI role to the
 * Audio role. The view's methods find the instrument and note to play and post a command that
 * holds them with a shared preview state. In the Audio role a start or play/stop first checks for
 * a newer stop, then may hand itself back to the engine to wait for a line or beat, and at last
 * acts on the preview track. The result goes back through the state's atomics, which
 * IsPreviewPlaying reads.
 */
#include "editors/phrase/InstrumentPhraseEditorPreview.h"

#include <algorithm>
#include <atomic>

#include "editors/phrase/InstrumentPhraseEditorView.h"
#include "foundation/threads/ThreadCommunicator.h"

#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/VelmoraInstrument.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSong.h"

namespace velmora {

namespace {

using TPreviewMode = TInstrumentTypes::TPhrasePlaybackMode;

// The engine to run on, or null when the command was handed back to run
// at the next line or beat (or there is no engine). A command that comes
// back from waiting finds `waited` set.
TPlayerEngine* EngineAtPosition(TCommand& command, int32_t& sync, bool& waited) {
  TPlayerEngine* engine = TPlayerEngine::Instance();
  if (!engine || TPlayerEngine::IsBusyConfiguring()) {
    return nullptr;
  }
  if (sync != kPreviewSyncNow && engine->IsPlaying()) {
    const int32_t frames = engine->FramesUntilBoundary(sync);
    if (frames > 0) {
      // Set before the command is sent again, so that its second run acts at once instead of
      // waiting for a further boundary. With 300 frames left to the next beat, the command returns
      // after 300 frames and gets the engine.
      sync = kPreviewSyncNow;
      waited = true;
      engine->SendCommand(&command, frames);
      return nullptr;
    }
  }
  return engine;
}

// A waiting command from before the state's last stop: cancelled. The
// first run notes the stops so far (Audio role).
bool IsCancelledByStop(const TInstrumentPhrasePreviewState* state, bool waited,
                       uint32_t& generation) {
  // Without a state there is no count of stops to compare with, so such a command is never
  // cancelled.
  if (!state) return false;
  if (!waited) {
    // The callers ask this before EngineAtPosition, because that may send the command off to wait
    // and end the run. A start that notes 3 here and finds 4 on its return was overtaken by a stop
    // and is dropped.
    generation = state->mStopGeneration;
    return false;
  }
  return generation != state->mStopGeneration;
}

void PublishSounding(TInstrumentPhrasePreviewState* state, TPlayerSong& song, int32_t track) {
  // The release store pairs with the acquire load in IsPreviewPlaying.
  if (state) state->mPlaying.store(song.IsPhrasePreviewSounding(track), std::memory_order_release);
}

int32_t ClampedInstrument(const TPlayerSong& song, int32_t instrument) {
  // The index was read in the GUI role and the song may have fewer instruments by now: 7 of 3
  // instruments becomes 2. The inner max keeps the upper bound at 0 for an empty song, as
  // std::clamp needs bounds in order.
  return std::clamp(instrument, 0, std::max(0, song.InstrumentCount() - 1));
}

void PostPreviewCommand(TCommand* command) {
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  if (command && communicator) {
    communicator->PostCommand(kThreadRoleAudio, command);
  } else if (command) {
    // Never reaches the Audio role: let it go as posting would.
    TPtr<TCommand> unposted(command);
  }
}

}  // namespace

TInstancePhrasePreview::TInstancePhrasePreview() : mpState(new TInstrumentPhrasePreviewState()) {}

TInstancePhrasePreview::~TInstancePhrasePreview() = default;

TInstrumentPhrasePreviewState* InstancePhrasePreviewState() {
  TInstancePhrasePreview* preview = TInstancePhrasePreview::Instance();
  return preview ? &preview->State() : nullptr;
}

bool FindPhrasePreviewTrigger(const TVelmoraInstrument* instrument, TPhrasePreviewTrigger& trigger) {
  if (!instrument) {
    return false;
  }
  const TInstrumentPhraseGenerator& generator = instrument->PhraseGenerator();
  // Filled in before the mode is known, so after a false result the trigger may be half set and is
  // not to be used.
  trigger.mInstrument = instrument->InstrumentIndex();
  switch (generator.PlaybackModeValue()) {
    case TPreviewMode::kSelective: {
      const TInstrumentPhrase* phrase = generator.SelectedPhrase();
      if (!phrase) {
        return false;
      }
      trigger.mNote = phrase->TriggerOptions().BaseNoteValue();
      return true;
    }
    case TPreviewMode::kKeymap: {
      TInstrumentPhraseMapping* mapping = generator.PhraseMap().SelectedMapping();
      if (!mapping) {
        return false;
      }
      const int start = mapping->NoteRangeStart().Value();
      const int end = mapping->NoteRangeEnd().Value();
      // The range may be stored with its start above its end, and std::clamp needs the lower bound
      // first. A base note of 72 with start 60 and end 48 gives 60.
      trigger.mNote = std::clamp(mapping->TriggerOptions().BaseNoteValue(), std::min(start, end),
                                 std::max(start, end));
      return true;
    }
    default:
      return false;
  }
}

// The phrase only leads to its instrument. What plays is the generator's selected phrase or
// mapping, which need not be the phrase passed in.
bool FindPreviewTriggerOfPhrase(const TInstrumentPhrase* phrase, TPhrasePreviewTrigger& trigger) {
  const TInstrumentPhraseGenerator* generator = phrase ? phrase->PhraseGenerator() : nullptr;
  return generator && FindPhrasePreviewTrigger(generator->Instrument(), trigger);
}

// ---- play/stop

TInstrumentPhraseEditorPlayStopPreviewCommand::TInstrumentPhraseEditorPlayStopPreviewCommand(
    TInstrumentPhrasePreviewState* state, int32_t instrument, int32_t note, int32_t sync)
    : mpState(state), mInstrumentIndex(instrument), mNote(note), mSyncKind(sync) {}

void TInstrumentPhraseEditorPlayStopPreviewCommand::Execute() {
  if (IsCancelledByStop(mpState.Get(), mWaited, mStopGeneration)) {
    return;
  }
  TPlayerEngine* engine = EngineAtPosition(*this, mSyncKind, mWaited);
  if (!engine) {
    return;
  }
  TPlayerSong& song = engine->PlayerSong();
  const int32_t track = song.PreviewTrackIndex();
  // Looked at after the wait, so whether this starts or stops depends on what sounds at the
  // boundary, not when the command was posted.
  if (song.IsPhrasePreviewSounding(track)) {
    song.ReleasePhrasePreview(track);
  } else {
    song.TriggerPhrasePreview(ClampedInstrument(song, mInstrumentIndex), track, mNote);
  }
  PublishSounding(mpState.Get(), song, track);
}

// ---- start

TInstrumentPhraseEditorStartPreviewCommand::TInstrumentPhraseEditorStartPreviewCommand(
    TInstrumentPhrasePreviewState* state, int32_t instrument, int32_t note)
    : mpState(state), mInstrumentIndex(instrument), mNote(note) {
  // Matched by a single decrement in MarkExecuted, whichever way the command ends.
  if (mpState) mpState->mPendingStarts.fetch_add(1, std::memory_order_acq_rel);
}

TInstrumentPhraseEditorStartPreviewCommand::~TInstrumentPhraseEditorStartPreviewCommand() {
  // Covers a command that is dropped before it ran; otherwise the view would report a playing
  // preview for good.
  MarkExecuted();
}

void TInstrumentPhraseEditorStartPreviewCommand::MarkExecuted() {
  // Execute and the destructor both come through here, and the flag keeps the count from falling
  // twice.
  if (!mExecuted) {
    mExecuted = true;
    if (mpState) mpState->mPendingStarts.fetch_sub(1, std::memory_order_acq_rel);
  }
}

void TInstrumentPhraseEditorStartPreviewCommand::Execute() {
  if (mExecuted) {
    return;
  }
  if (IsCancelledByStop(mpState.Get(), mWaited, mStopGeneration)) {
    MarkExecuted();
    return;
  }
  TPlayerEngine* engine = EngineAtPosition(*this, mSyncKind, mWaited);
  if (!engine) {
    // Handed back to wait: still pending. Without an engine it never runs.
    if (!TPlayerEngine::Instance()) {
      // When the engine exists but is busy configuring, the count is left alone here and falls
      // when the command is destroyed.
      MarkExecuted();
    }
    return;
  }
  TPlayerSong& song = engine->PlayerSong();
  const int32_t track = song.PreviewTrackIndex();
  // Unlike play/stop, a sounding preview is released and then triggered anew.
  if (song.IsPhrasePreviewSounding(track)) {
    song.ReleasePhrasePreview(track);
  }
  song.TriggerPhrasePreview(ClampedInstrument(song, mInstrumentIndex), track, mNote);
  // Published before the pending count falls. In the other order the GUI role could see neither a
  // pending start nor a sounding preview for a moment.
  PublishSounding(mpState.Get(), song, track);
  MarkExecuted();
}

// ---- stop

TInstrumentPhraseEditorStopPreviewCommand::TInstrumentPhraseEditorStopPreviewCommand(
    TInstrumentPhrasePreviewState* state)
    : mpState(state) {}

void TInstrumentPhraseEditorStopPreviewCommand::Execute() {
  // Cancels the waiting starts also when there is nothing to stop yet.
  if (mpState) ++mpState->mStopGeneration;
  TPlayerEngine* engine = TPlayerEngine::Instance();
  if (!engine || TPlayerEngine::IsBusyConfiguring()) {
    return;
  }
  TPlayerSong& song = engine->PlayerSong();
  const int32_t track = song.PreviewTrackIndex();
  // Runs at once, without waiting for a line or beat, even while the song plays.
  song.ReleasePhrasePreview(track);
  PublishSounding(mpState.Get(), song, track);
}

void PostPhrasePreviewStart(const TPhrasePreviewTrigger& trigger,
                            TInstrumentPhrasePreviewState* state) {
  PostPreviewCommand(
      new TInstrumentPhraseEditorStartPreviewCommand(state, trigger.mInstrument, trigger.mNote));
}

void PostPhrasePreviewStop(TInstrumentPhrasePreviewState* state) {
  PostPreviewCommand(new TInstrumentPhraseEditorStopPreviewCommand(state));
}

// ---- the view's operations

void TInstrumentPhraseEditorView::PlayStopPreview() {
  TPhrasePreviewTrigger trigger;
  if (FindPreviewTriggerOfPhrase(Phrase(), trigger)) {
    // Waits for the next beat while the song plays, be it to start or to stop.
    PostPreviewCommand(new TInstrumentPhraseEditorPlayStopPreviewCommand(
        mpPreview.Get(), trigger.mInstrument, trigger.mNote, kPreviewSyncBeat));
  }
}

void TInstrumentPhraseEditorView::PlayStopPreviewFromCursor() {
  TPhrasePreviewTrigger trigger;
  if (FindPreviewTriggerOfPhrase(Phrase(), trigger)) {
    // Differs from PlayStopPreview in waiting for the next line rather than the next beat.
    PostPreviewCommand(new TInstrumentPhraseEditorPlayStopPreviewCommand(
        mpPreview.Get(), trigger.mInstrument, trigger.mNote, kPreviewSyncLine));
  }
}

void TInstrumentPhraseEditorView::StartPreview() {
  TPhrasePreviewTrigger trigger;
  if (FindPreviewTriggerOfPhrase(Phrase(), trigger)) {
    PostPhrasePreviewStart(trigger, mpPreview.Get());
  }
}

void TInstrumentPhraseEditorView::StopPreview() {
  // Asks for a phrase but not for a trigger, so a preview can still be stopped after the playback
  // mode was switched off.
  if (Phrase()) {
    PostPhrasePreviewStop(mpPreview.Get());
  }
}

bool TInstrumentPhraseEditorView::IsPreviewPlaying() const {
  // What the Audio role published: the players' own state is its alone.
  return mpPreview->mPendingStarts.load(std::memory_order_acquire) > 0 ||
         mpPreview->mPlaying.load(std::memory_order_acquire);
}

}  // namespace velmora
