// One block of an engine with nothing to play, at 48 kHz and 64 frames into
// one output pair: the fixed cost of the block loop (queues, schedulers,
// tick cuts, buffer set-up, load meter and panic check). "ns_per_block" is
// the mean time of a block, "core_percent" that time against the block's
// 1.33 ms of audio.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "document/nodes/DocumentNode.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemInit.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadManager.h"
#include "model/song/GlobalSongData.h"
#include "player/engine/PlayerEngine.h"

namespace velmora {
namespace {

constexpr int32_t kSampleRate = 48000;
constexpr int32_t kFrames = 64;

std::string Root() {
  const char* tmp = std::getenv("TMPDIR");
  static const std::string root = std::string(tmp && *tmp ? tmp : "/tmp") +
                                  "/velmora-engine-bench-" + std::to_string(getpid()) + "/";
  return root;
}

class TBenchSong : public TPlayerEngineSong {
 public:
  TBenchSong() : mpData(new TGlobalSongData()) { mpData->BeatsPerMin() = 120.0f; }
  TGlobalSongData& GlobalSongData() override { return *mpData; }

 private:
  TPtr<TGlobalSongData> mpData;
};

// The foundation, document core, the player's hooks and an engine.
class TRunningEngine {
 public:
  TRunningEngine() : mIndex(CreateInstanceGlobals()) {
    mContext.emplace(mIndex);
    InitSystem();
    BeginSuppressDialogs();
    RegisterDocumentCoreClasses();
    InitPlayerSubsystems();
    mpSong = new TBenchSong();
    mpEngine = TPlayerEngine::Create(mpSong.Get(), true);
    mpEngine->SetNumOutputs(1);
    mpEngine->SetBlockSize(kFrames);
    mpEngine->SetSampleRate(kSampleRate);
  }
  ~TRunningEngine() {
    TPlayerEngine::Destroy();
    ShutdownPlayerSubsystems();
    mpSong.Reset();
    UnregisterDocumentCoreClasses();
    EndSuppressDialogs();
    ShutdownSystem();
    mContext.reset();
    DestroyInstanceGlobals(mIndex);
  }

  TPlayerEngine& Engine() { return *mpEngine; }

 private:
  int32_t mIndex;
  std::optional<TScopedInstanceContext> mContext;
  TPtr<TBenchSong> mpSong;
  TPlayerEngine* mpEngine = nullptr;
};

void BM_EmptyEngineBlock(benchmark::State& state) {
  TRunningEngine running;
  TPlayerEngine& engine = running.Engine();
  std::vector<float> left(kFrames), right(kFrames);
  float* outputsLeft[] = {left.data()};
  float* outputsRight[] = {right.data()};
  TScopedThreadRole role(kThreadRoleAudio);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    engine.Process({}, {}, {outputsLeft, 1}, {outputsRight, 1}, kFrames, nullptr);
    benchmark::DoNotOptimize(left.data());
  }
  const double elapsedNs = double(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
          .count());
  const double perBlock = elapsedNs / double(std::max<int64_t>(1, state.iterations()));
  const double blockNs = 1.0e9 * double(kFrames) / double(kSampleRate);
  state.counters["ns_per_block"] = perBlock;
  state.counters["core_percent"] = 100.0 * perBlock / blockNs;
}
BENCHMARK(BM_EmptyEngineBlock)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  // The engine's log and preferences go below a temporary folder, never
  // into the user's.
  std::filesystem::create_directories(velmora::Root());
  setenv("XDG_CONFIG_HOME", velmora::Root().c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(velmora::Root());
  return 0;
}
