#pragma once

// What the file handling benchmarks share: the plug-in's world around one
// song, and paths and child processes of the bench's own files.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/text/String.h"
#include "foundation/threads/InstanceGlobals.h"
#include "model/song/PlexaSong.h"
#include "support/PeerRounds.h"

namespace velmora {

// The instance, the file handler and what it needs, with every dialog and
// information message suppressed; made once.
struct TBenchWorld {
  TBenchWorld();
  int32_t mIndex;
  std::optional<TScopedInstanceContext> mContext;
  TPtr<TPlexaSong> mpSong;
};
TBenchWorld& BenchWorld();

TString BenchPath(const std::string& path);
std::string BenchPathText(const TString& path);
// The plug-in's state restored from the bytes of an instrument file, as
// the plug-in document does it: through a temporary file.
bool RestoreChunk(const uint8_t* bytes, size_t size);
// Runs a program with its arguments; its exit code.
int RunBenchTool(const std::vector<std::string>& argv);

// Runs our load and the yardstick in turns, each first every other
// iteration, and reports both times and their ratio (ours / yardstick).
template <typename TLoad, typename TYardstick>
void CompareInTurns(benchmark::State& state, TLoad load, TYardstick yardstick) {
  using TClock = std::chrono::steady_clock;
  BenchWorld();
  double ours = 0;
  double theirs = 0;
  PeerRounds::TTurns turns;
  const char* failure = nullptr;
  const auto side = [&](auto& run, double& total, const char* message) {
    if (failure) return;
    const auto start = TClock::now();
    const bool ok = run();
    total += std::chrono::duration<double>(TClock::now() - start).count();
    if (!ok) failure = message;
  };
  for (auto _ : state) {
    turns.Run([&] { side(load, ours, "the handler's load failed"); },
              [&] { side(yardstick, theirs, "the yardstick failed"); });
    if (failure) {
      state.SkipWithError(failure);
      return;
    }
  }
  state.counters["load_ms"] = ours * 1000.0 / double(state.iterations());
  state.counters["yardstick_ms"] = theirs * 1000.0 / double(state.iterations());
  state.counters["ratio"] = ours / theirs;
}

}  // namespace velmora
