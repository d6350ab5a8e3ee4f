#include "editors/plugin_views/PluginViewsModule.h"

#include "editors/plugin_views/AudioPluginDeviceView.h"
#include "editors/plugin_views/GenericAudioPluginEditorDialog.h"
#include "model/devices/FilterDeviceViewFactory.h"

namespace velmora {

void InstallPluginDeviceViews() {
  InstallGenericAudioPluginEditor();
  if (TFilterDeviceViewFactory* factory = TFilterDeviceViewFactory::Instance()) {
    factory->AddPluginProbe(&NewAudioPluginDeviceView);
  }
}

}  // namespace velmora
