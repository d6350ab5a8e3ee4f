// The plain sample data of a 100 MB older binary instrument file through
// the file's reader (aim: "ratio" 2 or less) and through the whole
// instrument import, which also rebuilds the overview and replaces the
// selected instrument as an undoable step, next to the plainest way to
// turn the same bytes into float samples: fread of the whole file and one
// int16-to-float loop into a buffer of the sample's size, in the same
// iteration and in turns. The file is made under the build tree when the
// bench starts, by the tests' writer of the older files.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchWorld.h"
#include "files/FileHandler.h"
#include "files/LegacyBinaryFiles.h"
#include "files/legacy/LegacyFileWriter.h"
#include "foundation/files/File.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/VelmoraInstrument.h"

namespace velmora {

namespace {

// One stereo sample of 100 MB.
constexpr int32_t kFrames = 100 * 1024 * 1024 / 4;
constexpr int64_t kDataBytes = int64_t(kFrames) * 2 * 2;

std::string Folder() { return VELMORA_LEGACY_BENCH_FOLDER "/"; }
std::string FilePath() { return Folder() + "Large.vmi"; }

// The record, the data (pseudo-random values) and an envelope block with
// nothing in use; the header bytes come from the writer, the data in blocks.
bool MakeFile() {
  static const bool made = [] {
    std::filesystem::create_directories(Folder());
    LegacyFiles::TInstrumentRecord record;
    LegacyFiles::TSampleEntry sample;
    sample.mName = "Large";
    sample.mChannels = 2;
    sample.mStoredFrames = kFrames;
    record.mSamples[0] = sample;
    const LegacyFiles::TChunkBytes head =
        LegacyFiles::TChunkBytes().Tag("VMSINST4").Append(LegacyFiles::InstrumentRecord(record));
    const LegacyFiles::TChunkBytes tail = LegacyFiles::EnvelopeBlock(
        LegacyFiles::TEnvelopeBlock(), LegacyFiles::TEnvelopeForm::kTagged);
    std::ofstream file(FilePath(), std::ios::binary);
    file.write(reinterpret_cast<const char*>(head.mBytes.data()), std::streamsize(head.Size()));
    std::vector<uint16_t> block(1 << 20);
    uint32_t noise = 1;
    for (int64_t written = 0; written < kDataBytes; written += int64_t(block.size() * 2)) {
      for (uint16_t& value : block) {
        noise = noise * 1664525u + 1013904223u;
        value = uint16_t(noise >> 16);
      }
      file.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 2));
    }
    file.write(reinterpret_cast<const char*>(tail.mBytes.data()), std::streamsize(tail.Size()));
    return bool(file);
  }();
  return made;
}

// The whole file into memory, then its data as floats, channel after
// channel, into new memory of the sample's size.
bool FreadAndConvert() {
  FILE* file = std::fopen(FilePath().c_str(), "rb");
  if (!file) {
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(std::filesystem::file_size(FilePath())));
  size_t done = 0;
  for (size_t n; (n = std::fread(bytes.data() + done, 1,
                                 std::min<size_t>(1 << 20, bytes.size() - done), file)) > 0;) {
    done += n;
  }
  std::fclose(file);
  const size_t start =
      bytes.size() - size_t(kDataBytes) -
      LegacyFiles::EnvelopeBlock(LegacyFiles::TEnvelopeBlock(), LegacyFiles::TEnvelopeForm::kTagged)
          .Size();
  const auto* values = reinterpret_cast<const int16_t*>(bytes.data() + start);
  std::vector<float> left(static_cast<size_t>(kFrames));
  std::vector<float> right(static_cast<size_t>(kFrames));
  for (int32_t i = 0; i < kFrames; ++i) left[size_t(i)] = float(values[i]);
  for (int32_t i = 0; i < kFrames; ++i) right[size_t(i)] = float(values[kFrames + i]);
  benchmark::DoNotOptimize(left.data());
  benchmark::DoNotOptimize(right.data());
  return done == bytes.size();
}

// The reader alone, into a new instrument.
bool ReadWithReader() {
  TFile file(BenchPath(FilePath()));
  if (!file.Open(TFile::kRead)) {
    return false;
  }
  const TPtr<TVelmoraInstrument> instrument(new TVelmoraInstrument());
  ReadLegacyFileTag(file);
  ReadLegacyInstrumentFileV4(*instrument, file);
  benchmark::DoNotOptimize(instrument->SampleGenerator().Sample(0)->Buffer()->ChannelData(1));
  return instrument->SampleGenerator().Sample(0)->FrameCount() == kFrames;
}

void BM_ReadLegacyInstrumentAgainstFread(benchmark::State& state) {
  if (!MakeFile()) {
    state.SkipWithError("the instrument file could not be made");
    return;
  }
  CompareInTurns(
      state, [] { return ReadWithReader(); }, [] { return FreadAndConvert(); });
}

void BM_ImportLegacyInstrumentAgainstFread(benchmark::State& state) {
  if (!MakeFile()) {
    state.SkipWithError("the instrument file could not be made");
    return;
  }
  CompareInTurns(
      state,
      [] {
        const bool loaded = TFileHandler::Instance()->ImportLegacyInstrument(
            TDirectory(BenchPath(Folder())), BenchPath("Large.vmi"));
        // The replaced instrument goes, as the yardstick's memory does.
        BenchWorld().mpSong->ClearUndoHistory();
        return loaded;
      },
      [] { return FreadAndConvert(); });
}

BENCHMARK(BM_ReadLegacyInstrumentAgainstFread)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(6);
BENCHMARK(BM_ImportLegacyInstrumentAgainstFread)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(6);

}  // namespace

}  // namespace velmora

BENCHMARK_MAIN();
