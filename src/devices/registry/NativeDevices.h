#pragma once

#include <span>
#include <type_traits>
#include <typeinfo>

#include "document/observables/ElementNames.h"
#include "document/xml/NodeRegistry.h"
#include "model/devices/FilterDeviceFactory.h"
#include "model/devices/FilterDeviceViewFactory.h"
#include "model/devices/PlayerDspDeviceFactory.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

// One built-in device as the registry lists it: its place among the 61,
// the classes that make it up and where the device browser shows it. The
// device's name and family come from its model class.
struct TNativeDeviceRow {
  int mNumber;
  const char16_t* mModelClass;
  const char16_t* mViewClass;
  const char16_t* mGroup;
  TFilterDeviceFactory::TDeviceInfo::TVisibility mVisibility;
};

// The 61 built-in devices in registration order.
std::span<const TNativeDeviceRow> NativeDeviceRows();

// What the registry needs of a device's classes: the model's type name,
// the name and family it reports, and the creators of its model, its audio
// side and its document node.
struct TNativeDeviceClasses {
  TString mTypeName;
  TString mName;
  TString mFamily;
  TFilterDeviceFactory::TCreator mModelCreator;
  // Empty while the device has no audio side: the player then runs a
  // stand-in.
  TPlayerDspDeviceFactory::TCreator mDspCreator;
  TDocumentNodeCreator mClassCreator = nullptr;
};

// Makes a device's classes known to the registry of every plug-in
// instance; its row registers from the next RegisterDevices on. Once per
// process, in the GUI role, while the first instance starts; a type name
// given again keeps its first classes.
void ProvideNativeDeviceClasses(const TNativeDeviceClasses& classes);
// Null until the type's classes were given.
const TNativeDeviceClasses* NativeDeviceClassesOf(const TString& typeName);

// ---- the small functions of each device class

// The model's run-time class name, as documents and factories know it.
template <typename T>
TString DeviceTypeName() {
  return ElementNameFromTypeName(typeid(T));
}

template <typename T>
TPtr<TFilterDevice> NewModelDevice() {
  return TPtr<TFilterDevice>(new T());
}

// The audio side D on a model of class TModel; the device type is the
// player's business, not the device's.
template <typename TModel, typename D>
TPtr<TDspDevice> NewDspDevice(TFilterDevice* device, TPlayerDspDeviceFactory::TDeviceType) {
  auto* pModel = dynamic_cast<TModel*>(device);
  return pModel ? TPtr<TDspDevice>(new D(pModel)) : TPtr<TDspDevice>();
}

// The classes of model T with audio side D (void for none yet). T reports
// its name through ClassDisplayName and, where it differs, its family
// through ClassFamilyName.
template <typename T, typename D>
TNativeDeviceClasses NativeDeviceClassesFor() {
  TNativeDeviceClasses classes;
  classes.mTypeName = DeviceTypeName<T>();
  classes.mName = T::ClassDisplayName();
  if constexpr (requires { T::ClassFamilyName(); }) {
    classes.mFamily = T::ClassFamilyName();
  } else {
    classes.mFamily = classes.mName;
  }
  classes.mModelCreator = &NewModelDevice<T>;
  if constexpr (!std::is_void_v<D>) {
    classes.mDspCreator = &NewDspDevice<T, D>;
  }
  classes.mClassCreator = &CreateDocumentNodeOfClass<T>;
  return classes;
}

template <typename T, typename D>
void ProvideNativeDevice() {
  ProvideNativeDeviceClasses(NativeDeviceClassesFor<T, D>());
}

}  // namespace velmora
