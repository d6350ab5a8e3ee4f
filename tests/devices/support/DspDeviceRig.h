#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "model/devices/DeviceTestSupport.h"
#include "player/engine/EngineTestSupport.h"
#include "player/engine/devices/DspDeviceTestSupport.h"
#include "player/engine/devices/PlayerDspDeviceChain.h"
#include "support/RealtimeProbe.h"

namespace velmora {

namespace DeviceRig {

using DspTest::TBlock;

// The engine as the audio side of a device sees it: the sample rate (with
// the process-wide ramp factor), the block size and the transport. It
// hands each change to the chains it drives; made and destroyed at
// 44100 Hz. With song time started, a player engine of a song of its own
// is the instance's engine: devices made from then on read its tempo,
// frames per line and position, and the fake engine moves them.
class TFakeEngine {
 public:
  TFakeEngine();
  ~TFakeEngine();
  TFakeEngine(const TFakeEngine&) = delete;
  TFakeEngine& operator=(const TFakeEngine&) = delete;

  // From now until Release, the chain hears every change.
  void Drive(TPlayerDspDeviceChain* chain);
  void Release(TPlayerDspDeviceChain* chain);
  void SetSampleRate(int32_t rate);
  void SetBlockSize(int32_t frames);
  void StartPlaying(double position = 0.0);
  void StopPlaying();

  // ---- song time
  // Makes the engine, at the fake engine's rate and block size, with 12
  // ticks per line; it lives until the fake engine ends.
  void StartSongTime(float bpm = 120.0f, int32_t linesPerBeat = 4);
  // The song's tempo or lines per beat: the engine re-times (its time
  // records too), and the chains hear the change.
  void SetTempo(float bpm);
  void SetLinesPerBeat(int32_t lines);
  void SetTicksPerLine(int32_t ticks);
  // The song's playback engine version (timing before 3 counts every tick
  // at the song's ticks per line).
  void SetPlaybackEngineVersion(int32_t version);
  // The engine's sequencer reaching a line or a tick start.
  void StartLine();
  void StartTick();
  // The engine's position (frames and beats) jumps there; the chains hear
  // it in frames.
  void SetSongPosition(double frames, double beats);
  // Null before song time starts.
  TPlayerEngine* Engine() const { return mpEngine; }
  double FramesPerLine() const;

  int32_t SampleRate() const { return mSampleRate; }
  int32_t BlockSize() const { return mBlockSize; }
  bool IsPlaying() const { return mPlaying; }

 private:
  void Broadcast(const TDeviceBroadcast& event);
  void BroadcastTiming();
  void StoreTiming();
  void ChangeSong(const std::function<void(TGlobalSongData&)>& change);

  int32_t mSampleRate = 44100;
  int32_t mBlockSize = 256;
  bool mPlaying = false;
  std::vector<TPlayerDspDeviceChain*> mChains;
  TPtr<EngineTest::TTestSong> mpSong;
  TPlayerEngine* mpEngine = nullptr;
};

// Model changes delivered as the engine delivers them: a subscription
// hands over the current value at once (kind 0); a change made in the GUI
// role arrives with kind 3 when the Audio role next runs its commands,
// which these do before they return.
void SetFromGui(TFilterDeviceParameter& parameter, float value);
void SetFromGui(TObservableBaseType<bool>& option, bool value);
using DspTest::DrainAudioRole;

// One track's chain of devices, driven by the fake engine and run block by
// block through the devices' wrapper, gates included.
class TChainHarness {
 public:
  explicit TChainHarness(TFakeEngine& engine);
  ~TChainHarness();
  TChainHarness(const TChainHarness&) = delete;
  TChainHarness& operator=(const TChainHarness&) = delete;

  // Appends the device, set to the engine's rate and block size.
  void Add(TDspDevice* device);
  // In place, in the Audio role. input false tells the chain that nothing
  // arrives; true when a device processed or input came.
  bool Run(TBlock& block, bool input = true);

  TPlayerDspDeviceChain& Chain() { return *mpChain; }

 private:
  TFakeEngine& mEngine;
  TPtr<TPlayerDspDeviceChain> mpChain;
};

// What the Audio role did over the counted rounds: processing, and taking
// the changes made in the GUI role (the command queue's own lock aside).
struct TRealtimeRounds {
  TRealtimeCounts mBlocks;
  TRealtimeCounts mDrains;
};

// Rounds of: change (GUI role, not counted), the Audio role taking the
// changes, process (Audio role), each given the round. Run twice on a
// thread of their own, once counting the processing and once the taking;
// the first rounds warm up uncounted.
TRealtimeRounds CountRealtimeRounds(int rounds, const std::function<void(int)>& change,
                                    const std::function<void(int)>& process);

// None of the three while processing, no allocation or system call while
// taking the changes.
void ExpectRealtime(const TRealtimeRounds& rounds);

// A running device model, the fake engine and a chain, for each test.
class DspDeviceTest : public ::testing::Test {
 protected:
  TDeviceModelScope mModel;
  TFakeEngine mEngine;
  TChainHarness mChain{mEngine};
};

// DspDeviceTest with a model of the device under test; Build makes the
// audio side from the model as it stands and adds it to the chain.
template <typename TModel, typename TDsp>
class DspEffectTest : public DspDeviceTest {
 protected:
  TDsp& Build() {
    mpDsp = new TDsp(mpModel.Get());
    mChain.Add(mpDsp.Get());
    return *mpDsp;
  }

  TPtr<TModel> mpModel{new TModel()};
  TPtr<TDsp> mpDsp;
};

}  // namespace DeviceRig

}  // namespace velmora
