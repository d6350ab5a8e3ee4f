/*
 * Plays the song block by block. ProcessBlock cuts what the host sends into parts, and for each
 * part RenderBlock first walks the sequencer over all its frames and then has the mixer render the
 * same frames. The sequencer stops at ticks and scheduled commands, the renderer at scheduled
 * render commands, so both loops work in chunks. The tick counter is the clock that timing
 * changes, line starts and position queries share. Changes from other threads arrive as commands,
 * posted to the Audio role or queued for a block, line or sub-chunk start. Create swaps the engine
 * in the instance slot and Destroy empties it.
 */
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerEngineMixer.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "audio_io/AudioIO.h"
#include "audio_io/BufferOperations.h"
#include "audio_io/Rewire.h"
#include "audio_io/midi/MidiIO.h"
#include "audio_io/midi/MidiSync.h"
#include "dsp/library/filters/FilterBank1.h"
#include "dsp/library/filters/FilterBank2.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/system/Log.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/ThreadManager.h"
#include "hosting/api/AudioPlugin.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/GlobalSongData.h"
#include "model/song/PatternLine.h"
#include "model/song/VelmoraSong.h"
#include "player/engine/NoteOnOffInputHandler.h"
#include "player/engine/PlayerEngineCommands.h"
#include "player/engine/PlayerRecordManager.h"

namespace velmora {

namespace {

constexpr const char* kLogTopic = "Player";
// Render-time events fall on multiples of this many frames.
constexpr int32_t kRenderGrid = 16;
// Reserved by the constructor, so that room for this many queued positions exists before playback
// starts.
constexpr int32_t kQueuedPositionsRoom = 128;
// The effect columns that can move song time.
constexpr int kSongTimeColumns = 8;

// Atomic because one thread may set the reporter while another is handling an exception. While it
// is null, ReportUnhandledException writes to the log instead.
std::atomic<TUnhandledExceptionReporter> gExceptionReporter{nullptr};

// Used in the constructor's initializer list: the base class wants the rate and the block size
// before the constructor's body can run. The settings come as a pair, so this helper and the next
// each drop one half.
int32_t StartSampleRate() {
  int32_t rate = 0;
  int32_t block = 0;
  CurrentAudioSettings(rate, block);
  return rate;
}

int32_t StartBlockSize() {
  int32_t rate = 0;
  int32_t block = 0;
  CurrentAudioSettings(rate, block);
  return block;
}

// One side's outputs from the block's offset on; pairs the host does not
// give have no buffer. Two plain loops: a test per pair made the pointing
// cost as much as clearing the buffers.
void PointAtOutputs(float** pointers, int32_t count, const TAudioOutputChannels& given,
                    int32_t offset) {
  // With 4 pairs wanted and 2 given, shared is 2: pairs 0 and 1 point into the host's buffers and
  // pairs 2 and 3 become null. A negative count from the host is treated as 0.
  const int32_t shared = std::clamp(given.mCount, 0, count);
  for (int32_t pair = 0; pair < shared; ++pair) {
    pointers[pair] = given.mpChannels[pair] + offset;
  }
  std::fill(pointers + shared, pointers + count, nullptr);
}

// Throws instead of returning null, since the constructor binds its preference members to the
// result. The exception type is the one Create catches to bring the previous engine back.
TPlayerPrefs& Prefs() {
  TPlayerPrefs* prefs = TPlayerPrefs::Instance();
  if (!prefs) {
    throw TReadableException(TString(u"The player preferences are not set up."));
  }
  return *prefs;
}

// A MIDI preference, or none while the instance has no MIDI layer.
template <typename T>
TConstValue<T>* MidiPreference(TObservableBaseType<T> TMidiIO::*member) {
  // Taking the address of a member through a null instance would be undefined, hence the test. The
  // constructor hands the resulting null on to its mirrors.
  TMidiIO* midi = TMidiIO::Instance();
  return midi ? &(midi->*member) : nullptr;
}

TThreadCommunicator* Communicator() { return TThreadCommunicator::Instance(); }

}  // namespace

const char16_t TPlayerEngine::kAutoPanicText[] =
    u"The audio engine was stopped because it used too much CPU for a quite long time.\n\n"
    u"Note: You can disable this behavior in the audio preferences pane...";

void SetUnhandledExceptionReporter(TUnhandledExceptionReporter reporter) {
  gExceptionReporter.store(reporter);
}

void ReportUnhandledException(const char* threadName) {
  // The pointer is loaded once into a local, so a reporter that is cleared between the test and
  // the call cannot turn into a null call.
  if (TUnhandledExceptionReporter reporter = gExceptionReporter.load()) {
    reporter(threadName);
  } else {
    TLog::Log("Application", "Caught an unhandled fatal exception (Thread: %s)!", threadName);
  }
}

// ---- creation

TPlayerEngine::TPlayerEngine(TPlayerEngineSong* song, bool pluginMode)
    : TAudioPlayer(StartSampleRate(), StartBlockSize()),
      mSyncToMidiClock(this, &Prefs().mSyncToMidiClock),
      mSyncSendClock(this, MidiPreference(&TMidiIO::mSyncSendClock), true),
      mSyncSendMMC(this, MidiPreference(&TMidiIO::mSyncSendMMC), true),
      mSyncSendSPP(this, MidiPreference(&TMidiIO::mSyncSendSPP), true),
      mSyncSendStartStop(this, MidiPreference(&TMidiIO::mSyncSendStartStop), true),
      mSyncOutOffset(this, MidiPreference(&TMidiIO::mSyncOutOffset), 0.0f),
      mMetronomeIsOn(this, &Prefs().mMetronomeIsOn),
      mMetronomeBeatsPerBar(this, &Prefs().mMetronomeBeatsPerBar),
      mMetronomeLinesPerBeat(this, &Prefs().mMetronomeLinesPerBeat),
      mMetronomeVolume(this, &Prefs().mMetronomeVolume),
      mMetronomePrecountIsOn(this, &Prefs().mMetronomePrecountIsOn),
      mMetronomePrecountBars(this, &Prefs().mMetronomePrecountBars),
      mAutoPanicIsOn(this, &Prefs().mAutoPanicIsOn),
      mAutoPanicCpuThreshold(this, &Prefs().mAutoPanicCpuThreshold),
      mAutoPanicTimeThreshold(this, &Prefs().mAutoPanicTimeThreshold),
      mStopNotesOnSongPosChanges(this, &Prefs().mStopNotesOnSongPosChanges),
      mPluginDelayCompensationIsOn(this, &Prefs().mPluginDelayCompensationIsOn),
      mCompensateLatenciesAsTransportSlave(this, &Prefs().mCompensateLatenciesAsTransportSlave),
      mTransportSlaveMode(this, &Prefs().mTransportSlaveMode),
      mAdjustVstTempoWithTPL(this, &song->GlobalSongData().AdjustVstTempoWithTPL()),
      mPlaybackEngineVersion(this, &song->GlobalSongData().PlaybackEngineVersion()),
      mSongBeatsPerMin(this, &song->GlobalSongData().BeatsPerMin()),
      mSongLinesPerBeat(this, &song->GlobalSongData().LinesPerBeat()),
      mSongTicksPerLine(this, &song->GlobalSongData().TicksPerLine()),
      mpSong(song),
      mPluginMode(pluginMode) {
  // The slot names this engine before its parts are built. Create therefore has to put the
  // previous engine back when the constructor throws.
  SetInstance(this);
  TLog::Log(kLogTopic, "Constructing...");

  ResizeInputs(NumInputs(), BlockSize());
  ResizeOutputs(NumOutputs());
  mpSequencerScheduler = new TCommandScheduler();
  mpRenderScheduler = new TCommandScheduler();
  mQueuedSequencePositions.Reserve(kQueuedPositionsRoom);

  TGlobalSongData& data = song->GlobalSongData();
  mSongTempo = data.BeatsPerMin().Value();
  // No pattern command has changed the tempo yet, so the current tempo starts out equal to the
  // song's.
  mCurrentTempo = mSongTempo;
  mLinesPerBeat = data.LinesPerBeat().Value();
  mTicksPerLine = data.TicksPerLine().Value();
  mBlockLoopCoefficient = data.LoopCoeff().Value();

  // Set up without shuffle at first, because the shuffle values belong to the player song, which
  // does not exist yet. The counter already holds a valid timing when the player song is
  // constructed with this engine; SetupTickCounter below adds the shuffle.
  mpTickTimeCounter = new TTickTimeCounter();
  mpTickTimeCounter->Setup(UsesNewTiming(), mTicksPerLine, mLinesPerBeat, mSongTempo, mCurrentTempo,
                           mAdjustVstTempoWithTPL, SampleRate(), nullptr, nullptr);
  PublishTimeInfo();

  mpPlayerSong = new TPlayerSong(this, song);
  mpPdc = new TPlayerEnginePdc(this, mpPlayerSong.Get());
  mpMixer = new TPlayerEngineMixer(this, mpPlayerSong.Get());
  mpAutoseek = new TPlayerEngineAutoseek(this, mpPlayerSong.Get());
  SetupTickCounter();

  // The selection may run backwards, so its ends are sorted: 7 to 3 is kept as 3 to 7. An empty
  // selection becomes an empty range, which ClampLoopToSequence recognizes.
  const TSequenceRange loop = song->LoopSelection();
  mSequenceLoopRange = loop.IsEmpty() ? TSequenceRange()
                                      : TSequenceRange{std::min(loop.mFirst, loop.mLast),
                                                       std::max(loop.mFirst, loop.mLast)};
  UpdateOutputPairUsage();
  // The index is limited to the sequence before the positions and then the loop bounds are
  // computed.
  mSequenceIndex = ClampSequenceIndex(mpPlayerSong->Sequence().CurrentPosition());
  RecomputePositions();
  RecomputeLoopBounds();

  // Done last, so that a change of the song finds the counter, the player song and the mixer in
  // place when it reaches TimingChanged.
  SubscribeToSong();
  // From here on IsBusyConfiguring answers false for this engine.
  mBusyConfiguring = false;
  TLog::Log(kLogTopic, "Start running...");
}

// Observers go first, while mpSong is still there to remove them from, and the queued commands are
// dropped without being run. The slot is cleared just when it still names this engine: when Create
// replaces an engine, the slot already holds the new one by the time the old one dies.
TPlayerEngine::~TPlayerEngine() {
  UnsubscribeFromSong();
  DetachAll();
  mLineStartQueue.ReleaseAll();
  mBlockStartQueue.ReleaseAll();
  mSubChunkQueue.ReleaseAll();
  mpSong.Reset();
  if (TPlayerEngineAccess::Instance() == this) {
    SetInstance(nullptr);
  }
}

// Swaps engines in a fixed order: sync agent, audio and command callbacks are detached, the old
// workers stopped, the new engine built, the slot handed over, the new engine attached. If
// construction fails with a TReadableException, the old engine gets its slot, workers and
// callbacks back, and the exception goes on to the caller. The returned pointer carries no
// reference of its own for the caller.
TPlayerEngine* TPlayerEngine::Create(TPlayerEngineSong* song, bool pluginMode) {
  TPlayerEngine* previous = Instance();
  if (TMidiSyncAgent* agent = TMidiSyncAgent::Instance()) {
    agent->SetPlayerEngine(nullptr);
  }
  if (TAudioIO* audio = TAudioIO::Instance()) {
    audio->SetAudioPlayer(nullptr);
  }
  if (TThreadCommunicator* communicator = Communicator()) {
    communicator->ClearProcessingCallbacks(kThreadRoleAudio);
  }
  // Two engines never run workers at once.
  if (previous) {
    previous->mpMixer->StopWorkerThreads();
  }

  TPlayerEngine* engine = nullptr;
  try {
    // The constructor overwrites the slot itself, which is why previous was read at the top and is
    // restored from there.
    engine = new TPlayerEngine(song, pluginMode);
  } catch (const TReadableException&) {
    SetInstance(previous);
    if (previous) {
      previous->mpMixer->CreateWorkerThreads();
      previous->Attach();
    }
    throw;
  }
  // The slot holds one reference: the new engine's instead of the
  // previous one's, which dies here unless others hold it.
  engine->AddReference();
  SetInstance(engine);
  if (previous) {
    previous->ReleaseReference();
  }
  // Attached last: from this call on the audio device may ask for blocks, so the engine has to be
  // complete and in the slot.
  engine->Attach();
  return engine;
}

// Connects the outside callers to this engine, skipping layers that have no instance. Worker
// threads are not part of it; Create restarts those separately when it falls back to the previous
// engine.
void TPlayerEngine::Attach() {
  if (TMidiSyncAgent* agent = TMidiSyncAgent::Instance()) {
    agent->SetPlayerEngine(this);
  }
  if (TAudioIO* audio = TAudioIO::Instance()) {
    audio->SetAudioPlayer(this);
  }
  if (TThreadCommunicator* communicator = Communicator()) {
    communicator->SetProcessingCallbacks(kThreadRoleAudio, &CommandsBegin, &CommandsEnd, this);
  }
}

// Sync agent and audio are detached just when they still point at this engine, so another player
// that has taken over the device stays connected. The release at the end drops the slot's
// reference; the engine lives on if others hold one.
void TPlayerEngine::Destroy() {
  TPlayerEngine* engine = Instance();
  if (!engine) {
    return;
  }
  TMidiSyncAgent* agent = TMidiSyncAgent::Instance();
  if (agent && agent->PlayerEngine() == engine) {
    agent->SetPlayerEngine(nullptr);
  }
  TAudioIO* audio = TAudioIO::Instance();
  if (audio && audio->CurrentPlayer() == engine) {
    audio->SetAudioPlayer(nullptr);
  }
  if (TThreadCommunicator* communicator = Communicator()) {
    communicator->ClearProcessingCallbacks(kThreadRoleAudio);
  }
  SetInstance(nullptr);
  engine->ReleaseReference();
}

// Without an engine the answer is false. The flag is also raised while ApplySampleRate works.
bool TPlayerEngine::IsBusyConfiguring() {
  const TPlayerEngine* engine = Instance();
  return engine && engine->mBusyConfiguring.load();
}

// The time the Audio role spends on its queued commands counts into the
// next block's load.
void TPlayerEngine::CommandsBegin(void* engine) {
  static_cast<TPlayerEngine*>(engine)->mCommandTimer.Restart();
}

void TPlayerEngine::CommandsEnd(void* engine) {
  TPlayerEngine* self = static_cast<TPlayerEngine*>(engine);
  // Added rather than assigned, since several batches of commands may run between two blocks.
  // RenderBlock passes the sum to the load meter and sets it back to zero.
  self->mExtraMilliseconds += self->mCommandTimer.ElapsedMs();
}

// ---- following the song and the MIDI preferences

void TPlayerEngine::SubscribeToSong() {
  TGlobalSongData& data = mpSong->GlobalSongData();
  data.BeatsPerMin().AddObserver(this, &TPlayerEngine::TimingChanged);
  data.LinesPerBeat().AddObserver(this, &TPlayerEngine::TimingChanged);
  data.TicksPerLine().AddObserver(this, &TPlayerEngine::TimingChanged);
  data.AdjustVstTempoWithTPL().AddObserver(this, &TPlayerEngine::TimingChanged);
  data.PlaybackEngineVersion().AddObserver(this, &TPlayerEngine::TimingChanged);
  if (TMidiIO* midi = TMidiIO::Instance()) {
    midi->mSyncOutDeviceName.AddObserver(this, &TPlayerEngine::SyncOutputChanged);
    midi->DevicesChangedObservable().AddObserver(this, &TPlayerEngine::SyncOutputChanged);
  }
  // Looked up once by hand, because the observers report later changes and not the present state.
  ResolveMidiSyncOutput();
  mSubscribed = true;
}

void TPlayerEngine::UnsubscribeFromSong() {
  // Makes a second call harmless, and a call on an engine that never subscribed.
  if (!mSubscribed) {
    return;
  }
  mSubscribed = false;
  TGlobalSongData& data = mpSong->GlobalSongData();
  data.BeatsPerMin().RemoveObserver(this, &TPlayerEngine::TimingChanged);
  data.LinesPerBeat().RemoveObserver(this, &TPlayerEngine::TimingChanged);
  data.TicksPerLine().RemoveObserver(this, &TPlayerEngine::TimingChanged);
  data.AdjustVstTempoWithTPL().RemoveObserver(this, &TPlayerEngine::TimingChanged);
  data.PlaybackEngineVersion().RemoveObserver(this, &TPlayerEngine::TimingChanged);
  if (TMidiIO* midi = TMidiIO::Instance()) {
    midi->mSyncOutDeviceName.RemoveObserver(this, &TPlayerEngine::SyncOutputChanged);
    midi->DevicesChangedObservable().RemoveObserver(this, &TPlayerEngine::SyncOutputChanged);
  }
}

// In the Audio role: the song's timing changed elsewhere (the setters'
// own writes come back with their value pending).
void TPlayerEngine::TimingChanged(TObservable* sender, TNotificationKind kind) {
  // Setters raise the guard around their own writes, and just the notification after a change
  // counts, when the new value can be read.
  if (kind != kNotifyAfterChange || mSetterGuard) {
    return;
  }
  // The song's values come from their mirrors, which heard of the change
  // first: the document is written by other threads.
  TGlobalSongData& data = mpSong->GlobalSongData();
  // The engine's own writes come back: the engine plays them already.
  const bool own = mpPlayerSong->GlobalSongData().SongWritesInFlight();
  if (sender == &data.BeatsPerMin()) {
    const float tempo = mSongBeatsPerMin;
    // A value equal to the pending one is already on its way through a setter, so taking it again
    // is skipped. Lines per beat and ticks per line follow the same rule.
    if (!own && tempo != mPendingSongTempo) {
      TakeBpm(tempo, tempo, false);
    }
    return;
  }
  if (sender == &data.LinesPerBeat()) {
    if (!own && mSongLinesPerBeat != mPendingLinesPerBeat) {
      TakeLinesPerBeat(mSongLinesPerBeat, false);
    }
    return;
  }
  if (sender == &data.TicksPerLine()) {
    if (!own && mSongTicksPerLine != mPendingTicksPerLine) {
      TakeTicksPerLine(mSongTicksPerLine, false);
    }
    return;
  }
  if (sender == &data.PlaybackEngineVersion()) {
    // The chase is left for the next line start, where ProcessLineStart runs it before playing the
    // line.
    mChaseNeeded = true;
  }
  // Reached for the two properties that have no branch with a return above: the VST tempo
  // adjustment and the playback engine version. The other three leave earlier through their own
  // take methods.
  RetimeTickCounter();
  mTempoChanged = true;
  // Beat-synced voices play over a number of lines, whose length changed.
  mpPlayerSong->BeatSyncRefreshAllTracks();
}

void TPlayerEngine::RetimeTickCounter() {
  TTickTimeCounter& counter = *mpTickTimeCounter;
  // Progress has to be read before Setup, which changes the length of a tick. Putting it back
  // afterwards keeps the song from jumping when the timing changes.
  const double beats = counter.BeatProgress();
  SetupTickCounter();
  counter.SetTickProgress(beats);
}

// Gives the counter the whole current timing, shuffle included, so the player song must exist. The
// values other threads read are published in the same step and cannot be forgotten.
void TPlayerEngine::SetupTickCounter() {
  mpTickTimeCounter->Setup(UsesNewTiming(), mTicksPerLine, mLinesPerBeat, mSongTempo, mCurrentTempo,
                           mAdjustVstTempoWithTPL, SampleRate(), mpPlayerSong->ShuffleSwitch(),
                           mpPlayerSong->ShuffleAmounts());
  PublishLineTiming();
}

void TPlayerEngine::PublishLineTiming() {
  const TTickTimeCounter& counter = *mpTickTimeCounter;
  // Relaxed stores make each value whole by itself but set no order among the three. A reader that
  // needs them to belong together must not rely on these fields alone.
  mTimingLinesPerBeat.store(counter.TimingLinesPerBeat(), std::memory_order_relaxed);
  mPublishedFramesPerLine.store(counter.StraightFramesPerLine(), std::memory_order_relaxed);
  mPublishedSampleRate.store(counter.SampleRate(), std::memory_order_relaxed);
}

void TPlayerEngine::SyncOutputChanged(TObservable* sender, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    ResolveMidiSyncOutput();
  }
}

// The preference holds a device name while sending needs an index. The index is looked up again
// when the device list changes, since the same name may then sit elsewhere. Without a MIDI layer
// it is -1.
void TPlayerEngine::ResolveMidiSyncOutput() {
  TMidiIO* midi = TMidiIO::Instance();
  mMidiSyncOutputDevice = midi ? midi->OutputDeviceIndex(midi->mSyncOutDeviceName.Value()) : -1;
}

// ---- the audio player

[[gnu::hot]] uint64_t TPlayerEngine::SilentOutputPairs() {
  const int32_t pairs = mOutputPointers[0].Size();
  // Shifting a 64-bit value by 64 is undefined, so 64 or more pairs take the full mask. With 3
  // pairs the mask is binary 111; if just pair 1 was written, the result is 101, which means pairs
  // 0 and 2 are silent.
  const uint64_t all = pairs >= 64 ? ~uint64_t(0) : (uint64_t(1) << pairs) - 1;
  return all & ~mOutputPairsWritten.load(std::memory_order_relaxed);
}

// Pairs from 64 up have no bit in the mask and read as not written.
bool TPlayerEngine::IsOutputPairWritten(int32_t pair) const {
  return pair >= 0 && pair < 64 &&
         (mOutputPairsWritten.load(std::memory_order_relaxed) >> pair & 1) != 0;
}

void TPlayerEngine::MarkOutputPairWritten(int32_t pair) {
  if (pair >= 0 && pair < 64) {
    // An atomic OR, so marks set by several threads at the same time do not erase each other.
    // ProcessBlock clears the mask at the start of a host block.
    mOutputPairsWritten.fetch_or(uint64_t(1) << pair, std::memory_order_relaxed);
  }
}

// Resizing may move the copies that the input pointers refer to. The pointers are therefore nulled
// and the generation set to 0, a value PointAtBuffers never accepts as a match, so the next block
// points them anew.
void TPlayerEngine::ResizeInputs(int32_t pairs, int32_t frames) {
  pairs = std::max(0, pairs);
  mPointedGeneration = 0;
  for (int side = 0; side < 2; ++side) {
    mInputPointers[side].SetSize(pairs);
    mInputPointers[side].Fill(nullptr);
    mInputCopies[side].SetSize(pairs);
    for (TChannel& channel : mInputCopies[side]) {
      channel.SetSize(std::max(0, frames));
      channel.Fill(0.0f);
    }
  }
}

// Usage flags and the list of used pairs come out empty; UpdateOutputPairUsage has to follow to
// fill them, as both callers see to.
void TPlayerEngine::ResizeOutputs(int32_t pairs) {
  pairs = std::max(0, pairs);
  mPointedGeneration = 0;
  mOutputPairUsed.SetSize(pairs);
  mOutputPairUsed.Fill(0);
  mUsedOutputPairs.ClearCount();
  mUsedOutputPairs.Reserve(pairs);
  // Until a block says otherwise, every pair may hold sound.
  mOutputPairsWritten.store(~uint64_t(0), std::memory_order_relaxed);
  mOutputLocks.SetSize(pairs);
  for (int side = 0; side < 2; ++side) {
    mOutputPointers[side].SetSize(pairs);
    mOutputPointers[side].Fill(nullptr);
  }
}

void TPlayerEngine::OnNumInputsChanged(int32_t pairs) { ResizeInputs(pairs, BlockSize()); }

void TPlayerEngine::OnNumOutputsChanged(int32_t pairs) {
  TThreadManager* threads = TThreadManager::Instance();
  // On the GUI thread the document's routings are fitted to the new count first, and the wait lets
  // the audio side take these changes before the pair arrays are resized below.
  if (threads && threads->IsCurrentThread(kThreadRoleGui)) {
    mpSong->FitOutputRoutings(pairs);
    if (TThreadCommunicator* communicator = Communicator()) {
      communicator->WaitUntilProcessed(kThreadRoleAudio);
    }
  }
  // An unchanged count keeps the present pointers and locks.
  if (pairs == mOutputPairUsed.Size()) {
    return;
  }
  ResizeOutputs(pairs);
  UpdateOutputPairUsage();
}

namespace {

// Built once per rate off the audio thread; the owners of filters look the
// set of their rate up without a lock.
void BuildFilterTables(int32_t rate) {
  TFilterBank1Tables::ForRate(rate);
  TFilterBank2Tables::ForRate(rate);
}

}  // namespace

// Away from the audio thread, and while that role is active, the change is posted as a command, so
// the counter is never re-timed in the middle of a block. In other cases nothing else is running
// blocks in that role, or this is the audio thread itself, and the rate is applied directly.
void TPlayerEngine::OnSampleRateChanged(int32_t rate) {
  TThreadManager* threads = TThreadManager::Instance();
  TThreadCommunicator* communicator = Communicator();
  if (threads && communicator && !threads->IsCurrentThread(kThreadRoleAudio) &&
      threads->IsRoleActive(kThreadRoleAudio)) {
    // The audio thread re-times itself between two blocks; the filters find
    // the tables of the rate built.
    BuildFilterTables(rate);
    TPtr<TCommand> request(new TSetSampleRateRequest(rate));
    TPtr<TCommand> redirector(new TPlayerEngineCommands::TTransportRedirector(this, request.Get()));
    communicator->PostCommand(kThreadRoleAudio, redirector.Get());
    return;
  }
  ApplySampleRate(rate);
}

// Also called by ApplySampleRate with an unchanged size, so it must cope with being given the
// current value.
void TPlayerEngine::OnBlockSizeChanged(int32_t frames) {
  if (TRewireMaster* master = TRewireMaster::Instance()) {
    master->EngineBlockSizeChanged(frames);
  }
  mpPlayerSong->SetBlockSize(frames);
  mpMixer->SetBlockSize(frames);
  ResizeInputs(NumInputs(), frames);
}

// Keeps the musical position across the change. Say a tick lasts 918.75 frames at 44100 Hz and the
// counter stands at tick 2, frame 459.375: ofTick is 0.5. At 48000 Hz a tick lasts 1000 frames, so
// the position becomes 2.5 * 1000 = 2500 frames into the line.
void TPlayerEngine::ApplySampleRate(int32_t rate) {
  // The former state is remembered and put back at the end, so a call made while the engine is
  // already configuring does not clear the flag too early.
  const bool wasBusy = mBusyConfiguring.exchange(true);
  TTickTimeCounter& counter = *mpTickTimeCounter;
  const int32_t tick = counter.Tick();
  // A tick length of zero would make the division meaningless; the position then falls on the
  // start of the tick.
  const double ofTick =
      counter.FramesPerTick() > 0.0 ? counter.FramePosition() / counter.FramesPerTick() : 0.0;
  counter.Setup(UsesNewTiming(), mTicksPerLine, mLinesPerBeat, mSongTempo, mCurrentTempo,
                mAdjustVstTempoWithTPL, rate, mpPlayerSong->ShuffleSwitch(),
                mpPlayerSong->ShuffleAmounts());
  counter.SetFramePosition((double(tick) + ofTick) * counter.FramesPerTick());
  PublishLineTiming();
  PublishTimeInfo();
  BuildFilterTables(rate);
  mpPlayerSong->SetSampleRate(rate);
  OnBlockSizeChanged(BlockSize());
  mpPdc->RecomputeAll();
  mTempoChanged = true;
  mBusyConfiguring = wasBusy;
}

// ---- one block

[[gnu::hot]] void TPlayerEngine::ProcessBlock(const TAudioInputChannels& inputsLeft,
                                              const TAudioInputChannels& inputsRight,
                                              const TAudioOutputChannels& outputsLeft,
                                              const TAudioOutputChannels& outputsRight,
                                              int32_t frames, TAudioTimeInfo* info) {
  // A host that sends more than the block size it announced gets its block
  // in parts of that size: the input copies hold no more.
  const int32_t part = BlockSize() > 0 ? BlockSize() : frames;
  // Cleared once for the whole host block and not per part, so that a pair written in any part
  // counts as written at the end.
  mOutputPairsWritten.store(0, std::memory_order_relaxed);
  if (frames > 0 && frames <= part) [[likely]] {
    RenderBlock(inputsLeft, inputsRight, outputsLeft, outputsRight, 0, frames, info);
    return;
  }
  // The loop's state needs a frame the usual single part does without.
  const auto renderInParts = [&, part, frames, info]() __attribute__((noinline)) {
    // With a block size of 512 and 1200 frames sent, the parts start at 0, 512 and 1024 and hold
    // 512, 512 and 176 frames. The time info describes the start of the host's block, so just the
    // first part gets it.
    for (int32_t offset = 0; offset < frames; offset += part) {
      RenderBlock(inputsLeft, inputsRight, outputsLeft, outputsRight, offset,
                  std::min(part, frames - offset), offset == 0 ? info : nullptr);
    }
  };
  renderInParts();
}

[[gnu::hot]] void TPlayerEngine::RenderBlock(const TAudioInputChannels& inputsLeft,
                                             const TAudioInputChannels& inputsRight,
                                             const TAudioOutputChannels& outputsLeft,
                                             const TAudioOutputChannels& outputsRight,
                                             int32_t offset, int32_t frames, TAudioTimeInfo* info) {
  // Nothing thrown while a block is made may travel into the driver's callback. The block is given
  // up at the point of the exception and reported.
  try {
    mLoadMeter.Start();
    WakeMidiOutput();
    if (TRewireSlave* slave = TRewireSlave::Instance()) {
      slave->ProcessPanelMessages();
    }
    // A running render keeps its own song position, so neither the host nor a transport master may
    // move it.
    if (info && !mRendering) {
      if (mPluginMode) {
        FollowHostTransport(*info, frames);
      } else {
        FollowTransportMaster(*info, frames);
      }
    }
    mpPlayerSong->RetryPendingChanges();
    // Commands for the block start run before the sequencer, so that the first line of the block
    // already sees their effect.
    mBlockStartQueue.ExecuteAll();
    // Before the sequencer: its notes wait the compensation offsets.
    mpPdc->ApplyPending();
    // The block's time runs from the load meter's start: one reading fewer.
    mBlockTimer = mLoadMeter.Timer();
    mSubChunkOffset = 0;
    PublishTimeInfo(TSystemTime::kBlockStart);

    // Every line and tick of the part is sequenced before its first sample is rendered. Events
    // meant for later frames wait in the render scheduler, where RunRenderLoop picks them up at
    // their offsets.
    RunSequencer(frames);
    // Marks that no sequencer walk is under way; within RunSequencer the offset counts from 0 up.
    mSubChunkOffset = -1;

    // The mixer gets valid pointers and cleared outputs from this call, so it has to come before
    // Prepare.
    PointAtBuffers(inputsLeft, inputsRight, outputsLeft, outputsRight, offset, frames);
    mpMixer->Prepare(frames);
    RunRenderLoop(frames);

    mSubChunkOffset = 0;
    PublishTimeInfo(TSystemTime::kKept);
    // Only the auto panic reads the load: without it the block's end needs
    // no clock. Turned on again, it starts from an empty meter.
    if (mAutoPanicIsOn) {
      if (!mLoadMetered) {
        mLoadMeter.Reset();
      }
      mLoadMeter.Stop(frames, SampleRate(), mExtraMilliseconds);
      if (!mRendering && !mOfflineRendering) {
        CheckAutoPanic(frames);
      }
    }
    mLoadMetered = mAutoPanicIsOn;
    // Cleared even when the meter is off, so that the command time of old blocks does not pile up
    // and count once it is turned on.
    mExtraMilliseconds = 0.0f;
  } catch (...) {
    ReportUnhandledException("AUDIO");
  }
}

// Cuts the block so that no chunk reaches past a tick. With 1000 frames left and the next tick 300
// away, the first chunk holds at most 300 frames, fewer if a scheduled command lies before that.
// The loop moves on by what the scheduler returns.
[[gnu::hot]] void TPlayerEngine::RunSequencer(int32_t frames) {
  TTickTimeCounter& counter = *mpTickTimeCounter;
  int32_t remaining = frames;
  while (remaining > 0) {
    // Positions are fractional, so a line or tick begins on the first whole frame at or after its
    // exact time, which leaves less than one frame on the counter.
    if (counter.Tick() == 0 && counter.FramePosition() < 1.0) {
      ProcessLineStart();
    }
    // Tested again after the line start, because the commands run there may have moved the
    // position.
    if (counter.FramePosition() < 1.0) {
      ProcessTickStart();
    }
    // While this is set, SendCommand runs a command on the spot. Queueing it would delay it to the
    // next sub-chunk, as this one's queue is just being emptied.
    mInCommandPhase = true;
    mSubChunkQueue.ExecuteAll();
    int32_t untilTick = counter.FramesToNextTick();
    // A tick that is due now or lies past the block gives no usable limit; the chunk may then take
    // all the remaining frames.
    if (untilTick <= 0 || untilTick > remaining) {
      untilTick = remaining;
    }
    const int32_t chunk = mpSequencerScheduler->Process(untilTick);
    mInCommandPhase = false;
    if (mpSequencerProbe) {
      mpSequencerProbe->SubChunk(mSubChunkOffset, chunk);
    }
    mpPlayerSong->ProcessFrames(chunk);
    // The counter is updated while the song stands still or the precount runs too, with the flag
    // off. Lines and ticks therefore keep coming when stopped, and commands queued for a line
    // start still get their turn.
    counter.Update(mPlaying && !mPrecountRunning, chunk);
    mSubChunkOffset += chunk;
    remaining -= chunk;
  }
}

// The order matters: stale song times are refreshed first, then queued commands may change
// position or state, then a needed chase brings the tracks up to date, and just then is the line
// played.
[[gnu::hot]] void TPlayerEngine::ProcessLineStart() {
  if (mpSequencerProbe) {
    mpSequencerProbe->LineStart(mSubChunkOffset);
  }
  RefreshDirtySongTime();
  mLineStartQueue.ExecuteAll();
  if (mChaseNeeded) {
    Chase(true);
  }
  if (mPlaying) {
    PlayingLineStart();
  } else {
    ++mIdleLines;
    mpAutoseek->Cancel();
  }
  if (TPlayerRecordManager* recorder = mpPlayerSong->RecordManager()) {
    // The precount counts as not playing for the recorder, so it does not pass for song lines. The
    // offset is kept from going below 0 because -1 stands for no running walk.
    recorder->OnLineStart(mLine, mPlaying && !mPrecountRunning, std::max(mSubChunkOffset, 0));
  }
  mpPlayerSong->BroadcastLineStart();
  SendSongPositionPointer();
}

// Live notes are handled before the tracks' own tick. Tracks are left out while a precount length
// is set, yet the MIDI clock step is reached in every case.
[[gnu::hot]] void TPlayerEngine::ProcessTickStart() {
  if (mpSequencerProbe) {
    mpSequencerProbe->TickStart(mSubChunkOffset, mpTickTimeCounter->Tick());
  }
  if (TNoteOnOffInputHandler* input = TNoteOnOffInputHandler::Instance()) {
    input->OnTickStart(mpTickTimeCounter->Tick());
  }
  mpPlayerSong->BroadcastTickStart();
  if (mPlaying && mPrecountLength == 0) {
    ProcessTickForAllTracks();
  }
  SendMidiClock();
}

[[gnu::hot]] void TPlayerEngine::PointAtBuffers(const TAudioInputChannels& inputsLeft,
                                                const TAudioInputChannels& inputsRight,
                                                const TAudioOutputChannels& outputsLeft,
                                                const TAudioOutputChannels& outputsRight,
                                                int32_t offset, int32_t frames) {
  // Lists of the generation the pointers were made for point where they
  // did (a new block size or pair count makes them anew): only the inputs
  // that go through a copy are copied again.
  const uint64_t generation = outputsLeft.mGeneration;
  if (generation == mPointedGeneration && offset == 0 && generation != 0 &&
      outputsRight.mGeneration == generation && inputsLeft.mGeneration == generation &&
      inputsRight.mGeneration == generation) [[likely]] {
    // Visits the set bits alone: countr_zero gives the lowest set bit and pairs & (pairs - 1)
    // removes it. For binary 1010 that means pair 1, then pair 3.
    for (uint64_t pairs = mCopiedInputPairs; pairs != 0; pairs &= pairs - 1) {
      PointAtInputPair(std::countr_zero(pairs), inputsLeft, inputsRight, 0, frames);
    }
  } else {
    RepointBuffers(inputsLeft, inputsRight, outputsLeft, outputsRight, offset, frames);
  }
  // A host may give one buffer for both sides: cleared twice, harmlessly.
  const int32_t outputs = mOutputPointers[0].Size();
  // Clearing has to follow the input copies made above: where the host shares a buffer between
  // input and output, the input samples would be lost otherwise.
  ZeroFloatBuffers(mOutputPointers[0].Data(), outputs, frames);
  ZeroFloatBuffers(mOutputPointers[1].Data(), outputs, frames);
}

// Outputs are pointed first, since PointAtInputPair compares each input with them to find shared
// buffers.
void TPlayerEngine::RepointBuffers(const TAudioInputChannels& inputsLeft,
                                   const TAudioInputChannels& inputsRight,
                                   const TAudioOutputChannels& outputsLeft,
                                   const TAudioOutputChannels& outputsRight, int32_t offset,
                                   int32_t frames) {
  const int32_t outputs = mOutputPointers[0].Size();
  PointAtOutputs(mOutputPointers[0].Data(), outputs, outputsLeft, offset);
  PointAtOutputs(mOutputPointers[1].Data(), outputs, outputsRight, offset);
  const int32_t inputs = mInputPointers[0].Size();
  uint64_t copied = 0;
  for (int32_t pair = 0; pair < inputs; ++pair) {
    // The call comes first in the condition, so a pair past 63 is still pointed although the mask
    // has no bit for it. With more than 64 inputs the generation stays 0 below, and the full path
    // runs for every block.
    if (PointAtInputPair(pair, inputsLeft, inputsRight, offset, frames) && pair < 64) {
      copied |= uint64_t(1) << pair;
    }
  }
  // Pointers moved by an offset are made anew by the next block too.
  mPointedGeneration = offset == 0 && inputs <= 64 ? outputsLeft.mGeneration : 0;
  mCopiedInputPairs = copied;
}

// A host may hand any output's buffer to any input, not only its own pair's.
bool TPlayerEngine::IsOutputBuffer(const float* buffer) const {
  if (!buffer) {
    return false;
  }
  for (const auto& side : mOutputPointers) {
    for (const float* output : side) {
      if (output == buffer) {
        return true;
      }
    }
  }
  return false;
}

bool TPlayerEngine::PointAtInputPair(int32_t pair, const TAudioInputChannels& inputsLeft,
                                     const TAudioInputChannels& inputsRight, int32_t offset,
                                     int32_t frames) {
  // Inputs the host shares with an output are copied before the outputs
  // are cleared; inputs it does not give read as silence.
  const float* left = pair < inputsLeft.mCount ? inputsLeft.mpChannels[pair] + offset : nullptr;
  const float* right = pair < inputsRight.mCount ? inputsRight.mpChannels[pair] + offset : nullptr;
  TChannel& copyLeft = mInputCopies[0][pair];
  TChannel& copyRight = mInputCopies[1][pair];
  // The copies hold BlockSize() frames, the length ProcessBlock limits its parts to.
  const bool fits = copyLeft.Size() >= frames;
  const bool shared = IsOutputBuffer(left) || IsOutputBuffer(right);
  const bool copies = fits && (shared || !left || !right);
  // True just when real samples are copied. Silence needs no renewal while the lists stay the
  // same, so the caller repeats pairs with this result alone. If one side of a pair is not given,
  // both sides read as silence.
  const bool copiesSamples = copies && left && right;
  if (copies) {
    if (copiesSamples) {
      CopyStereoFloatBuffers(left, right, copyLeft.Data(), copyRight.Data(), frames);
    } else {
      // Whole, so that longer blocks of the same lists read silence too.
      ZeroFloatBuffer(copyLeft.Data(), copyLeft.Size());
      ZeroFloatBuffer(copyRight.Data(), copyRight.Size());
    }
    left = copyLeft.Data();
    right = copyRight.Data();
  }
  mInputPointers[0][pair] = left;
  mInputPointers[1][pair] = right;
  return copiesSamples;
}

// Every render chunk takes it: kept in the loop.
inline void TPlayerEngine::TakeVoiceTiming() {
  const TVoiceTimingInputs inputs{LinesPerBeat(), TicksPerLine(), FramesPerLine(),
                                  PlaybackSampleRate(),
                                  mpPlayerSong->GlobalSongData().mPlaybackEngineVersion.Value()};
  // Making the timing anew is left out as long as tempo, rate and engine version stay the same,
  // which makes the usual chunk cost one comparison.
  if (!(inputs == mVoiceTimingInputs)) {
    MakeVoiceTiming(inputs);
  }
  mVoiceTimingTaken = true;
}

[[gnu::hot]] void TPlayerEngine::RunRenderLoop(int32_t frames) {
  int32_t remaining = frames;
  while (remaining > 0) {
    // The scheduler runs what is due and returns the frames up to the next render command, so that
    // a command takes effect at a chunk's first sample.
    const int32_t chunk = mpRenderScheduler->Process(remaining);
    TPlayerRecordManager* recorder = mpPlayerSong->RecordManager();
    // Nothing is recorded while rendering. The recorder comes before the mixer, and so does the
    // ReWire rendering of the same chunk.
    if (recorder && !mRendering && !mOfflineRendering) {
      recorder->ProcessBlock(chunk);
    }
    if (TRewireMaster* master = TRewireMaster::Instance()) {
      master->RenderDevices(chunk);
    }
    {
      // Nothing the tracks do moves the timing while they render.
      const TScopeExit untake([this] { mVoiceTimingTaken = false; });
      TakeVoiceTiming();
      mpMixer->Render(chunk);
    }
    if (mpSequencerProbe) {
      mpSequencerProbe->RenderChunk(frames - remaining, chunk);
    }
    WakeMidiOutput();
    remaining -= chunk;
    // After the last chunk the pointers stay as they are, so a block rendered in one chunk keeps
    // its generation and the next block can take the quick path.
    if (remaining > 0) {
      AdvanceBuffers(chunk);
      AdvanceTimeInfo(chunk);
    }
  }
}

// Makes both variants at once: index 0 without compatibility, index 1 with it. The inputs are
// stored last, as the key TakeVoiceTiming compares with.
void TPlayerEngine::MakeVoiceTiming(const TVoiceTimingInputs& inputs) {
  for (const bool compatibility : {false, true}) {
    mVoiceTiming[compatibility ? 1 : 0] = TPlayerVoiceTiming::Make(
        compatibility, double(inputs.mLinesPerBeat), double(inputs.mTicksPerLine),
        inputs.mFramesPerLine, double(inputs.mSampleRate), inputs.mEngineVersion);
  }
  mVoiceTimingInputs = inputs;
}

void TPlayerEngine::AdvanceBuffers(int32_t frames) {
  // The pointers no longer match the start of the host's buffers, so the next block has to point
  // them again. Null entries stand for pairs not given and stay null.
  mPointedGeneration = 0;
  for (int side = 0; side < 2; ++side) {
    for (const float*& input : mInputPointers[side]) {
      if (input) {
        input += frames;
      }
    }
    for (float*& output : mOutputPointers[side]) {
      if (output) {
        output += frames;
      }
    }
  }
}

void TPlayerEngine::WakeMidiOutput() {
  if (TMidiIO* midi = TMidiIO::Instance()) {
    midi->WakeOutputServer();
  }
}

// Scales by ticks per line against a base of 6: a tempo of 120 gives 60 at 12 ticks and 240 at 3.
// With the adjustment on and a factor other than 4, ticks is set to 6, which leaves the tempo as
// it was. Zero or fewer ticks return it unscaled, avoiding a division by zero.
float TPlayerEngine::ScaleOldTimingTempo(float tempo, int32_t ticksPerLine) const {
  int32_t ticks = ticksPerLine;
  if (mAdjustVstTempoWithTPL && TGlobalSongData::TplFactor(ticksPerLine, true) != 4) {
    ticks = 6;
  }
  return ticks > 0 ? tempo * 6.0f / float(ticks) : tempo;
}

// ---- command routing

void TPlayerEngine::SendCommand(TCommand* command, int32_t frameOffset) {
  if (!command) {
    return;
  }
  TScopedAudioSpinLock lock(mCommandLock);
  if (frameOffset > 0) {
    mpSequencerScheduler->Schedule(command, frameOffset);
  } else if (!mInCommandPhase) {
    command->AddReference();
    mSubChunkQueue.Push(command);
  } else {
    command->AddReference();
    RunAndReleaseCommand(command);
  }
}

// Leaves the command for the next line start, even with the song stopped, since idle lines empty
// this queue too.
void TPlayerEngine::QueueLineCommand(TCommand* command) {
  if (!command) {
    return;
  }
  TScopedAudioSpinLock lock(mCommandLock);
  command->AddReference();
  mLineStartQueue.Push(command);
}

void TPlayerEngine::ScheduleRenderCommand(TCommand* command, int32_t frameOffset) {
  if (!command) {
    return;
  }
  TScopedAudioSpinLock lock(mRenderLock);
  // Rounds down to the grid: offset 100 becomes 100 - 100 % 16 = 96. An event can come up to 15
  // frames early but never late, and chunks do not get shorter than the grid for its sake.
  mpRenderScheduler->Schedule(command, frameOffset - frameOffset % kRenderGrid);
}

// Being the current player is not enough: the driver must run as well, or no block will come to
// empty the queues.
bool TPlayerEngine::IsActiveDriverPlayer() const {
  const TAudioIO* audio = TAudioIO::Instance();
  if (!audio || audio->CurrentPlayer() != this) {
    return false;
  }
  const TAudioIOArchitecture* driver = audio->CurrentDriver();
  return driver && driver->IsRunning();
}

void TPlayerEngine::RedirectToLineQueue(TCommand* command) {
  // Without a running driver or a render no line start will come, and the command would wait
  // without end. It is then run here, on the calling thread.
  if (!IsActiveDriverPlayer() && !mRendering) {
    command->AddReference();
    RunAndReleaseCommand(command);
    return;
  }
  command->AddReference();
  mLineStartQueue.Push(command);
}

// Works like RedirectToLineQueue, but the command waits for the next block and not for a line. It
// suits changes that must not depend on the musical position.
void TPlayerEngine::RedirectToBlockQueue(TCommand* command) {
  if (!IsActiveDriverPlayer() && !mRendering) {
    command->AddReference();
    RunAndReleaseCommand(command);
    return;
  }
  command->AddReference();
  mBlockStartQueue.Push(command);
}

// ---- output pairs

void TPlayerEngine::UpdateOutputPairUsage() {
  mOutputPairUsed.Fill(0);
  mUsedOutputPairs.ClearCount();
  const int32_t pairs = mOutputPairUsed.Size();
  // Can be called while the constructor is still building the player song, or with no outputs; the
  // list then stays empty.
  if (!mpPlayerSong || pairs == 0) {
    return;
  }
  // A routing past the pairs plays on the last one, which is then in use.
  for (int32_t i = 0; i < mpPlayerSong->TrackCount(); ++i) {
    const TPlayerTrack* pTrack = mpPlayerSong->Track(i);
    if (pTrack->OutputRoutingKind() == TPlayerTrack::kRoutesToPair) {
      // With 2 pairs, a track routed to pair 5 is clamped to index 1. The flags merge tracks that
      // share a pair, so each pair enters the list once and in rising order.
      mOutputPairUsed[std::clamp(pTrack->OutputPairIndex(), 0, pairs - 1)] = 1;
    }
  }
  for (int32_t pair = 0; pair < pairs; ++pair) {
    if (mOutputPairUsed[pair] != 0) {
      mUsedOutputPairs.Append(pair);
    }
  }
}

// The mixer's plan and the delay compensation both depend on the routing. Either may be missing
// while the constructor runs.
void TPlayerEngine::OnOutputRoutingChanged() {
  UpdateOutputPairUsage();
  if (mpMixer) {
    mpMixer->RequestReplan();
  }
  if (mpPdc) {
    mpPdc->RequestUpdate();
  }
}

void TPlayerEngine::OnTrackStateChanged(int32_t track) {
  const TPlayerTrack* pTrack = mpPlayerSong ? mpPlayerSong->Track(track) : nullptr;
  // A track that falls silent has its notes stopped; one that becomes audible asks the autoseek to
  // catch up with what should be sounding. An index without a track does nothing.
  if (pTrack && (pTrack->IsOff() || pTrack->IsMuted())) {
    mpPlayerSong->StopAllTrackNotes(track, 0, 0);
  } else if (pTrack) {
    mpAutoseek->Request(true);
  }
}

void TPlayerEngine::OnTrackDelayChanged(int32_t track) {
  if (mpPdc) {
    mpPdc->RequestTrackDelayUpdate();
  }
}

void TPlayerEngine::OnNoteColumnStateChanged(int32_t track, int32_t column, bool muted) {
  // A column that plays again is brought up to the song position.
  if (muted && mpPlayerSong) {
    mpPlayerSong->StopTrackNote(track, column, 0, false, 0);
  } else if (!muted) {
    mpAutoseek->Request(true);
  }
}

// ---- panics

void TPlayerEngine::StopAllInstrumentsAndEffects() {
  // Has to be read before mPlaying is cleared below, or the former state is lost.
  mWasPlayingBeforeStop = mPlaying;
  mAutoPanicAccumulator = 0.0f;
  // Pending work is thrown away, not run, so that no queued note sounds after the stop.
  mLineStartQueue.ReleaseAll();
  mBlockStartQueue.ReleaseAll();
  mSubChunkQueue.ReleaseAll();
  mpSequencerScheduler->Clear();
  mpRenderScheduler->Clear();
  // The song stops (the transport's stop comes with the transport).
  mPlaying = false;
  mpPlayerSong->ResetAll();
  if (TNoteOnOffInputHandler* input = TNoteOnOffInputHandler::Instance()) {
    input->ResetAllNotes();
  }

  // Scheduled after the schedulers were cleared, or it would be thrown out with the rest. The wait
  // is the longer of one block and the compensation latency: with 512 and 1000 frames it is 1000,
  // which the render grid turns into 992.
  TCommand* stop = new TPlayerEngineCommands::TStopAllInstrumentsAndEffects(this);
  if (stop) {
    TPtr<TCommand> held(stop);
    ScheduleRenderCommand(stop, std::max(BlockSize(), mpPdc->Latency()));
  }
}

void TPlayerEngine::CheckAutoPanic(int32_t frames) {
  // One panic at a time: until the last one has been dealt with, neither meter nor sum may build
  // up to another.
  if (mPendingAutoPanics.load() != 0) {
    mLoadMeter.Reset();
    mAutoPanicAccumulator = 0.0f;
    return;
  }
  const float load = mLoadMeter.AveragePercent();
  // Written as a negated comparison so that a NaN load also counts as not too high. One calm block
  // sets the sum back to zero, so just an unbroken overload leads to a panic.
  if (!(load > float(mAutoPanicCpuThreshold.Value()))) {
    mAutoPanicAccumulator = 0.0f;
    return;
  }
  mAutoPanicAccumulator += float(SampleRate()) * 0.001f * float(frames);
  if (mAutoPanicAccumulator > float(mAutoPanicTimeThreshold.Value())) {
    StopAllInstrumentsAndEffects();
    mLoadMeter.Reset();
    // Counted before the command is posted, so the GUI side cannot finish the panic before it has
    // been counted.
    mPendingAutoPanics.fetch_add(1);
    TCommand* panic = new TPlayerEngineCommands::TApplyAutoPanic(this);
    if (TThreadCommunicator* communicator = Communicator(); panic && communicator) {
      TPtr<TCommand> held(panic);
      communicator->PostCommand(kThreadRoleGui, panic);
    } else {
      // Nobody could be told: the watchdog must not stay idle for ever.
      TPtr<TCommand> dropped(panic);
      mPendingAutoPanics.fetch_sub(1);
    }
  }
}

namespace {

double SystemWaitNow() {
  // The timer starts at the first call, so the value means something just as a difference between
  // two calls.
  static const TMillisecondTimer sTimer;
  return double(sTimer.ElapsedMs());
}

void SystemWaitSleep(int32_t milliseconds) { SleepMs(milliseconds); }

TPlayerEngine::TWaitClock sWaitClock{&SystemWaitNow, &SystemWaitSleep};

}  // namespace

void TPlayerEngine::SetWaitClock(const TWaitClock& clock) {
  // A null entry selects the system's function, so an empty clock restores the normal behavior.
  sWaitClock = {clock.mpNow ? clock.mpNow : &SystemWaitNow,
                clock.mpSleep ? clock.mpSleep : &SystemWaitSleep};
}

// Posts the stop to the Audio role and waits for that command; with wait set it goes on until the
// devices have stopped as well, then restarts the plug-ins. Waiting on the Audio role means this
// is to be called from another thread.
void TPlayerEngine::Panic(bool wait) {
  mStartRequested = false;
  TThreadCommunicator* communicator = Communicator();
  if (!communicator) {
    return;
  }
  TPtr<TCommand> request(new TPanicRequest());
  communicator->PostCommand(kThreadRoleAudio, request.Get());
  communicator->WaitUntilProcessed(kThreadRoleAudio);
  if (!wait) {
    return;
  }
  // The devices stop in a block still to come; without running blocks
  // there is nothing to wait for.
  const double start = sWaitClock.mpNow();
  // Ends when no stop is pending, when the driver no longer plays this engine, or after 2000 ms by
  // the wait clock. The last two keep a stalled device from blocking the caller for good.
  while (TPlayerEngineCommands::TStopAllInstrumentsAndEffects::PendingCount() > 0 &&
         IsActiveDriverPlayer() && sWaitClock.mpNow() - start < 2000.0) {
    sWaitClock.mpSleep(5);
  }
  // Hosted plug-ins and external MIDI instruments get a clean start.
  RestartAllPlugins();
  if (TVelmoraSong* song = mpPlayerSong->Document()) {
    song->ForEachMidiGenerator(false);
  }
}

// ---- song time

void TPlayerEngine::ForwardPhraseColumnChange(int32_t instrument, int32_t phrase, int32_t column,
                                              int32_t value) {
  // The caller does not know which columns are playing the phrase, so each existing column player
  // on every track is asked. Columns without a player are skipped.
  for (int32_t t = 0; t < mpPlayerSong->TrackCount(); ++t) {
    const TPlayerTrack* track = mpPlayerSong->Track(t);
    for (int32_t c = 0; c < TPlayerTrack::kNoteColumns; ++c) {
      if (TPlayerTrackColumnPlayer* player = track->NoteColumnPlayer(c)) {
        player->StopPhraseSubColumn(instrument, phrase, column, value != 0);
      }
    }
  }
}

bool TPlayerEngine::LineMovesSongTime(const TPatternLine& line) {
  static constexpr TPatternLineCharPair kCommands[] = {
      kTempoCommand,          kLinesPerBeatCommand, kTicksPerLineCommand,
      MakeCharPair('Z', 'G'), kBreakCommand,        kDelayCommand};
  // Columns past the eighth are not looked at, so a tempo command there does not count.
  const int columns = std::min(line.EffectColumnCount(), kSongTimeColumns);
  for (int i = 0; i < columns; ++i) {
    const TPatternLineCharPair number = line.EffectColumn(i).mNumber.mValue;
    for (TPatternLineCharPair command : kCommands) {
      if (number == command) {
        return true;
      }
    }
  }
  return false;
}

void TPlayerEngine::OnPatternLineWritten(const TPatternLine* oldLine, const TPatternLine* newLine) {
  // The old line matters as much as the new one: deleting a tempo command moves the times of what
  // follows just as writing one does. Either pointer may be null and then counts as a line without
  // such commands.
  if (!(oldLine && LineMovesSongTime(*oldLine)) && !(newLine && LineMovesSongTime(*newLine))) {
    return;
  }
  // On the audio thread the caches can be marked right away; from elsewhere the marking travels as
  // a command, as the sequencer reads the flag at line starts.
  if (InThreadRole(kThreadRoleAudio)) {
    SetSongTimeCachesDirty();
    return;
  }
  if (TThreadCommunicator* communicator = Communicator()) {
    TPtr<TCommand> recalc(new TPlayerEngineCommands::TRecalcSongTimeCaches(this));
    communicator->PostCommand(kThreadRoleAudio, recalc.Get());
  }
}

// Marks the work and leaves it for later: ProcessLineStart refreshes the times, so many edits
// between two lines cost one recalculation.
void TPlayerEngine::SetSongTimeCachesDirty() {
  mSongTimeCachesDirty = true;
  mpPlayerSong->SongTime().Invalidate();
}

// ---- timing

int32_t TPlayerEngine::FramePositionInLine() const {
  const TTickTimeCounter& counter = *mpTickTimeCounter;
  // Whole ticks plus the part of the current one: at tick 3 and frame 100, with 918.75 frames per
  // tick, 2756.25 + 100 gives 2856 after cutting the fraction.
  return int32_t(double(counter.Tick()) * counter.FramesPerTick() + counter.FramePosition());
}

// Takes amounts in 256ths of a line: 128 on a line of 5512.5 frames gives 2756. Zero and negative
// amounts mean no delay.
int32_t TPlayerEngine::LineFractionToFrames(int32_t amount) const {
  if (amount <= 0) {
    return 0;
  }
  return int32_t(double(amount) / 256.0 * FramesPerLine());
}

// ---- what the song model asks

TSequenceRange TPlayerEngine::ClampLoopToSequence(int32_t sequenceLength) const {
  if (mSequenceLoopRange.IsEmpty() || sequenceLength <= 0) {
    return TSequenceRange();
  }
  const int32_t last = sequenceLength - 1;
  return TSequenceRange{std::clamp(mSequenceLoopRange.mFirst, 0, last),
                        std::clamp(mSequenceLoopRange.mLast, 0, last)};
}

// The request is carried out in the Audio role some time after this returns; without a
// communicator it is dropped.
void TPlayerEngine::PostUpdateAutomationState() {
  if (TThreadCommunicator* communicator = Communicator()) {
    TPtr<TCommand> request(new TUpdateAutomationStateRequest());
    communicator->PostCommand(kThreadRoleAudio, request.Get());
  }
}

}  // namespace velmora
