#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace velmora {

// The stereo block every filter benchmark runs on: two tones per channel
// in the engine's +-32768 scale.
struct TBenchSignal {
  explicit TBenchSignal(int32_t frames) : left(size_t(frames)), right(size_t(frames)) {
    for (int32_t i = 0; i < frames; ++i) {
      left[size_t(i)] = float(12000.0 * std::sin(i * 0.05) + 3000.0 * std::sin(i * 1.3));
      right[size_t(i)] = float(11000.0 * std::sin(i * 0.07) + 2500.0 * std::sin(i * 0.9));
    }
  }
  std::vector<float> left, right;
};

}  // namespace velmora
