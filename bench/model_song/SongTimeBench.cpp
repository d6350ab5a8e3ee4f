// A song of 128 sequence positions over 16 patterns of 64 lines, two
// sequencer tracks and the master, each pattern holding device commands
// every fourth line.
//
// BM_CommandQueries: one round of cached queries (the last and the first
// occurrence of a command around every line) next to the same answers
// found by scanning the track's lines; "ratio" is the cache's time over
// the scan's (aim: well below 1, and each cached query well under a
// microsecond).
//
// BM_Conversions: positions converted into samples and back, on the song
// without timing commands and on the same song with a tempo change in
// every pattern; "ratio" is the time with tempo changes over the time
// without. Without timing commands a conversion does not walk the song.

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

#include "document/xml/NodeRegistry.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemInit.h"
#include "foundation/threads/InstanceGlobals.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/SongModelClasses.h"
#include "model/song/SongTime.h"
#include "model/song/VelmoraSong.h"
#include "support/PeerRounds.h"

namespace velmora {
namespace {

using TClock = std::chrono::steady_clock;

class TSongWorld {
 public:
  TSongWorld() : mIndex(CreateInstanceGlobals()) {
    mContext.emplace(mIndex);
    InitSystem();
    BeginSuppressDialogs();
    RegisterDocumentCoreClasses();
    RegisterSongModelClasses();
    TPlayerPrefs::Create(false);
    mpSong = new TVelmoraSong();
    mpSong->SetNumberOfTracks(2, 1);
    mpSong->SetNumberOfVisibleEffectColumns(0, 4);
    TPatternPool& pool = *mpSong->PatternPool();
    pool.SetNumberOfPatterns(16);
    for (int p = 0; p < 16; ++p) {
      for (int line = 0; line < 64; line += 4) {
        TPatternLine text;
        text.SetEffectNumber(line % 3, TPatternLineEffectNumber(MakeCharPair('1', 'A')));
        text.SetEffectAmount(line % 3, TPatternLineEffectValue(uint8_t(line)));
        pool.PatternTrack(p, 0)->SetLine(line, text, true);
      }
    }
    TPatternSequence& sequence = *mpSong->PatternSequence();
    while (sequence.PositionCount() < 128) {
      TPtr<TPatternSequenceEntry> pEntry(new TPatternSequenceEntry());
      pEntry->SetPattern(sequence.PositionCount() % 16);
      sequence.Entries().Append(pEntry.Get());
    }
  }
  void SetTempoChanges(bool on) {
    TPatternPool& pool = *mpSong->PatternPool();
    for (int p = 0; p < 16; ++p) {
      TPatternLine text;
      if (on) {
        text.SetEffectNumber(3, TPatternLineEffectNumber(MakeCharPair('Z', 'T')));
        text.SetEffectAmount(3, TPatternLineEffectValue(uint8_t(120 + p)));
      }
      pool.PatternTrack(p, 0)->SetLine(33, text, true);
    }
  }

  int32_t mIndex;
  std::optional<TScopedInstanceContext> mContext;
  TPtr<TVelmoraSong> mpSong;
};

TSongWorld& World() {
  static TSongWorld sWorld;
  return sWorld;
}

void BM_CommandQueries(benchmark::State& state) {
  const TPatternTrack& track = *World().mpSong->PatternPool()->PatternTrack(5, 0);
  const TPatternTrackAutomationCache& cache = track.AutomationCache();
  const TPatternLineCharPair code = MakeCharPair('1', 'A');
  double cachedSeconds = 0.0;
  double scanSeconds = 0.0;
  int64_t queries = 0;
  PeerRounds::TTurns turns;
  for (auto _ : state) {
    turns.Run(
        [&] {
          cachedSeconds += PeerRounds::TimeOf([&] {
            for (int line = 0; line < 64; ++line) {
              benchmark::DoNotOptimize(cache.LastCommandAtOrBefore(4, code, line));
              benchmark::DoNotOptimize(cache.FirstCommandAtOrAfter(4, code, line));
            }
          });
        },
        [&] {
          scanSeconds += PeerRounds::TimeOf([&] {
            for (int line = 0; line < 64; ++line) {
              benchmark::DoNotOptimize(track.FindCommand(code, line, 0, true));
              benchmark::DoNotOptimize(track.FindCommand(code, line, 64, false));
            }
          });
        });
    queries += 128;
  }
  state.counters["cached_ns_per_query"] = 1e9 * cachedSeconds / double(queries);
  state.counters["scan_ns_per_query"] = 1e9 * scanSeconds / double(queries);
  state.counters["ratio"] = scanSeconds > 0.0 ? cachedSeconds / scanSeconds : 0.0;
}
BENCHMARK(BM_CommandQueries)->Unit(benchmark::kMicrosecond);

void BM_Conversions(benchmark::State& state) {
  TSongWorld& world = World();
  TSongTime& time = *world.mpSong->SongTime();
  double plainSeconds = 0.0;
  double tempoSeconds = 0.0;
  int64_t conversions = 0;
  const auto round = [&time] {
    for (int position = 0; position < 128; position += 8) {
      const TSongPosition at{position, 17, 0.25};
      benchmark::DoNotOptimize(time.TimeSpan(0, {0, 0, 0.0}, at, at, false));
      benchmark::DoNotOptimize(time.PositionAtBeats(position * 16.0 + 3.5, false));
    }
  };
  PeerRounds::TTurns turns;
  const auto timed = [&](bool tempoChanges, double& seconds) {
    world.SetTempoChanges(tempoChanges);
    time.HasTempoCommands();
    seconds += PeerRounds::TimeOf(round);
  };
  for (auto _ : state) {
    turns.Run([&] { timed(false, plainSeconds); }, [&] { timed(true, tempoSeconds); });
    conversions += 32;
  }
  state.counters["plain_us_per_conversion"] = 1e6 * plainSeconds / double(conversions);
  state.counters["tempo_us_per_conversion"] = 1e6 * tempoSeconds / double(conversions);
  state.counters["ratio"] = plainSeconds > 0.0 ? tempoSeconds / plainSeconds : 0.0;
}
BENCHMARK(BM_Conversions)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
