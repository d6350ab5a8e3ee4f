#pragma once

namespace velmora {

// Gives the device registry the classes of the modulation and character
// effects built so far. Once per process, before the first instance's
// registry registers its devices.
void ProvideModulationCharacterDevices();

}  // namespace velmora
