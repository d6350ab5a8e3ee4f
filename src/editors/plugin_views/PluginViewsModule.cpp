#include "editors/plugin_views/PluginViewsModule.h"

#include "editors/plugin_views/AudioPluginDeviceView.h"
#include "editors/plugin_views/GenericAudioPluginEditorDialog.h"
#include "editors/plugin_views/SampleMixerDeviceViews.h"
#include "model/devices/FilterDeviceViewFactory.h"

namespace velmora {

void InstallPluginDeviceViews() {
  InstallGenericAudioPluginEditor();
  if (TFilterDeviceViewFactory* factory = TFilterDeviceViewFactory::Instance()) {
    factory->AddPluginProbe(&NewAudioPluginDeviceView);
    TList<TFilterDeviceViewFactory::TDeviceInfo> mixers;
    mixers.Append({TString(u"TSampleMixerDevice"), &NewSampleMixerDeviceView});
    factory->RegisterCreators(mixers);
    // The post stage of the chains' fixed mixers; track mixers have none yet.
    factory->SetMixerViewCreator(&NewSampleMixerPostDeviceView);
  }
}

}  // namespace velmora
