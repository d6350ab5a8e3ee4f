#pragma once

#include <cstdint>

#include "editors/envelopes_presets/AudioMeterView.h"
#include "gui/views/RackView.h"
#include "gui/views/View.h"

namespace velmora {

class TFilterDeviceParameter;
class TFilterDeviceSliderEditField;
class TMixerVolumeMeter;
class TMixerVolumeSlider;

// What the track and sample mixers' views build alike.
namespace MixerViews {

constexpr int32_t kLabelWidth = 60;
constexpr int32_t kFieldWidth = 242;
constexpr int32_t kRowHeight = 18;
// The sunken field of the frames' name fields.
constexpr int32_t kNameFieldStyle = 2;

TPtr<TView> Sized(const TPtr<TView>& view, int32_t width, int32_t height);
TPtr<TRackView> NewRack(TRackView* rack, int32_t left, int32_t right, int32_t top, int32_t bottom,
                        int32_t horizontal, int32_t vertical);

// The song views' meter scale preference; null before file handling's
// start.
TObservableMeterMode* MeterModePreference();

// The post stage's column: post panning as mini slider and edit field, the
// fader with the meter beside it, the post volume's edit field. The fader's
// legend follows the meter scale preference.
struct TPostColumn {
  TPtr<TRackView> mpColumn;
  TPtr<TMixerVolumeSlider> mpFader;
  TPtr<TFilterDeviceSliderEditField> mpPanningField;
  TPtr<TFilterDeviceSliderEditField> mpVolumeField;
};
TPostColumn NewPostColumn(TFilterDeviceParameter* postPanning, TFilterDeviceParameter* postVolume,
                          const TPtr<TMixerVolumeMeter>& meter);

}  // namespace MixerViews

}  // namespace velmora
