#pragma once

// What the benchmarks that alternate our side and a peer's share: the
// wall clock of a round and a reproducible test signal.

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

}  // namespace PeerRounds

}  // namespace velmora
