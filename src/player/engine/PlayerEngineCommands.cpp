/*
 * Turns queued commands into calls on the player engine. The commands of the inner namespace use
 * the engine they were constructed with, while the requests after it look the instance's engine up
 * when they run and do nothing without one. Redirectors hand a wrapped command on to the engine's
 * line or block queue. Parameters are captured when a command is made, so it runs with the values
 * of that moment. Two process-wide atomics are shared here: a count of stop commands not yet run,
 * and a flag that limits the panic message.
 */
#include "player/engine/PlayerEngineCommands.h"

#include <atomic>

#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSong.h"

namespace velmora {

namespace {

// Goes up once per stop command made and down once when that command runs or is destroyed unrun,
// so it returns to zero when none is outstanding.
std::atomic<int64_t> gPendingStops{0};
// One automatic-panic message on screen at a time, process-wide.
std::atomic<bool> gAutoPanicMessageShown{false};

// The null test comes first because Instance() may be null too: without it, a null engine would
// equal a null instance and pass.
bool IsInstanceEngine(const TPlayerEngine* engine) {
  return engine && engine == TPlayerEngine::Instance();
}

}  // namespace

namespace TPlayerEngineCommands {

TRedirectorCommand::TRedirectorCommand(TPlayerEngine* engine, TCommand* command)
    : mpEngine(engine), mpCommand(command) {}

void TLineRedirector::Execute() {
  // An empty redirector hands nothing to the queue.
  if (mpCommand) {
    mpEngine->RedirectToLineQueue(mpCommand.Get());
  }
}

void TTransportRedirector::Execute() {
  if (mpCommand) {
    mpEngine->RedirectToBlockQueue(mpCommand.Get());
  }
}

TApplyAutoPanic::TApplyAutoPanic(TPlayerEngine* engine) : mpEngine(engine) {}

void TApplyAutoPanic::Execute() {
  // An engine that is no longer the instance's gets neither the panic nor the message.
  if (!IsInstanceEngine(mpEngine.Get())) {
    return;
  }
  mpEngine->Panic(true);
  // Reported outside the message condition, so a panic whose message is suppressed still counts as
  // handled.
  mpEngine->AutoPanicHandled();
  // exchange returns the old value: the first caller gets false and shows the message, and one
  // arriving while it is up gets true and skips it.
  if (!gAutoPanicMessageShown.exchange(true)) {
    ShowMessage(ExpandProductMacros(TString(TPlayerEngine::kAutoPanicText)), kWarningMessage);
    // Cleared after ShowMessage returns, so that a later panic can show its message again.
    gAutoPanicMessageShown = false;
  }
}

TStopAllInstrumentsAndEffects::TStopAllInstrumentsAndEffects(TPlayerEngine* engine)
    : mpEngine(engine) {
  // Counted at creation, so PendingCount already includes a command that still waits in a queue.
  gPendingStops.fetch_add(1);
}

TStopAllInstrumentsAndEffects::~TStopAllInstrumentsAndEffects() {
  // Only a command dropped without running is uncounted here. Two made, one run and the other
  // deleted unrun take the count through 1, 2, 1, 0.
  if (!mExecuted) {
    gPendingStops.fetch_sub(1);
  }
}

// The devices of the tracks and instruments stop here once the player
// song holds them.
void TStopAllInstrumentsAndEffects::Execute() {
  // The flag keeps a second run, and the destructor after a run, from lowering the count again and
  // taking it below zero.
  if (!mExecuted) {
    mExecuted = true;
    gPendingStops.fetch_sub(1);
  }
}

// A snapshot: other threads may change the count as soon as it is read.
int64_t TStopAllInstrumentsAndEffects::PendingCount() { return gPendingStops.load(); }

TApplyPhrasePlaybackSync::TApplyPhrasePlaybackSync(TPlayerEngine* engine, bool retrigger,
                                                   bool relocate)
    : mpEngine(engine), mRetrigger(retrigger), mRelocate(relocate) {}

void TApplyPhrasePlaybackSync::Execute() { mpEngine->RunPhrasePlaybackSync(mRetrigger, mRelocate); }

TApplySongPlayingAudioTimeEvent::TApplySongPlayingAudioTimeEvent(TPlayerEngine* engine,
                                                                 bool playing)
    : mpEngine(engine), mPlaying(playing) {}

void TApplySongPlayingAudioTimeEvent::Execute() { mpEngine->StoreTimeInfoPlaying(mPlaying); }

TApplySongChaseAudioTimeEvent::TApplySongChaseAudioTimeEvent(TPlayerEngine* engine,
                                                             double samplePosition, double beats)
    : mpEngine(engine), mSamplePosition(samplePosition), mBeats(beats) {}

void TApplySongChaseAudioTimeEvent::Execute() {
  mpEngine->StoreTimeInfoPosition(mSamplePosition, mBeats);
}

TApplyBpmAutomationAudioTimeEvent::TApplyBpmAutomationAudioTimeEvent(TPlayerEngine* engine,
                                                                     float songTempo,
                                                                     float currentTempo,
                                                                     int32_t ticksPerLine,
                                                                     double lineFrames)
    : mpEngine(engine),
      mSongTempo(songTempo),
      mCurrentTempo(currentTempo),
      mTicksPerLine(ticksPerLine),
      mLineFrames(lineFrames) {}

void TApplyBpmAutomationAudioTimeEvent::Execute() {
  mpEngine->StoreTimeInfoTempo(mSongTempo, mCurrentTempo, mTicksPerLine, mLineFrames);
  // Refreshed after the store, so that a track reading the time info finds the new tempo there and
  // not the old one.
  mpEngine->PlayerSong().BeatSyncRefreshAllTracks();
}

TApplyTickTimeAutomationAudioTimeEvent::TApplyTickTimeAutomationAudioTimeEvent(
    TPlayerEngine* engine, float songTempo, float currentTempo, int32_t linesPerBeat,
    int32_t ticksPerLine, double lineFrames)
    : mpEngine(engine),
      mSongTempo(songTempo),
      mCurrentTempo(currentTempo),
      mLinesPerBeat(linesPerBeat),
      mTicksPerLine(ticksPerLine),
      mLineFrames(lineFrames) {}

void TApplyTickTimeAutomationAudioTimeEvent::Execute() {
  // Unlike the tempo event above, this one also carries the lines per beat.
  mpEngine->StoreTimeInfoTiming(mSongTempo, mCurrentTempo, mLinesPerBeat, mTicksPerLine,
                                mLineFrames);
  mpEngine->PlayerSong().BeatSyncRefreshAllTracks();
}

TRecalcSongTimeCaches::TRecalcSongTimeCaches(TPlayerEngine* engine) : mpEngine(engine) {}

void TRecalcSongTimeCaches::Execute() { mpEngine->SetSongTimeCachesDirty(); }

}  // namespace TPlayerEngineCommands

void TPanicRequest::Execute() {
  // Looked up at run time: a request posted under one engine acts on whichever engine is the
  // instance when it runs.
  if (TPlayerEngine* engine = TPlayerEngine::Instance()) {
    engine->StopAllInstrumentsAndEffects();
  }
}

void TSetSampleRateRequest::Execute() {
  if (TPlayerEngine* engine = TPlayerEngine::Instance()) {
    engine->ApplySampleRate(mRate);
  }
}

void TUpdateAutomationStateRequest::Execute() {
  if (TPlayerEngine* engine = TPlayerEngine::Instance()) {
    engine->SetChaseNeeded();
  }
}

// Every transport request acts on the instance's engine, if any.
template <typename TCall>
void WithTransportEngine(TCall call) {
  // The call is made before this returns, so the lambdas below may capture the request's this
  // pointer, and they need no null check of their own.
  if (TPlayerEngine* engine = TPlayerEngine::Instance()) {
    call(*engine);
  }
}

void TPlaySongRequest::Execute() {
  WithTransportEngine([this](TPlayerEngine& engine) {
    engine.StartPlayingAt(mSequenceIndex, mPlayMode, mRestart, true);
  });
}

void TStopSongRequest::Execute() {
  WithTransportEngine([](TPlayerEngine& engine) { engine.StopSong(); });
}

void TStopAllNotesRequest::Execute() {
  WithTransportEngine([](TPlayerEngine& engine) { engine.StopAllNotes(); });
}

void TSetPlayModeRequest::Execute() {
  WithTransportEngine([this](TPlayerEngine& engine) { engine.ApplyPlayMode(mMode); });
}

void TSetFreeBeatLoopRequest::Execute() {
  WithTransportEngine([this](TPlayerEngine& engine) { engine.SetFreeBeatLoop(mOn, mStart, mEnd); });
}

void TSetLoopModeFromBeatLoopRequest::Execute() {
  WithTransportEngine(
      [this](TPlayerEngine& engine) { engine.SetLoopModeFromBeatLoop(mOn, mStart, mEnd); });
}

void TSetCurrentPosInSequencerRequest::Execute() {
  WithTransportEngine([this](TPlayerEngine& engine) { engine.SetCurrentPosInSequencer(mIndex); });
}

void TSetCurrentLineInPatternRequest::Execute() {
  WithTransportEngine([this](TPlayerEngine& engine) { engine.SetCurrentLine(mLine); });
}

void TSetBeatsBerMinRequest::Execute() {
  WithTransportEngine(
      [this](TPlayerEngine& engine) { engine.SetBpm(mSongTempo, mCurrentTempo, false); });
}

void TSetSignatureNumeratorRequest::Execute() {
  WithTransportEngine([this](TPlayerEngine& engine) {
    // Written straight into the song's global data, without an engine setter in between as the
    // other transport requests use.
    engine.PlayerSong().GlobalSongData().SetSignatureNumerator(mValue);
  });
}

void TSetSignatureDenominatorRequest::Execute() {
  WithTransportEngine([this](TPlayerEngine& engine) {
    engine.PlayerSong().GlobalSongData().SetSignatureDenominator(mValue);
  });
}

void TSetPositionInBeatsRequest::Execute() {
  WithTransportEngine([this](TPlayerEngine& engine) { engine.SetPositionInBeats(mBeats); });
}

}  // namespace velmora
