/*
 * Builds the model side that LFO effects have in common: a filter section, a square-law delay text
 * and factories for rate, percent, phase and reset parameters. The filter type drives the labels
 * of the other filter sliders: a change of its GUI value runs UpdateFilterParameters, which swaps
 * converters and names and then tells the views. A derived constructor registers its own
 * parameters first and calls FinishFilterSection last.
 */
#include "devices/modulation_character/LfoEffectDevice.h"

#include <cmath>

#include "dsp/library/filters/FilterBank3.h"
#include "foundation/text/ValueText.h"

namespace velmora {

void FilterBank3TypeNames(TList<TString>& names) {
  for (int32_t type = 0; type < TFilterBank3::kNumTypes; ++type) {
    names.Append(FilterBank3TypeName(type));
  }
}

int32_t FilterBank3TypeOfValue(float value) {
  // Written as a negated comparison so that a NaN also selects type 0, not just zero and negative
  // values.
  if (!(value > 0.0f)) {
    return 0;
  }
  const float last = float(TFilterBank3::kNumTypes - 1);
  // The upper limit is applied before rounding, so a huge or infinite value never reaches lround;
  // 2.5 selects type 3.
  return int32_t(std::lround(value < last ? value : last));
}

// ---- the square-law delay text

TChorus2DelayConverter::TChorus2DelayConverter(const TRange<float>& displayRange)
    : TValueConverter<float>(displayRange, TString(u"ms"), TString(), DefaultFloatDisplayFormat(),
                             TString(u"%g")) {}

// With a display range of 1 .. 21, the value 0.5 gives 1 + 20 * 0.25 and shows as 6.00. The range
// argument plays no part, as the value is taken to be 0 .. 1 already.
TString TChorus2DelayConverter::ToString(float value, const TRange<float>& range) const {
  const float lo = mDisplayRange.mMin;
  const float hi = mDisplayRange.mMax;
  TString text = mPrefix + FormatFloatValue(lo + (hi - lo) * value * value, TString(u"%.2f"));
  AppendUnit(text);
  return text;
}

// Inverts the square law of ToString: with a display range of 1 .. 21, "6" gives sqrt(5 / 20) =
// 0.5. Text without a leading number is refused and leaves the value as it was.
bool TChorus2DelayConverter::FromString(float& value, const TString& text,
                                        const TRange<float>& range) const {
  TString number = text;
  // ToString puts the prefix in front of the number, so it has to go before the scan can find the
  // digits.
  if (!mPrefix.IsEmpty()) {
    number.RemoveFirstNoCase(mPrefix);
  }
  float n = 0.0f;
  if (ScanFormatted(number, TString(u"%f"), n) != 1) {
    return false;
  }
  const float lo = mDisplayRange.mMin;
  const float hi = mDisplayRange.mMax;
  // Numbers at or below the low end take the range's minimum, which also keeps a negative argument
  // out of the square root.
  value = n > lo ? std::sqrt((n - lo) / (hi - lo)) : range.mMin;
  return true;
}

// ---- the filter section

TFilteredLfoEffectDevice::TFilteredLfoEffectDevice(const TString& typeName,
                                                   const TString& displayName)
    : TLfoEffectDevice(typeName, displayName, TString()),
      mpFilterType(new TFilterDeviceParameter(
          TString(u"Filter Type"), TRange<float>{0.0f, float(TFilterBank3::kNumTypes - 1)}, 0.0f,
          TFilterDeviceParameter::kStepped, 0, TFilterDeviceParameter::kDeviceOnly)),
      mpFilterFreq(new TFilterDeviceParameter(TString(u"Filter Freq."), TRange<float>{0.0f, 127.0f},
                                              127.0f, TFilterDeviceParameter::kContinuousParameter,
                                              0, TFilterDeviceParameter::kDeviceOnly)),
      mpFilterResonance(new TFilterDeviceParameter(
          TString(u"Filter Reso."), TRange<float>{0.0f, 127.0f}, 0.0f,
          TFilterDeviceParameter::kContinuousParameter, 0, TFilterDeviceParameter::kDeviceOnly)),
      mpFilterDrive(new TFilterDeviceParameter(
          TString(u"Filter Drive"), TRange<float>{0.0f, 127.0f}, 0.0f,
          TFilterDeviceParameter::kContinuousParameter, 0, TFilterDeviceParameter::kDeviceOnly)) {
  TList<TString> names;
  FilterBank3TypeNames(names);
  // The names were appended in type order, so the stepped value n shows the name of type n.
  mpFilterType->SetValueConverter(new TEnumValueConverter<float>(names));
}

TFilteredLfoEffectDevice::~TFilteredLfoEffectDevice() = default;

void TFilteredLfoEffectDevice::FinishFilterSection() {
  RegisterParameter(mpFilterType.Get(), u"mpFilterType");
  RegisterParameter(mpFilterFreq.Get(), u"mpFilterFreq");
  RegisterParameter(mpFilterResonance.Get(), u"mpFilterResonance");
  RegisterParameter(mpFilterDrive.Get(), u"mpFilterDrive");
  UpdateElementName();
  // The observer is added only afterwards, so the labels for the initial type have to be set by
  // this direct call.
  UpdateFilterParameters();
  mpFilterType->GuiValueObservable().AddObserver(this,
                                                 &TFilteredLfoEffectDevice::OnFilterTypeChanged);
}

void TFilteredLfoEffectDevice::UpdateFilterParameters() {
  // The audio side's TakeParameter rounds with the same function, so the labels and the filter in
  // use agree on the type.
  const int32_t type = FilterBank3TypeOfValue(mpFilterType->Value());
  mpFilterFreq->SetValueConverter(FilterBank3CutoffConverter(type));
  mpFilterFreq->DisplayNameObservable() = FilterBank3CutoffParameterName(type);
  mpFilterResonance->SetValueConverter(FilterBank3ResonanceConverter(type));
  mpFilterResonance->DisplayNameObservable() = FilterBank3ResonanceParameterName(type);
  mpFilterDrive->DisplayNameObservable() = TString(u"Drive");
  // Comes last because views rebuild their sliders on it and must find the new converters and
  // names in place.
  mFilterParametersChanged.NotifyAfterChange();
}

void TFilteredLfoEffectDevice::OnFilterTypeChanged(TObservable* sender, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    UpdateFilterParameters();
  }
}

// ---- shared parameters

TFilterDeviceParameter* NewLfoRateParameter(float max, float defaultValue, float min) {
  auto* pRate = new TFilterDeviceParameter(TString(u"Rate"), TRange<float>{min, max}, defaultValue,
                                           TFilterDeviceParameter::kContinuousParameter, 0,
                                           TFilterDeviceParameter::kDeviceOnly);
  pRate->SetValueConverter(new TValueConverter<float>(
      TRange<float>{min, max}, TString(u"Hz"), TString(), TString(u"%.4f"), FloatFormatString()));
  return pRate;
}

TFilterDeviceParameter* NewSignedPercentParameter(const TString& name, float defaultValue) {
  auto* pParameter = new TFilterDeviceParameter(name, TRange<float>{-1.0f, 1.0f}, defaultValue,
                                                TFilterDeviceParameter::kContinuousParameter, 1,
                                                TFilterDeviceParameter::kDeviceOnly);
  // The model holds the factor itself and only the display is in percent, so code that reads the
  // value needs no division by 100.
  pParameter->SetValueConverter(
      new TValueConverter<float>(TRange<float>{-100.0f, 100.0f}, TString(u"%"), TString(),
                                 DefaultFloatDisplayFormat(), FloatFormatString()));
  return pParameter;
}

// The model value is in radians, the unit that TLfoDspDevice::SetPhaseOffset takes; degrees exist
// only in the display, where pi stands at 180.
TFilterDeviceParameter* NewLfoPhaseParameter(float defaultValue) {
  constexpr float kPi = 3.1415927f;
  auto* pPhase = new TFilterDeviceParameter(
      TString(u"Phase"), TRange<float>{0.0f, kPi}, defaultValue,
      TFilterDeviceParameter::kContinuousParameter, 0, TFilterDeviceParameter::kDeviceOnly);
  pPhase->SetValueConverter(
      new TValueConverter<float>(TRange<float>{0.0f, 180.0f}, TString(u"\u00b0"), TString(),
                                 DefaultFloatDisplayFormat(), FloatFormatString()));
  return pPhase;
}

TFilterDeviceParameter* NewLfoResetParameter() {
  return new TNonContinuesDeviceParameter(TString(u"Reset"));
}

}  // namespace velmora
