#include "editors/device_chain/DeviceViewsModule.h"

#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "foundation/threads/SingletonHooks.h"
#include "model/devices/FilterDeviceViewFactory.h"

namespace velmora {

void DeviceViewsModuleInit() {
  CreateSingletons<TFilterDeviceViewFactory, TMidiMappingFrameStatics>();
}

// The frames' statics go before the factory.
void DeviceViewsModuleExit() {
  DestroySingletons<TMidiMappingFrameStatics, TFilterDeviceViewFactory>();
}

}  // namespace velmora
