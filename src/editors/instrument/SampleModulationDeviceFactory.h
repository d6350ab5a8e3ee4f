#pragma once

#include "document/observables/Observable.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

// The instrument editor's maker of modulation devices: one per instance,
// holding no data; the types it offers are the device factory's
// "Modulation" group. GUI role.
class TSampleModulationDeviceFactory : public TSingleton<TSampleModulationDeviceFactory>,
                                       public TGuiObject {};

}  // namespace velmora
