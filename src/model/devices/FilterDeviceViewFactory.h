#pragma once

#include <functional>
#include <map>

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

  // Makes the post view of a chain's fixed mixer device.
  void SetMixerViewCreator(const TCreator& creator) { mMixerViewCreator = creator; }
  // Asked in order when no creator answers for the class.
  void AddPluginProbe(const TCreator& probe) { mProbes.Append(probe); }
  // The generic parameter view, which the device views' start hook gives.
  void SetDefaultViewCreator(const TCreator& creator) { mDefaultViewCreator = creator; }

  // The first creator of the device's class name, else the first probe
  // that answers, else the default view; a creator answering null counts
  // as none. Null only without a default view.
  TFilterDeviceView* CreateView(TFilterDevice* device) const;
  // Null without a mixer view creator.
  TFilterDeviceView* CreateMixerView(TFilterDevice* device) const;

 private:
  TList<TDeviceInfo> mCreators;
  TCreator mMixerViewCreator;
  TList<TCreator> mProbes;
  TCreator mDefaultViewCreator;
};

// The editors' device view classes by class name, process-wide: device
// tables name a row's view by its class before the class exists, and the
// view libraries give their classes at their start. The GUI module fills
// the seam ("device views") with its table at its start and clears it at
// its end; without it no view class is known. GUI role.
class TDeviceViewClassTable {
 public:
  // A null creator takes the class out.
  void SetCreator(const TString& viewClass, const TFilterDeviceViewFactory::TCreator& creator);
  // Null when the class is not there.
  const TFilterDeviceViewFactory::TCreator* CreatorOf(const TString& viewClass) const;

 private:
  std::map<TString, TFilterDeviceViewFactory::TCreator> mCreators;
};

void SetDeviceViewClassTable(TDeviceViewClassTable* table);
TDeviceViewClassTable* DeviceViewClassTable();

// Gives a view class to the filled table; without one nothing is kept.
void SetNativeDeviceViewCreator(const TString& viewClass,
                                const TFilterDeviceViewFactory::TCreator& creator);
// The view creator of a table row: it looks the view class up when it
// runs, so classes given later are found; a class not there makes no view.
TFilterDeviceViewFactory::TCreator NativeDeviceViewCreator(const TString& viewClass);

}  // namespace velmora
