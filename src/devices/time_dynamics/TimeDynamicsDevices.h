#pragma once

namespace velmora {

// Gives the device registry the classes of the time and dynamics effects
// built so far. Once per process, before the first instance's registry
// registers its devices.
void ProvideTimeDynamicsDevices();

}  // namespace velmora
