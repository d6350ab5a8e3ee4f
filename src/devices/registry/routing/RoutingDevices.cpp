#include "devices/registry/routing/RoutingDevices.h"

#include "devices/registry/NativeDevices.h"
#include "devices/registry/routing/CrossoverDevice.h"
#include "devices/registry/routing/CrossoverDspDevice.h"
#include "devices/registry/routing/SendDevice.h"

namespace velmora {

void ProvideRoutingDevices() {
  ProvideNativeDevice<TSendDevice, TSendDspDevice>();
  ProvideNativeDevice<TCrossoverDevice, TCrossoverDspDevice>();
}

}  // namespace velmora
