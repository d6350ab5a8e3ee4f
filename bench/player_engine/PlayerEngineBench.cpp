// One block of an engine with nothing to play, at 48 kHz and 64 frames into
// one output pair: the fixed cost of the block loop (queues, schedulers,
// tick cuts, buffer set-up, load meter and panic check). "ns_per_block" is
// the mean time of a block, "core_percent" that time against the block's
// 1.33 ms of audio. The idle song is a default song document (its master
// alone, or with the argument's sequencer tracks and one send track), its
// mixers installed, played by the mixer with no note sounding.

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
#include "model/devices/PlayerDspDeviceFactory.h"
#include "model/song/GlobalSongData.h"
#include "model/song/SongModelClasses.h"
#include "model/song/VelmoraSong.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/prefs/PlayerPrefs.h"
#include "player/instrument/SampleMixerDspDevice.h"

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

// The foundation, document core, the player's hooks and an engine, of its
// own song data or of a default song document.
class TRunningEngine {
 public:
  // Tracks below 0: no song document.
  explicit TRunningEngine(int32_t tracks = -1) : mIndex(CreateInstanceGlobals()) {
    mContext.emplace(mIndex);
    InitSystem();
    BeginSuppressDialogs();
    RegisterDocumentCoreClasses();
    InitPlayerSubsystems();
    // The audio thread alone, as the plug-in sets it before it builds an engine.
    TPlayerPrefs::Instance()->mNumberOfConcurrentAudioThreads = 1;
    TPlayerEngineSong* pSong = nullptr;
    if (tracks >= 0) {
      RegisterSongModelClasses();
      TVelmoraSongMixerDeviceFactory::Create();
      InstallMixerDspDevices();
      mpDocument = new TVelmoraSong();
      if (tracks > 0) {
        mpDocument->SetNumberOfTracks(tracks, 2);
      }
      pSong = new TVelmoraEngineSong(mpDocument.Get());
    } else {
      mpSong = new TBenchSong();
      pSong = mpSong.Get();
    }
    mpEngine = TPlayerEngine::Create(pSong, true);
    mpEngine->SetNumOutputs(1);
    mpEngine->SetBlockSize(kFrames);
    mpEngine->SetSampleRate(kSampleRate);
  }
  ~TRunningEngine() {
    TPlayerEngine::Destroy();
    if (mpDocument) {
      TVelmoraSongMixerDeviceFactory::Destroy();
    }
    ShutdownPlayerSubsystems();
    mpSong.Reset();
    mpDocument.Reset();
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
  TPtr<TVelmoraSong> mpDocument;
  TPlayerEngine* mpEngine = nullptr;
};

void RunBlocks(benchmark::State& state, int32_t tracks) {
  TRunningEngine running(tracks);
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

void BM_EmptyEngineBlock(benchmark::State& state) { RunBlocks(state, -1); }
BENCHMARK(BM_EmptyEngineBlock)->Unit(benchmark::kNanosecond);

void BM_IdleDefaultSongBlock(benchmark::State& state) { RunBlocks(state, int32_t(state.range(0))); }
BENCHMARK(BM_IdleDefaultSongBlock)->Arg(0)->Arg(8)->Unit(benchmark::kNanosecond);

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
