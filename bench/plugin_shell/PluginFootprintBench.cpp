// What a host sees before the first note: the time to load the module,
// create and open an instance and restore an instrument of one 60 s
// stereo 44.1 kHz sample with setChunk, and the memory an instance with
// that sample holds (1 and 16 instances). Against FluidSynth's library
// loaded, creating a synth and loading the same sample from a one-sample
// SoundFont. Each measurement runs in a fresh process of its own
// (plugin_footprint_child, which maps nothing but the C and C++ runtimes
// before it opens the module or FluidSynth), ours and the peer's in turn,
// the one that starts first changing round by round; the counters are the
// rounds' medians.
// Counters: the libraries each child maps ("ours_libraries",
// "peer_libraries"), the parts of ours in ms ("load_ms", "create_ms",
// "open_ms", "restore_ms"), load + create + open "ours_lco_ms" against
// FluidSynth's load + new synth "peer_lco_ms" ("lco_ratio"), all of it
// "ours_ms" against the peer's with its SoundFont loaded "peer_ms"
// ("ratio"), the CPU time of all threads over load + create (+ open)
// ("ours_lco_cpu_ms", "peer_lco_cpu_ms": steadier on a busy machine); for memory the resident
// growth per instance in MiB
// ("ours_MiB", "peer_MiB", "ratio"), what loading the library alone made
// resident ("ours_module_MiB", "peer_module_MiB"), both together over the
// host's own memory ("ours_total_MiB", "peer_total_MiB") and the sample
// data's size in memory ("sample_MiB", 32-bit floats).
// BM_MemoryPerInstancePlaying: the same after each instance played 144
// notes for a second (ours only: the memory of voices that sounded).
//
//   plugin_footprint_bench [--module=path] [benchmark flags]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "plugin_shell/InstrumentChunk.h"
#include "support/BenchConfig.h"
#include "support/OneSampleSoundfont.h"
#include "support/VoiceBench.h"

namespace velmora {
namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kSeconds = 60;

std::string gModulePath = VELMORA_PLUGIN_PATH;
std::string gChunkPath;
std::string gSoundfontPath;

// A chord with vibrato and some noise, as music compresses.
VoiceBench::TLoopedSample MusicSample() {
  VoiceBench::TLoopedSample sample;
  const int32_t frames = kSeconds * kRate;
  sample.mRate = kRate;
  sample.mLoopEnd = uint32_t(frames);
  sample.mLeft.resize(size_t(frames));
  sample.mRight.resize(size_t(frames));
  uint32_t noise = 1;
  for (int32_t i = 0; i < frames; ++i) {
    const double t = double(i) / kRate;
    const double vibrato = 1.0 + 0.003 * std::sin(2 * M_PI * 5.0 * t);
    noise = noise * 1664525u + 1013904223u;
    const double n = double(noise >> 8) / double(1 << 24) - 0.5;
    const double chord = std::sin(2 * M_PI * 110.0 * vibrato * t) + 0.6 * std::sin(2 * M_PI * 277.2 * t);
    sample.mLeft[size_t(i)] = int16_t(std::lround(9000.0 * chord + 3000.0 * n));
    sample.mRight[size_t(i)] = int16_t(std::lround(8000.0 * chord * std::cos(t) + 3000.0 * n));
  }
  return sample;
}

// The figures each child prints.
constexpr size_t kOurFigures = 9;
constexpr size_t kPeerFigures = 8;

// Runs a fresh child process (plugin_footprint_child); its figures, empty
// on failure. The child counts its fresh_ms from the clock read here.
std::vector<double> RunChild(const std::string& mode, int instances, int notes = 0) {
  const auto quoted = [](const std::string& text) { return "'" + text + "'"; };
  const std::string arguments =
      mode == "ours" ? " ours " + quoted(gModulePath) + " " + quoted(gChunkPath) + " " +
                           std::to_string(instances) + " " + std::to_string(notes)
                     : " peer " + quoted(gSoundfontPath) + " " + std::to_string(instances);
  const auto spawned = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  const std::string command = quoted(VELMORA_FOOTPRINT_CHILD) + arguments + " " +
                              std::to_string(spawned.count());
  std::vector<double> figures;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return figures;
  char line[4096];
  while (std::fgets(line, sizeof(line), pipe)) {
    if (std::strncmp(line, "figures:", 8) != 0) continue;
    char* next = line + 8;
    for (char* end = nullptr;; next = end) {
      const double value = std::strtod(next, &end);
      if (end == next) break;
      figures.push_back(value);
    }
  }
  if (pclose(pipe) != 0) figures.clear();
  return figures;
}

// Ours and the peer's children, in turns (see PeerRounds); false, the
// benchmark skipped, when a child failed.
bool RunPair(benchmark::State& bench, PeerRounds::TTurns& turns, int instances,
             std::vector<double>& our, std::vector<double>& their) {
  turns.Run([&] { our = RunChild("ours", instances); },
            [&] { their = RunChild("peer", instances); });
  if (our.size() != kOurFigures || their.size() != kPeerFigures) {
    bench.SkipWithError("a child failed");
    return false;
  }
  return true;
}

// ---- the benchmarks

// The median of the rounds' values of one figure.
double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// Each figure's values, one a round, by counter name.
using TRounds = std::map<std::string, std::vector<double>>;

void ReportMedians(benchmark::State& bench, const TRounds& rounds) {
  for (const auto& [name, values] : rounds) bench.counters[name] = Median(values);
}

// What a host that only plays waits for in a process of its own: from the
// process's start until the first instance is open (ours: the module
// loaded, an instance made and opened), against FluidSynth's library
// loaded and a synth made; neither side has its sample yet.
// The iteration's time is ours ("ours_ms"); "peer_ms", and "speed_ratio"
// (the peer's time over ours: above 1 we are faster).
// Aims: under 150 ms, and within twice FluidSynth's ("speed_ratio" >= 0.5).
void BM_FreshProcessLoad(benchmark::State& bench) {
  TRounds rounds;
  PeerRounds::TTurns turns;
  for (auto _ : bench) {
    std::vector<double> our, their;
    if (!RunPair(bench, turns, 1, our, their)) return;
    bench.SetIterationTime(our[8] / 1000.0);
    rounds["ours_ms"].push_back(our[8]);
    rounds["peer_ms"].push_back(their[7]);
    rounds["speed_ratio"].push_back(their[7] / our[8]);
    rounds["ours_libraries"].push_back(our[5]);
    rounds["peer_libraries"].push_back(their[4]);
  }
  ReportMedians(bench, rounds);
}
// Five fresh processes a side, the first in turn.
BENCHMARK(BM_FreshProcessLoad)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

// Aims: load + create + open under 150 ms and within twice FluidSynth's
// load + create ("lco_ratio" <= 2).
void BM_LoadCreateOpenRestore(benchmark::State& bench) {
  TRounds rounds;
  PeerRounds::TTurns turns;
  for (auto _ : bench) {
    std::vector<double> our, their;
    if (!RunPair(bench, turns, 1, our, their)) return;
    rounds["load_ms"].push_back(our[0]);
    rounds["create_ms"].push_back(our[1]);
    rounds["open_ms"].push_back(our[2]);
    rounds["restore_ms"].push_back(our[3]);
    rounds["ours_lco_ms"].push_back(our[0] + our[1] + our[2]);
    rounds["ours_ms"].push_back(our[0] + our[1] + our[2] + our[3]);
    rounds["ours_libraries"].push_back(our[5]);
    rounds["peer_load_ms"].push_back(their[0]);
    rounds["peer_lco_ms"].push_back(their[0] + their[1]);
    rounds["peer_ms"].push_back(their[0] + their[1] + their[2]);
    rounds["peer_libraries"].push_back(their[4]);
    rounds["ours_lco_cpu_ms"].push_back(our[7]);
    rounds["peer_lco_cpu_ms"].push_back(their[6]);
    rounds["lco_ratio"].push_back((our[0] + our[1] + our[2]) / (their[0] + their[1]));
    rounds["ratio"].push_back((our[0] + our[1] + our[2] + our[3]) /
                              (their[0] + their[1] + their[2]));
  }
  ReportMedians(bench, rounds);
}
// Three fresh processes a side, the first in turn.
BENCHMARK(BM_LoadCreateOpenRestore)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Aim: the first instance with its sample (module included) within 10 MiB
// over the sample ("ours_total_MiB" <= "sample_MiB" + 10 for one instance).
void BM_MemoryPerInstance(benchmark::State& bench) {
  const int instances = int(bench.range(0));
  TRounds rounds;
  PeerRounds::TTurns turns;
  for (auto _ : bench) {
    std::vector<double> our, their;
    if (!RunPair(bench, turns, instances, our, their)) return;
    rounds["ours_MiB"].push_back(our[4]);
    rounds["ours_module_MiB"].push_back(our[6]);
    rounds["ours_total_MiB"].push_back(our[6] + our[4] * instances);
    rounds["peer_MiB"].push_back(their[3]);
    rounds["peer_module_MiB"].push_back(their[5]);
    rounds["peer_total_MiB"].push_back(their[5] + their[3] * instances);
    rounds["ratio"].push_back(their[3] > 0 ? our[4] / their[3] : 0.0);
  }
  ReportMedians(bench, rounds);
  bench.counters["sample_MiB"] = double(kSeconds) * kRate * 2 * sizeof(float) / (1024.0 * 1024.0);
}
BENCHMARK(BM_MemoryPerInstance)
    ->Arg(1)
    ->Arg(16)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MemoryPerInstancePlaying(benchmark::State& bench) {
  const int instances = int(bench.range(0));
  TRounds rounds;
  for (auto _ : bench) {
    const std::vector<double> our = RunChild("ours", instances, 144);
    if (our.size() != kOurFigures) {
      bench.SkipWithError("a child failed");
      return;
    }
    rounds["ours_MiB"].push_back(our[4]);
  }
  ReportMedians(bench, rounds);
  bench.counters["sample_MiB"] = double(kSeconds) * kRate * 2 * sizeof(float) / (1024.0 * 1024.0);
}
BENCHMARK(BM_MemoryPerInstancePlaying)
    ->Arg(1)
    ->Arg(16)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  using namespace velmora;
  if (const std::string module = VoiceBench::TakeFlag(argc, argv, "--module="); !module.empty()) {
    gModulePath = module;
  }
  const BenchConfig::TTemporaryConfigFolder config("velmora-footprint-bench");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const VoiceBench::TLoopedSample sample = MusicSample();
  const VoiceBench::TSoundfontFile soundfont(sample);
  gSoundfontPath = soundfont.Path();
  const std::vector<char> chunk = PluginBench::MakeInstrumentChunk(
      sample, false, TAudioTypes::TSampleInterpolationMode::kCubic);
  gChunkPath = soundfont.Path() + ".chunk";
  {
    std::ofstream out(gChunkPath, std::ios::binary);
    out.write(chunk.data(), std::streamsize(chunk.size()));
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(gChunkPath.c_str());
  return 0;
}
