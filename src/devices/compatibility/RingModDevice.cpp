/*
 * Builds the document side of a ring modulator: five parameters with ranges, defaults and text
 * converters, registered with the base under their member names. The values stay in the units the
 * audio side expects, such as a 0 .. 1 position for the frequency; Hz exists only in the text.
 * TRingModDspDevice observes the same parameters and does its own mapping.
 */
#include "devices/compatibility/RingModDevice.h"

#include "devices/compatibility/ModulationConverters.h"
#include "foundation/text/ValueText.h"
#include "model/devices/ParameterConverters.h"

namespace velmora {

namespace {

// The place in this list is the stored value, from 0 for Sine to 4 for Square. The range of
// mpOscillatorType and the clamp in TRingModDspDevice::OnParameterChanged hold the same 0 .. 4, so
// a new name needs both widened.
TList<TString> RingModWaveformNames() {
  TList<TString> names;
  for (const char16_t* name : {u"Sine", u"Triangle", u"Exponent", u"Sawtooth", u"Square"}) {
    names.Append(TString(name));
  }
  return names;
}

}  // namespace

TString TRingModDevice::ClassDisplayName() {
  return TString(CompatibilityDeviceRow(u"TRingModDevice").mName);
}

TString TRingModDevice::ClassFamilyName() {
  return TString(CompatibilityDeviceRow(u"TRingModDevice").mFamily);
}

TRingModDevice::TRingModDevice()
    : TCompatibilityEffectDevice(CompatibilityDeviceRow(u"TRingModDevice")),
      mpOscillatorType(NewCompatibilityParameter(u"Oscillator", {0.0f, 4.0f}, 0.0f,
                                                 TFilterDeviceParameter::kStepped)),
      mpFrequency(NewCompatibilityParameter(u"Frequency", {0.0f, 1.0f}, kRingModDefaultFrequency,
                                            TFilterDeviceParameter::kContinuousParameter)),
      mpAmount(NewCompatibilityParameter(u"Amount", {0.0f, 1.0f}, 0.75f,
                                         TFilterDeviceParameter::kContinuousParameter)),
      mpPhase(NewCompatibilityParameter(u"Phase", {0.0f, 180.0f}, 45.0f,
                                        TFilterDeviceParameter::kContinuousParameter)),
      mpInertia(NewCompatibilityParameter(u"Inertia", {1.0f / 16384.0f, 1.0f / 64.0f}, 1.0f / 64.0f,
                                          TFilterDeviceParameter::kContinuousParameter)) {
  mpOscillatorType->SetValueConverter(new TEnumValueConverter<float>(RingModWaveformNames()));
  mpFrequency->SetValueConverter(new TRingModCutoffConverter());
  mpPhase->SetValueConverter(
      NewModulationConverter({0.0f, 180.0f}, u"\u00B0", DefaultFloatDisplayFormat()));
  // A larger value means a faster glide: RingModInertiaStep turns the default 1/64, the top of the
  // range, into its largest step.
  mpInertia->SetValueConverter(new TInertiaValueConverter<float>());
  RegisterParameter(mpOscillatorType.Get(), u"mpOscillatorType");
  RegisterParameter(mpFrequency.Get(), u"mpFrequency");
  RegisterParameter(mpAmount.Get(), u"mpAmount");
  RegisterParameter(mpPhase.Get(), u"mpPhase");
  RegisterParameter(mpInertia.Get(), u"mpInertia");
  UpdateElementName();
}

TRingModDevice::~TRingModDevice() = default;

}  // namespace velmora
