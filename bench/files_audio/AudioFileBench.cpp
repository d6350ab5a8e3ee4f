// Loading a long stereo 24-bit sample: frames per second through the audio
// file layer (WAV and FLAC, opened, decoded and converted to the engine's
// float channels), next to libFLAC decoding the same file on its own and to
// the `flac -d` command line program run as a separate process.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <FLAC/stream_decoder.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "files/audio/AudioFile.h"
#include "files/audio/WaveFile.h"
#include "foundation/system/ProcessLauncher.h"

namespace velmora {

namespace {

constexpr int kSeconds = 120;
constexpr int kRate = 44100;
constexpr int64_t kFrames = int64_t(kSeconds) * kRate;

std::string Folder() {
  const char* tmp = std::getenv("TMPDIR");
  static const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora-audio-bench-" +
                                    std::to_string(getpid()) + "/";
  return folder;
}

std::string WavPath() { return Folder() + "long.wav"; }
std::string FlacPath() { return Folder() + "long.flac"; }

int Run(const std::vector<std::string>& argv) {
  std::vector<const char*> args;
  for (const std::string& arg : argv) args.push_back(arg.c_str());
  args.push_back(nullptr);
  return RunChildProcess(args.data());
}

TString ToPath(const std::string& path) {
  TString result;
  result.FromMultiByte(path.c_str());
  return result;
}

// Music-like material (a chord with vibrato and some noise), written once as
// a 24-bit WAV by the layer and encoded to FLAC by the flac program.
bool MakeFiles() {
  static const bool made = [] {
    std::filesystem::create_directories(Folder());
    TPtr<TWaveFile> wav(new TWaveFile());
    wav->OpenForWriting(ToPath(WavPath()), kRate, kInt24, 2);
    TAudioStream* stream = wav->InnermostStream();
    const int block = stream->PreferredBlockSize();
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    TAudioChannels channels(2);
    channels[0] = left.data();
    channels[1] = right.data();
    uint32_t noise = 1;
    for (int64_t done = 0; done < kFrames; done += block) {
      const int n = int(std::min<int64_t>(block, kFrames - done));
      for (int i = 0; i < n; ++i) {
        const double t = double(done + i) / kRate;
        const double vibrato = 1.0 + 0.003 * std::sin(2 * M_PI * 5.0 * t);
        noise = noise * 1664525u + 1013904223u;
        const double n01 = double(noise >> 8) / double(1 << 24) - 0.5;
        const double chord = std::sin(2 * M_PI * 220.0 * vibrato * t) + 0.6 * std::sin(2 * M_PI * 277.2 * t) +
                             0.4 * std::sin(2 * M_PI * 329.6 * vibrato * t);
        left[size_t(i)] = float(9000.0 * chord + 300.0 * n01);
        right[size_t(i)] = float(8000.0 * chord * std::cos(t) + 300.0 * n01);
      }
      stream->WriteFramesConverted(channels, n, false);
    }
    wav->Close();
    return Run({"flac", "-s", "-f", "-5", "-o", FlacPath(), WavPath()}) == 0;
  }();
  return made;
}

// Opens the file through the factory and converts every frame, in blocks
// of the stream's preferred size.
void LoadThroughLayer(benchmark::State& state, const std::string& path) {
  if (!MakeFiles()) {
    state.SkipWithError("the flac program is missing");
    return;
  }
  std::vector<float> left(static_cast<size_t>(kFrames)), right(static_cast<size_t>(kFrames));
  int64_t frames = 0;
  for (auto _ : state) {
    TString error;
    TPtr<TAudioFile> file = OpenAudioFile(ToPath(path), error);
    if (!file) {
      state.SkipWithError(error.CString());
      return;
    }
    TAudioStream* stream = file->InnermostStream();
    const int block = stream->PreferredBlockSize();
    TAudioChannels channels(2);
    frames = 0;
    const int64_t total = file->InnermostNumFrames();
    while (frames < total) {
      channels[0] = left.data() + frames;
      channels[1] = right.data() + frames;
      const int got = stream->ReadFramesConverted(channels, int(std::min<int64_t>(block, total - frames)));
      if (got <= 0) break;
      frames += got;
    }
    benchmark::DoNotOptimize(left.data());
  }
  state.SetItemsProcessed(state.iterations() * frames);
  state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LoadFlac(benchmark::State& state) { LoadThroughLayer(state, FlacPath()); }
void BM_LoadWav(benchmark::State& state) { LoadThroughLayer(state, WavPath()); }

// libFLAC alone: decoding the file with a write callback that only looks at
// the first sample of each block.
FLAC__StreamDecoderWriteStatus CountingWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                             const FLAC__int32* const buffer[], void* data) {
  *static_cast<int64_t*>(data) += frame->header.blocksize;
  benchmark::DoNotOptimize(buffer[0][0]);
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}
void IgnoreError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

void BM_LibFlacDecode(benchmark::State& state) {
  if (!MakeFiles()) {
    state.SkipWithError("the flac program is missing");
    return;
  }
  int64_t frames = 0;
  for (auto _ : state) {
    frames = 0;
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    FLAC__stream_decoder_init_file(decoder, FlacPath().c_str(), CountingWrite, nullptr, IgnoreError, &frames);
    FLAC__stream_decoder_process_until_end_of_stream(decoder);
    FLAC__stream_decoder_delete(decoder);
  }
  state.SetItemsProcessed(state.iterations() * frames);
  state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate);
}

// The flac program decoding the same file to a WAV stream, as its own
// process (so process start and the WAV output are part of its time).
void BM_FlacProgramDecode(benchmark::State& state) {
  if (!MakeFiles()) {
    state.SkipWithError("the flac program is missing");
    return;
  }
  for (auto _ : state) {
    if (Run({"flac", "-d", "-s", "-f", "-c", FlacPath()}) != 0) {
      state.SkipWithError("flac -d failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.counters["frames/s"] = benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_LoadFlac)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadWav)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibFlacDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlacProgramDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace velmora

int main(int argc, char** argv) {
  using namespace velmora;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
