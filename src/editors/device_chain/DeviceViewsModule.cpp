#include "editors/device_chain/DeviceViewsModule.h"

#include <algorithm>
#include <vector>

#include "editors/device_chain/DefaultFilterDeviceView.h"
#include "editors/device_chain/FilterDeviceListPopup.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "editors/envelopes_presets/envelopes/EnvelopeEditorViews.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/SingletonHooks.h"
#include "model/devices/FilterDeviceViewFactory.h"

namespace velmora {

namespace {

TFilterDeviceView* NewDefaultDeviceView(TFilterDevice* device) {
  return new TDefaultFilterDeviceView(device);
}

// The model ranks below the views: the generic view comes from here.
void GiveDefaultDeviceView(TFilterDeviceViewFactory& factory) {
  factory.SetDefaultViewCreator(&NewDefaultDeviceView);
}

// Process-wide, GUI role: the start hooks run once, in the first instance.
std::vector<TViewFactorySetUp>& ViewFactorySetUps() {
  static std::vector<TViewFactorySetUp> sSetUps;
  return sSetUps;
}

// A later instance's factory, made while its table is made (in its
// context, so the factory takes its own slot), set up as the first one.
void* NewSetUpViewFactory() {
  auto* factory = new TFilterDeviceViewFactory();
  for (const TViewFactorySetUp setUp : ViewFactorySetUps()) setUp(*factory);
  return static_cast<TSingletonBase*>(factory);
}

}  // namespace

void AddViewFactorySetUp(TViewFactorySetUp setUp) {
  std::vector<TViewFactorySetUp>& setUps = ViewFactorySetUps();
  if (std::find(setUps.begin(), setUps.end(), setUp) == setUps.end()) setUps.push_back(setUp);
  if (TFilterDeviceViewFactory* factory = TFilterDeviceViewFactory::Instance()) setUp(*factory);
}

void DeviceViewsModuleInit() {
  CreateSingletons<TFilterDeviceViewFactory, TMidiMappingFrameStatics, TDeviceBrowserPopupLists,
                   TExternalEnvelopeView>();
  SetGlobalSlotCreator(TFilterDeviceViewFactory::Slot(), &NewSetUpViewFactory);
  AddViewFactorySetUp(&GiveDefaultDeviceView);
  SetNativeDeviceViewCreator(TString(u"TDefaultFilterDeviceView"), &NewDefaultDeviceView);
}

// The popup lists go first: they listen to the instance's device factory.
// The frames' statics go before the view factory.
void DeviceViewsModuleExit() {
  ViewFactorySetUps().clear();
  FreeDeviceBrowserStaticMap();
  DestroySingletons<TExternalEnvelopeView, TDeviceBrowserPopupLists, TMidiMappingFrameStatics,
                    TFilterDeviceViewFactory>();
}

}  // namespace velmora
