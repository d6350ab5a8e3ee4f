#pragma once

#include <atomic>

namespace velmora {

// The instruction set the resampler's kernels and decimator run on, and
// whether the filters' side-by-side lanes take 512-bit vectors: the widest
// the processor has, found on first use. Every build gives the same bits.
// Lowering it lets tests run the narrower builds on a processor that has
// the wider ones; a build the processor lacks is never selected.
enum class TVectorBuild { kPlain = 0, kAvx2 = 1, kWide = 2 };

TVectorBuild VectorBuild();

// The build in use, -1 until the first use finds it.
extern std::atomic<int> gVectorBuild;

// The build in use plus one, 0 while it is not yet found: a row of a table
// of kernels by build whose row 0 finds it on use. Inlined into every piece.
inline int VectorBuildIndex() { return gVectorBuild.load(std::memory_order_relaxed) + 1; }

// Selects build, or the widest the processor has below it; returns the
// build now in use.
TVectorBuild SetVectorBuild(TVectorBuild build);

}  // namespace velmora
