/*
 * Hooks this library's views into device view creation: the install call sets up the generic
 * plug-in editor and hands over a function that fills a factory with the plug-in probe, the
 * mixers' front views by class name and one shared post view creator.
 */
#include "editors/plugin_views/PluginViewsModule.h"

#include "editors/device_chain/DeviceViewsModule.h"
#include "editors/plugin_views/AudioPluginDeviceView.h"
#include "editors/plugin_views/GenericAudioPluginEditorDialog.h"
#include "editors/plugin_views/SampleMixerDeviceViews.h"
#include "editors/plugin_views/TrackMixerDeviceViews.h"
#include "model/devices/FilterDeviceViewFactory.h"

namespace velmora {

namespace {

// The post stage of a chain's fixed mixer: a track's or a sample chain's.
TFilterDeviceView* NewMixerPostDeviceView(TFilterDevice* device) {
  // The track creator gives null for a device that is no track mixer, and the sample creator then
  // gets its turn. Null from both leaves the device without a post view.
  if (TFilterDeviceView* view = NewTrackMixerPostDeviceView(device)) return view;
  return NewSampleMixerPostDeviceView(device);
}

void GivePluginDeviceViews(TFilterDeviceViewFactory& factory) {
  factory.AddPluginProbe(&NewAudioPluginDeviceView);
  TList<TFilterDeviceViewFactory::TDeviceInfo> mixers;
  mixers.Append({TString(u"TSampleMixerDevice"), &NewSampleMixerDeviceView});
  for (const char16_t* track : {u"TTrackMixerDevice", u"TMasterTrackMixerDevice",
                                u"TSendTrackMixerDevice", u"TGroupTrackMixerDevice"}) {
    mixers.Append({TString(track), &NewTrackMixerDeviceView});
  }
  factory.RegisterCreators(mixers);
  factory.SetMixerViewCreator(&NewMixerPostDeviceView);
}

}  // namespace

void InstallPluginDeviceViews() {
  InstallGenericAudioPluginEditor();
  AddViewFactorySetUp(&GivePluginDeviceViews);
}

}  // namespace velmora
