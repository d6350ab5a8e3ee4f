#pragma once

// What the plug-in benchmarks share: an instance's chunk and the
// instrument chunk a host would hand the module.

#include <utility>
#include <vector>

#include "dsp/library/AudioTypes.h"
#include "platform/vst/VstAbi.h"
#include "support/OneSampleSoundfont.h"

namespace velmora {

namespace PluginBench {

// The instance's chunk as the host stores it.
std::vector<char> Chunk(vst::TEffect* effect);

// The instrument as the plug-in stores it in the host's chunk, made by an
// in-process instance whose instrument takes the looped sample as its one
// sample (new-note action "None", all keys), modulated or not; modulated,
// FluidSynth's generators for the same voice go to `pPeerGenerators`.
std::vector<char> MakeInstrumentChunk(
    const VoiceBench::TLoopedSample& looped, bool modulated,
    TAudioTypes::TSampleInterpolationMode interpolation,
    std::vector<std::pair<int, float>>* pPeerGenerators = nullptr);

}  // namespace PluginBench

}  // namespace velmora
