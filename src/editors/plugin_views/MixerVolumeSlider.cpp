/*
 * Implements a gain fader that converts between knob position and gain through one scale held for
 * the whole process. A change of the meter mode arrives in OnMeterModeChanged, and ApplyMeterMode
 * turns it into the shared scale, hands that to the legend and repaints. The converter holds no
 * copy of the scale but reads it at each conversion, so positions follow a change at once. Mouse
 * capture marks the start and end of a parameter gesture around the base slider's handling.
 */
#include "editors/plugin_views/MixerVolumeSlider.h"

#include <cmath>
#include <cstdio>

#include "editors/envelopes_presets/AutomationHooks.h"
#include "foundation/math/Numeric.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "model/devices/FilterDeviceParameter.h"

namespace velmora {

namespace {

// Set by every fader when built and on every preference change.
TMeterScale sMixerSliderScale = MixerSliderScaleAt(TAudioTypes::kMeter48Db);

}  // namespace

// ---- TMixerDbLegend

TMixerDbLegend::TMixerDbLegend(TMixerVolumeSlider* slider) : mSlider(slider) {}

TString TMixerDbLegend::LabelFor(float db) {
  if (db <= -100.0f) return TString(u"-INF");
  char text[16];
  // The cast cuts toward zero, so -7.5 gives "-7". The buffer holds the longest 32-bit number with
  // its sign and the closing zero.
  std::snprintf(text, sizeof(text), "%d", int(db));
  return TString(text);
}

void TMixerDbLegend::Draw(TSurface& surface) {
  if (!HasSize()) return;
  TList<TDbMarker> markers;
  Markers(markers);
  const TRect area = AbsoluteRect();
  // At a width of 40 a quarter is 10: labels get x 0 to 20, the left ticks start at 22 and the
  // right ones at 30. These numbers must change together with those in SliderArea, or the ticks no
  // longer flank the groove.
  const int32_t w = area.mWidth;
  const TColor font = MainThemeColor(TSkinColors::kBodyFont);
  for (const TDbMarker& marker : markers) {
    const int32_t y = area.mY + marker.mY;
    surface.FillRect(TRect{area.mX + w / 4 + 12, y, 3, 1}, font, 1.0f);
    surface.FillRect(TRect{area.mX + w - w / 4, y, 3, 1}, font, 1.0f);
    const TString label = LabelFor(marker.mDb);
    const int32_t height = surface.TextHeight(label, TFontRole::kStandard);
    DrawSkinText(surface, TRect{area.mX, y - height / 2, w / 4 + 10, height}, label, 1, font,
                 TFontRole::kStandard);
  }
}

// ---- TMixerVolumeSlider::TMixerValueConverter

TMixerVolumeSlider::TMixerValueConverter::TMixerValueConverter(float minimumGain, float maximumGain)
    : TVolumeValueConverter(minimumGain, maximumGain) {}

float TMixerVolumeSlider::TMixerValueConverter::ValueToPosition(float value,
                                                                const TRange<float>& range,
                                                                int extent) const {
  // An amplitude scale is linear over the range: with a range of 0 to 4 and an extent of 200, a
  // gain of 1 lies at 50. An empty range gives 0 instead of a division by zero. Other scales map
  // the level in dB to a fraction of the extent.
  const TMeterScale& scale = CurrentScale();
  if (scale.mKind == TMeterScale::kAmplitude) {
    const float span = range.mMax - range.mMin;
    return span > 0.0f ? (value - range.mMin) / span * float(extent) : 0.0f;
  }
  return MapLevelByMeterScale(LinearToDb(value), scale) * float(extent);
}

float TMixerVolumeSlider::TMixerValueConverter::PositionToValue(float position, int extent,
                                                                const TRange<float>& range) const {
  // NaN too: the bottom is silence, whatever the range's minimum.
  if (!(position > 0.0f) || extent <= 0) return 0.0f;
  // The inverse of ValueToPosition: on the amplitude scale with a range of 0 to 4, position 50 of
  // 200 is 0.25 and gives a gain of 1.
  const float x = position / float(extent);
  const TMeterScale& scale = CurrentScale();
  const float gain = scale.mKind == TMeterScale::kAmplitude
                         ? x * (range.mMax - range.mMin) + range.mMin
                         : DbToLinear(LevelForMixerPosition(x, scale));
  return ClampToRange(gain, range);
}

float TMixerVolumeSlider::TMixerValueConverter::PixelDeltaToValueDelta(int pixels, int extent,
                                                                       const TRange<float>& range,
                                                                       float value) const {
  // No movement returns exactly 0, so rounding on the way to a position and back cannot shift the
  // value. Otherwise, on the amplitude scale with range 0 to 4, extent 200 and value 1, 10 pixels
  // lead from 50 to 60 and give 0.2.
  if (pixels == 0) return 0.0f;
  return PositionToValue(ValueToPosition(value, range, extent) + float(pixels), extent, range) -
         value;
}

// ---- TMixerVolumeSlider

TMixerVolumeSlider::TMixerVolumeSlider(TFilterDeviceParameter* parameter,
                                       TObservableMeterMode* meterMode)
    : TSliderBase<float>(&parameter->GuiValueObservable(), parameter->Range(),
                         parameter->DefaultValue(), false),
      mpParameter(parameter),
      mMeterMode(meterMode) {
  // The legend under the fader.
  SetDrawOrder(0);
  SetValueConverter(TPtr<TValueConverter<float>>(
      new TMixerValueConverter(parameter->Range().mMin, parameter->Range().mMax)));
  // The legend must exist before ApplyMeterMode, which hands it the scale. Its size here is
  // provisional, as OnResized stretches it over the whole fader.
  mpLegend = new TMixerDbLegend(this);
  mpLegend->SetSize(18, 18);
  ApplyMeterMode(meterMode ? meterMode->Value() : TAudioTypes::kMeter48Db);
  AddChild(mpLegend);
  if (meterMode) {
    meterMode->AddObserver(this, &TMixerVolumeSlider::OnMeterModeChanged, kDeliverDirect);
  }
}

TMixerVolumeSlider::~TMixerVolumeSlider() {
  // The preference is held weakly and may be gone before the fader; then there is nothing to
  // deregister from.
  if (TObservableMeterMode* meterMode = mMeterMode.Get()) meterMode->RemoveObserverObject(this);
}

const TMeterScale& TMixerVolumeSlider::CurrentScale() { return sMixerSliderScale; }

void TMixerVolumeSlider::ApplyMeterMode(int32_t mode) {
  sMixerSliderScale = MixerSliderScaleAt(mode);
  mpLegend->SetScale(sMixerSliderScale);
  Invalidate();
}

void TMixerVolumeSlider::OnMeterModeChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  if (auto* meterMode = dynamic_cast<TObservableMeterMode*>(sender)) {
    ApplyMeterMode(meterMode->Value());
  }
}

TRect TMixerVolumeSlider::SliderArea() const {
  const int32_t w = Width();
  // At a width of 40 the slider starts at 17 and is 22 wide, which leaves one free pixel at the
  // right.
  return TRect{w / 4 + 7, 0, w - w / 4 - 8, Height()};
}

TRect TMixerVolumeSlider::BarRect() const {
  const TRect area = SliderArea();
  const TPoint origin = AbsoluteOrigin();
  return TRect{origin.mX + area.mX, origin.mY + area.mY, area.mWidth, area.mHeight};
}

void TMixerVolumeSlider::OnResized() {
  mpLegend->SetPosition(0, 0);
  mpLegend->SetSize(Width(), Height());
  // The marks are spread over the knob's track rather than the view's height, so that they line up
  // with knob positions.
  mpLegend->SetMeterHeight(KnobTrackRect().mHeight);
}

void TMixerVolumeSlider::Draw(TSurface& surface) {
  const TSkin* skin = TSkin::Instance();
  if (!skin || !HasSize()) return;
  const TRect bar = BarRect();
  skin->DrawVolumeSlider(surface, bar, KnobPosition(bar.mHeight), IsHighlighted(), IsEnabled());
}

void TMixerVolumeSlider::OnCaptureStarted(int32_t x, int32_t y, int32_t flags) {
  // The gesture opens before the base class handles the press and closes after it has handled the
  // release, so value changes made by either fall inside it.
  NotifyParameterGesture(mpParameter.Get(), true);
  TSliderBase<float>::OnCaptureStarted(x, y, flags);
}

void TMixerVolumeSlider::OnCaptureEnded(int32_t x, int32_t y, int32_t flags) {
  // Holds a reference because the base call may lead to the view's release, and mpParameter is
  // still read afterwards.
  const TPtr<TView> keep(this);
  TSliderBase<float>::OnCaptureEnded(x, y, flags);
  NotifyParameterGesture(mpParameter.Get(), false);
}

}  // namespace velmora
