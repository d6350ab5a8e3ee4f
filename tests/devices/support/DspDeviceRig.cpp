/*
 * Drives audio-side devices without an audio thread of its own. The fake engine keeps the rate,
 * block size and transport state and passes changes on to the chains registered with it. Once song
 * time has started, a song edit is made in the GUI role, drained into the player engine and copied
 * to its time records, and most such edits are then broadcast. Tempo, timing and position calls
 * therefore need StartSongTime first. Chain harnesses register themselves and must end before
 * their engine; the counting functions at the end measure what processing costs.
 */
#include "devices/support/DspDeviceRig.h"

#include <algorithm>

#include "dsp/library/CurveTables.h"
#include "dsp/library/Ramps.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/playback/PlayerPrefs.h"

namespace velmora {

namespace DeviceRig {

// The audio base fills the curve tables when the engine starts.
TFakeEngine::TFakeEngine() {
  InitCurveLookupTables();
  SetDspSampleRateFactor(mSampleRate);
}

// The engine goes first, then the commands still queued are run, and the subsystems shut down
// last. mpSong is a member and is released after this body, so the song outlives its engine. The
// ramp factor is process-wide and is set back for whatever test runs next.
TFakeEngine::~TFakeEngine() {
  if (mpEngine) {
    TPlayerEngine::Destroy();
    mpEngine = nullptr;
    DrainAudioRole();
    ShutdownPlayerSubsystems();
  }
  SetDspSampleRateFactor(44100);
}

// Keeps a plain pointer, so the chain must be released before it is destroyed. It gets the current
// settings at once, since changes made earlier were not sent to it.
void TFakeEngine::Drive(TPlayerDspDeviceChain* chain) {
  mChains.push_back(chain);
  chain->SetSampleRate(mSampleRate);
  chain->SetBlockSize(mBlockSize);
}

void TFakeEngine::Release(TPlayerDspDeviceChain* chain) {
  mChains.erase(std::remove(mChains.begin(), mChains.end(), chain), mChains.end());
}

// The rate is remembered as well as passed on, because chains, devices and a player engine that
// join later take it from mSampleRate.
void TFakeEngine::SetSampleRate(int32_t rate) {
  mSampleRate = rate;
  SetDspSampleRateFactor(rate);
  TScopedThreadRole role(kThreadRoleAudio);
  if (mpEngine) {
    mpEngine->SetSampleRate(rate);
  }
  for (TPlayerDspDeviceChain* pChain : mChains) {
    pChain->SetSampleRate(rate);
  }
}

void TFakeEngine::SetBlockSize(int32_t frames) {
  mBlockSize = frames;
  TScopedThreadRole role(kThreadRoleAudio);
  if (mpEngine) {
    mpEngine->SetBlockSize(frames);
  }
  for (TPlayerDspDeviceChain* pChain : mChains) {
    pChain->SetBlockSize(frames);
  }
}

// The position travels in the event alone; the player engine's own time records are not moved
// here.
void TFakeEngine::StartPlaying(double position) {
  mPlaying = true;
  TDeviceBroadcast event;
  event.mEvent = TDeviceBroadcast::kTransportStarted;
  event.mPosition = position;
  Broadcast(event);
}

void TFakeEngine::StopPlaying() {
  mPlaying = false;
  TDeviceBroadcast event;
  event.mEvent = TDeviceBroadcast::kTransportStopped;
  Broadcast(event);
}

// A second call returns at once and ignores its arguments, so a later tempo change has to go
// through SetTempo.
void TFakeEngine::StartSongTime(float bpm, int32_t linesPerBeat) {
  if (mpEngine) {
    return;
  }
  // Nothing waits for an Audio-role thread that the rig does not start.
  TThreadCommunicator::Instance()->SetWaitLimits(10000, 0);
  InitPlayerSubsystems();
  TPlayerPrefs::Instance()->mNumberOfConcurrentAudioThreads = 1;
  mpSong = new EngineTest::TTestSong();
  // Written straight into the song before the engine exists, so the engine starts with these
  // values and no drain is needed.
  mpSong->mpData->BeatsPerMin() = bpm;
  mpSong->mpData->LinesPerBeat() = linesPerBeat;
  mpEngine = TPlayerEngine::Create(mpSong.Get(), true);
  TScopedThreadRole role(kThreadRoleAudio);
  mpEngine->SetSampleRate(mSampleRate);
  mpEngine->SetBlockSize(mBlockSize);
  StoreTiming();
}

// What the engine's audio-time events leave in its time records.
void TFakeEngine::StoreTiming() {
  TScopedThreadRole role(kThreadRoleAudio);
  mpEngine->StoreTimeInfoTiming(mpEngine->SongBpm(), mpEngine->CurrentBpm(),
                                mpEngine->LinesPerBeat(), mpEngine->TicksPerLine(),
                                mpEngine->FramesPerLine());
}

// A change in the GUI role, which the engine takes in the Audio role.
void TFakeEngine::ChangeSong(const std::function<void(TGlobalSongData&)>& change) {
  {
    // The GUI role ends with this block, before the drain that lets the engine take the change.
    TScopedThreadRole role(kThreadRoleGui);
    change(*mpSong->mpData);
  }
  DrainAudioRole();
}

// The event carries the tempo read back from the engine, not the argument, so it must follow the
// drain inside ChangeSong.
void TFakeEngine::SetTempo(float bpm) {
  ChangeSong([bpm](TGlobalSongData& data) { data.BeatsPerMin() = bpm; });
  StoreTiming();
  TDeviceBroadcast event;
  event.mEvent = TDeviceBroadcast::kTempoChanged;
  event.mBpm = mpEngine->CurrentBpm();
  Broadcast(event);
}

void TFakeEngine::SetLinesPerBeat(int32_t lines) {
  ChangeSong([lines](TGlobalSongData& data) { data.LinesPerBeat() = lines; });
  BroadcastTiming();
}

void TFakeEngine::BroadcastTiming() {
  // The records are updated before the event goes out, so a device that reads them while handling
  // it finds the new timing.
  StoreTiming();
  TDeviceBroadcast event;
  event.mEvent = TDeviceBroadcast::kTimingChanged;
  event.mLinesPerBeat = mpEngine->LinesPerBeat();
  event.mTicksPerLine = mpEngine->TicksPerLine();
  Broadcast(event);
}

void TFakeEngine::SetTicksPerLine(int32_t ticks) {
  ChangeSong([ticks](TGlobalSongData& data) { data.TicksPerLine() = ticks; });
  BroadcastTiming();
}

// No event is sent, so the chains are not told; the new timing shows in the engine and its time
// records.
void TFakeEngine::SetPlaybackEngineVersion(int32_t version) {
  ChangeSong([version](TGlobalSongData& data) { data.PlaybackEngineVersion() = version; });
  StoreTiming();
}

void TFakeEngine::StartLine() {
  TDeviceBroadcast event;
  event.mEvent = TDeviceBroadcast::kLineStarted;
  Broadcast(event);
}

void TFakeEngine::StartTick() {
  TDeviceBroadcast event;
  event.mEvent = TDeviceBroadcast::kTickStarted;
  Broadcast(event);
}

void TFakeEngine::SetSongPosition(double frames, double beats) {
  {
    TScopedThreadRole role(kThreadRoleAudio);
    // Beats are kept in the time records alone, as the event below carries frames. Storing first
    // keeps the two in step for devices that read the records on hearing it.
    mpEngine->StoreTimeInfoPosition(frames, beats);
  }
  TDeviceBroadcast event;
  event.mEvent = TDeviceBroadcast::kPositionChanged;
  event.mPosition = frames;
  Broadcast(event);
}

double TFakeEngine::FramesPerLine() const { return mpEngine ? mpEngine->FramesPerLine() : 0.0; }

void TFakeEngine::Broadcast(const TDeviceBroadcast& event) {
  TScopedThreadRole role(kThreadRoleAudio);
  for (TPlayerDspDeviceChain* pChain : mChains) {
    pChain->Broadcast(event);
  }
}

void SetFromGui(TFilterDeviceParameter& parameter, float value) {
  {
    TScopedThreadRole role(kThreadRoleGui);
    parameter.SetValue(value);
  }
  DrainAudioRole();
}

void SetFromGui(TObservableBaseType<bool>& option, bool value) {
  {
    TScopedThreadRole role(kThreadRoleGui);
    option = value;
  }
  DrainAudioRole();
}

TChainHarness::TChainHarness(TFakeEngine& engine)
    : mEngine(engine), mpChain(new TPlayerDspDeviceChain(nullptr, 0, nullptr)) {
  mEngine.Drive(mpChain.Get());
}

// Runs before mpChain is released, so the engine is not left with a pointer to a chain that is
// gone.
TChainHarness::~TChainHarness() { mEngine.Release(mpChain.Get()); }

// The settings must follow the insertion, which gives the device values of its own that would
// otherwise win.
void TChainHarness::Add(TDspDevice* device) {
  mpChain->InsertDevice(device, mpChain->DeviceCount());
  // The chain gave it the settings of an engine that does not run here.
  TScopedThreadRole role(kThreadRoleAudio);
  device->SetSampleRate(mEngine.SampleRate());
  device->SetBlockSize(mEngine.BlockSize());
}

bool TChainHarness::Run(TBlock& block, bool input) {
  TScopedThreadRole role(kThreadRoleAudio);
  return mpChain->Process(input, block.Left(), block.Right(), block.Frames());
}

// Both passes make all the changes and process all the blocks, so each callback runs twice per
// round number and the second pass starts from the model state the first one left. Rounds 0 to 7
// are not counted: 72 rounds give 64 counted ones, and 8 or fewer give none.
TRealtimeRounds CountRealtimeRounds(int rounds, const std::function<void(int)>& change,
                                    const std::function<void(int)>& process) {
  constexpr int kWarmUpRounds = 8;
  const int32_t instance = CurrentInstanceIndex();
  auto run = [&](bool countDrains) {
    return TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
      TScopedInstanceContext context(instance);
      // Already in the Audio role, the rig's own role scopes change nothing.
      TScopedThreadRole audio(kThreadRoleAudio);
      for (int round = 0; round < rounds; ++round) {
        {
          // Leaving this scope returns the thread to the Audio role, in which the drain and the
          // processing below run.
          TScopedThreadRole role(kThreadRoleGui);
          change(round);
        }
        const bool counted = round >= kWarmUpRounds;
        // A pass counts either the drain or the processing, so a cost found in the figures can be
        // traced to one of them.
        if (counted && countDrains) probe.Begin();
        DrainAudioRole();
        if (counted && countDrains) probe.End();
        if (counted && !countDrains) probe.Begin();
        process(round);
        if (counted && !countDrains) probe.End();
      }
    });
  };
  TRealtimeRounds result;
  result.mBlocks = run(false);
  result.mDrains = run(true);
  return result;
}

void ExpectRealtime(const TRealtimeRounds& rounds) {
  EXPECT_EQ(rounds.mBlocks.mAllocations, 0u);
  EXPECT_EQ(rounds.mBlocks.mLocks, 0u);
  if (rounds.mBlocks.mSystemCallsWatched) {
    EXPECT_EQ(rounds.mBlocks.mSystemCalls, 0u);
  }
  // Locks are left out here because taking commands from the queue uses its own lock.
  EXPECT_EQ(rounds.mDrains.mAllocations, 0u);
  if (rounds.mDrains.mSystemCallsWatched) {
    EXPECT_EQ(rounds.mDrains.mSystemCalls, 0u);
  }
}

}  // namespace DeviceRig

}  // namespace velmora
