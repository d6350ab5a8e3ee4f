#include "devices/registry/routing/RoutingDevices.h"

#include "devices/registry/NativeDevices.h"
#include "devices/registry/routing/SendDevice.h"

namespace velmora {

void ProvideRoutingDevices() { ProvideNativeDevice<TSendDevice, TSendDspDevice>(); }

}  // namespace velmora
