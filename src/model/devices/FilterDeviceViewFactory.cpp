#include "model/devices/FilterDeviceViewFactory.h"

#include "foundation/system/Seam.h"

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

void TDeviceViewClassTable::SetCreator(const TString& viewClass,
                                       const TFilterDeviceViewFactory::TCreator& creator) {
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
  return [viewClass](TFilterDevice* device) -> TFilterDeviceView* {
    const TDeviceViewClassTable* pTable = DeviceViewClassTable();
    const TFilterDeviceViewFactory::TCreator* pCreator =
        pTable ? pTable->CreatorOf(viewClass) : nullptr;
    return pCreator ? (*pCreator)(device) : nullptr;
  };
}

}  // namespace velmora
