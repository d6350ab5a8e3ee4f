/*
 * Holds what the oversampled filter devices share on the model side: the observable options, the
 * text conversion of the cutoff, and helpers that turn parameter values into coefficients or whole
 * settings. The constructor registers the oversampling factor, and RegisterViewOptions is a
 * separate step so that a derived device can register its parameters in between.
 * ResponseSampleRate combines the chosen factor with the current engine rate.
 */
#include "devices/time_dynamics/FilterFrameDevice.h"

#include <algorithm>
#include <cmath>

#include "foundation/text/ValueText.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

namespace {

constexpr int kOptionFlags = kMemberWritten | kMemberUndoable;

}  // namespace

void TOversamplingFactorNames::Names(TList<TString>& names) {
  for (int32_t factor = 0; factor < TOversampler::kFactorCount; ++factor) {
    names.Append(TString(TOversampler::FactorName(TOversampler::TFactor(factor))));
  }
}

TFilterCutoffValueConverter::TFilterCutoffValueConverter(float lowestKHz, float highestKHz)
    : TValueConverter<float>(TRange<float>{lowestKHz, highestKHz}, TString(u"kHz"), TString(),
                             TString(u"%.2f"), FloatFormatString()) {}

TString TFilterCutoffValueConverter::ToString(float value, const TRange<float>& range) const {
  // The curve spreads the low cutoffs: 0.5 gives (10 - 1) / 99, about 0.091, and 1 gives exactly
  // 1.
  const float curve = value == 0.0f ? 0.0f : (std::pow(10.0f, 2.0f * value) - 1.0f) / 99.0f;
  return TValueConverter<float>::ToString(curve, range);
}

bool TFilterCutoffValueConverter::FromString(float& value, const TString& text,
                                             const TRange<float>& range) const {
  // Parsing goes into a local, so text that fails to parse leaves the caller's value untouched.
  float linear = 0.0f;
  if (!TValueConverter<float>::FromString(linear, text, range)) {
    return false;
  }
  // Below the range the curve has no inverse: the lowest cutoff.
  value = linear > 0.0f ? std::log10(99.0f * linear + 1.0f) / 2.0f : 0.0f;
  return true;
}

TOversampledFilterDevice::TOversampledFilterDevice(const TString& name)
    : TEffectDevice(name, name, TString()),
      mOversamplingFactor(TOversampler::kFactor2x),
      mShowResponseView(true),
      mResponseViewMaxGain(18.0f) {
  VELMORA_ADD_MEMBER(mOversamplingFactor, kOptionFlags);
}

void TOversampledFilterDevice::RegisterViewOptions() {
  VELMORA_ADD_MEMBER(mShowResponseView, kOptionFlags);
  VELMORA_ADD_MEMBER(mResponseViewMaxGain, kOptionFlags);
}

void TOversampledFilterDevice::ResetOptions() {
  mOversamplingFactor.SetEnumValue(TOversampler::kFactor2x);
  mResponseViewMaxGain = 18.0f;
  mShowResponseView = true;
}

double TOversampledFilterDevice::ResponseSampleRate() const {
  return double(TOversampler::FactorFromEnum(mOversamplingFactor.Value())) *
         double(CurrentSampleRate());
}

TFilterDeviceParameter* NewFilterFrameParameter(const char16_t* name, float min, float max,
                                                float defaultValue, int kind) {
  return new TFilterDeviceParameter(TString(name), TRange<float>{min, max}, defaultValue, kind, 0,
                                    TFilterDeviceParameter::kDeviceOnly);
}

float InertiaCoefficient(float value, float k) {
  const float scaled = k * value;
  // With k = 128, a value of 1/256 gives 1/2048 + 1/16384 = 9/16384. The added term keeps the
  // coefficient above zero at value 0, where a glide would otherwise never move.
  const float coefficient = scaled * scaled * scaled * scaled / k + 1.0f / 16384.0f;
  return std::min(coefficient, 1.0f / k);
}

int32_t WholeSettingOfValue(float value, int32_t highest) {
  // Written as a negated comparison so that NaN also ends up at 0 and never reaches lround.
  if (!(value > 0.0f)) {
    return 0;
  }
  if (value >= float(highest)) {
    return highest;
  }
  return int32_t(std::lround(value));
}

}  // namespace velmora
