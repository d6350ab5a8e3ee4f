#include "editors/device_chain/DeviceViewsModule.h"

#include "foundation/threads/SingletonHooks.h"
#include "model/devices/FilterDeviceViewFactory.h"

namespace velmora {

void DeviceViewsModuleInit() { CreateSingletons<TFilterDeviceViewFactory>(); }

void DeviceViewsModuleExit() { DestroySingletons<TFilterDeviceViewFactory>(); }

}  // namespace velmora
