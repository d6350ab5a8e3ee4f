#pragma once

// What the plug-in benchmarks share: the dispatcher call and the
// instrument chunk a host would hand the module.

#include <vector>

#include "dsp/library/AudioTypes.h"
#include "platform/vst/VstAbi.h"
#include "support/OneSampleSoundfont.h"

namespace velmora {

namespace PluginBench {

vst::TIntPtr Dispatch(vst::TEffect* effect, int32_t opcode, int32_t index = 0, vst::TIntPtr value = 0,
                      void* ptr = nullptr, float opt = 0.0f);

// The instance's chunk as the host stores it.
std::vector<char> Chunk(vst::TEffect* effect);

// The instrument as the plug-in stores it in the host's chunk, made by an
// in-process instance whose instrument takes the looped sample as its one
// sample (new-note action "None", all keys), modulated or not.
std::vector<char> MakeInstrumentChunk(const VoiceBench::TLoopedSample& looped, bool modulated,
                                      TAudioTypes::TSampleInterpolationMode interpolation);

}  // namespace PluginBench

}  // namespace velmora
