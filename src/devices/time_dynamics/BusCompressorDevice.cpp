/*
 * Defines the six parameters of a compressor and how their values turn into text and back.
 * Threshold, makeup and knee are shown in dB over their own range; ratio, attack and release hold
 * 0 .. 1, and their converters apply a curve for display and its inverse to typed input. The audio
 * side maps the raw 0 .. 1 values by itself, so a change to a curve here has to be made there too.
 */
#include "devices/time_dynamics/BusCompressorDevice.h"

#include <cmath>

#include "foundation/text/ValueText.h"

namespace velmora {

namespace {

TFilterDeviceParameter* NewBusParameter(const char16_t* name, float min, float max,
                                        float defaultValue, int visualization) {
  return new TFilterDeviceParameter(TString(name), TRange<float>{min, max}, defaultValue,
                                    TFilterDeviceParameter::kContinuousParameter, 0, visualization);
}

TValueConverter<float>* NewDbConverter(float min, float max) {
  return new TValueConverter<float>(TRange<float>{min, max}, TString(u"dB"), TString(),
                                    TString(u"%.2f"), TString(u"%f"));
}

// The number of a typed text after the prefix, read with "%f".
bool ReadBusNumber(const TString& text, const TString& prefix, float& number) {
  // Works on a copy, because the prefix has to go before the number is parsed and the typed text
  // is const.
  TString stripped = text;
  if (!prefix.IsEmpty()) stripped.RemoveFirstNoCase(prefix);
  return StringToFloat(number, stripped, TString(u"%f"));
}

}  // namespace

TString TBusCompressorDevice::ClassDisplayName() { return TString(u"Bus Compressor"); }
TString TBusCompressorDevice::ShortName() { return TString(u"Bus Compr."); }

// The fractions among the defaults are shown values run backwards through the converters: a ratio
// of 4/19 is 1 / (1 - 0.2) = 1.25 :1, an attack of sqrt(0.4 / 999) is about 0.5 ms, and a release
// of sqrt(49 / 1999) is 1 + 49 = 50 ms.
TBusCompressorDevice::TBusCompressorDevice()
    : TEffectDevice(ClassDisplayName(), ClassDisplayName(), ShortName()),
      mpThreshold(
          NewBusParameter(u"Threshold", -60.0f, 0.0f, -12.0f, TFilterDeviceParameter::kDeviceOnly)),
      mpRatio(
          NewBusParameter(u"Ratio", 0.0f, 1.0f, 4.0f / 19.0f, TFilterDeviceParameter::kDeviceOnly)),
      mpAttack(NewBusParameter(u"Attack", 0.0f, 1.0f, float(std::sqrt(0.4 / 999.0)),
                               TFilterDeviceParameter::kDeviceOnly)),
      mpRelease(NewBusParameter(u"Release", 0.0f, 1.0f, float(std::sqrt(49.0 / 1999.0)),
                                TFilterDeviceParameter::kDeviceOnly)),
      mpMakeUp(
          NewBusParameter(u"Makeup", 0.0f, 18.0f, 0.0f, TFilterDeviceParameter::kMixerAndDevice)),
      mpKnee(NewBusParameter(u"Knee", 0.0f, 30.0f, 10.0f, TFilterDeviceParameter::kDeviceOnly)) {
  TValueConverter<float>* pThreshold = NewDbConverter(-60.0f, 0.0f);
  pThreshold->SetSteps(0.2f, 1.0f);
  mpThreshold->SetValueConverter(pThreshold);
  mpRatio->SetValueConverter(new TBusCompressorRatioConverter());
  auto* pAttack = new TBusCompressorMsConverter(0.1f, 1000.0f);
  pAttack->SetSteps(0.1f, 1.0f);
  mpAttack->SetValueConverter(pAttack);
  auto* pRelease = new TBusCompressorMsConverter(1.0f, 2000.0f);
  pRelease->SetSteps(1.0f, 10.0f);
  mpRelease->SetValueConverter(pRelease);
  mpMakeUp->SetValueConverter(NewDbConverter(0.0f, 18.0f));
  mpKnee->SetValueConverter(NewDbConverter(0.0f, 30.0f));
  RegisterParameter(mpThreshold.Get(), u"mpThreshold");
  RegisterParameter(mpRatio.Get(), u"mpRatio");
  RegisterParameter(mpAttack.Get(), u"mpAttack");
  RegisterParameter(mpRelease.Get(), u"mpRelease");
  RegisterParameter(mpMakeUp.Get(), u"mpMakeUp");
  RegisterParameter(mpKnee.Get(), u"mpKnee");
  UpdateElementName();
}

TBusCompressorDevice::~TBusCompressorDevice() = default;

// ---- ratio text

TBusCompressorRatioConverter::TBusCompressorRatioConverter()
    : TValueConverter<float>(TRange<float>{1.0f, 20.0f}, TString(u":1"), TString(),
                             DefaultFloatDisplayFormat(), FloatFormatString()) {}

TString TBusCompressorRatioConverter::ToString(float value, const TRange<float>& range) const {
  TString text = mPrefix;
  // For values of 0 .. 1 the divisor runs from 1 down to 0.05 and does not reach zero; 0.5 gives 1
  // / 0.525 = 1.905.
  text.Append(FormatFloatValue(1.0f / (1.0f - 0.95f * value), TString(u"%.3f")));
  AppendUnit(text);
  return text;
}

bool TBusCompressorRatioConverter::FromString(float& value, const TString& text,
                                              const TRange<float>& range) const {
  float ratio = 0.0f;
  // Unreadable text returns before value is written, so the caller's value stays as it was.
  if (!ReadBusNumber(text, mPrefix, ratio)) return false;
  // Solves the display formula for x, where -1.0526316 is -1 / 0.95. A typed 4 gives (0.25 - 1) *
  // -1.0526316 = 0.789, which is shown as 4.000 again.
  value = (1.0f / ratio - 1.0f) * -1.0526316f;
  return true;
}

// ---- time text

TBusCompressorMsConverter::TBusCompressorMsConverter(float lo, float hi)
    : TValueConverter<float>(TRange<float>{lo, hi}, TString(u"ms"), TString(),
                             DefaultFloatDisplayFormat(), FloatFormatString()) {}

TString TBusCompressorMsConverter::ToString(float value, const TRange<float>& range) const {
  // The display range holds the ends in ms; the range argument is the parameter's own 0 .. 1 and
  // plays no part here.
  const float lo = mDisplayRange.mMin;
  const float hi = mDisplayRange.mMax;
  TString text = mPrefix;
  // Squaring gives short times more of the travel: on 1 .. 2000 ms the middle value 0.5 is 1 +
  // 1999 * 0.25 = 500.75 ms.
  text.Append(FormatFloatValue(lo + (hi - lo) * value * value, TString(u"%.2f")));
  AppendUnit(text);
  return text;
}

bool TBusCompressorMsConverter::FromString(float& value, const TString& text,
                                           const TRange<float>& range) const {
  float ms = 0.0f;
  if (!ReadBusNumber(text, mPrefix, ms)) return false;
  const float lo = mDisplayRange.mMin;
  const float hi = mDisplayRange.mMax;
  // The comparison also keeps a negative number out of the square root, which would give NaN. On 1
  // .. 2000 ms a typed 50 becomes sqrt(49 / 1999), about 0.157.
  value = ms > lo ? std::sqrt((ms - lo) / (hi - lo)) : range.mMin;
  return true;
}

}  // namespace velmora
