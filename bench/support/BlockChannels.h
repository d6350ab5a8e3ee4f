#pragma once

// A plug-in's channels for the benchmarks' blocks: their samples and the
// pointer list a process call takes.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace velmora {

struct TBlockChannels {
  // At least one channel, so that the pointer list is never empty.
  TBlockChannels(int count, int frames, float value)
      : mData(size_t(std::max(count, 1)), std::vector<float>(size_t(frames), value)) {
    for (std::vector<float>& channel : mData) {
      mPointers.push_back(channel.data());
    }
  }
  std::vector<std::vector<float>> mData;
  std::vector<float*> mPointers;
};

}  // namespace velmora
