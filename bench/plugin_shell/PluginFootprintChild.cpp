// The fresh process of plugin_footprint_bench: a host of nothing but the C
// and C++ runtimes, so that the libraries the module pulls in are loaded
// (and timed) here, not found already mapped. It does one thing and prints
// its figures on a line of their own ("figures: ..."; the module logs to the
// same output), then quits without running destructors, as a host that is
// killed: closing is not measured. <spawned> is the monotonic clock in ns
// just before the bench started this process, so that fresh_ms counts from
// the process's start (its exec and the runtimes' loading) up to main, and
// then the timed steps, without the bench's own preparations (reading the
// chunk, copying SoundFonts).
//
//   plugin_footprint_child ours <module> <chunk> <instances> <notes> <spawned>
//     load_ms create_ms open_ms restore_ms MiB_per_instance libraries
//     module_MiB (what loading the module alone made resident)
//     lco_cpu_ms (CPU time until the first instance was open)
//     fresh_ms (from the process's start until the first instance was open)
//   plugin_footprint_child peer <soundfont> <instances> <spawned>
//     load_ms create_ms sfload_ms MiB_per_instance libraries module_MiB
//     lco_cpu_ms (CPU time until the first synth was made)
//     fresh_ms (from the process's start until the first synth had its
//     SoundFont loaded)
//
// The peer is FluidSynth's library, opened here as the module is, each
// synth loading the same sample from a one-sample SoundFont of its own.

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "e2e/host/PluginHost.h"
#include "support/BenchConfig.h"

namespace velmora {
namespace {

using namespace vst;
using PluginHost::Dispatch;
using TClock = std::chrono::steady_clock;

// A first start each time: preferences and logs of this child alone,
// removed when the figures are out.
std::optional<BenchConfig::TTemporaryConfigFolder> gChildConfig;

// The clock the bench read just before it started this process, and the
// start of main.
TClock::time_point gSpawned;
TClock::time_point gMain;

// From the process's start until main.
double StartMs() { return std::chrono::duration<double, std::milli>(gMain - gSpawned).count(); }

[[noreturn]] void QuitChild() {
  gChildConfig.reset();
  _exit(0);
}

double MsSince(TClock::time_point& start) {
  const TClock::time_point now = TClock::now();
  const double ms = std::chrono::duration<double, std::milli>(now - start).count();
  start = now;
  return ms;
}

// CPU time of all the process's threads: on a busy machine it tells the
// work apart from the waits.
double CpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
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

// The host's chunk is shared by every instance: a copy per call would count
// as the instances' memory where the heap keeps it after its free.
// openCpuMs: the process's CPU time once the instance is open.
TEffect* OpenInstance(PluginHost::TMainProc main, std::vector<char>& chunk, double* createMs,
                      double* openMs, double* restoreMs, double* openCpuMs) {
  TClock::time_point start = TClock::now();
  TEffect* effect = main(&PluginHost::HostCallback);
  if (!effect) return nullptr;
  *createMs += MsSince(start);
  Dispatch(effect, kEffOpen);
  Dispatch(effect, kEffSetSampleRate, 0, 0, nullptr, 48000.0f);
  Dispatch(effect, kEffSetBlockSize, 0, 256);
  *openMs += MsSince(start);
  *openCpuMs = CpuMs();
  Dispatch(effect, kEffSetChunk, 0, TIntPtr(chunk.size()), chunk.data());
  Dispatch(effect, kEffMainsChanged, 0, 1);
  *restoreMs += MsSince(start);
  return effect;
}

int OursChild(const std::string& modulePath, const std::string& chunkPath, int instances,
              int noteCount) {
  std::ifstream in(chunkPath, std::ios::binary);
  std::vector<char> chunk((std::istreambuf_iterator<char>(in)), {});
  if (chunk.empty()) return 1;
  const double host = ResidentMiB();
  const double startCpu = CpuMs();
  TClock::time_point start = TClock::now();
  PluginHost::TModule module(modulePath);
  if (!module.mpMain) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  const double loadMs = MsSince(start);
  const double before = ResidentMiB();
  double create = 0, open = 0, restore = 0, openCpu = 0, fresh = 0;
  std::vector<TEffect*> effects;
  for (int i = 0; i < instances; ++i) {
    double cpu = 0;
    effects.push_back(OpenInstance(module.mpMain, chunk, &create, &open, &restore, &cpu));
    if (!effects.back()) return 1;
    if (i == 0) {
      openCpu = cpu - startCpu;
      fresh = StartMs() + loadMs + create + open;
    }
  }
  if (noteCount > 0) {
    // Held notes over every key, the MIDI channels in turn, for a second.
    std::vector<TMidiEvent> notes;
    for (int i = 0; i < noteCount; ++i) {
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
  std::printf("figures: %f %f %f %f %f %d %f %f %f\n", loadMs, create, open, restore,
              grown / instances, MappedLibraries(), before - host, openCpu, fresh);
  std::fflush(stdout);
  QuitChild();
}

// FluidSynth's few calls, looked up as a host that opens it would.
struct TFluidSynth {
  void* (*mNewSettings)() = nullptr;
  int (*mSetInt)(void*, const char*, int) = nullptr;
  void* (*mNewSynth)(void*) = nullptr;
  int (*mSfLoad)(void*, const char*, int) = nullptr;
};

int PeerChild(const std::string& soundfontPath, int instances) {
  // A file of its own for each synth: FluidSynth's sample cache would
  // otherwise give all of them the one sample (ours hold one each).
  std::vector<std::string> paths;
  for (int i = 0; i < instances; ++i) {
    paths.push_back(soundfontPath + ".synth" + std::to_string(i));
    std::filesystem::copy_file(soundfontPath, paths.back(),
                               std::filesystem::copy_options::overwrite_existing);
  }
  const double host = ResidentMiB();
  const double startCpu = CpuMs();
  TClock::time_point start = TClock::now();
  void* library = dlopen("libfluidsynth.so.3", RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  TFluidSynth api;
  api.mNewSettings =
      reinterpret_cast<decltype(api.mNewSettings)>(dlsym(library, "new_fluid_settings"));
  api.mSetInt = reinterpret_cast<decltype(api.mSetInt)>(dlsym(library, "fluid_settings_setint"));
  api.mNewSynth = reinterpret_cast<decltype(api.mNewSynth)>(dlsym(library, "new_fluid_synth"));
  api.mSfLoad = reinterpret_cast<decltype(api.mSfLoad)>(dlsym(library, "fluid_synth_sfload"));
  if (!api.mNewSettings || !api.mSetInt || !api.mNewSynth || !api.mSfLoad) return 1;
  const double loadMs = MsSince(start);
  const double before = ResidentMiB();
  double create = 0, sfload = 0, createCpu = 0, fresh = 0;
  for (int i = 0; i < instances; ++i) {
    void* settings = api.mNewSettings();
    api.mSetInt(settings, "synth.reverb.active", 0);
    api.mSetInt(settings, "synth.chorus.active", 0);
    void* synth = api.mNewSynth(settings);
    if (!synth) return 1;
    create += MsSince(start);
    if (i == 0) createCpu = CpuMs() - startCpu;
    // FLUID_FAILED is -1.
    if (api.mSfLoad(synth, paths[size_t(i)].c_str(), 1) == -1) return 1;
    sfload += MsSince(start);
    // Like ours, without the sample: a synth made, its SoundFont not yet loaded.
    if (i == 0) fresh = StartMs() + loadMs + create;
  }
  const double grown = ResidentMiB() - before;
  for (const std::string& path : paths) std::remove(path.c_str());
  std::printf("figures: %f %f %f %f %d %f %f %f\n", loadMs, create, sfload, grown / instances,
              MappedLibraries(), before - host, createCpu, fresh);
  std::fflush(stdout);
  QuitChild();
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  velmora::gMain = velmora::TClock::now();
  velmora::gSpawned = velmora::TClock::time_point(
      std::chrono::nanoseconds(std::strtoll(argc > 2 ? argv[argc - 1] : "0", nullptr, 10)));
  velmora::gChildConfig.emplace("velmora-footprint-child");
  if (mode == "ours" && argc == 7) {
    return velmora::OursChild(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
  }
  if (mode == "peer" && argc == 5) return velmora::PeerChild(argv[2], std::atoi(argv[3]));
  std::fprintf(stderr,
               "usage: plugin_footprint_child ours <module> <chunk> <instances> <notes> <spawned>\n"
               "       plugin_footprint_child peer <soundfont> <instances> <spawned>\n");
  return 2;
}
