#pragma once

namespace velmora {

// The device views' start hook: the device view factory and the mapping
// frames' statics, made for the starting instance and registered for every
// later one. The end hook releases the calling instance's objects; the
// creators stay registered.
void DeviceViewsModuleInit();
void DeviceViewsModuleExit();

}  // namespace velmora
