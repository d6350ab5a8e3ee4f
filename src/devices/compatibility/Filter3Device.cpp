/*
 * Models a filter whose six types can be computed by four different filter models. The parameters
 * hold plain control values; free functions turn them into hertz, filter kinds and q, and both the
 * response graph and the audio side design through them. For the biquad and Butterworth models the
 * Q converters use the same mappings, so the text shows the q that is designed. A change of type
 * or model runs Relabel, which renames controls and swaps converters before it signals
 * mRelabelBang. A new type needs an entry in each kind table as well as in the name list.
 */
#include "devices/compatibility/Filter3Device.h"

#include <algorithm>
#include <cmath>

#include "dsp/library/CurveTables.h"
#include "dsp/library/filters/BiquadFilters.h"
#include "dsp/library/filters/ButterworthFilters.h"
#include "dsp/library/filters/FourPoleFilter.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/text/ValueText.h"
#include "model/devices/ParameterConverters.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

namespace {

constexpr const char16_t* kVoidName = u"(void)";

// The order is that of TType, so entry 1 is the high shelf.
TList<TString> Filter3TypeNames() {
  TList<TString> names;
  for (const char16_t* name :
       {u"LowPass", u"HighShelf", u"BandPass", u"BandStop", u"LowShelf", u"HighPass"}) {
    names.Append(TString(name));
  }
  return names;
}

TPtr<TValueConverter<float>> NewFilter3GainConverter() {
  return TPtr<TValueConverter<float>>(new TValueConverter<float>(
      TRange<float>{-60.0f, 0.0f}, TString(u"dB"), TString(), TString(u"%.2f"), TString(u"%f")));
}

bool IsShelf(int32_t type) {
  return type == TFilter3Device::kHighShelf || type == TFilter3Device::kLowShelf;
}

bool IsBand(int32_t type) {
  return type == TFilter3Device::kBandPass || type == TFilter3Device::kBandStop;
}

// (value / 14)^(1/4) stretched back over 14 .. 0, and its inverse.
double BandWidthQ(double value) {
  // Falls as the value rises: 0 gives 14, 0.875 gives 7 because (1/16)^(1/4) is 0.5, and 14 gives
  // 0. The max keeps a negative value from turning the root into NaN.
  return 14.0 - 14.0 * std::pow(std::max(value, 0.0) / 14.0, 0.25);
}
// 2744 is 14 cubed, so a q of 7 gives 2401 / 2744 = 0.875, undoing the example above.
double BandWidthQInverse(double q) { return std::pow(14.0 - q, 4.0) / 2744.0; }
double NotchQ(double value) {
  // 14 gives 14 and 7 gives 0.875; the floor of 0.001 takes over for values below about 1.29, so q
  // never reaches zero.
  return std::max(std::pow(std::max(value, 0.0), 4.0) / 2744.0, 0.001);
}
double NotchQInverse(double q) { return std::pow(2744.0 * q, 0.25); }

}  // namespace

// ---- conversions

int32_t Filter3TypeOfValue(float value) { return std::clamp(RoundHalfAwayFromZero(value), 0, 5); }

int32_t Filter3ModelOfValue(int value) { return std::clamp(value, 0, 3); }

double Filter3FrequencyHz(float value) { return ExpCurveLookup(double(value)) * 22050.0; }

// Maps the device's type order to the biquad's own numbering: the high shelf, type 1, becomes kind
// 8. The other two models number their kinds differently, so the tables cannot be shared.
int32_t Filter3RbjKind(int32_t type) {
  constexpr int32_t kKinds[] = {0, 8, 3, 4, 7, 1};
  return kKinds[std::clamp(type, 0, 5)];
}

int32_t Filter3FourPoleKind(int32_t type) {
  constexpr int32_t kKinds[] = {0, 5, 2, 3, 4, 1};
  return kKinds[std::clamp(type, 0, 5)];
}

int32_t Filter3ButterworthKind(int32_t type) {
  constexpr int32_t kKinds[] = {0, 4, 2, 3, 5, 1};
  return kKinds[std::clamp(type, 0, 5)];
}

double Filter3RbjQ(int32_t rbjKind, double value) {
  switch (rbjKind) {
    case 0:
    // The control's 0 .. 14 becomes a q of 1 .. 15.
    case 1: return value + 1.0;
    case 2:
    case 3: return BandWidthQ(value);
    case 4: return NotchQ(value);
    case 7:
    // Control values from 0 to 1 all give a q of 1 here.
    case 8: return std::max(value, 1.0);
    default: return value;
  }
}

double Filter3RbjQInverse(int32_t rbjKind, double q) {
  switch (rbjKind) {
    case 0:
    case 1: return q - 1.0;
    case 2:
    case 3: return BandWidthQInverse(q);
    case 4: return NotchQInverse(q);
    default: return q;
  }
}

// Scales the control to 0 .. 1, so 7 gives 0.5, in line with the percent display Relabel installs
// for this model.
double Filter3FourPoleQ(float value) { return double(value / 14.0f); }

double Filter3ButterworthQ(int32_t butterworthKind, double value) {
  switch (butterworthKind) {
    case 2: return BandWidthQ(value);
    case 3: return NotchQ(value);
    // Low pass, high pass and both shelves land here. Relabel shows Q as void for them, but the
    // value is still handed to the design.
    default: return value;
  }
}

double Filter3ButterworthQInverse(int32_t butterworthKind, double q) {
  switch (butterworthKind) {
    case 2: return BandWidthQInverse(q);
    case 3: return NotchQInverse(q);
    default: return q;
  }
}

float Filter3InertiaSpeed(float inertia) {
  // The control runs from 1/16384 to 1/128, so this is at most 1. The fourth power spreads out the
  // slow speeds: 1/256 gives 0.5 here and then 1/2048 + 1/16384, about 0.00055.
  const float scaled = 128.0f * inertia;
  // The added 1/16384 keeps the speed above zero at the lowest setting, and the min holds the top
  // setting to 1/128, which the sum would exceed by that amount.
  return std::min(1.0f / 128.0f, scaled * scaled * scaled * scaled / 128.0f + 1.0f / 16384.0f);
}

// ---- converters

TFilter3CutoffValueConverter::TFilter3CutoffValueConverter(const TRange<float>& displayRange)
    : TValueConverter<float>(displayRange, TString(u"kHz"), TString(), TString(u"%.2f"),
                             TString(u"%g")) {}

TString TFilter3CutoffValueConverter::ToString(float value, const TRange<float>& range) const {
  const float width = range.mMax - range.mMin;
  const float x = width != 0.0f ? (value - range.mMin) / width : 0.0f;
  // Halfway, 100^0.5 is 10 and (10 - 1) / 99 is 0.0909, so the text reads about 2 kHz out of
  // 22.05.
  const float curved = x == 0.0f ? 0.0f : float((std::pow(100.0, double(x)) - 1.0) / 99.0);
  return TValueConverter<float>::ToString(range.mMin + width * curved, range);
}

bool TFilter3CutoffValueConverter::FromString(float& value, const TString& text,
                                              const TRange<float>& range) const {
  float linear = 0.0f;
  if (!TValueConverter<float>::FromString(linear, text, range)) {
    return false;
  }
  const float width = range.mMax - range.mMin;
  const double u = width != 0.0f ? double((linear - range.mMin) / width) : 0.0;
  // Solves the display curve for x: a u of 0.0909 gives log10(10) / 2 = 0.5.
  const double x = u == 0.0 ? 0.0 : std::log10(1.0 + 99.0 * u) / std::log10(100.0);
  // A number at or below -1/99 of the range has no finite logarithm; it is refused and value stays
  // as it was.
  if (!std::isfinite(x)) {
    return false;
  }
  value = range.mMin + width * float(x);
  return true;
}

TFilter3QValueConverter::TFilter3QValueConverter(int32_t kind, TMapping mapping, TMapping inverse)
    : TValueConverter<float>(TRange<float>{0.0f, 14.0f}, TString(), TString(),
                             DefaultFloatDisplayFormat(), FloatFormatString()),
      mKind(kind),
      mMapping(mapping),
      mInverse(inverse) {}

TString TFilter3QValueConverter::ToString(float value, const TRange<float>& range) const {
  return TValueConverter<float>::ToString(float(mMapping(mKind, double(value))), range);
}

bool TFilter3QValueConverter::FromString(float& value, const TString& text,
                                         const TRange<float>& range) const {
  float q = 0.0f;
  if (!TValueConverter<float>::FromString(q, text, range)) {
    return false;
  }
  // The typed q is held to 0 .. 14 before the inverse runs. Above 14 the band pass inverse would
  // rise again, since a fourth power drops the sign of 14 - q.
  value = float(mInverse(mKind, double(std::clamp(q, 0.0f, 14.0f))));
  return true;
}

TFilter3VoidValueConverter::TFilter3VoidValueConverter()
    : TValueConverter<float>(TRange<float>{0.0f, 100.0f}, TString(), TString(),
                             DefaultFloatDisplayFormat(), FloatFormatString()) {}

TString TFilter3VoidValueConverter::ToString(float /*value*/,
                                             const TRange<float>& /*range*/) const {
  return TString(u"None");
}

bool TFilter3VoidValueConverter::FromString(float& /*value*/, const TString& /*text*/,
                                            const TRange<float>& /*range*/) const {
  return false;
}

// ---- the device

void TFilter3Device::TFilterModelNames::Names(TList<TString>& names) {
  for (const char16_t* name : {u"24dB 4Pole", u"24dB Moog", u"Butterworth 4n", u"Butterworth 8n"}) {
    names.Append(TString(name));
  }
}

TString TFilter3Device::ClassDisplayName() {
  return TString(CompatibilityDeviceRow(u"TFilter3Device").mName);
}

TString TFilter3Device::ClassFamilyName() {
  return TString(CompatibilityDeviceRow(u"TFilter3Device").mFamily);
}

TFilter3Device::TFilter3Device()
    : TCompatibilityEffectDevice(CompatibilityDeviceRow(u"TFilter3Device")),
      mpType(
          NewCompatibilityParameter(u"Type", {0.0f, 5.0f}, 0.0f, TFilterDeviceParameter::kStepped)),
      mpFrequency(NewCompatibilityParameter(u"Frequency", {0.0f, 1.0f}, 1.0f,
                                            TFilterDeviceParameter::kContinuousParameter)),
      mpQ(NewCompatibilityParameter(u"Q", {0.0f, 14.0f}, 0.0f,
                                    TFilterDeviceParameter::kContinuousParameter)),
      mpGain(NewCompatibilityParameter(u"Gain", {-60.0f, 0.0f}, -60.0f,
                                       TFilterDeviceParameter::kContinuousParameter)),
      mpInertia(NewCompatibilityParameter(u"Inertia", {1.0f / 16384.0f, 1.0f / 128.0f},
                                          1.0f / 128.0f,
                                          TFilterDeviceParameter::kContinuousParameter)),
      mModel(kRbjBiquad) {
  mpType->SetValueConverter(new TEnumValueConverter<float>(Filter3TypeNames()));
  mpFrequency->SetValueConverter(new TFilter3CutoffValueConverter());
  mpGain->SetValueConverter(NewFilter3GainConverter());
  mpInertia->SetValueConverter(new TInertiaValueConverter<float>());
  RegisterParameter(mpType.Get(), u"mpType");
  RegisterParameter(mpFrequency.Get(), u"mpFrequency");
  RegisterParameter(mpQ.Get(), u"mpQ");
  RegisterParameter(mpGain.Get(), u"mpGain");
  RegisterParameter(mpInertia.Get(), u"mpInertia");
  VELMORA_ADD_MEMBER(mModel, kMemberWritten | kMemberUndoable);
  ObserveParameterValue(mModel);
  mModel.AddObserver(this, &TFilter3Device::OnTypeOrModelChanged);
  mpType->GuiValueObservable().AddObserver(this, &TFilter3Device::OnTypeOrModelChanged);
  UpdateElementName();
  // Needed here because OnTypeOrModelChanged passes over the attach notification; it also gives Q
  // its first converter from this class.
  Relabel();
}

TFilter3Device::~TFilter3Device() = default;

void TFilter3Device::ResetOptions() {
  mModel.SetEnumValue(kRbjBiquad);
  mResponseRange = 18.0f;
}

void TFilter3Device::OnTypeOrModelChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    Relabel();
  }
}

void TFilter3Device::Relabel() {
  const int32_t type = Filter3TypeOfValue(mpType->GuiValueObservable().Value());
  const int32_t model = Filter3ModelOfValue(mModel.Value());
  const bool butterworth = model >= kButterworth4;
  const TString frequencyName(IsBand(type) ? u"Freq." : u"Cutoff");
  TString qName;
  if (butterworth) {
    // A high shelf under a Butterworth model therefore ends up with Cutoff, a void Q and a live
    // Gain.
    qName = IsBand(type) ? u"Q" : kVoidName;
  } else if (model == kFourPole) {
    qName = u"Resonance";
  } else {
    qName = IsShelf(type) || IsBand(type) ? u"Q" : u"Resonance";
  }
  const TString gainName(IsShelf(type) ? u"Gain" : kVoidName);
  mpFrequency->DisplayNameObservable() = ExpandProductMacros(frequencyName);
  mpQ->DisplayNameObservable() = ExpandProductMacros(qName);
  mpGain->DisplayNameObservable() = ExpandProductMacros(gainName);

  // An earlier low pass may have left the void converter on Gain, so a shelf puts the decibel
  // converter back.
  if (IsShelf(type)) {
    mpGain->SetValueConverter(NewFilter3GainConverter());
  }
  switch (model) {
    case kRbjBiquad:
      mpQ->SetValueConverter(new TFilter3BiquadRbjQValueConverter(Filter3RbjKind(type)));
      break;
    case kFourPole:
      mpQ->SetValueConverter(new TValueConverter<float>(TRange<float>{0.0f, 100.0f}, TString(u"%"),
                                                        TString(), DefaultFloatDisplayFormat(),
                                                        FloatFormatString()));
      break;
    case kButterworth4:
      mpQ->SetValueConverter(
          new TFilter3BiquadButterworthQValueConverter<4>(Filter3ButterworthKind(type)));
      break;
    default:
      mpQ->SetValueConverter(
          new TFilter3BiquadButterworthQValueConverter<8>(Filter3ButterworthKind(type)));
      break;
  }
  // Runs after the switch so that the void converter replaces the Q converter just set. It goes by
  // the display names assigned above and starts at 1, so parameter 0 is left alone.
  for (int i = 1; i < ParameterCount(); ++i) {
    if (Parameter(i)->DisplayName() == TString(kVoidName)) {
      Parameter(i)->SetValueConverter(new TFilter3VoidValueConverter());
    }
  }
  mRelabelBang.NotifyChange();
}

void DesignFilter3(TRbjBiquad& filter, const TFilter3Design& design) {
  const int32_t kind = Filter3RbjKind(design.mType);
  filter.Design(kind, design.mFrequency, design.mRate, Filter3RbjQ(kind, double(design.mQ)),
                design.mGain);
}

void DesignFilter3(TFourPoleFilter& filter, const TFilter3Design& design) {
  filter.Design(Filter3FourPoleKind(design.mType), design.mFrequency, design.mRate,
                Filter3FourPoleQ(design.mQ), design.mGain);
}

template <int32_t kSections>
void DesignFilter3(TButterworthCascade<kSections>& filter, const TFilter3Design& design) {
  const int32_t kind = Filter3ButterworthKind(design.mType);
  filter.Design(kind, design.mFrequency, design.mRate, Filter3ButterworthQ(kind, double(design.mQ)),
                design.mGain);
}

// The template body lives in this source file, so other sources can link against these two section
// counts only.
template void DesignFilter3(TButterworthCascade<2>& filter, const TFilter3Design& design);
template void DesignFilter3(TButterworthCascade<4>& filter, const TFilter3Design& design);

// mQ stays the raw control value because each DesignFilter3 applies its own model's mapping; the
// frequency is already in hertz.
TFilter3Design TFilter3Device::CurrentDesign() const {
  return {Filter3TypeOfValue(mpType->Value()), Filter3FrequencyHz(mpFrequency->Value()),
          double(CurrentSampleRate()), mpQ->Value(), double(mpGain->Value())};
}

// The caller picks the method that fits the selected model; none of the four looks at mModel.
void TFilter3Device::ComputeRbjResponse(TRbjBiquad& filter) const {
  DesignFilter3(filter, CurrentDesign());
}

void TFilter3Device::ComputeFourPoleResponse(TFourPoleFilter& filter) const {
  DesignFilter3(filter, CurrentDesign());
}

void TFilter3Device::ComputeButterworth4Response(TButterworth4Filter& filter) const {
  DesignFilter3(filter, CurrentDesign());
}

void TFilter3Device::ComputeButterworth8Response(TButterworth8Filter& filter) const {
  DesignFilter3(filter, CurrentDesign());
}

}  // namespace velmora
