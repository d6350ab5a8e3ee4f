#pragma once

#include <span>

#include "editors/device_editors/DeviceEditorsModule.h"

namespace velmora {

// The modulation device views by view class name.
std::span<const TDeviceEditorViewClass> ModulationDeviceViewClasses();

// Gives the modulation device views' creators to the device view class
// table the GUI filled, and takes them out again.
void ModulationDeviceViewsModuleInit();
void ModulationDeviceViewsModuleExit();

}  // namespace velmora
