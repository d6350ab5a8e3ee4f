#pragma once

namespace velmora {

// Gives the device registry the classes of the compatibility devices built
// so far. Once per process, before the first instance's registry registers
// its devices.
void ProvideCompatibilityDevices();

}  // namespace velmora
