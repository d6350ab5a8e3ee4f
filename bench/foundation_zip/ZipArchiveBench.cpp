// Adding and extracting one large entry, stored and deflated at level 6,
// next to zlib doing the same work directly. Each benchmark iteration is one
// round of the archive and then one round of zlib on the same bytes, so that
// both see the same machine state; the counters give both rates and the
// archive's rate as a share of zlib's ("ratio", aim: 0.9 or more).
//
// Both sides work file to file through the page cache: the archive with
// AddNewFile from a source file into a new archive (the directory write and
// the flush to the disk at Close are left out) and ExtractEntryToFile into a
// new file; zlib reads the same source or entry bytes in 64 KiB blocks, runs
// raw deflate (level 6) or raw inflate on them, or copies them for a stored
// entry, takes its crc32 over the uncompressed bytes, and writes the result
// to a new file.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/formats/zip/ZipArchive.h"
#include "support/PeerRounds.h"

namespace velmora {
namespace {

constexpr size_t kSize = 16 << 20;

using TClock = std::chrono::steady_clock;

std::string Folder() {
  const char* tmp = std::getenv("TMPDIR");
  static const std::string folder =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora-zip-bench-" + std::to_string(getpid()) + "/";
  return folder;
}

TString ToPath(const std::string& path) {
  TString result;
  result.FromMultiByte(path.c_str());
  return result;
}

// What instruments carry: 16-bit stereo sample data of a decaying chord with
// a little noise.
const std::vector<uint8_t>& Content() {
  static const std::vector<uint8_t> content = [] {
    std::vector<uint8_t> bytes(kSize);
    uint32_t noise = 1;
    for (size_t i = 0; i + 1 < kSize; i += 2) {
      const double t = double(i / 4) / 44100.0;
      noise = noise * 1664525u + 1013904223u;
      const double chord = std::sin(2 * M_PI * 220.0 * t) + 0.5 * std::sin(2 * M_PI * 330.0 * t);
      const int sample = int(9000.0 * chord * std::exp(-0.3 * std::fmod(t, 4.0)) + double(noise >> 26));
      bytes[i] = uint8_t(sample);
      bytes[i + 1] = uint8_t(sample >> 8);
    }
    return bytes;
  }();
  return content;
}

std::string SourcePath() { return Folder() + "source.raw"; }
std::string ArchivePath(int level) { return Folder() + "entry" + std::to_string(level) + ".zip"; }

// The source file and one archive per level, made once.
bool Prepare() {
  static const bool prepared = [] {
    std::filesystem::create_directories(Folder());
    FILE* file = std::fopen(SourcePath().c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(Content().data(), 1, kSize, file) == kSize;
    std::fclose(file);
    for (int level : {0, 6}) {
      TZipArchive zip(ToPath(ArchivePath(level)));
      if (!written || !zip.Open(TZipArchive::kCreate) ||
          !zip.AddNewFile(ToPath(SourcePath()), u"SampleData/source.raw", level)) {
        return false;
      }
      zip.Close();
    }
    return true;
  }();
  return prepared;
}

double Seconds(TClock::time_point start) { return std::chrono::duration<double>(TClock::now() - start).count(); }

// The data of the archive's only entry: offset and size in the file.
bool EntryData(const std::string& archive, off_t& offset, size_t& size) {
  TZipArchive zip(ToPath(archive));
  if (!zip.Open(TZipArchive::kOpenForReading)) return false;
  const TZipFileHeader header = zip.GetEntryHeader(0);
  offset = off_t(header.mLocalHeaderOffset) + 30 + header.mName.Size();
  size = header.mCompressedSize;
  return true;
}

// zlib's side of one round: `size` bytes from `source` at `offset` through
// raw deflate (level > 0), raw inflate (level < 0) or a plain copy (level 0)
// into a new file at `target`, with crc32 over the uncompressed bytes.
uint32_t ZlibRound(const std::string& source, off_t offset, size_t size, const std::string& target, int level) {
  constexpr size_t kBlock = 65536;
  static std::vector<uint8_t> in(kBlock);
  static std::vector<uint8_t> out(kBlock);
  const int from = open(source.c_str(), O_RDONLY);
  const int to = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  lseek(from, offset, SEEK_SET);
  z_stream stream{};
  if (level > 0) deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  if (level < 0) inflateInit2(&stream, -MAX_WBITS);
  uint32_t crc = 0;
  for (size_t left = size;;) {
    if (stream.avail_in == 0 && left > 0) {
      const ssize_t got = read(from, in.data(), std::min(left, kBlock));
      if (got <= 0) break;
      left -= size_t(got);
      stream.next_in = in.data();
      stream.avail_in = uInt(got);
      if (level >= 0) crc = uint32_t(crc32(crc, in.data(), uInt(got)));
    }
    if (level == 0) {
      if (stream.avail_in == 0) break;
      benchmark::DoNotOptimize(write(to, stream.next_in, stream.avail_in));
      stream.avail_in = 0;
      continue;
    }
    stream.next_out = out.data();
    stream.avail_out = uInt(kBlock);
    const int result = level > 0 ? deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH) : inflate(&stream, Z_NO_FLUSH);
    const size_t produced = kBlock - stream.avail_out;
    if (level < 0) crc = uint32_t(crc32(crc, out.data(), uInt(produced)));
    benchmark::DoNotOptimize(write(to, out.data(), produced));
    if (result != Z_OK) break;
  }
  if (level > 0) deflateEnd(&stream);
  if (level < 0) inflateEnd(&stream);
  close(from);
  close(to);
  return crc;
}

// Outside the timing, as the archive's Close does it for its file.
void SyncFile(const std::string& path) {
  const int file = open(path.c_str(), O_RDONLY);
  fsync(file);
  close(file);
}

void Report(benchmark::State& state, double ours, double zlib) {
  const double bytes = double(kSize) * double(state.iterations());
  state.counters["archive_MB/s"] = bytes / ours / 1e6;
  state.counters["zlib_MB/s"] = bytes / zlib / 1e6;
  state.counters["ratio"] = zlib / ours;
}

void AddEntry(benchmark::State& state, int level) {
  if (!Prepare()) {
    state.SkipWithError("cannot write the files");
    return;
  }
  const std::string target = Folder() + "added.zip";
  double ours = 0.0;
  double zlib = 0.0;
  PeerRounds::TTurns turns;
  bool added = true;
  for (auto _ : state) {
    turns.Run(
        [&] {
          TZipArchive zip(ToPath(target));
          const TClock::time_point start = TClock::now();
          zip.Open(TZipArchive::kCreate);
          added = added && zip.AddNewFile(ToPath(SourcePath()), u"SampleData/source.raw", level);
          ours += Seconds(start);
          zip.Close();
        },
        [&] {
          const TClock::time_point start = TClock::now();
          benchmark::DoNotOptimize(
              ZlibRound(SourcePath(), 0, kSize, Folder() + "zlib-added", level));
          zlib += Seconds(start);
          SyncFile(Folder() + "zlib-added");
        });
    if (!added) {
      state.SkipWithError("AddNewFile failed");
      return;
    }
  }
  Report(state, ours, zlib);
}

void ExtractEntry(benchmark::State& state, int level) {
  off_t offset = 0;
  size_t size = 0;
  if (!Prepare() || !EntryData(ArchivePath(level), offset, size)) {
    state.SkipWithError("cannot write the files");
    return;
  }
  TZipArchive zip(ToPath(ArchivePath(level)));
  zip.Open(TZipArchive::kOpenForReading);
  const TString destination = ToPath(Folder() + "extracted/");
  double ours = 0.0;
  double zlib = 0.0;
  PeerRounds::TTurns turns;
  bool extracted = true;
  for (auto _ : state) {
    turns.Run(
        [&] {
          const TClock::time_point start = TClock::now();
          extracted = extracted && zip.ExtractEntryToFile(0, destination, true);
          ours += Seconds(start);
        },
        [&] {
          const TClock::time_point start = TClock::now();
          benchmark::DoNotOptimize(
              ZlibRound(ArchivePath(level), offset, size, Folder() + "zlib-extracted", -level));
          zlib += Seconds(start);
        });
    if (!extracted) {
      state.SkipWithError("ExtractEntryToFile failed");
      return;
    }
  }
  Report(state, ours, zlib);
}

void BM_AddStored(benchmark::State& state) { AddEntry(state, 0); }
void BM_AddDeflated(benchmark::State& state) { AddEntry(state, 6); }
void BM_ExtractStored(benchmark::State& state) { ExtractEntry(state, 0); }
void BM_ExtractDeflated(benchmark::State& state) { ExtractEntry(state, 6); }

BENCHMARK(BM_AddStored)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddDeflated)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractStored)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractDeflated)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(velmora::Folder());
  return 0;
}
