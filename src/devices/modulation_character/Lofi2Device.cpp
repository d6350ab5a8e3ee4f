/*
 * Defines the parameters of a bit and rate reducer and the text conversion for its logarithmic
 * rate. RateFraction turns a rate value into a fraction of 22050 Hz; ToString shows that fraction
 * in Hz, FromString inverts the curve, and the audio side derives its hold period from the same
 * function. A change to the curve therefore has to be made in both directions and alters the sound
 * as well as the text.
 */
#include "devices/modulation_character/Lofi2Device.h"

#include <cmath>

#include "foundation/text/AudioValueConverters.h"
#include "foundation/text/ValueText.h"
#include "model/devices/ParameterConverters.h"

namespace velmora {

namespace {

// About 0.000907, the floor that keeps the audio side from dividing by zero.
constexpr float kLowestRateFraction = 20.0f / 22050.0f;

TFilterDeviceParameter* NewLofiParameter(const char16_t* name, TRange<float> range, float value,
                                         int kind = TFilterDeviceParameter::kContinuousParameter) {
  return new TFilterDeviceParameter(TString(name), range, value, kind, 0,
                                    TFilterDeviceParameter::kDeviceOnly);
}

}  // namespace

TLof2RateValueConverter::TLof2RateValueConverter()
    : TValueConverter<float>(TRange<float>{0.0f, 22050.0f}, TString(u"Hz"), TString(),
                             TString(u"%.0f"), FloatFormatString()) {}

double TLof2RateValueConverter::RateFraction(float value) {
  if (value == 0.0f) {
    return double(kLowestRateFraction);
  }
  // This is (16^value - 1) / 15: a value of 1 gives 1, and 0.5 gives (4 - 1) / 15 = 0.2, shown as
  // 4410 Hz.
  const double fraction = std::pow(10.0, std::log10(16.0) * double(value)) / 15.0 - 1.0 / 15.0;
  // Below the lowest (and no number) holds at 20 Hz.
  return fraction >= double(kLowestRateFraction) ? fraction : double(kLowestRateFraction);
}

TString TLof2RateValueConverter::ToString(float value, const TRange<float>&) const {
  return DoubleToString(22050.0 * RateFraction(value), TString(u"%.0lf Hz"));
}

bool TLof2RateValueConverter::FromString(float& value, const TString& text,
                                         const TRange<float>&) const {
  double hertz = 0.0;
  if (!StringToDouble(hertz, text)) {
    return false;
  }
  const double fraction = hertz / 22050.0;
  // Undoes the curve of RateFraction: 4410 Hz is the fraction 0.2, (0.2 + 1/15) * 15 is 4, and log
  // 4 / log 16 is 0.5.
  const double x =
      fraction == 0.0 ? 0.0 : std::log10((fraction + 1.0 / 15.0) * 15.0) / std::log10(16.0);
  // Below -1470 Hz the logarithm's argument turns negative; such text is refused and the value
  // stays untouched.
  if (!std::isfinite(x)) {
    return false;
  }
  value = float(x);
  return true;
}

TString TLofi2Device::ClassDisplayName() { return TString(u"LofiMat 2"); }
TString TLofi2Device::ClassFamilyName() { return DeviceNameStringLofimat(); }

// The default rate is the value whose 16th power curve gives 8.5, so its fraction is (8.5 - 1) /
// 15 = 0.5, or 11025 Hz.
TLofi2Device::TLofi2Device()
    : TEffectDevice(ClassDisplayName(), ClassFamilyName(), TString()),
      mpBits(NewLofiParameter(u"Bit Crunch", TRange<float>{1.0f, 16.0f}, 8.0f)),
      mpRate(NewLofiParameter(u"Rate", TRange<float>{0.0f, 1.0f},
                              float(std::log(8.5) / std::log(16.0)))),
      mpNoise(NewLofiParameter(u"Noise", TRange<float>{0.0f, 1.0f}, 0.0f)),
      mpWetOut(NewLofiParameter(u"Wet Mix", TRange<float>{0.0f, 1.0f}, 1.0f)),
      mpDryOut(NewLofiParameter(u"Dry Mix", TRange<float>{0.0f, 1.0f}, 0.0f)),
      mpInterpolate(NewLofiParameter(u"Smooth", TRange<float>{0.0f, 1.0f}, 0.0f,
                                     TFilterDeviceParameter::kSwitch)) {
  auto* pBits = new TValueConverter<float>(TRange<float>{1.0f, 16.0f}, TString(u"Bit"), TString(),
                                           TString(u"%.0f"), FloatFormatString());
  pBits->SetSteps(1.0f, 2.0f);
  mpBits->SetValueConverter(pBits);
  mpRate->SetValueConverter(new TLof2RateValueConverter());
  mpWetOut->SetValueConverter(new TVolumeValueConverter(0.0f, 1.0f));
  mpDryOut->SetValueConverter(new TVolumeValueConverter(0.0f, 1.0f));
  RegisterParameter(mpBits.Get(), u"mpBits");
  RegisterParameter(mpRate.Get(), u"mpRate");
  RegisterParameter(mpNoise.Get(), u"mpNoise");
  RegisterParameter(mpWetOut.Get(), u"mpWetOut");
  RegisterParameter(mpDryOut.Get(), u"mpDryOut");
  RegisterParameter(mpInterpolate.Get(), u"mpInterpolate");
  UpdateElementName();
}

TLofi2Device::~TLofi2Device() = default;

}  // namespace velmora
