#pragma once

// What the benchmarks that alternate our side and a peer's share: the
// wall clock of a round, a reproducible test signal and the counters.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

namespace PeerRounds {

using TClock = std::chrono::steady_clock;

inline double SecondsSince(TClock::time_point start) {
  return std::chrono::duration<double>(TClock::now() - start).count();
}

// The seconds the function takes, its stores done.
template <typename TFunction>
double TimeOf(TFunction&& function) {
  const TClock::time_point start = TClock::now();
  function();
  benchmark::ClobberMemory();
  return SecondsSince(start);
}

// Runs the sides of a comparison once each per round, the side that goes
// first changing round by round (with two, ours first every other round),
// so that no side always meets another's leftovers in the caches, a
// clock step or a neighbour's burst.
class TTurns {
 public:
  template <typename... TSides>
  void Run(TSides&&... sides) {
    constexpr size_t kCount = sizeof...(TSides);
    for (size_t turn = 0; turn < kCount; ++turn) {
      const size_t which = (mRound + turn) % kCount;
      size_t index = 0;
      ((index++ == which ? void(sides()) : void()), ...);
    }
    ++mRound;
  }
  // The next round starts with the side this one would have run second:
  // rounds that follow an even pattern (a note every 8 rounds) then find
  // each side first as often on the pattern's rounds too.
  void Skip() { ++mRound; }

 private:
  size_t mRound = 0;
};

// Noise within plus or minus scale / 2, the same for a seed.
inline std::vector<float> Signal(size_t count, double scale, uint32_t seed = 12345) {
  std::vector<float> samples(count);
  uint32_t state = seed;
  for (size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    samples[i] = float(scale * (double(state >> 8) / double(1 << 24) - 0.5));
  }
  return samples;
}

// Both sides' seconds and frames of rounds measured in turns; reports
// ns_per_frame, peer_ns_per_frame and ratio_to_peer (ours / peer, below 1
// is faster).
struct TRounds {
  double mOurs = 0.0, mPeer = 0.0;
  double mFrames = 0.0;

  void Report(benchmark::State& bench) const {
    bench.counters["ns_per_frame"] = mOurs * 1e9 / mFrames;
    bench.counters["peer_ns_per_frame"] = mPeer * 1e9 / mFrames;
    bench.counters["ratio_to_peer"] = mPeer > 0.0 ? mOurs / mPeer : 0.0;
  }
};

// Our round and the peer's in turns, each timed; ours is the iteration's
// time. Each side may first prepare its round untimed (a fresh copy of
// the signal). Reports as TRounds does.
template <typename TPrepareOurs, typename TOurs, typename TPreparePeer, typename TPeer>
void RunPreparedRounds(benchmark::State& bench, int32_t frames, TPrepareOurs&& prepareOurs,
                       TOurs&& ours, TPreparePeer&& preparePeer, TPeer&& peer) {
  TRounds rounds;
  TTurns turns;
  for (auto _ : bench) {
    turns.Run(
        [&] {
          prepareOurs();
          const double seconds = TimeOf(ours);
          bench.SetIterationTime(seconds);
          rounds.mOurs += seconds;
        },
        [&] {
          preparePeer();
          rounds.mPeer += TimeOf(peer);
        });
    rounds.mFrames += frames;
  }
  rounds.Report(bench);
}

template <typename TOurs, typename TPeer>
void RunRounds(benchmark::State& bench, int32_t frames, TOurs&& ours, TPeer&& peer) {
  const auto none = [] {};
  RunPreparedRounds(bench, frames, none, ours, none, peer);
}

}  // namespace PeerRounds

}  // namespace velmora
