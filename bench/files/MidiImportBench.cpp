// A crowded 8 kB MIDI file imported as a song by the file handler (what a
// song load of a ".mid" runs where songs are loaded): 2000 notes on 8
// channels at one line a pattern fill `slots` patterns and sequence slots
// (882 for the whole file). Each iteration's song replaces the one before,
// so freeing a song of that many patterns is in the time too. The counter
// "ms_per_100_slots" of the whole file next to the one of its first half
// tells whether the work grows faster than the slots (a ratio of 1 for
// linear work, 2 for quadratic). The song's release is measured alone as
// well: the import made outside the time, the release timed.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchWorld.h"
#include "files/FileHandler.h"
#include "files/MidiFileBytes.h"
#include "files/MidiImporter.h"
#include "foundation/files/Directory.h"
#include "model/devices/DeviceModel.h"
#include "model/song/PatternPool.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

std::string Folder() { return VELMORA_MIDI_BENCH_FOLDER "/"; }

// The world with the device model the plug-in starts: every preset node of
// a song (each pattern track is one) then hears of changed user presets,
// as in the plug-in.
void ImportWorld() {
  BenchWorld();
  static const bool started = [] {
    RegisterDeviceModelDocumentClasses();
    return true;
  }();
  (void)started;
}

// The file of the importer's test cut to its first `steps` chords of eight
// notes, each chord 85 ticks after the one before; its name.
std::string MakeFile(int steps) {
  const std::string name = "Crowded" + std::to_string(steps) + ".mid";
  VelmoraTest::TMidiBytes track;
  for (int step = 0; step < steps; ++step) {
    for (int channel = 0; channel < 8; ++channel) {
      track.NoteOn(channel == 0 && step > 0 ? 85 : 0, channel, 36 + step % 48, 100);
    }
  }
  const std::vector<uint8_t> bytes = VelmoraTest::MidiFileOfTracks(96, {track});
  std::filesystem::create_directories(Folder());
  std::ofstream(Folder() + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return name;
}

void BM_ImportCrowdedMidiFile(benchmark::State& state) {
  using TClock = std::chrono::steady_clock;
  ImportWorld();
  const TString name = BenchPath(MakeFile(int(state.range(0))));
  const TDirectory folder(BenchPath(Folder()));
  TFileHandler& handler = *TFileHandler::Instance();
  handler.MidiImportPrefs().mLinesPerPattern.SetValue(1);
  double seconds = 0;
  int slots = 0;
  for (auto _ : state) {
    const auto start = TClock::now();
    if (!handler.ImportMidiFile(folder, name)) {
      state.SkipWithError("the import failed");
      return;
    }
    seconds += std::chrono::duration<double>(TClock::now() - start).count();
    slots = handler.LoadedSong()->PatternPool()->PatternCount();
  }
  state.counters["slots"] = slots;
  state.counters["ms_per_100_slots"] =
      seconds * 1000.0 * 100.0 / double(slots) / double(state.iterations());
}
void BM_FreeImportedSong(benchmark::State& state) {
  using TClock = std::chrono::steady_clock;
  ImportWorld();
  const TString path = BenchPath(Folder() + MakeFile(int(state.range(0))));
  TFileHandler& handler = *TFileHandler::Instance();
  handler.MidiImportPrefs().mLinesPerPattern.SetValue(1);
  double seconds = 0;
  int slots = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TPtr<TVelmoraSong> song(new TVelmoraSong(0));
    TMidiImporter importer(*song, handler.MidiImportPrefs());
    importer.Load(path);
    importer.Convert();
    slots = song->PatternPool()->PatternCount();
    state.ResumeTiming();
    const auto start = TClock::now();
    song = nullptr;
    seconds += std::chrono::duration<double>(TClock::now() - start).count();
  }
  state.counters["slots"] = slots;
  state.counters["ms_per_100_slots"] =
      seconds * 1000.0 * 100.0 / double(slots) / double(state.iterations());
}
BENCHMARK(BM_FreeImportedSong)
    ->Arg(125)
    ->Arg(250)
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_ImportCrowdedMidiFile)
    ->Arg(125)
    ->Arg(250)
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

}  // namespace velmora

BENCHMARK_MAIN();
