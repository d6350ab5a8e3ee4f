/*
 * Builds the parameter set of the second reverb: nine device-only continuous parameters, each with
 * its range and default, plus the converters that turn values into display text and back. The
 * initialiser list creates the parameters through one helper, the constructor body then attaches
 * converters and registers each parameter under a fixed key, and the element name is updated last.
 * No audio is computed here; the model holds values that the audio side observes.
 */
#include "devices/time_dynamics/Reverb3Device.h"

#include "foundation/text/AudioValueConverters.h"
#include "foundation/text/ValueText.h"
#include "model/devices/ParameterConverters.h"

namespace velmora {

namespace {

// Width and Pan pass 1 for centred; their default of 0.5 is the middle of the 0 .. 1 range. The
// others leave it at 0.
TFilterDeviceParameter* NewReverb3Parameter(const char16_t* name, float min, float max,
                                            float defaultValue, int centred = 0) {
  return new TFilterDeviceParameter(TString(name), TRange<float>{min, max}, defaultValue,
                                    TFilterDeviceParameter::kContinuousParameter, centred,
                                    TFilterDeviceParameter::kDeviceOnly);
}

// A plain number in its own display range and unit.
TValueConverter<float>* NewUnitConverter(float min, float max, const char16_t* unit,
                                         const TString& format) {
  return new TValueConverter<float>(TRange<float>{min, max}, TString(unit), TString(), format,
                                    FloatFormatString());
}

}  // namespace

TOstrelverbColorConverter::TOstrelverbColorConverter()
    : TValueConverter<float>(TRange<float>{0.0f, 1.0f}, TString(u"Hz"), TString(),
                             DefaultFloatDisplayFormat(), FloatFormatString()) {}

// Only an exact 0 reads as "Off"; the smallest value above it already shows about 500 Hz. A value
// of 0.5 gives 500 + 1250, shown as 1750 with the unit appended. The range argument plays no part,
// so the formula holds for 0 .. 1 only.
TString TOstrelverbColorConverter::ToString(float value, const TRange<float>& /*range*/) const {
  if (value == 0.0f) {
    return TString(u"Off");
  }
  TString text = FloatToString(500.0f + 2500.0f * value, TString(u"%.0f"));
  AppendUnit(text);
  return text;
}

bool TOstrelverbColorConverter::FromString(float& value, const TString& text,
                                           const TRange<float>& /*range*/) const {
  // Tested before the number is parsed, and found anywhere in the text, so "off" wins over digits
  // beside it.
  if (text.ContainsNoCase(u"Off")) {
    value = 0.0f;
    return true;
  }
  float hertz = 0.0f;
  // On text that is no number the caller's value stays untouched.
  if (!StringToFloat(hertz, text, TString(u"%f"))) {
    return false;
  }
  // The factor is 1 / 2500, the inverse of ToString: 1750 Hz gives 1250 x 0.0004 = 0.5. Entering
  // 500 gives 0, which then displays as "Off", and 400 gives -0.04.
  value = (hertz - 500.0f) * 0.0004f;
  return true;
}

TString TReverb3Device::ClassDisplayName() { return TString(u"mpReverb 2"); }

TString TReverb3Device::ClassFamilyName() { return TString(u"mpReverb"); }

// Both names come from static functions, so they can be passed to the base before this object's
// own members exist.
TReverb3Device::TReverb3Device()
    : TEffectDevice(ClassDisplayName(), ClassFamilyName(), TString()),
      mpReverbTime(NewReverb3Parameter(u"Duration", 1.0f, 99.0f, 30.0f)),
      mpPreDelay(NewReverb3Parameter(u"Predelay", 0.0f, 249.0f, 10.0f)),
      mpLPFilter(NewReverb3Parameter(u"Low Cut", 10.0f, 4999.0f, 4000.0f)),
      mpLPGain(NewReverb3Parameter(u"Low Gain", -18.0f, 18.0f, 0.0f)),
      mpColor(NewReverb3Parameter(u"Color", 0.0f, 1.0f, 0.0f)),
      mpWidth(NewReverb3Parameter(u"Width", 0.0f, 1.0f, 0.5f, 1)),
      mpPan(NewReverb3Parameter(u"Pan", 0.0f, 1.0f, 0.5f, 1)),
      mpWetMix(NewReverb3Parameter(u"Wet Mix", 0.0f, 1.0f, 0.4f)),
      mpDryMix(NewReverb3Parameter(u"Dry Mix", 0.0f, 1.0f, 1.0f)) {
  const TString wholeNumbers(u"%.0f");
  TValueConverter<float>* pDuration = NewUnitConverter(100.0f, 10000.0f, u"ms", wholeNumbers);
  pDuration->SetSteps(10.0f, 100.0f);
  mpReverbTime->SetValueConverter(pDuration);
  TValueConverter<float>* pPreDelay = NewUnitConverter(0.0f, 250.0f, u"ms", wholeNumbers);
  pPreDelay->SetSteps(1.0f, 10.0f);
  mpPreDelay->SetValueConverter(pPreDelay);
  // The display range equals the parameter's own range here and for Low Gain, unlike Duration,
  // whose 1 .. 99 is shown in milliseconds.
  mpLPFilter->SetValueConverter(NewUnitConverter(10.0f, 4999.0f, u"Hz", wholeNumbers));
  mpLPGain->SetValueConverter(NewUnitConverter(-18.0f, 18.0f, u"dB", DefaultFloatDisplayFormat()));
  mpColor->SetValueConverter(new TOstrelverbColorConverter());
  mpWidth->SetValueConverter(new TStereoExpanderConverter());
  mpPan->SetValueConverter(new TPanValueConverter());
  RegisterParameter(mpReverbTime.Get(), u"mpReverbTime");
  RegisterParameter(mpPreDelay.Get(), u"mpPreDelay");
  RegisterParameter(mpLPFilter.Get(), u"mpLPFilter");
  RegisterParameter(mpLPGain.Get(), u"mpLPGain");
  RegisterParameter(mpColor.Get(), u"mpColor");
  RegisterParameter(mpWidth.Get(), u"mpWidth");
  RegisterParameter(mpPan.Get(), u"mpPan");
  RegisterParameter(mpWetMix.Get(), u"mpWetMix");
  RegisterParameter(mpDryMix.Get(), u"mpDryMix");
  UpdateElementName();
}

TReverb3Device::~TReverb3Device() = default;

}  // namespace velmora
