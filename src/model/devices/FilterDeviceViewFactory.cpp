/*
 * Picks the editor view for a device in stages: the creator registered for its class name, then
 * the probes in order, then the default creator. Beside the factory stands a process-wide table
 * from view class names to creators, reached through a seam that holds only a pointer to it.
 * NativeDeviceViewCreator joins the two: what it returns has the type of a factory creator but
 * asks the table on each run, so the table may be set, filled or cleared after the registration.
 */
#include "model/devices/FilterDeviceViewFactory.h"

#include "foundation/system/Seam.h"
#include "model/devices/FilterDevice.h"

namespace velmora {

namespace {

constinit TSeam<TDeviceViewClassTable*> gDeviceViewClasses("device views");

}  // namespace

void TFilterDeviceViewFactory::RegisterCreators(const TList<TDeviceInfo>& infos) {
  mCreators.AppendList(infos);
}

const TFilterDeviceViewFactory::TCreator* TFilterDeviceViewFactory::CreatorOf(
    const TString& typeName) const {
  for (const TDeviceInfo& info : mCreators) {
    if (info.mTypeName == typeName) {
      return &info.mCreator;
    }
  }
  return nullptr;
}

TFilterDeviceView* TFilterDeviceViewFactory::CreateView(TFilterDevice* device) const {
  const TString key = TFilterDevice::ClassNameOf(device);
  for (const TDeviceInfo& info : mCreators) {
    if (info.mTypeName != key) continue;
    // Later registrations of the class stay out, even when this one
    // makes nothing.
    if (TFilterDeviceView* view = info.mCreator ? info.mCreator(device) : nullptr) return view;
    break;
  }
  // Reached when no entry matched, and also when the matching entry had an empty creator or
  // returned null.
  for (const TCreator& probe : mProbes) {
    if (TFilterDeviceView* view = probe(device)) return view;
  }
  return mDefaultViewCreator ? mDefaultViewCreator(device) : nullptr;
}

TFilterDeviceView* TFilterDeviceViewFactory::CreateMixerView(TFilterDevice* device) const {
  return mMixerViewCreator ? mMixerViewCreator(device) : nullptr;
}

void TDeviceViewClassTable::SetCreator(const TString& viewClass,
                                       const TFilterDeviceViewFactory::TCreator& creator) {
  // Erasing instead of storing an empty function keeps every pointer from CreatorOf callable;
  // calling an empty std::function throws.
  if (creator) {
    mCreators[viewClass] = creator;
  } else {
    mCreators.erase(viewClass);
  }
}

const TFilterDeviceViewFactory::TCreator* TDeviceViewClassTable::CreatorOf(
    const TString& viewClass) const {
  const auto found = mCreators.find(viewClass);
  return found != mCreators.end() ? &found->second : nullptr;
}

void SetDeviceViewClassTable(TDeviceViewClassTable* table) { gDeviceViewClasses.Set(table); }

TDeviceViewClassTable* DeviceViewClassTable() { return gDeviceViewClasses.Get(); }

void SetNativeDeviceViewCreator(const TString& viewClass,
                                const TFilterDeviceViewFactory::TCreator& creator) {
  if (TDeviceViewClassTable* pTable = DeviceViewClassTable()) {
    pTable->SetCreator(viewClass, creator);
  }
}

TFilterDeviceViewFactory::TCreator NativeDeviceViewCreator(const TString& viewClass) {
  // The name is captured by value, because the creator may run long after the caller's string is
  // gone.
  return [viewClass](TFilterDevice* device) -> TFilterDeviceView* {
    const TDeviceViewClassTable* pTable = DeviceViewClassTable();
    const TFilterDeviceViewFactory::TCreator* pCreator =
        pTable ? pTable->CreatorOf(viewClass) : nullptr;
    return pCreator ? (*pCreator)(device) : nullptr;
  };
}

}  // namespace velmora
