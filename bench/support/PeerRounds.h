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

// Our round and the peer's in turn, each timed; ours is the iteration's
// time. Reports as TRounds does.
template <typename TOurs, typename TPeer>
void RunRounds(benchmark::State& bench, int32_t frames, TOurs&& ours, TPeer&& peer) {
  TRounds rounds;
  for (auto _ : bench) {
    TClock::time_point start = TClock::now();
    ours();
    benchmark::ClobberMemory();
    const double seconds = SecondsSince(start);
    bench.SetIterationTime(seconds);
    rounds.mOurs += seconds;
    start = TClock::now();
    peer();
    benchmark::ClobberMemory();
    rounds.mPeer += SecondsSince(start);
    rounds.mFrames += frames;
  }
  rounds.Report(bench);
}

}  // namespace PeerRounds

}  // namespace velmora
