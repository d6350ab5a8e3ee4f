/*
 * Defines the repeater's parameters, the names of its 24 triggers and the text form of its note
 * length. Divisor packs eight lengths into 0 .. 1, an eighth of the range for each halving, and
 * the trigger order, the pattern values and the converter all rest on that layout. The converter
 * looks back at the device for the mode, because the same value reads differently in the free mode
 * and the note modes.
 */
#include "devices/modulation_character/RepeaterDevice.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/text/ValueText.h"
#include "model/devices/ParameterConverters.h"

namespace velmora {

namespace {

using TParameter = TFilterDeviceParameter;

TList<TString> RepeaterNames(std::initializer_list<const char16_t*> names) {
  TList<TString> list;
  for (const char16_t* name : names) list.Append(TString(name));
  return list;
}

// "1/1" .. "1/128", then the triplets, then the dotted values.
TString TriggerName(int index) {
  // The remainder by 8 picks the length and the group of eight the kind: 10 is "1/4 triplet" and
  // 20 is "1/16 dotted".
  std::u16string name = u"1/";
  for (char c : std::to_string(1 << (index % 8))) name += char16_t(c);
  if (index >= 16) {
    name += u" dotted";
  } else if (index >= 8) {
    name += u" triplet";
  }
  return TString(name.c_str());
}

}  // namespace

TRepeaterDeviceDivisorParameter::TRepeaterDeviceDivisorParameter()
    : TFilterDeviceParameter(TString(u"Divisor"), TRange<float>{0.0f, 1.0f}, 0.5f,
                             kContinuousParameter, 0, kDeviceOnly) {
  UpdateElementName();
}

// A value of 1.0 would be 256 and is held at 255. It comes back as 0.996, which still falls into
// the last eighth, 1/128.
int TRepeaterDeviceDivisorParameter::ToPatternValue(float value) const {
  return std::clamp(int(value * 256.0f), 0, 255);
}

float TRepeaterDeviceDivisorParameter::FromPatternValue(int patternValue) const {
  return std::clamp(float(patternValue) / 256.0f, 0.0f, 1.0f);
}

TRepeaterMidiTriggerParameter::TRepeaterMidiTriggerParameter(const TString& name)
    : TFilterDeviceParameter(name, TRange<float>{0.0f, 1.0f}, 0.0f, kStepped, 0, kDeviceOnly) {
  SetFlags(kMidiMappable);
  // Taking the value members out is what keeps a held trigger from being saved with the device.
  UnregisterValueMembers();
  UpdateElementName();
}

TString TRepeaterDevice::ClassDisplayName() { return TString(u"Repeater"); }

TRepeaterDevice::TRepeaterDevice()
    : TEffectDevice(ClassDisplayName(), ClassDisplayName(), TString()),
      mpMode(new TParameter(TString(u"Mode"), TRange<float>{0.0f, 4.0f}, 0.0f, TParameter::kStepped,
                            0, TParameter::kDeviceOnly)),
      mpDivisor(new TRepeaterDeviceDivisorParameter()),
      mHold(false),
      mpSyncMode(new TParameter(TString(u"Sync"), TRange<float>{0.0f, 1.0f}, 0.0f,
                                TParameter::kStepped, 0, TParameter::kDeviceOnly)) {
  mpMode->SetValueConverter(new TEnumValueConverter<float>(
      RepeaterNames({u"Off", u"Free", u"Even", u"Triplet", u"Dotted"})));
  // The converter keeps only a weak pointer, so device and converter don't hold each other alive.
  mpDivisor->SetValueConverter(new TRepeaterDeviceDivisorConverter(this));
  mpSyncMode->SetValueConverter(
      new TEnumValueConverter<float>(RepeaterNames({u"Repeats", u"Lines"})));
  // The index order is a contract with the audio side, which derives mode and length from the
  // index alone; reordering the names would make them lie.
  for (int i = 0; i < kTriggers; ++i) {
    mpMidiTriggers[i] = new TRepeaterMidiTriggerParameter(TriggerName(i));
  }
  RegisterParameter(mpMode.Get(), u"mpMode");
  RegisterParameter(mpDivisor.Get(), u"mpDivisor");
  VELMORA_ADD_MEMBER(mHold, kMemberWritten | kMemberUndoable);
  RegisterParameter(mpSyncMode.Get(), u"mpSyncMode");
  for (int i = 0; i < kTriggers; ++i) {
    // Yields mpMidiTrigger0 to mpMidiTrigger23; widening byte by byte works because the names are
    // plain ASCII.
    const std::string member = "mpMidiTrigger" + std::to_string(i);
    RegisterParameter(mpMidiTriggers[i].Get(),
                      TString(std::u16string(member.begin(), member.end()).c_str()));
  }
  UpdateElementName();
  mHold = true;
  ObserveParameterValue(mHold);
}

TRepeaterDevice::~TRepeaterDevice() = default;

TRepeaterDeviceDivisorConverter::TRepeaterDeviceDivisorConverter(TRepeaterDevice* device)
    : TValueConverter<float>(TRange<float>{0.0f, 1.0f}, TString(), TString(),
                             DefaultFloatDisplayFormat(), FloatFormatString()),
      mDevice(device) {}

// At 0.55, x is 4.4: the note modes cut it to 4 and show "1 / 16", the others show 2^4.4 as "1 /
// 21.11". This follows the cut and the cap at 7 in the audio side's length computation. A device
// already gone reads as mode 0.
TString TRepeaterDeviceDivisorConverter::ToString(float value, const TRange<float>& range) const {
  const TRepeaterDevice* pDevice = mDevice.Get();
  const long mode = pDevice ? std::lround(pDevice->mpMode->Value()) : 0;
  const float x = 8.0f * value;
  if (mode >= TRepeaterDevice::kEven && mode <= TRepeaterDevice::kDotted) {
    const int steps = std::min(int(x), 7);
    return TString(u"1 / ") + IntToString(1 << std::max(steps, 0));
  }
  return TString(u"1 / ") + FloatToString(std::pow(2.0f, std::min(x, 7.0f)), TString(u"%.2f"));
}

// Only the part after the slash counts, so "3/16" reads like "1/16". The number 16 gives log2(16)
// / 8 = 0.5; value is written only on success.
bool TRepeaterDeviceDivisorConverter::FromString(float& value, const TString& text,
                                                 const TRange<float>& range) const {
  TString number(text);
  if (text.ContainsChar(u'/')) {
    number.ReplaceAll(TString(u" "), TString());
    if (number.StartsWithChar(u'/')) {
      number.ReplaceAll(TString(u"/"), TString());
    } else {
      const TStringList parts = number.Split(u'/');
      if (parts.Count() < 2) return false;
      number = parts[1];
    }
  }
  float parsed = 0.0f;
  // The negated test also turns away a NaN, and keeps zero and negative numbers from the
  // logarithm.
  if (!StringToFloat(parsed, number, FloatFormatString()) || !(parsed > 0.0f)) return false;
  // Rounding to float drops the tiny error of the logarithms, so 8 lands on 0.375 exactly and
  // isn't cut down to the step below.
  value = float(std::log(double(parsed)) / std::log(2.0) * 0.125);
  return true;
}

}  // namespace velmora
