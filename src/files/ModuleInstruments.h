#pragma once

namespace velmora {

class TSampleCompatibilityModulationDevice;
class TSampleModulationSet;

// The module importers' envelopes live in compatibility modulation devices.
// The set's first one of the target (0 volume, 1 panning, 2 pitch), made
// when it has none; null when the device factory makes none. Searched by
// class: the set names each device after its target.
TSampleCompatibilityModulationDevice* CompatibilityDevice(TSampleModulationSet& set, int target);

}  // namespace velmora
