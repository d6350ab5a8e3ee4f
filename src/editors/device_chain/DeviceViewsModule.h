#pragma once

namespace velmora {

// The device views' start hook: the device view factory, made for the
// starting instance and registered for every later one. The end hook
// releases the calling instance's factory; the creators stay registered.
void DeviceViewsModuleInit();
void DeviceViewsModuleExit();

}  // namespace velmora
