/*
 * Pairs the document class of each routing device (line input, ReWire input, send and crossover)
 * with the class that processes its audio, and hands the pairs to the native device registry in
 * one call.
 */
#include "devices/registry/routing/RoutingDevices.h"

#include "devices/registry/NativeDevices.h"
#include "devices/registry/routing/CrossoverDevice.h"
#include "devices/registry/routing/CrossoverDspDevice.h"
#include "devices/registry/routing/LineInDevice.h"
#include "devices/registry/routing/LineInDspDevice.h"
#include "devices/registry/routing/RewireInDevice.h"
#include "devices/registry/routing/SendDevice.h"

namespace velmora {

void ProvideRoutingDevices() {
  ProvideNativeDevice<TLineInDevice, TLineInDspDevice>();
  ProvideNativeDevice<TRewireInDevice, TRewireInDspDevice>();
  ProvideNativeDevice<TSendDevice, TSendDspDevice>();
  ProvideNativeDevice<TCrossoverDevice, TCrossoverDspDevice>();
}

}  // namespace velmora
