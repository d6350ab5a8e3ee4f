#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora {

class TFile;

namespace VelmoraFuzz {

// The document classes and the devices the older binary files name (the
// compatibility and the native devices, the modulation devices), as a
// plug-in instance lists them; ended by the stop hook.
void PrepareLegacyReaders();
// Writes the input into a file with the extension and hands it opened, in
// the older byte order, to `read`; a refused input is no finding.
void ReadLegacyInput(const uint8_t* data, size_t size, const char* extension,
                     void (*read)(TFile& file));

// Seeds written with the tests' writer of the older files.
void WriteLegacyChainSeeds(const std::string& folder);
void WriteLegacyInstrumentSeeds(const std::string& folder);
void WriteLegacySongSeeds(const std::string& folder);

}  // namespace VelmoraFuzz

}  // namespace velmora
