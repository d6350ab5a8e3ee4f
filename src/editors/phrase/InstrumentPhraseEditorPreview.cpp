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

// Shared by every instance: a start that waits anywhere counts.
std::atomic<int32_t> gPendingPreviewStarts{0};

// The engine to run on, or null when the command was handed back to run
// at the next line or beat (or there is no engine).
TPlayerEngine* EngineAtPosition(TCommand& command, int32_t& sync) {
  TPlayerEngine* engine = TPlayerEngine::Instance();
  if (!engine || TPlayerEngine::IsBusyConfiguring()) {
    return nullptr;
  }
  if (sync != kPreviewSyncNow && engine->IsPlaying()) {
    const int32_t frames = engine->FramesUntilBoundary(sync);
    if (frames > 0) {
      sync = kPreviewSyncNow;
      engine->SendCommand(&command, frames);
      return nullptr;
    }
  }
  return engine;
}

int32_t ClampedInstrument(const TPlayerSong& song, int32_t instrument) {
  return std::clamp(instrument, 0, std::max(0, song.InstrumentCount() - 1));
}

// The phrase the view shows and how to play it, or false.
bool ShownPhraseTrigger(const TInstrumentPhraseEditorView& view, TPhrasePreviewTrigger& trigger) {
  const TInstrumentPhrase* phrase = view.Phrase();
  const TInstrumentPhraseGenerator* generator = phrase ? phrase->PhraseGenerator() : nullptr;
  return generator && FindPhrasePreviewTrigger(generator->Instrument(), trigger);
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

bool FindPhrasePreviewTrigger(const TVelmoraInstrument* instrument, TPhrasePreviewTrigger& trigger) {
  if (!instrument) {
    return false;
  }
  const TInstrumentPhraseGenerator& generator = instrument->PhraseGenerator();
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
      trigger.mNote = std::clamp(mapping->TriggerOptions().BaseNoteValue(), std::min(start, end),
                                 std::max(start, end));
      return true;
    }
    default:
      return false;
  }
}

// ---- play/stop

TInstrumentPhraseEditorPlayStopPreviewCommand::TInstrumentPhraseEditorPlayStopPreviewCommand(
    int32_t instrument, int32_t note, int32_t sync)
    : mInstrumentIndex(instrument), mNote(note), mSyncKind(sync) {}

void TInstrumentPhraseEditorPlayStopPreviewCommand::Execute() {
  TPlayerEngine* engine = EngineAtPosition(*this, mSyncKind);
  if (!engine) {
    return;
  }
  TPlayerSong& song = engine->PlayerSong();
  const int32_t track = song.PreviewTrackIndex();
  if (song.IsPhrasePreviewSounding(track)) {
    song.ReleasePhrasePreview(track);
  } else {
    song.TriggerPhrasePreview(ClampedInstrument(song, mInstrumentIndex), track, mNote);
  }
}

// ---- start

TInstrumentPhraseEditorStartPreviewCommand::TInstrumentPhraseEditorStartPreviewCommand(
    int32_t instrument, int32_t note)
    : mInstrumentIndex(instrument), mNote(note) {
  gPendingPreviewStarts.fetch_add(1, std::memory_order_acq_rel);
}

TInstrumentPhraseEditorStartPreviewCommand::~TInstrumentPhraseEditorStartPreviewCommand() {
  MarkExecuted();
}

int32_t TInstrumentPhraseEditorStartPreviewCommand::PendingCount() {
  return gPendingPreviewStarts.load(std::memory_order_acquire);
}

void TInstrumentPhraseEditorStartPreviewCommand::MarkExecuted() {
  if (!mExecuted) {
    mExecuted = true;
    gPendingPreviewStarts.fetch_sub(1, std::memory_order_acq_rel);
  }
}

void TInstrumentPhraseEditorStartPreviewCommand::Execute() {
  if (mExecuted) {
    return;
  }
  TPlayerEngine* engine = EngineAtPosition(*this, mSyncKind);
  if (!engine) {
    // Handed back to wait: still pending. Without an engine it never runs.
    if (!TPlayerEngine::Instance()) {
      MarkExecuted();
    }
    return;
  }
  TPlayerSong& song = engine->PlayerSong();
  const int32_t track = song.PreviewTrackIndex();
  if (song.IsPhrasePreviewSounding(track)) {
    song.ReleasePhrasePreview(track);
  }
  song.TriggerPhrasePreview(ClampedInstrument(song, mInstrumentIndex), track, mNote);
  MarkExecuted();
}

// ---- stop

void TInstrumentPhraseEditorStopPreviewCommand::Execute() {
  TPlayerEngine* engine = TPlayerEngine::Instance();
  if (!engine || TPlayerEngine::IsBusyConfiguring()) {
    return;
  }
  TPlayerSong& song = engine->PlayerSong();
  song.ReleasePhrasePreview(song.PreviewTrackIndex());
}

void PostPhrasePreviewStart(const TPhrasePreviewTrigger& trigger) {
  PostPreviewCommand(
      new TInstrumentPhraseEditorStartPreviewCommand(trigger.mInstrument, trigger.mNote));
}

// ---- the view's operations

void TInstrumentPhraseEditorView::PlayStopPreview() {
  TPhrasePreviewTrigger trigger;
  if (ShownPhraseTrigger(*this, trigger)) {
    PostPreviewCommand(new TInstrumentPhraseEditorPlayStopPreviewCommand(
        trigger.mInstrument, trigger.mNote, kPreviewSyncBeat));
  }
}

void TInstrumentPhraseEditorView::PlayStopPreviewFromCursor() {
  TPhrasePreviewTrigger trigger;
  if (ShownPhraseTrigger(*this, trigger)) {
    PostPreviewCommand(new TInstrumentPhraseEditorPlayStopPreviewCommand(
        trigger.mInstrument, trigger.mNote, kPreviewSyncLine));
  }
}

void TInstrumentPhraseEditorView::StartPreview() {
  TPhrasePreviewTrigger trigger;
  if (ShownPhraseTrigger(*this, trigger)) {
    PostPhrasePreviewStart(trigger);
  }
}

void TInstrumentPhraseEditorView::StopPreview() {
  if (Phrase()) {
    PostPreviewCommand(new TInstrumentPhraseEditorStopPreviewCommand());
  }
}

bool TInstrumentPhraseEditorView::IsPreviewPlaying() const {
  if (TInstrumentPhraseEditorStartPreviewCommand::PendingCount() > 0) {
    return true;
  }
  TPlayerEngine* engine = TPlayerEngine::Instance();
  if (!engine) {
    return false;
  }
  TPlayerSong& song = engine->PlayerSong();
  return song.IsPhrasePreviewSounding(song.PreviewTrackIndex());
}

}  // namespace velmora
