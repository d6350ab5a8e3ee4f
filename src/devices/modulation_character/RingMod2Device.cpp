/*
 * Builds the document side of a ring modulator: five parameters with their ranges, defaults and
 * text converters. The note parameter has its own class, because its pattern values are note
 * numbers and must not be scaled. The constructor creates the parameters first, then adds the
 * remaining converters and registers each parameter. No audio is computed here; the DSP device
 * observes the parameters' audio values and turns them into waveform, pitch, glide speed and mix.
 */
#include "devices/modulation_character/RingMod2Device.h"

#include "foundation/text/ValueText.h"
#include "model/devices/ParameterConverters.h"
#include "model/instrument/ModulationValueConverters.h"

namespace velmora {

namespace {

// Notes 0 to 119 make ten octaves. The parameter's range, its text converter and both pattern
// conversions have to agree on this limit, so they share the constant.
constexpr float kHighestNote = 119.0f;

}  // namespace

// Appends without clearing, so the caller passes an empty list. A name's position is its selector
// value, and the DSP device hands that number to SetWaveform, so reordering the names would
// mislabel the sound.
void RingMod2WaveformNames(TList<TString>& names) {
  for (const char16_t* name : {u"Sine", u"Triangle", u"Sawtooth", u"Square"}) {
    names.Append(TString(name));
  }
}

TRingMod2NoteFilterDeviceParameter::TRingMod2NoteFilterDeviceParameter()
    : TFilterDeviceParameter(TString(u"Note"), TRange<float>{0.0f, kHighestNote}, 48.0f, kStepped,
                             0, kDeviceOnly) {
  SetValueConverter(new TNoteValueConverter<float>(TRange<float>{0.0f, kHighestNote}));
}

// Cuts off fractions instead of rounding, so 48.9 gives 48, and 130 is held at 119.
int TRingMod2NoteFilterDeviceParameter::ToPatternValue(float value) const {
  // Written as a negation so that NaN, which fails every comparison, also gives 0 and never
  // reaches the cast to int.
  if (!(value > 0.0f)) {
    return 0;
  }
  return int(value < kHighestNote ? value : kHighestNote);
}

// Numbers outside the note range are limited, not rejected: -3 gives note 0 and 200 gives note
// 119.
float TRingMod2NoteFilterDeviceParameter::FromPatternValue(int patternValue) const {
  const float note = float(patternValue);
  return note < 0.0f ? 0.0f : (note > kHighestNote ? kHighestNote : note);
}

TString TRingMod2Device::ClassDisplayName() { return TString(u"RingMod 2"); }
TString TRingMod2Device::ClassFamilyName() { return DeviceNameStringRingmod(); }

TRingMod2Device::TRingMod2Device()
    : TEffectDevice(ClassDisplayName(), ClassFamilyName(), TString()),
      mpOscillatorType(new TFilterDeviceParameter(TString(u"Oscillator"), TRange<float>{0.0f, 3.0f},
                                                  0.0f, TFilterDeviceParameter::kStepped, 0,
                                                  TFilterDeviceParameter::kDeviceOnly)),
      mpNote(new TRingMod2NoteFilterDeviceParameter()),
      mpTranspose(new TFilterDeviceParameter(TString(u"Transpose"), TRange<float>{-12.0f, 12.0f},
                                             0.0f, TFilterDeviceParameter::kContinuousParameter, 1,
                                             TFilterDeviceParameter::kDeviceOnly)),
      mpInertia(new TFilterDeviceParameter(
          TString(u"Inertia"), TRange<float>{1.0f / 16384.0f, 0.0625f}, 0.0625f,
          TFilterDeviceParameter::kContinuousParameter, 0, TFilterDeviceParameter::kDeviceOnly)),
      mpDryWet(new TFilterDeviceParameter(TString(u"Dry/Wet"), TRange<float>{0.0f, 1.0f}, 0.75f,
                                          TFilterDeviceParameter::kContinuousParameter, 0,
                                          TFilterDeviceParameter::kDeviceOnly)) {
  TList<TString> waveforms;
  RingMod2WaveformNames(waveforms);
  // The range 0 to 3 needs exactly these four names, one for each step.
  mpOscillatorType->SetValueConverter(new TEnumValueConverter<float>(waveforms));
  mpTranspose->SetValueConverter(
      new TValueConverter<float>(TRange<float>{-12.0f, 12.0f}, TString(u"st"), TString(),
                                 DefaultFloatDisplayFormat(), FloatFormatString()));
  mpInertia->SetValueConverter(new TInertiaValueConverter<float>());
  RegisterParameter(mpOscillatorType.Get(), u"mpOscillatorType");
  RegisterParameter(mpNote.Get(), u"mpNote");
  RegisterParameter(mpTranspose.Get(), u"mpTranspose");
  RegisterParameter(mpInertia.Get(), u"mpInertia");
  RegisterParameter(mpDryWet.Get(), u"mpDryWet");
  UpdateElementName();
}

TRingMod2Device::~TRingMod2Device() = default;

}  // namespace velmora
