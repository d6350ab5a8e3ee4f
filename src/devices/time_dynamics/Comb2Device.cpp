/*
 * Sets up the model side of a comb filter: five parameters with their ranges, defaults and text
 * converters. The constructor builds the parameters, gives each one its converter and then
 * registers it by member name. Nothing here touches audio; the note parameter merely adds its own
 * mapping between float values and pattern numbers.
 */
#include "devices/time_dynamics/Comb2Device.h"

#include <cmath>

#include "foundation/text/ValueText.h"
#include "model/devices/ParameterConverters.h"
#include "model/instrument/ModulationValueConverters.h"

namespace velmora {

namespace {

constexpr float kHighestCombNote = 119.0f;

// centred is 1 for Transpose and Feedback, whose ranges lie evenly around 0, and 0 for Inertia and
// Dry/Wet.
TFilterDeviceParameter* NewComb2Parameter(const char16_t* name, float min, float max,
                                          float defaultValue, int centred) {
  return new TFilterDeviceParameter(TString(name), TRange<float>{min, max}, defaultValue,
                                    TFilterDeviceParameter::kContinuousParameter, centred,
                                    TFilterDeviceParameter::kDeviceOnly);
}

TValueConverter<float>* NewComb2Converter(float min, float max, const char16_t* unit,
                                          const TString& displayFormat,
                                          const TString& parseFormat) {
  return new TValueConverter<float>(TRange<float>{min, max}, TString(unit), TString(),
                                    displayFormat, parseFormat);
}

}  // namespace

TComb2NoteFilterDeviceParameter::TComb2NoteFilterDeviceParameter(const TString& name)
    : TFilterDeviceParameter(name, TRange<float>{0.0f, kHighestCombNote}, 48.0f, kStepped, 0,
                             kDeviceOnly) {
  SetValueConverter(new TNoteValueConverter<float>(TRange<float>{0.0f, kHighestCombNote}));
}

// The upper limit is applied before the cast, so a huge value cannot overflow the int. 60.7 gives
// 60, 130 gives 119, and zero, negative values and NaN fail the comparison and give 0.
int TComb2NoteFilterDeviceParameter::ToPatternValue(float value) const {
  return value > 0.0f ? int(std::fmin(value, kHighestCombNote)) : 0;
}

// The inverse clamps both ends: -3 becomes 0 and 127 becomes 119.
float TComb2NoteFilterDeviceParameter::FromPatternValue(int patternValue) const {
  return std::fmin(std::fmax(float(patternValue), 0.0f), kHighestCombNote);
}

TString TComb2Device::ClassDisplayName() { return TString(u"Comb Filter 2"); }

TString TComb2Device::ClassFamilyName() { return TString(u"Comb Filter"); }

TComb2Device::TComb2Device()
    : TEffectDevice(ClassDisplayName(), ClassFamilyName(), TString(u"Comb")),
      mpNote(new TComb2NoteFilterDeviceParameter(TString(u"Note"))),
      mpTranspose(NewComb2Parameter(u"Transpose", -12.0f, 12.0f, 0.0f, 1)),
      mpFeedback(NewComb2Parameter(u"Feedback", -1.0f, 1.0f, 0.75f, 1)),
      mpInertia(NewComb2Parameter(u"Inertia", 1.0f / 16384.0f, 1.0f / 64.0f, 1.0f / 64.0f, 0)),
      mpDryWet(NewComb2Parameter(u"Dry/Wet", 0.0f, 1.0f, 0.5f, 0)) {
  mpTranspose->SetValueConverter(
      NewComb2Converter(-12.0f, 12.0f, u"st", DefaultFloatDisplayFormat(), FloatFormatString()));
  // The converter's range is that of the text, not of the parameter: -1 .. 1 reads as -100 .. 100
  // %, so the default 0.75 stands for 75 %.
  mpFeedback->SetValueConverter(
      NewComb2Converter(-100.0f, 100.0f, u"%", TString(u"%.3f"), TString(u"%f")));
  mpInertia->SetValueConverter(new TInertiaValueConverter<float>());
  mpDryWet->SetValueConverter(
      NewComb2Converter(0.0f, 100.0f, u"%", DefaultFloatDisplayFormat(), FloatFormatString()));
  RegisterParameter(mpNote.Get(), u"mpNote");
  RegisterParameter(mpTranspose.Get(), u"mpTranspose");
  RegisterParameter(mpFeedback.Get(), u"mpFeedback");
  RegisterParameter(mpInertia.Get(), u"mpInertia");
  RegisterParameter(mpDryWet.Get(), u"mpDryWet");
  UpdateElementName();
}

TComb2Device::~TComb2Device() = default;

}  // namespace velmora
