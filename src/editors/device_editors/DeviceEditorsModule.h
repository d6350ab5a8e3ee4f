#pragma once

#include <span>

#include "model/devices/FilterDeviceViewFactory.h"

namespace velmora {

// One editor view class: its name in the device table and its creator.
struct TDeviceEditorViewClass {
  const char16_t* mpViewClass;
  TFilterDeviceViewFactory::TCreator mCreator;
};

// Every device editor, by view class name.
std::span<const TDeviceEditorViewClass> DeviceEditorViewClasses();

// Gives the editors' creators to the device view class table the GUI
// filled; without a table nothing is kept.
void InstallDeviceEditorViews();

}  // namespace velmora
