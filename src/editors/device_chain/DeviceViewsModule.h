#pragma once

namespace velmora {

class TFilterDeviceViewFactory;

// The device views' start hook: the device view factory and the mapping
// frames' statics, made for the starting instance and registered for every
// later one. The end hook releases the calling instance's objects; the
// creators stay registered.
void DeviceViewsModuleInit();
void DeviceViewsModuleExit();

// What a start hook gives the view factory: given to the calling
// instance's factory at once and, after the device views' start, to each
// later instance's factory as it is made, once however often it was
// added. The end hook forgets them.
using TViewFactorySetUp = void (*)(TFilterDeviceViewFactory& factory);
void AddViewFactorySetUp(TViewFactorySetUp setUp);

}  // namespace velmora
