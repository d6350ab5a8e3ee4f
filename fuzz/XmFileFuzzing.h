#pragma once

#include <string>

namespace velmora {

namespace VelmoraFuzz {

// FastTracker 2 modules and instrument files written with the tests'
// writer: packed and full cells of every effect, envelopes, vibrato, and
// 8-bit, 16-bit and stereo samples with loops.
void WriteXmModuleSeeds(const std::string& folder);
void WriteXiInstrumentSeeds(const std::string& folder);

}  // namespace VelmoraFuzz

}  // namespace velmora
