#pragma once

#include <atomic>

namespace velmora {

// The instruction set the resampler's inner loops (kernels and decimator)
// run on: the widest the processor has, found on first use. Every build
// gives the same bits. Lowering it lets tests run the narrower builds on a
// processor that has the wider ones; a build the processor lacks is never
// selected.
enum class TResamplerVectorBuild { kPlain = 0, kAvx2 = 1, kWide = 2 };

TResamplerVectorBuild ResamplerVectorBuild();

// The build in use, -1 until the first use finds it.
extern std::atomic<int> gResamplerVectorBuild;

// The build in use plus one, 0 while it is not yet found: a row of a table
// of kernels by build whose row 0 finds it on use. Inlined into every piece.
inline int ResamplerVectorBuildIndex() {
  return gResamplerVectorBuild.load(std::memory_order_relaxed) + 1;
}

// Selects build, or the widest the processor has below it; returns the
// build now in use.
TResamplerVectorBuild SetResamplerVectorBuild(TResamplerVectorBuild build);

}  // namespace velmora
