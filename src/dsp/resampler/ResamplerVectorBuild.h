#pragma once

namespace velmora {

// The instruction set the resampler's inner loops (kernels and decimator)
// run on: the widest the processor has, found on first use. Every build
// gives the same bits. Lowering it lets tests run the narrower builds on a
// processor that has the wider ones; a build the processor lacks is never
// selected.
enum class TResamplerVectorBuild { kPlain = 0, kAvx2 = 1, kWide = 2 };

TResamplerVectorBuild ResamplerVectorBuild();

// Selects build, or the widest the processor has below it; returns the
// build now in use.
TResamplerVectorBuild SetResamplerVectorBuild(TResamplerVectorBuild build);

}  // namespace velmora
