#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "foundation/memory/ScopeExit.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/playback/PlayerPrefs.h"
#include "player/engine/EngineTestSupport.h"
#include "support/RealtimeProbe.h"

namespace velmora {

namespace {

using EngineTest::TCountingCommand;
using EngineTest::TEngineFixture;

constexpr int kWarmUpBlocks = 8;

// Made on the audio thread: keeps itself going every 100 frames and sends
// render-time and line-start commands of its own.
class TBusyCommand : public TCommand {
 public:
  void Execute() override {
    TPlayerEngine* engine = TPlayerEngine::Instance();
    ++mRuns;
    TPtr<TCommand> render(new TCountingCommand(mRenderRuns));
    engine->ScheduleRenderCommand(render.Get(), 40);
    TPtr<TCommand> line(new TCountingCommand(mLineRuns));
    engine->QueueLineCommand(line.Get());
    TPtr<TCommand> now(new TCountingCommand(mNowRuns));
    engine->SendCommand(now.Get(), 0);
    engine->SendCommand(this, 100);
  }


  int mRuns = 0;
  std::atomic<int> mRenderRuns{0};
  std::atomic<int> mLineRuns{0};
  std::atomic<int> mNowRuns{0};
};

// Blocks of 64 to 512 frames with commands, and settings changed on the
// GUI side between them: no block allocates, locks or calls the system,
// and neither do the drains of the Audio role's queue that bring the
// changes.
TEST_F(TEngineFixture, BlocksWithCommandsAndMirrorChangesStayRealtime) {
  mpEngine->SetSequencerProbe(nullptr);
  mpEngine->SetNumOutputs(2);
  mpEngine->SetBlockSize(512);
  TPlayerPrefs& prefs = *TPlayerPrefs::Instance();
  // The blocks run back to back, which the load meter reads as a full
  // load: an auto panic would clear the busy command's schedule.
  const int panicTime = prefs.mAutoPanicTimeThreshold;
  prefs.mAutoPanicTimeThreshold = std::numeric_limits<int>::max();
  const TScopeExit restore([&prefs, panicTime] { prefs.mAutoPanicTimeThreshold = panicTime; });
  const int32_t instance = CurrentInstanceIndex();
  TBusyCommand* busy = nullptr;
  std::vector<float> samples(4 * 512);
  float* left[] = {&samples[0], &samples[512]};
  float* right[] = {&samples[1024], &samples[1536]};

  auto run = [&](bool countDrains) {
    return TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
      TScopedInstanceContext context(instance);
      TScopedThreadRole role(kThreadRoleAudio);
      TThreadManager& threads = *TThreadManager::Instance();
      TThreadCommunicator& communicator = *TThreadCommunicator::Instance();
      if (!busy) {
        busy = new TBusyCommand();
        TPtr<TCommand> held(busy);
        held->AddReference();  // the test's own
        mpEngine->SendCommand(busy, 1);
      }
      for (int block = 0; block < 300; ++block) {
        {
          // The GUI's side, not counted.
          threads.SetCurrentThreadInfo({kThreadRoleGui, -1});
          prefs.mMetronomeVolume = float(block) / 300.0f;
          prefs.mAutoPanicCpuThreshold = 80 + block % 10;
          mpSong->GlobalSongData().SignatureNumerator() = 3 + block % 4;
          mpSong->GlobalSongData().BeatsPerMin() = block % 2 ? 140.0f : 96.0f;
          mpSong->GlobalSongData().LinesPerBeat() = block % 2 ? 8 : 4;
          threads.SetCurrentThreadInfo({kThreadRoleAudio, -1});
        }
        // The first blocks warm up what runs once only (the sanitizers'
        // type caches among it).
        const bool counted = block >= kWarmUpBlocks;
        if (counted && countDrains) probe.Begin();
        communicator.ProcessCommands();
        if (counted && countDrains) probe.End();
        const int32_t frames = 64 << (block % 4);
        if (counted && !countDrains) probe.Begin();
        mpEngine->Process({}, {}, {left, 2}, {right, 2}, frames, nullptr);
        if (counted && !countDrains) probe.End();
      }
    });
  };

  const TRealtimeCounts blocks = run(false);
  EXPECT_EQ(blocks.mAllocations, 0u);
  EXPECT_EQ(blocks.mLocks, 0u);
  if (blocks.mSystemCallsWatched) {
    EXPECT_EQ(blocks.mSystemCalls, 0u);
  }
  const TRealtimeCounts drains = run(true);
  EXPECT_EQ(drains.mAllocations, 0u);
  if (drains.mSystemCallsWatched) {
    EXPECT_EQ(drains.mSystemCalls, 0u);
  }

  EXPECT_FLOAT_EQ(mpEngine->mMetronomeVolume.Value(), 299.0f / 300.0f);
  EXPECT_EQ(mpEngine->PlayerSong().GlobalSongData().mSignatureNumerator.Value(), 3 + 299 % 4);
  EXPECT_FLOAT_EQ(mpEngine->CurrentBpm(), 140.0f);
  EXPECT_GT(busy->mRuns, 1000);
  EXPECT_GT(busy->mRenderRuns, 1000);
  EXPECT_GT(busy->mNowRuns, 1000);
  EXPECT_GT(busy->mLineRuns, 10);
  busy->ReleaseReference();
}

}  // namespace

}  // namespace velmora
