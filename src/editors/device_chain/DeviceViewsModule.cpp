#include "editors/device_chain/DeviceViewsModule.h"

#include "editors/device_chain/DefaultFilterDeviceView.h"
#include "editors/device_chain/FilterDeviceListPopup.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "editors/envelopes_presets/envelopes/EnvelopeEditorViews.h"
#include "foundation/threads/SingletonHooks.h"
#include "model/devices/FilterDeviceViewFactory.h"

namespace velmora {

namespace {

TFilterDeviceView* NewDefaultDeviceView(TFilterDevice* device) {
  return new TDefaultFilterDeviceView(device);
}

}  // namespace

void DeviceViewsModuleInit() {
  CreateSingletons<TFilterDeviceViewFactory, TMidiMappingFrameStatics, TDeviceBrowserPopupLists,
                   TExternalEnvelopeView>();
  // The model ranks below the views: the generic view comes from here.
  TFilterDeviceViewFactory::Instance()->SetDefaultViewCreator(&NewDefaultDeviceView);
  SetNativeDeviceViewCreator(TString(u"TDefaultFilterDeviceView"), &NewDefaultDeviceView);
}

// The popup lists go first: they listen to the instance's device factory.
// The frames' statics go before the view factory.
void DeviceViewsModuleExit() {
  FreeDeviceBrowserStaticMap();
  DestroySingletons<TExternalEnvelopeView, TDeviceBrowserPopupLists, TMidiMappingFrameStatics,
                    TFilterDeviceViewFactory>();
}

}  // namespace velmora
