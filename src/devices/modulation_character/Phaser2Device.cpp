/*
 * Builds the phaser's parameters and the text form of its two frequencies. Floor and Ceiling store
 * a position from 0 to 1, not hertz; the converter bends that position along an exponential curve
 * and leaves the scaling to kHz to its base class. The audio side applies its own curve to the
 * same positions, so the two have to be changed together.
 */
#include "devices/modulation_character/Phaser2Device.h"

#include <cmath>

#include "foundation/text/ValueText.h"
#include "model/devices/ParameterConverters.h"

namespace velmora {

TFrequencyValueConverter::TFrequencyValueConverter()
    : TValueConverter<float>(TRange<float>{0.02f, 20.0f}, TString(u"kHz"), TString(),
                             TString(u"%.2f"), TString(u"%g")) {}

// The curve already yields 0 to 1, so the base gets that unit range instead of the caller's. A
// value of 0.5 gives (10 - 1) / 99 = 0.0909, about 1.84 kHz.
TString TFrequencyValueConverter::ToString(float value, const TRange<float>& range) const {
  const float curve = value == 0.0f ? 0.0f : (std::pow(100.0f, value) - 1.0f) / 99.0f;
  return TValueConverter<float>::ToString(curve, TRange<float>{0.0f, 1.0f});
}

// The inverse of ToString: 0.0909 becomes log10(10) / log10(100) = 0.5. Text the base can't read
// returns false and leaves value as it was.
bool TFrequencyValueConverter::FromString(float& value, const TString& text,
                                          const TRange<float>& range) const {
  float curve = 0.0f;
  if (!TValueConverter<float>::FromString(curve, text, TRange<float>{0.0f, 1.0f})) {
    return false;
  }
  value = curve == 0.0f ? 0.0f : std::log10(99.0f * curve + 1.0f) / std::log10(100.0f);
  return true;
}

TString TPhaser2Device::ClassDisplayName() { return TString(u"Phaser 2"); }
TString TPhaser2Device::ClassFamilyName() { return DeviceNameStringPhaser(); }

// Floor 0 and Ceiling 1 open the full sweep by default. Depth ends at 0.5, where the dry and the
// all-passed signal are equally strong and cancel most deeply.
TPhaser2Device::TPhaser2Device()
    : TLfoEffectDevice(ClassDisplayName(), ClassFamilyName(), TString()),
      mpFloor(new TFilterDeviceParameter(TString(u"Floor"), TRange<float>{0.0f, 1.0f}, 0.0f,
                                         TFilterDeviceParameter::kContinuousParameter, 0,
                                         TFilterDeviceParameter::kDeviceOnly)),
      mpCeilling(new TFilterDeviceParameter(TString(u"Ceiling"), TRange<float>{0.0f, 1.0f}, 1.0f,
                                            TFilterDeviceParameter::kContinuousParameter, 0,
                                            TFilterDeviceParameter::kDeviceOnly)),
      mpRate(NewLfoRateParameter(4.0f, 0.5f)),
      mpFeedback(NewSignedPercentParameter(TString(u"Feedback"), 0.7f)),
      mpDepth(new TFilterDeviceParameter(TString(u"Depth"), TRange<float>{0.0f, 0.5f}, 0.25f,
                                         TFilterDeviceParameter::kContinuousParameter, 0,
                                         TFilterDeviceParameter::kDeviceOnly)),
      mpDephase(NewLfoPhaseParameter(3.1415927f)),
      mpReset(NewLfoResetParameter()),
      mpStages(new TFilterDeviceParameter(TString(u"Stages"), TRange<float>{1.0f, 36.0f}, 6.0f,
                                          TFilterDeviceParameter::kStepped, 0,
                                          TFilterDeviceParameter::kDeviceOnly)) {
  // One converter serves both ends of the sweep; it keeps no state per parameter, so sharing it
  // mixes nothing up.
  const TPtr<TValueConverter<float>> pFrequency(new TFrequencyValueConverter());
  mpFloor->SetValueConverter(pFrequency);
  mpCeilling->SetValueConverter(pFrequency);
  mpStages->SetValueConverter(new TValueConverter<float>(
      TRange<float>{1.0f, 36.0f}, TString(), TString(), TString(u"%.f"), FloatFormatString()));
  RegisterParameter(mpFloor.Get(), u"mpFloor");
  RegisterParameter(mpCeilling.Get(), u"mpCeilling");
  RegisterParameter(mpRate.Get(), u"mpRate");
  RegisterParameter(mpFeedback.Get(), u"mpFeedback");
  RegisterParameter(mpDepth.Get(), u"mpDepth");
  RegisterParameter(mpDephase.Get(), u"mpDephase");
  RegisterParameter(mpReset.Get(), u"mpReset");
  RegisterParameter(mpStages.Get(), u"mpStages");
  UpdateElementName();
}

TPhaser2Device::~TPhaser2Device() = default;

}  // namespace velmora
