#pragma once

#include <functional>

#include "foundation/memory/List.h"
#include "foundation/text/String.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

class TFilterDevice;
// The editor view of a device; made by the device chain views.
class TFilterDeviceView;

// Which editor view shows a device: creators registered under the device
// document's class name. One per plug-in instance; GUI role. The table
// only grows, and a class name registered twice keeps its first creator.
class TFilterDeviceViewFactory : public TSingleton<TFilterDeviceViewFactory> {
 public:
  // A new view of the device, which the caller owns; null when the view's
  // class is not there (yet).
  using TCreator = std::function<TFilterDeviceView*(TFilterDevice* device)>;

  struct TDeviceInfo {
    TString mTypeName;
    TCreator mCreator;
  };

  // Appends each entry, in the list's order.
  void RegisterCreators(const TList<TDeviceInfo>& infos);

  // The first creator registered under the type name, or null.
  const TCreator* CreatorOf(const TString& typeName) const;
  const TList<TDeviceInfo>& Creators() const { return mCreators; }

 private:
  TList<TDeviceInfo> mCreators;
};

}  // namespace velmora
