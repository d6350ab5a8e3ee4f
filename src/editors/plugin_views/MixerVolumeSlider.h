#pragma once

#include <cstdint>

#include "dsp/library/MeterLevels.h"
#include "editors/envelopes_presets/AudioMeterDbLegendView.h"
#include "editors/envelopes_presets/AudioMeterView.h"
#include "foundation/text/AudioValueConverters.h"
#include "gui/widgets/Slider.h"

namespace velmora {

class TFilterDeviceParameter;
class TMixerVolumeSlider;

// The dB marks drawn over a mixer fader: tick lines on both sides of the
// groove and the labels left of it. GUI role.
class TMixerDbLegend : public TAudioMeterDbLegendView {
 public:
  explicit TMixerDbLegend(TMixerVolumeSlider* slider);

  // "-INF" at -100 dB and below, else the whole dB.
  static TString LabelFor(float db);

  void Draw(TSurface& surface) override;

 private:
  TWeakPtr<TMixerVolumeSlider> mSlider;
};

// The vertical volume fader of the track and sample mixers, a parameter's
// gain on the scale the meter mode preference chooses, with its dB legend
// over the left part. The scale is process-wide: the newest fader or
// preference change sets it for every fader. Each drag is one gesture of
// the parameter. GUI role.
class TMixerVolumeSlider : public TSliderBase<float> {
 public:
  // Shows and parses the gain in dB like every volume converter; maps gains
  // to positions on the current fader scale.
  class TMixerValueConverter : public TVolumeValueConverter {
   public:
    TMixerValueConverter(float minimumGain, float maximumGain);
    // Not above 0 gives 0, else the gain limited to the range.
    float PositionToValue(float position, int extent, const TRange<float>& range) const override;
    float ValueToPosition(float value, const TRange<float>& range, int extent) const override;
    // Through the positions, so that a pixel moves the knob alike at
    // every gain.
    using TVolumeValueConverter::PixelDeltaToValueDelta;
    float PixelDeltaToValueDelta(int pixels, int extent, const TRange<float>& range,
                                 float value) const override;
  };

  static constexpr int32_t kHandleSize = 18;

  // `meterMode` is the mode preference; without one the fader uses -48 dB.
  TMixerVolumeSlider(TFilterDeviceParameter* parameter, TObservableMeterMode* meterMode);
  ~TMixerVolumeSlider() override;

  // The scale every fader and its converter use now.
  static const TMeterScale& CurrentScale();

  TFilterDeviceParameter* Parameter() const { return mpParameter.Get(); }
  TMixerDbLegend& Legend() const { return *mpLegend; }
  // In view coordinates: right of the legend's labels.
  TRect SliderArea() const;

  bool IsVertical() const override { return true; }
  TRect BarRect() const override;
  int32_t KnobSize() const override { return kHandleSize; }
  void Draw(TSurface& surface) override;
  void OnResized() override;
  void OnCaptureStarted(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureEnded(int32_t x, int32_t y, int32_t flags) override;

 private:
  void OnMeterModeChanged(TObservable* sender, TNotificationKind kind);
  void ApplyMeterMode(int32_t mode);

  TPtr<TMixerDbLegend> mpLegend;
  TPtr<TFilterDeviceParameter> mpParameter;
  TWeakPtr<TObservableMeterMode> mMeterMode;
};

}  // namespace velmora
