/*
 * Builds the document side of a stutter effect: its parameters, their text converters and the
 * switch between a free and a beat-synced cycle. The repeat parameter packs its value into one
 * pattern byte and keeps "Original" apart from one time. The buffer parameter stores 0 .. 1 in
 * either mode; TStutterDevice watches the mode and has ApplyMode swap that parameter's name and
 * converter, so the same value reads as ms or as a part of a beat.
 */
#include "devices/compatibility/StutterDevice.h"

#include <algorithm>
#include <cmath>

#include "foundation/text/ValueText.h"
#include "model/devices/ParameterConverters.h"

namespace velmora {

namespace {

// Just above 1, so it passes the test for more than 1 in ToString and prints as "1.000 times",
// while exactly 1 reads "Original".
constexpr float kStutterOneTime = 1.00001f;

}  // namespace

// The order is the stored value: ApplyMode takes 1 as Sync.
TList<TString> StutterModeNames() {
  TList<TString> names;
  names.Append(TString(u"Free"));
  names.Append(TString(u"Sync"));
  return names;
}

// Maps 0 .. 1 backwards onto 16 .. 1 divisions: 1 gives 1, 0.5 gives 7 + 1 = 8, and 0 gives 16.
int32_t StutterSyncDivisions(float buffer) { return TruncateToInt((1.0f - buffer) * 15.0f) + 1; }

// ---- parameters

TStutterDivisorDeviceParameter::TStutterDivisorDeviceParameter()
    : TFilterDeviceParameter(TString(u"Repeat"), TRange<float>{1.0f, 16.0f}, 1.0f,
                             kContinuousParameter, 0, kMixerAndDevice) {}

// The high four bits hold the whole repeats and the low four the sixteenths: 2.5 becomes 2 * 16 +
// 8 = 40, or 0x28. The maximum of 16 would need 256 and is held to 255.
int TStutterDivisorDeviceParameter::ToPatternValue(float value) const {
  const int32_t whole = TruncateToInt(value);
  const int32_t sixteenths = TruncateToInt((value - float(whole)) * 16.0f);
  return std::clamp(whole * 16 + sixteenths, 0, 255);
}

// Undoes ToPatternValue for 0x28, which gives 2.5 again. Bytes below 0x10 mean "Original", and
// 0x10 means one time, so a pattern can select either. The highest byte, 0xFF, gives 15.9375.
float TStutterDivisorDeviceParameter::FromPatternValue(int patternValue) const {
  const int32_t high = (patternValue >> 4) & 0xF;
  const int32_t low = patternValue & 0xF;
  if (patternValue < 0x10) {
    return 1.0f;
  }
  if (high == 1 && low == 0) {
    return kStutterOneTime;
  }
  return std::clamp(float(high) + float(low) * 0.0625f, 1.0f, 16.0f);
}

TStutterBufferDeviceParameter::TStutterBufferDeviceParameter()
    : TFilterDeviceParameter(TString(u"Skew"), TRange<float>{0.0f, 1.0f}, 0.5f,
                             kContinuousParameter, 0, kDeviceOnly) {}

// The stored value is not converted: 0.5 stays 0.5 and merely reads differently. Name and
// converter change together so that they agree. The constructor sets no converter, so the device
// has to call this once at the start.
void TStutterBufferDeviceParameter::SetBufferMode(TBufferMode mode) {
  mBufferMode = mode;
  if (mode == kSync) {
    DisplayNameObservable() = TString(u"Cycle");
    SetValueConverter(new TStutterSyncBufferValueConverter());
  } else {
    DisplayNameObservable() = TString(u"Skew");
    SetValueConverter(new TStutterFreeBufferValueConverter());
  }
}

// ---- converters

TStutterDivisorValueConverter::TStutterDivisorValueConverter()
    : TValueConverter<float>(TRange<float>{1.0f, 16.0f}, TString(), TString(),
                             DefaultFloatDisplayFormat(), FloatFormatString()) {
  SetSteps(0.001f, 1.0f);
}

TString TStutterDivisorValueConverter::ToString(float value, const TRange<float>& range) const {
  const float repeats = ToDisplayValue(value, range);
  // Negated so that NaN also reads "Original".
  if (!(repeats > 1.0f)) {
    return TString(u"Original");
  }
  const char16_t* format =
      repeats < 10.0f ? u"%.3f times" : (repeats < 100.0f ? u"%.2f times" : u"%.1f times");
  return FloatToString(repeats, TString(format));
}

bool TStutterDivisorValueConverter::FromString(float& value, const TString& text,
                                               const TRange<float>& range) const {
  // The word is looked for before a number is parsed, in any case, and gives the bottom of the
  // range.
  if (text.ContainsNoCase(TString(u"Original"))) {
    value = range.mMin;
    return true;
  }
  float repeats = 0.0f;
  // Parsing goes into a local, so the caller's value is untouched when the text is no number.
  if (!TValueConverter<float>::FromString(repeats, text, range)) {
    return false;
  }
  // Typing 1 means one time, not "Original".
  value = repeats == 1.0f ? kStutterOneTime : std::clamp(repeats, 1.0f, 16.0f);
  return true;
}

TStutterFreeBufferValueConverter::TStutterFreeBufferValueConverter()
    : TValueConverter<float>(TRange<float>{0.0f, 1.0f}, TString(), TString(),
                             DefaultFloatDisplayFormat(), FloatFormatString()) {
  SetSteps(0.001f, 0.1f);
}

TString TStutterFreeBufferValueConverter::ToString(float value,
                                                   const TRange<float>& /*range*/) const {
  return FloatToString(StutterFreeCycleMs(value), TString(u"%.0f ms"));
}

bool TStutterFreeBufferValueConverter::FromString(float& value, const TString& text,
                                                  const TRange<float>& range) const {
  float ms = 0.0f;
  if (!TValueConverter<float>::FromString(ms, text, range)) {
    return false;
  }
  // Times below 1 ms have no value of their own: they give the shortest.
  const float t = (ms - 1.0f) * 0.001001001f;
  // Inverts a curve of 1 + 999 * v * v ms, which gives short times more of the range: a parsed
  // 250.75 leaves t at 0.25 and a value of 0.5. The test before the root keeps negative numbers
  // out of it, and the upper limit stops at 1000 ms.
  value = t > 0.0f ? std::min(std::sqrt(t), 1.0f) : 0.0f;
  return true;
}

TStutterSyncBufferValueConverter::TStutterSyncBufferValueConverter()
    : TValueConverter<float>(TRange<float>{0.0f, 1.0f}, TString(), TString(),
                             DefaultFloatDisplayFormat(), FloatFormatString()) {
  SetSteps(0.001f, 0.1f);
}

TString TStutterSyncBufferValueConverter::ToString(float value,
                                                   const TRange<float>& /*range*/) const {
  const int32_t divisions = StutterSyncDivisions(value);
  return divisions == 1 ? IntToString(divisions, TString(u"%d beat"))
                        : IntToString(divisions, TString(u"1/%d beats"));
}

bool TStutterSyncBufferValueConverter::FromString(float& value, const TString& text,
                                                  const TRange<float>& range) const {
  // Only what follows the slash counts, so "1/8 beats" is parsed from "8 beats". Without a slash
  // the whole text is used, and a plain "8" means 1/8 too.
  const int slash = text.FindChar(u'/');
  const TString number = slash >= 0 ? text.SubString(slash + 1) : text;
  float divisions = 0.0f;
  if (!TValueConverter<float>::FromString(divisions, number, range)) {
    return false;
  }
  // The factor is 1/15, the reverse of StutterSyncDivisions: 8 divisions give about 0.533, which
  // reads as 8 again. Anything above 16 is held to 0, the finest division.
  value = std::clamp(1.0f - (divisions - 1.0f) * 0.0666666701f, 0.0f, 1.0f);
  return true;
}

// ---- the device

TString TStutterDevice::ClassDisplayName() {
  return TString(CompatibilityDeviceRow(u"TStutterDevice").mName);
}

TString TStutterDevice::ClassFamilyName() {
  return TString(CompatibilityDeviceRow(u"TStutterDevice").mFamily);
}

TStutterDevice::TStutterDevice()
    : TCompatibilityEffectDevice(CompatibilityDeviceRow(u"TStutterDevice")),
      mpDivisor(new TStutterDivisorDeviceParameter()),
      mpBuffer(new TStutterBufferDeviceParameter()),
      mpWet(NewCompatibilityParameter(u"Wet", {0.0f, 1.0f}, 1.0f,
                                      TFilterDeviceParameter::kContinuousParameter)),
      mpDry(NewCompatibilityParameter(u"Dry", {0.0f, 1.0f}, 0.0f,
                                      TFilterDeviceParameter::kContinuousParameter)),
      mpMode(NewCompatibilityParameter(u"Mode", {0.0f, 1.0f}, 0.0f,
                                       TFilterDeviceParameter::kStepped)) {
  mpDivisor->SetValueConverter(new TStutterDivisorValueConverter());
  mpMode->SetValueConverter(new TEnumValueConverter<float>(StutterModeNames()));
  RegisterParameter(mpDivisor.Get(), u"mpDivisor");
  RegisterParameter(mpBuffer.Get(), u"mpBuffer");
  RegisterParameter(mpWet.Get(), u"mpWet");
  RegisterParameter(mpDry.Get(), u"mpDry");
  RegisterParameter(mpMode.Get(), u"mpMode");
  // Attached before ApplyMode(false) below, which sets up the starting mode itself, since
  // OnModeChanged passes over anything but a finished change.
  mpMode->GuiValueObservable().AddObserver(this, &TStutterDevice::OnModeChanged);
  UpdateElementName();
  ApplyMode(false);
}

TStutterDevice::~TStutterDevice() = default;

void TStutterDevice::OnModeChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    ApplyMode(true);
  }
}

void TStutterDevice::ApplyMode(bool redraw) {
  // Values between the two modes are rounded, so 0.5 counts as Sync, and those outside are held to
  // 0 or 1.
  const int32_t mode = std::clamp(RoundHalfAwayFromZero(mpMode->Value()), 0, 1);
  mpBuffer->SetBufferMode(mode == 1 ? TStutterBufferDeviceParameter::kSync
                                    : TStutterBufferDeviceParameter::kFree);
  // Sent after the swap, so that a listener finds the new name and converter in place.
  mModeChangedBang.NotifyChange();
  if (redraw) {
    // The values are written back unchanged to have their texts shown anew; the constructor skips
    // this because it has nothing to refresh yet.
    mpDivisor->SetValue(mpDivisor->Value());
    mpBuffer->SetValue(mpBuffer->Value());
  }
}

}  // namespace velmora
