#pragma once

#include <string>

namespace velmora {

namespace VelmoraFuzz {

// Small Standard MIDI Files of every kind of event the reader sorts and the
// importer converts: notes with running status, velocity 0 and delays,
// chords, pressure, controllers, banks and programs, pitch bend, tempo and
// text meta events, exclusive and system bytes, a vendor chunk.
void WriteMidiSeeds(const std::string& folder);

}  // namespace VelmoraFuzz

}  // namespace velmora
