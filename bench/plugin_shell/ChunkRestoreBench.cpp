// Restoring the plug-in's state chunk as a host does: an instrument of
// about 100 MB of FLAC samples handed to an instance of the module (loaded
// with dlopen) with setChunk through its dispatcher, next to `flac -d`
// decoding the same FLAC files to WAV files, the two in turns. The
// counters give both rates in decoded bytes and the restore's rate as a
// share of flac's ("ratio", aim: 0.8 or more).
//
//   chunk_restore_bench [--module=path] [benchmark flags]

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "e2e/host/PluginHost.h"
#include "files/BenchWorld.h"
#include "files/FileHandler.h"
#include "files/FileKinds.h"
#include "foundation/files/File.h"
#include "foundation/formats/zip/ZipArchive.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/VelmoraInstrument.h"
#include "plugin_shell/InstrumentChunk.h"
#include "support/BenchConfig.h"
#include "support/PeerRounds.h"
#include "support/VoiceBench.h"

namespace velmora {

namespace {

constexpr int kSamples = 10;
constexpr int kSeconds = 115;
constexpr int kRate = 44100;

using TClock = std::chrono::steady_clock;
using PluginHost::Dispatch;

std::string gModulePath = VELMORA_PLUGIN_PATH;

std::string Folder() {
  const char* tmp = std::getenv("TMPDIR");
  static const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") +
                                    "/velmora-chunk-bench-" + std::to_string(getpid()) + "/";
  return folder;
}

struct TChunk {
  std::vector<uint8_t> mBytes;
  // The FLAC entries, extracted, and the decoded bytes they hold.
  std::vector<std::string> mFlacFiles;
  double mDecodedBytes = 0;
};

// Music-like samples (a chord with vibrato and some noise), 16-bit stereo,
// saved as the chunk once.
const TChunk& Chunk() {
  static const TChunk chunk = [] {
    TChunk made;
    std::filesystem::create_directories(Folder());
    TBenchWorld& world = BenchWorld();
    auto& instrument = static_cast<TVelmoraInstrument&>(*world.mpSong->SelectedInstrument());
    TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
    uint32_t noise = 1;
    for (int s = 0; s < kSamples; ++s) {
      TSample& sample = *generator.InsertSample(s, false, false, 0);
      const int frames = kSeconds * kRate;
      if (!sample.CreateSampleData(frames, 2, 16, kRate)) return made;
      float* left = sample.Buffer()->ChannelData(0);
      float* right = sample.Buffer()->ChannelData(1);
      for (int i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        const double vibrato = 1.0 + 0.003 * std::sin(2 * M_PI * 5.0 * t);
        noise = noise * 1664525u + 1013904223u;
        const double n01 = double(noise >> 8) / double(1 << 24) - 0.5;
        const double chord = std::sin(2 * M_PI * (110.0 + 20 * s) * vibrato * t) +
                             0.6 * std::sin(2 * M_PI * 277.2 * t) +
                             0.4 * std::sin(2 * M_PI * 329.6 * vibrato * t);
        left[i] = float(std::lround(9000.0 * chord + 3000.0 * n01));
        right[i] = float(std::lround(8000.0 * chord * std::cos(t) + 3000.0 * n01));
      }
      made.mDecodedBytes += double(frames) * 4;
    }
    const TDirectory temp = TDirectory::Temp();
    const TString name = ExtractFileName(TempFileName(temp, BenchPath(".xvmi")));
    if (!TFileHandler::Instance()->SaveInstrument(temp, name)) return made;
    std::ifstream in(BenchPathText(temp.Path() + name), std::ios::binary);
    made.mBytes.assign(std::istreambuf_iterator<char>(in), {});
    TZipArchive archive(temp.Path() + name);
    archive.Open(TZipArchive::kOpenForReading);
    for (int i = 0; i < archive.EntryCount(); ++i) {
      const TString entry = archive.GetEntry(i).mName;
      if (entry.EndsWith(BenchPath(".flac"))) {
        archive.ExtractEntryToFile(i, BenchPath(Folder()), false);
        made.mFlacFiles.push_back(Folder() + BenchPathText(ExtractFileName(entry)));
      }
    }
    archive.Close();
    TFile(temp.Path() + name).Delete();
    return made;
  }();
  return chunk;
}

// An opened instance of the module, as a host holds it.
class TModuleInstance {
 public:
  TModuleInstance() : mModule(gModulePath) {
    if (mModule.mpMain && (mpEffect = mModule.mpMain(&PluginHost::HostCallback))) {
      Dispatch(mpEffect, vst::kEffOpen);
      Dispatch(mpEffect, vst::kEffSetSampleRate, 0, 0, nullptr, 48000.0f);
      Dispatch(mpEffect, vst::kEffSetBlockSize, 0, 256);
    }
  }
  ~TModuleInstance() {
    if (mpEffect) Dispatch(mpEffect, vst::kEffClose);
  }
  TModuleInstance(const TModuleInstance&) = delete;
  TModuleInstance& operator=(const TModuleInstance&) = delete;

  vst::TEffect* Effect() const { return mpEffect; }
  void SetChunk(const std::vector<uint8_t>& bytes) {
    Dispatch(mpEffect, vst::kEffSetChunk, 0, vst::TIntPtr(bytes.size()),
             const_cast<uint8_t*>(bytes.data()));
  }

 private:
  PluginHost::TModule mModule;
  vst::TEffect* mpEffect = nullptr;
};

void BM_ChunkRestoreAndFlacDecode(benchmark::State& state) {
  const TChunk& chunk = Chunk();
  if (chunk.mFlacFiles.size() != size_t(kSamples) || RunBenchTool({"flac", "--version"}) != 0) {
    state.SkipWithError("the chunk could not be made or the flac program is missing");
    return;
  }
  TModuleInstance instance;
  if (!instance.Effect()) {
    state.SkipWithError("the module makes no instance");
    return;
  }
  // The first restore replaces the instance's empty instrument; every
  // later one replaces a restored instrument, as a host's does.
  instance.SetChunk(chunk.mBytes);
  double ours = 0;
  double flac = 0;
  bool decoded = true;
  PeerRounds::TTurns turns;
  for (auto _ : state) {
    turns.Run([&] { ours += PeerRounds::TimeOf([&] { instance.SetChunk(chunk.mBytes); }); },
              [&] {
                flac += PeerRounds::TimeOf([&] {
                  for (const std::string& file : chunk.mFlacFiles) {
                    decoded = decoded && RunBenchTool({"flac", "-d", "-s", "-f", "-o",
                                                       file + ".wav", file}) == 0;
                  }
                });
              });
    if (!decoded) {
      state.SkipWithError("flac failed");
      return;
    }
  }
  // The instrument, with its samples, is what the instance holds now.
  if (PluginBench::Chunk(instance.Effect()).size() * 10 < chunk.mBytes.size() * 9) {
    state.SkipWithError("the chunk did not restore");
    return;
  }
  const double bytes = chunk.mDecodedBytes * double(state.iterations());
  state.counters["chunk_MB"] = double(chunk.mBytes.size()) / 1e6;
  state.counters["restore_MB/s"] = bytes / ours / 1e6;
  state.counters["flac_MB/s"] = bytes / flac / 1e6;
  state.counters["ratio"] = flac / ours;
}

BENCHMARK(BM_ChunkRestoreAndFlacDecode)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

}  // namespace velmora

int main(int argc, char** argv) {
  const velmora::BenchConfig::TTemporaryConfigFolder config("velmora-chunk-restore-bench");
  if (const std::string module = velmora::VoiceBench::TakeFlag(argc, argv, "--module=");
      !module.empty()) {
    velmora::gModulePath = module;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
