#include "model/devices/FilterDeviceViewFactory.h"

namespace velmora {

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

}  // namespace velmora
