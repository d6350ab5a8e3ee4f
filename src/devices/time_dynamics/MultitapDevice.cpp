/*
 * Builds the parameters of a four-tap delay from one table, together with the converters that show
 * and parse their values. For each tap the constructor walks the table once to create the
 * parameters and once more to register them, so the order of the rows is also the order of
 * registration. The filter helpers turn a type into a biquad kind and a resonance into a Q and
 * back, and the Q converter displays through them. When a filter type changes, the taps get new
 * resonance converters and listeners are told.
 */
#include "devices/time_dynamics/MultitapDevice.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "devices/time_dynamics/LineSyncedTime.h"
#include "foundation/text/AudioValueConverters.h"
#include "foundation/text/ValueText.h"
#include "model/devices/ParameterConverters.h"

namespace velmora {

namespace {

using TParameter = TFilterDeviceParameter;
using TTap = TMultitapDevice::TTap;

// 14^0.25 / 14 and 14^4 / 14.
const double kBandScale = std::pow(14.0, 0.25) / 14.0;
// Both scales map 14 onto 14: 14^4 / 2744 = 14 for the notch, and 14^0.25 / 0.138 = 14 for the
// band-pass.
const double kNotchScale = std::pow(14.0, 4.0) / 14.0;

TList<TString> NameList(std::initializer_list<const char16_t*> names) {
  TList<TString> list;
  for (const char16_t* name : names) list.Append(TString(name));
  return list;
}

// Shows the cutoff 0 .. 1 in kHz on the exponential curve the filter uses.
class TMultitapFilterCutoffValueConverter : public TValueConverter<float> {
 public:
  TMultitapFilterCutoffValueConverter()
      : TValueConverter<float>(TRange<float>{0.0f, 22.05f}, TString(u"kHz"), TString(),
                               TString(u"%.2f"), FloatFormatString()) {
    SetSteps(1.0f, 10.0f);
  }
  TString ToString(float value, const TRange<float>& range) const override {
    // A cutoff of 0.5 gives (10 - 1) / 99 = 0.0909, about 2 kHz of the 22.05.
    const float curve = value > 0.0f ? float((std::pow(100.0, double(value)) - 1.0) / 99.0) : 0.0f;
    return TValueConverter<float>::ToString(curve, range);
  }
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override {
    float parsed = 0.0f;
    // A text that fails to parse leaves the caller's value untouched.
    if (!TValueConverter<float>::FromString(parsed, text, range)) return false;
    // Inverse of the curve in ToString: 0.0909 gives log(10) / log(100) = 0.5. Zero and below
    // become 0, which keeps negative arguments away from the logarithm.
    value = parsed > 0.0f ? float(std::log(99.0 * parsed + 1.0) / std::log(100.0)) : 0.0f;
    return true;
  }
};

// Shows the filter's Q for the resonance under one filter kind.
class TMultitapFilterQValueConverter : public TValueConverter<float> {
 public:
  // The kind is fixed for the converter's life, so a change of filter type needs a new converter.
  explicit TMultitapFilterQValueConverter(int32_t kind)
      : TValueConverter<float>(TRange<float>{0.0f, 14.0f}, TString(), TString(),
                               DefaultFloatDisplayFormat(), FloatFormatString()),
        mKind(kind) {}
  TString ToString(float value, const TRange<float>& range) const override {
    return TValueConverter<float>::ToString(float(MultitapFilterQ(mKind, value)), range);
  }
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override {
    float q = 0.0f;
    if (!TValueConverter<float>::FromString(q, text, range)) return false;
    // The typed Q is held within 0 .. 14 before it is turned back. For the notch, 0.875 gives
    // (2744 * 0.875)^0.25 = 7.
    value = float(MultitapFilterResonance(mKind, std::clamp(q, 0.0f, 14.0f)));
    return true;
  }

 private:
  int32_t mKind;
};

// A small step of 0 keeps the converter's own steps; the feedback parameters use it that way.
TValueConverter<float>* NewPercentConverter(const TString& format, float small, float large) {
  auto* pConverter = new TValueConverter<float>(TRange<float>{-100.0f, 100.0f}, TString(u"%"),
                                                TString(), format, FloatFormatString());
  if (small > 0.0f) pConverter->SetSteps(small, large);
  return pConverter;
}

// One row of a tap's parameter table.
struct TTapRow {
  // The member pointer lets one row serve the same parameter in all four taps. The two suffixes
  // are independent: the ping-pong row is shown as "Ping Pong" but registered as "InvertFeedback".
  TPtr<TParameter> TTap::*mMember;
  const char16_t* mShownSuffix;
  const char16_t* mElementSuffix;
  float mMin;
  float mMax;
  int mKind;
  int mCentred;
};

constexpr int kContinuous = TParameter::kContinuousParameter;
constexpr int kSwitch = TParameter::kSwitch;
constexpr int kStepped = TParameter::kStepped;

// Commands (a null range) are made as commands.
const TTapRow kTapRows[] = {
    {&TTap::mpDelayLeft, u" Dly Left", u"DelayLeft", 1.0f, 5000.0f, kContinuous, 0},
    {&TTap::mpDelayRight, u" Dly Right", u"DelayRight", 1.0f, 5000.0f, kContinuous, 0},
    {&TTap::mpInputAmount, u" In. Amnt", u"InputAmount", 0.0f, 1.0f, kContinuous, 0},
    {&TTap::mpAmount, u" Amount", u"Amount", 0.0f, 1.0f, kContinuous, 0},
    {&TTap::mpLFeedback, u" L Feedback", u"LFeedback", -1.0f, 1.0f, kContinuous, 1},
    {&TTap::mpRFeedback, u" R Feedback", u"RFeedback", -1.0f, 1.0f, kContinuous, 1},
    {&TTap::mpPingPong, u" Ping Pong", u"InvertFeedback", 0.0f, 1.0f, kSwitch, 0},
    {&TTap::mpPreviousTapInput, u" Prev. In.", u"PreviousTapInput", 0.0f, 1.0f, kContinuous, 0},
    {&TTap::mpLeftPan, u" L Pan", u"LeftTapPan", 0.0f, 1.0f, kContinuous, 1},
    {&TTap::mpRightPan, u" R Pan", u"RightTapPan", 0.0f, 1.0f, kContinuous, 1},
    {&TTap::mpFilterMode, u" Flt Mode", u"FilterMode", 0.0f, 4.0f, kStepped, 0},
    {&TTap::mpFilterType, u" Flt Type", u"FilterType", 0.0f, 3.0f, kStepped, 0},
    {&TTap::mpFilterFreq, u" Flt Freq.", u"FilterFreq", 0.0f, 1.0f, kContinuous, 0},
    {&TTap::mpFilterResonance, u" Flt Reso.", u"FilterResonance", 0.0f, 14.0f, kContinuous, 0},
    {&TTap::mpFilterDrive, u" Flt Drv.", u"FilterDrive", 0.0f, 1.0f, kContinuous, 0},
    {&TTap::mpLineSync, u" Line Sync", u"LineSync", 0.0f, 1.0f, kSwitch, 0},
    {&TTap::mpLSetSyncedDelay, u" Sync L DelayTime", u"LSetSyncedDelay", 0.0f, 0.0f, 0, 0},
    {&TTap::mpRSetSyncedDelay, u" Sync R DelayTime", u"RSetSyncedDelay", 0.0f, 0.0f, 0, 0},
    {&TTap::mpLSyncTime, u" L Sync Time", u"LSyncTime", 0.0f, 255.0f, kStepped, 0},
    {&TTap::mpRSyncTime, u" R Sync Time", u"RSyncTime", 0.0f, 255.0f, kStepped, 0},
    {&TTap::mpLSyncOffset, u" L Offset", u"LSyncOffset", -1.0f, 1.0f, kContinuous, 1},
    {&TTap::mpRSyncOffset, u" R Offset", u"RSyncOffset", -1.0f, 1.0f, kContinuous, 1},
};

// Rows without a case here start at 0. Only the first tap has an amount of 1, so the other three
// add nothing to the output until they are turned up. Left pans fall through to 0 and right pans
// get 1, which puts the two channels at opposite ends.
float TapDefault(const TTapRow& row, int tap, float line) {
  const auto member = row.mMember;
  if (member == &TTap::mpDelayLeft || member == &TTap::mpDelayRight) return line;
  if (member == &TTap::mpInputAmount) return 1.0f;
  if (member == &TTap::mpAmount) return tap == 0 ? 1.0f : 0.0f;
  if (member == &TTap::mpLFeedback || member == &TTap::mpRFeedback) return 0.5f;
  if (member == &TTap::mpRightPan || member == &TTap::mpFilterFreq) return 1.0f;
  if (member == &TTap::mpFilterMode || member == &TTap::mpRSyncTime) return 3.0f;
  if (member == &TTap::mpLSyncTime) return 1.0f;
  return 0.0f;
}

TString Concat(const std::u16string& a, const std::u16string& b) {
  return TString((a + b).c_str());
}

}  // namespace

// Band-pass: resonance 0 gives a Q of 14, 0.875 gives 7 and 14 gives about 0. Notch: 7 gives 2401
// / 2744 = 0.875 and 14 gives 14, with a floor of 0.001 that keeps the Q above zero at resonance
// 0. A negative resonance counts as 0 for these kinds, so the fractional root is defined.
double MultitapFilterQ(int32_t kind, double resonance) {
  switch (kind) {
    case 0:
    case 1: return std::sqrt(0.5);
    case 2:
    case 3: return 14.0 - std::pow(std::max(resonance, 0.0), 0.25) / kBandScale;
    case 4: return std::max(std::pow(std::max(resonance, 0.0), 4.0) / kNotchScale, 0.001);
    default: return resonance;
  }
}

// Undoes MultitapFilterQ for the band-pass and the notch: a band-pass Q of 7 gives (7 * 0.138)^4,
// about 0.875. Kinds 0 and 1 have a constant Q and so no inverse; q comes back as it is. A
// band-pass Q above 14 gives resonance 0.
double MultitapFilterResonance(int32_t kind, double q) {
  switch (kind) {
    case 0:
    case 1: return q;
    case 2:
    case 3: return std::pow(std::max(0.0, (14.0 - q) * kBandScale), 4.0);
    case 4: return std::pow(std::max(0.0, kNotchScale * q), 0.25);
    default: return q;
  }
}

int32_t MultitapFilterKind(int32_t type) {
  // Indexed by the filter type, in the order of the type names the constructor lists.
  static constexpr int32_t kKinds[] = {0, 1, 3, 4};
  return type >= 0 && type <= 3 ? kKinds[type] : 0;
}

int32_t MultitapFilterType(float value) {
  // Written as a negated test so that NaN also ends up as type 0. Above zero, 2.5 rounds to 3 and
  // 7 is held at 3.
  if (!(value > 0.0f)) return 0;
  return int32_t(std::min(std::lround(value), 3L));
}

TString TMultitapDevice::ClassDisplayName() { return TString(u"Multitap"); }
TString TMultitapDevice::ClassFamilyName() { return TString(u"Multitap Delay"); }

TMultitapDevice::TMultitapDevice()
    : TEffectDevice(ClassDisplayName(), ClassFamilyName(), ClassDisplayName()),
      mVisibleTap(0),
      mVisiblePanel(false) {
  const float line = LineLengthMilliseconds(5000.0f);
  mpMuteDrySignal = new TParameter(TString(u"Mute Dry"), TRange<float>{0.0f, 1.0f}, 0.0f, kSwitch,
                                   0, TParameter::kDeviceOnly);
  // A name's position in its list is the parameter value it stands for, so the order must stay:
  // the modes cover 0 .. 4 and the types 0 .. 3.
  const TList<TString> modes = NameList({u"Off", u"Input", u"Feedback", u"In + Feed", u"Output"});
  const TList<TString> types = NameList({u"Lowpass", u"Highpass", u"Bandpass", u"Notch"});
  for (int tap = 0; tap < kTaps; ++tap) {
    const std::u16string number = std::u16string(1, char16_t(u'1' + tap));
    // One time converter and one offset converter are made for each tap and shared by its left and
    // right parameters.
    TPtr<TValueConverter<float>> pTime(
        new TValueConverter<float>(TRange<float>{1.0f, 5000.0f}, TString(u"ms"), TString(),
                                   TString(u"%.2f"), FloatFormatString()));
    pTime->SetSteps(0.1f, 1.0f);
    TPtr<TValueConverter<float>> pOffset(NewPercentConverter(TString(u"%.0f"), 1.0f, 10.0f));
    TTap& parameters = mTaps[tap];
    for (const TTapRow& row : kTapRows) {
      const TString name = Concat(u"T" + number, row.mShownSuffix);
      TPtr<TParameter>& pParameter = parameters.*row.mMember;
      // A maximum of 0 marks a command row; it gets no range or default, and the loop moves on.
      if (row.mMax == 0.0f) {
        pParameter = new TNonContinuesDeviceParameter(name);
        continue;
      }
      pParameter =
          new TParameter(name, TRange<float>{row.mMin, row.mMax}, TapDefault(row, tap, line),
                         row.mKind, row.mCentred, TParameter::kDeviceOnly);
    }
    parameters.mpDelayLeft->SetValueConverter(pTime.Get());
    parameters.mpDelayRight->SetValueConverter(pTime.Get());
    for (TParameter* pGain : {parameters.mpInputAmount.Get(), parameters.mpAmount.Get(),
                              parameters.mpPreviousTapInput.Get()}) {
      pGain->SetValueConverter(new TVolumeValueConverter(0.0f, 1.0f));
    }
    parameters.mpLFeedback->SetValueConverter(
        NewPercentConverter(DefaultFloatDisplayFormat(), 0.0f, 0.0f));
    parameters.mpRFeedback->SetValueConverter(
        NewPercentConverter(DefaultFloatDisplayFormat(), 0.0f, 0.0f));
    parameters.mpLeftPan->SetValueConverter(new TPanValueConverter());
    parameters.mpRightPan->SetValueConverter(new TPanValueConverter());
    parameters.mpFilterMode->SetValueConverter(new TEnumValueConverter<float>(modes));
    parameters.mpFilterType->SetValueConverter(new TEnumValueConverter<float>(types));
    parameters.mpFilterFreq->SetValueConverter(new TMultitapFilterCutoffValueConverter());
    parameters.mpLSyncOffset->SetValueConverter(pOffset.Get());
    parameters.mpRSyncOffset->SetValueConverter(pOffset.Get());
  }
  mpPanic = new TNonContinuesDeviceParameter(TString(u"No Panic"));

  RegisterParameter(mpPanic.Get(), u"mpPanic");
  VELMORA_ADD_MEMBER(mVisibleTap, kMemberWritten | kMemberUndoable);
  VELMORA_ADD_MEMBER(mVisiblePanel, kMemberWritten | kMemberUndoable);
  RegisterParameter(mpMuteDrySignal.Get(), u"mpMuteDrySignal");
  for (int tap = 0; tap < kTaps; ++tap) {
    const std::u16string number = std::u16string(1, char16_t(u'1' + tap));
    for (const TTapRow& row : kTapRows) {
      // Saved as named, "Tap2DelayLeft": the member prefix goes again.
      RegisterParameter((mTaps[tap].*row.mMember).Get(),
                        Concat(u"mTap" + number, row.mElementSuffix));
    }
  }
  UpdateElementName();
  // Comes after all taps are built, because the handler reads the filter type of every tap and
  // replaces the converter of every resonance. No resonance converter is set above: the handler
  // supplies it, and for that it accepts the attach notification as well as later changes.
  for (TTap& tap : mTaps) {
    tap.mpFilterType->GuiValueObservable().AddObserver(this, &TMultitapDevice::OnFilterTypeChanged);
  }
}

TMultitapDevice::~TMultitapDevice() = default;

void TMultitapDevice::ResetOptions() { mVisibleTap = 0; }

void TMultitapDevice::OnFilterTypeChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAttached && kind != kNotifyAfterChange) {
    return;
  }
  // All four taps are refreshed whichever type changed, so the sender need not be looked up.
  for (TTap& tap : mTaps) {
    const int32_t type = MultitapFilterType(tap.mpFilterType->GuiValueObservable().Value());
    tap.mpFilterResonance->SetValueConverter(
        new TMultitapFilterQValueConverter(MultitapFilterKind(type)));
  }
  mFilterConvertersChanged.NotifyChange();
}

}  // namespace velmora
