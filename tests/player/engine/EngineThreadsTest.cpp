#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/Lock.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/playback/PlayerEngineAccess.h"
#include "model/song/GlobalSongData.h"
#include "player/engine/AudioSpinLock.h"
#include "player/engine/EngineTestSupport.h"
#include "player/engine/devices/DspDeviceTestSupport.h"
#include "player/engine/devices/TrackMixerDspDevice.h"

namespace velmora {

namespace {

using EngineTest::TCountingCommand;
using EngineTest::TDriverFixture;
using EngineTest::TEngineFixture;

TEST(AudioSpinLock, ExcludesOtherThreadsAndLetsItsHolderInAgain) {
  TAudioSpinLock lock;
  int64_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        TScopedAudioSpinLock outer(lock);
        TScopedAudioSpinLock inner(lock);
        EXPECT_TRUE(lock.IsHeldByCaller());
        ++counter;
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(counter, 80000);
  EXPECT_FALSE(lock.IsHeldByCaller());
}

// The mixer's workers send into the engine's schedulers and queues at the
// same time; the spin guards keep each of them whole.
TEST_F(TEngineFixture, AudioWorkersSendCommandsAtTheSameTime) {
  mpEngine->SetSequencerProbe(nullptr);
  std::atomic<int> runs{0};
  const int32_t instance = CurrentInstanceIndex();
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      TScopedInstanceContext context(instance);
      TThreadManager::Instance()->RegisterAudioSlaveThread();
      for (int i = 0; i < 200; ++i) {
        TPtr<TCommand> scheduled(new TCountingCommand(runs));
        mpEngine->SendCommand(scheduled.Get(), 1 + (i + t) % 300);
        TPtr<TCommand> rendered(new TCountingCommand(runs));
        mpEngine->ScheduleRenderCommand(rendered.Get(), 16 + (i * 16) % 400);
        TPtr<TCommand> atLine(new TCountingCommand(runs));
        mpEngine->QueueLineCommand(atLine.Get());
      }
      TThreadManager::Instance()->UnregisterAudioSlaveThread();
    });
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
  RenderBlock(512);
  EXPECT_EQ(runs.load(), 3 * 4 * 200);
}

// Another instance's mixer widens its block at 44.1 kHz on its audio thread
// while this engine moves through rates: the tables of each new rate are
// built beside the ones the mixer reads, never over them, so it sounds as
// it does undisturbed.
TEST_F(TEngineFixture, ARateChangeLeavesTheFiltersOfAnotherRateAlone) {
  TPtr<TTrackMixerDevice> model(new TTrackMixerDevice());
  model->mpSurround->SetValue(100.0f);
  const DspTest::TBlock input = DspTest::RandomBlock(128, 11);
  const auto render = [&input](TPlayerTrackMixerDspDevice& mixer, std::vector<float>& output) {
    DspTest::TBlock block = input;
    mixer.Process(block.Left(), block.Right(), 128);
    output.insert(output.end(), block.mLeft.begin(), block.mLeft.end());
    output.insert(output.end(), block.mRight.begin(), block.mRight.end());
  };
  TPtr<TPlayerTrackMixerDspDevice> playing(new TPlayerTrackMixerDspDevice(model.Get()));
  ASSERT_EQ(44100, playing->mWidthFilterLeft->Tables().Rate());
  std::atomic<bool> changed{false};
  TThreadEvent started;
  std::vector<float> output;
  int blocks = 0;
  std::thread audio([&] {
    while (blocks < 64 || !changed) {
      render(*playing, output);
      if (++blocks == 4) started.Signal();
    }
  });
  started.Wait(-1);
  for (int32_t rate : {22050, 32000, 88200, 96000, 176400, 44100}) {
    mpEngine->SetSampleRate(rate);
  }
  changed = true;
  audio.join();
  TPtr<TPlayerTrackMixerDspDevice> undisturbed(new TPlayerTrackMixerDspDevice(model.Get()));
  std::vector<float> expected;
  for (int i = 0; i < blocks; ++i) render(*undisturbed, expected);
  EXPECT_TRUE(expected == output);
}

TEST_F(TDriverFixture, ARateChangeFromTheGuiRetimesTheRunningEngine) {
  TThreadEvent ready;
  TThreadEvent go;
  TThreadEvent done;
  const int32_t instance = CurrentInstanceIndex();
  std::thread audio([&] {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    std::vector<float> samples(4 * 512);
    float* left[] = {&samples[0], &samples[512]};
    float* right[] = {&samples[1024], &samples[1536]};
    ready.Signal();
    go.Wait(-1);
    for (int block = 0; block < 3; ++block) {
      TThreadCommunicator::Instance()->ProcessCommands();
      mpEngine->Process({}, {}, {left, 2}, {right, 2}, 512, nullptr);
    }
    done.Signal();
  });
  ready.Wait(-1);
  mpEngine->SetSampleRate(48000);
  EXPECT_EQ(mpEngine->TickTimeCounter().SampleRate(), 44100);
  go.Signal();
  done.Wait(-1);
  audio.join();
  EXPECT_EQ(mpEngine->TickTimeCounter().SampleRate(), 48000);
  EXPECT_DOUBLE_EQ(mpEngine->FramesPerTick(), 500.0);
}

// Renders blocks of 64 frames into two output pairs on a thread of its own
// acting in the Audio role, each after what other roles posted, and runs
// afterBlock after each. It runs once the constructor returns.
class TAudioThread {
 public:
  TAudioThread(TPlayerEngine& engine, int blocks, std::function<void()> afterBlock = {})
      : mThread([this, &engine, blocks, afterBlock, instance = CurrentInstanceIndex()] {
          TScopedInstanceContext context(instance);
          TScopedThreadRole role(kThreadRoleAudio);
          std::vector<float> samples(4 * 64);
          float* left[] = {&samples[0], &samples[64]};
          float* right[] = {&samples[128], &samples[192]};
          mReady.Signal();
          for (int block = 0; block < blocks; ++block) {
            TThreadCommunicator::Instance()->ProcessCommands();
            engine.Process({}, {}, {left, 2}, {right, 2}, 64, nullptr);
            if (afterBlock) {
              afterBlock();
            }
          }
          mDone = true;
        }) {
    mReady.Wait(-1);
  }
  ~TAudioThread() { Join(); }
  TAudioThread(const TAudioThread&) = delete;
  TAudioThread& operator=(const TAudioThread&) = delete;

  bool Done() const { return mDone; }
  void Join() {
    if (mThread.joinable()) {
      mThread.join();
    }
  }

 private:
  TThreadEvent mReady;
  std::atomic<bool> mDone{false};
  std::thread mThread;  // last: it uses the members above
};

// The song model asks the engine for its tempo and playing state on the GUI
// role while the audio thread changes them.
TEST_F(TDriverFixture, TheGuiReadsTempoAndPlayingWhileTheAudioThreadChangesThem) {
  // Queued to the Audio role, which takes it over inside the first block.
  mpSong->GlobalSongData().BeatsPerMin() = 140.0f;
  TPlayerEngineAccess* access = TPlayerEngineAccess::Instance();
  float seen = 0.0f;
  {
    TAudioThread audio(*mpEngine, 400, [this] { mpEngine->StopAllInstrumentsAndEffects(); });
    // At least one read, also when the audio thread's blocks are all done
    // before this thread runs again.
    do {
      seen += access->CurrentBpm() + float(access->IsPlaying()) + float(access->TicksPerLine());
    } while (!audio.Done());
  }
  EXPECT_GT(seen, 0.0f);
  EXPECT_FLOAT_EQ(mpEngine->CurrentBpm(), 140.0f);
}

// The pattern editor follows the playing line and the song saves the loop
// coefficient on the GUI role while the audio thread plays along.
TEST_F(TDriverFixture, TheGuiReadsThePlayingLineWhileTheAudioThreadPlays) {
  mpSong->GlobalSongData().BeatsPerMin() = 999.0f;
  TPlayerEngineAccess* access = TPlayerEngineAccess::Instance();
  int64_t seen = 0;
  {
    TAudioThread audio(*mpEngine, 400, [this, started = false]() mutable {
      if (!started) {
        mpEngine->StartPlaying(0, 0, true);
        started = true;
      }
    });
    do {
      seen += access->PlayingLineInPattern() + access->LoopCoefficient() + int(access->IsPlaying());
    } while (!audio.Done());
  }
  EXPECT_GT(seen, 0);
  EXPECT_TRUE(mpEngine->IsPlaying());
  EXPECT_GT(mpEngine->PlayingLineInPattern(), 0);
}

// Sample loading asks the engine for its lines per beat on the GUI role
// while this thread changes the song's tempo and timing and the audio
// thread retimes its tick counter for them: the audio side reads only its
// own copies of the song's values, never the document being written.
TEST_F(TDriverFixture, TheGuiReadsLinesPerBeatWhileTheAudioThreadRetimes) {
  TGlobalSongData& data = mpSong->GlobalSongData();
  TPlayerEngineAccess* access = TPlayerEngineAccess::Instance();
  int changes = 0;
  bool inRange = true;
  {
    TAudioThread audio(*mpEngine, 400);
    for (int read = 0; !audio.Done() || read == 0; ++read) {
      // Bounded, so that the Audio role's queue stays finite; unpaced, so
      // that nothing orders the writes after the audio thread's reads.
      if (changes < 1000) {
        data.BeatsPerMin() = changes % 2 ? 140.0f : 96.0f;
        data.LinesPerBeat() = changes % 2 ? 8 : 4;
        data.TicksPerLine() = changes % 2 ? 6 : 12;
        ++changes;
      }
      const int32_t lines = access->LinesPerBeat();
      inRange = inRange && lines >= 1 && lines <= 32;
    }
  }
  EXPECT_TRUE(inRange);
  EXPECT_GT(changes, 0);
  DrainAudioRole();
  EXPECT_FLOAT_EQ(mpEngine->CurrentBpm(), data.BeatsPerMin().Value());
  EXPECT_EQ(access->LinesPerBeat(), data.LinesPerBeat().Value());
  data.LinesPerBeat() = 6;
  DrainAudioRole();
  EXPECT_EQ(access->LinesPerBeat(), 6);
}

}  // namespace

}  // namespace velmora
