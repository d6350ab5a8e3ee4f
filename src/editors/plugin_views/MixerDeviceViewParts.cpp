/*
 * Builds the view column for a mixer's post stage out of parameter controls, a fader and a level
 * meter. NewPostColumn nests racks from NewRack and gives the leaf views fixed sizes through
 * Sized, then returns the column together with pointers to the controls a caller may need later.
 * The meter is passed in, while the fader takes its scale from MeterModePreference.
 */
#include "editors/plugin_views/MixerDeviceViewParts.h"

#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/plugin_views/MixerVolumeSlider.h"
#include "editors/small_views/MixerVolumeMeter.h"
#include "files/options/VelmoraSongViewsPrefs.h"

namespace velmora::MixerViews {

namespace {

constexpr int32_t kPostColumnWidth = 80;

}  // namespace

TPtr<TView> Sized(const TPtr<TView>& view, int32_t width, int32_t height) {
  view->SetSize(width, height);
  return view;
}

TPtr<TRackView> NewRack(TRackView* rack, int32_t left, int32_t right, int32_t top, int32_t bottom,
                        int32_t horizontal, int32_t vertical) {
  rack->SetMargins(left, right, top, bottom);
  rack->SetSpacing(horizontal, vertical);
  return TPtr<TRackView>(rack);
}

TObservableMeterMode* MeterModePreference() {
  // The result points into the preferences object, so it is valid no longer than that object. A
  // null is passed on to the fader, which has a fallback scale for it.
  TVelmoraSongViewsPrefs* prefs = TVelmoraSongViewsPrefs::Instance();
  return prefs ? &prefs->mMixerMeterMode : nullptr;
}

TPostColumn NewPostColumn(TFilterDeviceParameter* postPanning, TFilterDeviceParameter* postVolume,
                          const TPtr<TMixerVolumeMeter>& meter) {
  TPostColumn parts;
  parts.mpColumn = NewRack(new TColumnRack(), 0, 0, -2, 0, 0, -2);
  parts.mpColumn->AddChild(
      Sized(TPtr<TView>(new TFilterDeviceMiniSlider(postPanning)), kPostColumnWidth, 14));
  parts.mpPanningField = new TFilterDeviceSliderEditField(postPanning);
  parts.mpPanningField->SetFieldStyle();
  parts.mpColumn->AddChild(
      Sized(TPtr<TView>(parts.mpPanningField.Get()), kPostColumnWidth, kRowHeight));

  const TPtr<TRackView> fader = NewRack(new TRowRack(), 0, 0, 0, 0, -2, 0);
  // An empty view keeps 14 pixels free at the row's start, ahead of the fader.
  fader->AddChild(Sized(TPtr<TView>(new TView()), 14, 11));
  parts.mpFader = new TMixerVolumeSlider(postVolume, MeterModePreference());
  fader->AddChild(Sized(TPtr<TView>(parts.mpFader.Get()), 40, 68));
  const TPtr<TRackView> meterRack = NewRack(new TColumnRack(), 4, 4, 1, 0, 0, 0);
  meterRack->AddChild(Sized(TPtr<TView>(meter.Get()), 24, 68));
  fader->AddChild(TPtr<TView>(meterRack.Get()));
  parts.mpColumn->AddChild(TPtr<TView>(fader.Get()));

  parts.mpVolumeField = new TFilterDeviceSliderEditField(postVolume);
  parts.mpVolumeField->SetFieldStyle();
  parts.mpColumn->AddChild(
      Sized(TPtr<TView>(parts.mpVolumeField.Get()), kPostColumnWidth, kRowHeight));
  return parts;
}

}  // namespace velmora::MixerViews
