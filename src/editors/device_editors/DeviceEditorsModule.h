#pragma once

#include <span>

#include "model/devices/FilterDeviceViewFactory.h"

namespace velmora {

// One editor view class: its name in the device table and its creator.
struct TDeviceEditorViewClass {
  const char16_t* mpViewClass;
  TFilterDeviceViewFactory::TCreator mCreator;
};

// A view of the device when it is of the view's kind; null otherwise, so
// the factory falls back to the default view.
template <typename TEditor, typename TDevice>
TFilterDeviceView* NewDeviceEditorView(TFilterDevice* device) {
  auto* typed = dynamic_cast<TDevice*>(device);
  return typed ? new TEditor(typed) : nullptr;
}

// Gives the classes' creators to the filled view class table, or with
// `install` false takes them out; without a table nothing changes.
void SetDeviceEditorViewClasses(std::span<const TDeviceEditorViewClass> classes, bool install);

// Every device editor, by view class name.
std::span<const TDeviceEditorViewClass> DeviceEditorViewClasses();

// Gives the editors' creators to the device view class table the GUI
// filled; without a table nothing is kept.
void InstallDeviceEditorViews();

}  // namespace velmora
