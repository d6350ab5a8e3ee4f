// Loading samples through the file handler in the caller, next to the
// plainest way to read the same bytes, in the same iteration and in turns:
// a 60 s stereo 24-bit FLAC and WAV (made by sox and flac) against the
// audio reader's own ReadFramesConverted loop into a new sample buffer
// (aim: "ratio" 1.1 or less),
// and 100 MB of raw 16-bit data against fread into memory (aim: 2 or
// less). The files are made under the build tree when the bench starts.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchWorld.h"
#include "files/FileHandler.h"
#include "files/audio/AudioFile.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/VelmoraInstrument.h"

namespace velmora {

namespace {

constexpr int64_t kRawBytes = 100 * 1024 * 1024;

std::string Folder() { return VELMORA_SAMPLE_BENCH_FOLDER "/"; }

// Made once: a chord with some noise, 60 s of 24-bit stereo, as WAV by sox
// and as FLAC by flac; the raw file of pseudo-random 16-bit values.
bool MakeFiles() {
  static const bool made = [] {
    std::filesystem::create_directories(Folder());
    const std::string wav = Folder() + "long.wav";
    if (RunBenchTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "24", wav, "synth", "60", "sine",
                      "220", "sine", "331", "whitenoise", "vol", "0.5"}) != 0 ||
        RunBenchTool({"flac", "-s", "-f", "-5", "-o", Folder() + "long.flac", wav}) != 0) {
      return false;
    }
    std::ofstream raw(Folder() + "long.raw", std::ios::binary);
    std::vector<uint16_t> block(1 << 20);
    uint32_t noise = 1;
    for (int64_t written = 0; written < kRawBytes; written += int64_t(block.size() * 2)) {
      for (uint16_t& value : block) {
        noise = noise * 1664525u + 1013904223u;
        value = uint16_t(noise >> 16);
      }
      raw.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 2));
    }
    return bool(raw);
  }();
  return made;
}

// The instrument's sample, emptied: a sample that holds data keeps it until
// the new data exists, which would count a second buffer against the load.
TSample& TargetSample() {
  auto& instrument = static_cast<TVelmoraInstrument&>(*BenchWorld().mpSong->SelectedInstrument());
  TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
  if (generator.SampleCount() == 0) {
    generator.InsertSample(0, false, false, 0);
  }
  generator.Sample(0)->ClearSampleData();
  return *generator.Sample(0);
}

// The reader alone: opened by the factory, converted block by block into
// a new sample buffer of the file's size, as any load needs one.
bool ReadWithReader(const std::string& path) {
  TString error;
  TPtr<TAudioFile> file = OpenAudioFile(BenchPath(path), error);
  if (!file) {
    return false;
  }
  const int64_t total = file->InnermostNumFrames();
  const TPtr<TSample> scratch(new TSample());
  if (!scratch->CreateSampleData(int(total), 2, file->InnermostBitsPerSample(),
                                 file->InnermostSampleRate())) {
    return false;
  }
  TAudioStream* stream = file->InnermostStream();
  const int block = std::max(1, stream->PreferredBlockSize());
  TAudioChannels channels(2);
  int64_t frames = 0;
  while (frames < total) {
    channels[0] = scratch->Buffer()->ChannelData(0) + frames;
    channels[1] = scratch->Buffer()->ChannelData(1) + frames;
    const int got =
        stream->ReadFramesConverted(channels, int(std::min<int64_t>(block, total - frames)));
    if (got <= 0) {
      return false;
    }
    frames += got;
  }
  benchmark::DoNotOptimize(scratch->Buffer()->ChannelData(0));
  file->Close();
  return true;
}

// The bytes into new memory of their size.
bool FreadWhole(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(kRawBytes));
  size_t done = 0;
  for (size_t n; (n = std::fread(bytes.data() + done, 1,
                                 std::min<size_t>(1 << 20, bytes.size() - done), file)) > 0;) {
    done += n;
  }
  std::fclose(file);
  benchmark::DoNotOptimize(bytes.data());
  return done == bytes.size();
}

// Both after the files were made.
template <typename TLoad, typename TYardstick>
void Compare(benchmark::State& state, TLoad load, TYardstick yardstick) {
  if (!MakeFiles()) {
    state.SkipWithError("sox or flac is missing, or the files could not be made");
    return;
  }
  CompareInTurns(state, load, yardstick);
}

void AudioFileAgainstReader(benchmark::State& state, const char* name) {
  Compare(
      state,
      [name] {
        TSample& sample = TargetSample();
        return TFileHandler::Instance()->LoadSampleFile(TDirectory(BenchPath(Folder())),
                                                        BenchPath(name), sample);
      },
      [name] { return ReadWithReader(Folder() + name); });
}

void BM_LoadFlacSampleAgainstReader(benchmark::State& state) {
  AudioFileAgainstReader(state, "long.flac");
}
void BM_LoadWavSampleAgainstReader(benchmark::State& state) {
  AudioFileAgainstReader(state, "long.wav");
}

void BM_LoadRawSampleAgainstFread(benchmark::State& state) {
  Compare(
      state,
      [] {
        TSample& sample = TargetSample();
        TFileHandler::Instance()->RawSampleImportPrefs().mBits.SetValue(
            TRawSampleImportPrefs::k16BitSigned);
        return TFileHandler::Instance()->LoadRawSampleFile(TDirectory(BenchPath(Folder())),
                                                           BenchPath("long.raw"), sample);
      },
      [] { return FreadWhole(Folder() + "long.raw"); });
}

BENCHMARK(BM_LoadFlacSampleAgainstReader)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(6);
BENCHMARK(BM_LoadWavSampleAgainstReader)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(6);
BENCHMARK(BM_LoadRawSampleAgainstFread)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(6);

}  // namespace

}  // namespace velmora

BENCHMARK_MAIN();
