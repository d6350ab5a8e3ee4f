// What a host sees before the first note: the time to load the module,
// create and open an instance and restore an instrument of one 60 s
// stereo 44.1 kHz sample with setChunk, and the memory an instance with
// that sample holds (1 and 16 instances). Against FluidSynth's library
// creating a synth and loading the same sample from a one-sample SoundFont
// (its library is mapped with the bench, so its load time is not counted).
// Each measurement runs in a fresh child process of the bench, ours and
// the peer's in turn, the one that starts first changing round by round.
// Counters: the libraries each child maps ("ours_libraries",
// "peer_libraries"), the parts of ours in ms
// ("load_ms", "create_ms", "open_ms", "restore_ms"), their sum "ours_ms",
// "peer_ms", and "ratio" (ours over the peer's); for memory the resident
// growth per instance in MiB ("ours_MiB", "peer_MiB", "ratio") and the
// sample data's size in memory ("sample_MiB", 32-bit floats).
// BM_MemoryPerInstancePlaying: the same after each instance played 144
// notes for a second (ours only: the memory of voices that sounded).
//
//   plugin_footprint_bench [--module=path] [benchmark flags]

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "e2e/host/PluginHost.h"
#include "plugin_shell/InstrumentChunk.h"
#include "support/BenchConfig.h"
#include "support/OneSampleSoundfont.h"
#include "support/VoiceBench.h"

#if VELMORA_BENCH_FLUIDSYNTH
#include <fluidsynth.h>
#endif

namespace velmora {
namespace {

using namespace vst;
using PluginHost::Dispatch;
using TClock = std::chrono::steady_clock;

constexpr int32_t kRate = 44100;
constexpr int32_t kSeconds = 60;

std::string gSelf;
std::string gModulePath = VELMORA_PLUGIN_PATH;
std::string gChunkPath;
std::string gSoundfontPath;
// Notes each instance of ours plays before its memory is read.
int gNotes = 0;

double MsSince(TClock::time_point& start) {
  const TClock::time_point now = TClock::now();
  const double ms = std::chrono::duration<double, std::milli>(now - start).count();
  start = now;
  return ms;
}

double ResidentMiB() {
  long pages = 0;
  long resident = 0;
  if (FILE* file = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(file);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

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

std::vector<char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// The shared libraries mapped into this process, each counted once.
int MappedLibraries() {
  std::ifstream maps("/proc/self/maps");
  std::set<std::string> paths;
  std::string line;
  while (std::getline(maps, line)) {
    const size_t slash = line.find('/');
    if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) {
      paths.insert(line.substr(slash));
    }
  }
  return int(paths.size());
}

// ---- the children: each prints its figures on a line of their own
// (the module logs to the same output)

// The child's configuration folder; the child quits without destructors.
std::optional<BenchConfig::TTemporaryConfigFolder> gChildConfig;

[[noreturn]] void QuitChild() {
  gChildConfig.reset();
  _exit(0);
}

// The host's chunk is shared by every instance: a copy per call would count
// as the instances' memory where the heap keeps it after its free.
TEffect* OpenInstance(PluginHost::TMainProc main, std::vector<char>& chunk, double* createMs, double* openMs,
                      double* restoreMs) {
  TClock::time_point start = TClock::now();
  TEffect* effect = main(&PluginHost::HostCallback);
  if (!effect) return nullptr;
  *createMs += MsSince(start);
  Dispatch(effect, kEffOpen);
  Dispatch(effect, kEffSetSampleRate, 0, 0, nullptr, 48000.0f);
  Dispatch(effect, kEffSetBlockSize, 0, 256);
  *openMs += MsSince(start);
  Dispatch(effect, kEffSetChunk, 0, TIntPtr(chunk.size()), chunk.data());
  Dispatch(effect, kEffMainsChanged, 0, 1);
  *restoreMs += MsSince(start);
  return effect;
}

int OursChild(int instances) {
  std::vector<char> chunk = ReadFile(gChunkPath);
  TClock::time_point start = TClock::now();
  PluginHost::TModule module(gModulePath);
  if (!module.mpMain) return 1;
  const double loadMs = MsSince(start);
  const double before = ResidentMiB();
  double create = 0, open = 0, restore = 0;
  std::vector<TEffect*> effects;
  for (int i = 0; i < instances; ++i) {
    effects.push_back(OpenInstance(module.mpMain, chunk, &create, &open, &restore));
    if (!effects.back()) return 1;
  }
  if (gNotes > 0) {
    // Held notes over every key, the MIDI channels in turn, for a second.
    std::vector<TMidiEvent> notes;
    for (int i = 0; i < gNotes; ++i) {
      notes.push_back(PluginHost::Midi(uint8_t(0x90 | (i / 120)), uint8_t(i % 120), 100, 0));
    }
    PluginHost::TEventList list(std::move(notes));
    PluginHost::TBlock block(256);
    for (TEffect* effect : effects) {
      Dispatch(effect, kEffProcessEvents, 0, 0, list.List());
      for (int i = 0; i < 48000 / 256; ++i) block.Process(effect, 256);
    }
  }
  const double grown = ResidentMiB() - before;
  std::printf("figures: %f %f %f %f %f %d\n", loadMs, create, open, restore, grown / instances,
              MappedLibraries());
  std::fflush(stdout);
  // The host quits here: closing is not measured.
  QuitChild();
}

int PeerChild(int instances) {
#if VELMORA_BENCH_FLUIDSYNTH
  // A file of its own for each synth: FluidSynth's sample cache would
  // otherwise give all of them the one sample (ours hold one each).
  std::vector<std::string> paths;
  for (int i = 0; i < instances; ++i) {
    paths.push_back(gSoundfontPath + ".synth" + std::to_string(i));
    std::filesystem::copy_file(gSoundfontPath, paths.back(),
                               std::filesystem::copy_options::overwrite_existing);
  }
  TClock::time_point start = TClock::now();
  const double before = ResidentMiB();
  for (int i = 0; i < instances; ++i) {
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (!synth || fluid_synth_sfload(synth, paths[size_t(i)].c_str(), 1) == FLUID_FAILED) return 1;
  }
  const double ms = MsSince(start);
  const double grown = ResidentMiB() - before;
  for (const std::string& path : paths) std::remove(path.c_str());
  std::printf("figures: %f %f %d\n", ms, grown / instances, MappedLibraries());
  std::fflush(stdout);
  QuitChild();
#else
  return 1;
#endif
}

// Runs the bench itself as a child; its figures, empty on failure.
std::vector<double> RunChild(const std::string& mode, int instances, int notes = 0) {
  const std::string command = gSelf + " --child=" + mode + " --module=" + gModulePath +
                              " --instances=" + std::to_string(instances) +
                              " --chunk=" + gChunkPath + " --soundfont=" + gSoundfontPath +
                              " --notes=" + std::to_string(notes);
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

// Ours and the peer's children, in turns (see PeerRounds).
std::pair<std::vector<double>, std::vector<double>> RunPair(PeerRounds::TTurns& turns,
                                                            int instances) {
  std::vector<double> our, their;
  turns.Run([&] { our = RunChild("ours", instances); },
            [&] { their = RunChild("peer", instances); });
  return {our, their};
}

// ---- the benchmarks

void BM_LoadCreateOpenRestore(benchmark::State& bench) {
  std::vector<double> parts(4, 0.0);
  double ours = 0, peer = 0, ourLibraries = 0, peerLibraries = 0;
  PeerRounds::TTurns turns;
  for (auto _ : bench) {
    const auto [our, their] = RunPair(turns, 1);
    if (our.size() != 6 || their.size() != 3) {
      bench.SkipWithError("a child failed");
      return;
    }
    for (size_t i = 0; i < 4; ++i) {
      parts[i] += our[i];
      ours += our[i];
    }
    peer += their[0];
    ourLibraries += our[5];
    peerLibraries += their[2];
  }
  const double n = double(bench.iterations());
  bench.counters["ours_libraries"] = ourLibraries / n;
  bench.counters["peer_libraries"] = peerLibraries / n;
  const char* names[] = {"load_ms", "create_ms", "open_ms", "restore_ms"};
  for (size_t i = 0; i < 4; ++i) bench.counters[names[i]] = parts[i] / n;
  bench.counters["ours_ms"] = ours / n;
  bench.counters["peer_ms"] = peer / n;
  bench.counters["ratio"] = peer > 0 ? ours / peer : 0.0;
}
BENCHMARK(BM_LoadCreateOpenRestore)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemoryPerInstance(benchmark::State& bench) {
  const int instances = int(bench.range(0));
  double ours = 0, peer = 0;
  PeerRounds::TTurns turns;
  for (auto _ : bench) {
    const auto [our, their] = RunPair(turns, instances);
    if (our.size() != 6 || their.size() != 3) {
      bench.SkipWithError("a child failed");
      return;
    }
    ours += our[4];
    peer += their[1];
  }
  const double n = double(bench.iterations());
  bench.counters["ours_MiB"] = ours / n;
  bench.counters["peer_MiB"] = peer / n;
  bench.counters["sample_MiB"] = double(kSeconds) * kRate * 2 * sizeof(float) / (1024.0 * 1024.0);
  bench.counters["ratio"] = peer > 0 ? ours / peer : 0.0;
}
BENCHMARK(BM_MemoryPerInstance)->Arg(1)->Arg(16)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemoryPerInstancePlaying(benchmark::State& bench) {
  const int instances = int(bench.range(0));
  double ours = 0;
  for (auto _ : bench) {
    const std::vector<double> our = RunChild("ours", instances, 144);
    if (our.size() != 6) {
      bench.SkipWithError("a child failed");
      return;
    }
    ours += our[4];
  }
  bench.counters["ours_MiB"] = ours / double(bench.iterations());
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
  const std::string child = VoiceBench::TakeFlag(argc, argv, "--child=");
  if (!child.empty()) {
    gChunkPath = VoiceBench::TakeFlag(argc, argv, "--chunk=");
    gSoundfontPath = VoiceBench::TakeFlag(argc, argv, "--soundfont=");
    const int instances = std::atoi(VoiceBench::TakeFlag(argc, argv, "--instances=").c_str());
    gNotes = std::atoi(VoiceBench::TakeFlag(argc, argv, "--notes=").c_str());
    gChildConfig.emplace("velmora-footprint-child");
    return child == "ours" ? OursChild(instances) : PeerChild(instances);
  }
  const BenchConfig::TTemporaryConfigFolder config("velmora-footprint-bench");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0) return 1;
  gSelf = self;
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
