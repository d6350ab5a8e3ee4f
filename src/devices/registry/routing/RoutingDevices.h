#pragma once

namespace velmora {

// Gives the registry the routing devices' classes; once, at process start,
// before the registry lists the devices.
void ProvideRoutingDevices();

}  // namespace velmora
