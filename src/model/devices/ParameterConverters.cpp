/*
 * Turns parameter values into the text shown for them and typed text back into values. The
 * converters derive from one base, and several of them handle a few words or special cases
 * themselves and pass the rest to it. A proxy maps a value linearly onto another converter's
 * range, lets that converter do the work and maps numeric results back. The file ends with a small
 * table of shared converters guarded by a lock and a holder count: a TSharedParameterConverters
 * must be alive before SharedParameterConverter gives out anything but null.
 */
#include "model/devices/ParameterConverters.h"

#include <atomic>
#include <cmath>

#include "foundation/text/ValueText.h"
#include "foundation/threads/Lock.h"

namespace velmora {

// ---- switch

template <typename T>
TSwitchValueConverter<T>::TSwitchValueConverter()
    : TValueConverter<T>(TRange<T>{T(0), T(1)}, TString(), TString(), DefaultFloatDisplayFormat(),
                         FloatFormatString()) {
  this->SetSteps(T(1), T(1));
}

template <typename T>
TString TSwitchValueConverter<T>::ToString(T value, const TRange<T>& /*range*/) const {
  // Exactly 0.5 shows "Off", as does a value that is no number, since the comparison fails for
  // both.
  return value > T(0.5) ? TString(u"On") : TString(u"Off");
}

template <typename T>
bool TSwitchValueConverter<T>::FromString(T& value, const TString& text,
                                          const TRange<T>& /*range*/) const {
  // "On" is looked for first, so a text holding both words, such as "on/off", reads as 1.
  if (text.ContainsNoCase(u"On")) {
    value = T(1);
    return true;
  }
  if (text.ContainsNoCase(u"Off")) {
    value = T(0);
    return true;
  }
  return false;
}

// The template bodies stand in this file and the header declares this instance extern, so another
// value type needs its own line here or its users fail to link.
template class TSwitchValueConverter<float>;

// ---- quantized

TFilterDeviceQuantizedValueConverter::TFilterDeviceQuantizedValueConverter()
    : TValueConverter<float>(TRange<float>{0.0f, 1.0f}, TString(), TString(),
                             DefaultFloatDisplayFormat(), IntFormatString()) {
  SetSteps(1.0f, 16.0f);
}

TString TFilterDeviceQuantizedValueConverter::ToString(float value,
                                                       const TRange<float>& range) const {
  // The text counts steps from the minimum and does not show the value itself. The added half
  // makes the cut to int round to the nearest step: 3 on a range from 1 gives 2.5 and shows "2".
  return IntToString(int(value - range.mMin + 0.5f));
}

bool TFilterDeviceQuantizedValueConverter::FromString(float& value, const TString& text,
                                                      const TRange<float>& range) const {
  int steps = 0;
  // Parsing goes into a local, so a text that is no number leaves the caller's value as it was. On
  // a range from -3 the text "2" gives 2 - 3 + 0.5 = -0.5, rounded down to -1; a cut toward zero
  // would give 0.
  if (!StringToInt(steps, text)) {
    return false;
  }
  // Rounded down, not toward zero: on a range below zero the text a value
  // shows must read back to that value.
  value = std::floor(float(steps) + range.mMin + 0.5f);
  return true;
}

// ---- stereo width

TStereoExpanderConverter::TStereoExpanderConverter()
    : TValueConverter<float>(TRange<float>{-100.0f, 100.0f}, TString(), TString(),
                             DefaultFloatDisplayFormat(), FloatFormatString()) {
  SetSteps(1.0f, 10.0f);
}

TString TStereoExpanderConverter::ToString(float value, const TRange<float>& range) const {
  // Whole percent decide, so the words cover a step each.
  const float percent = std::trunc(value * 100.0f);
  // These tests use the value itself, not its place in the range, so they expect values from 0 to
  // 1. 0.509 becomes 50 and shows "Normal", while 0.999 becomes 99 and goes to the base as a
  // number.
  if (percent == 0.0f) {
    return TString(u"Mono");
  }
  if (percent == 50.0f) {
    return TString(u"Normal");
  }
  if (percent == 100.0f) {
    return TString(u"Expanded");
  }
  return TValueConverter<float>::ToString(value, range);
}

bool TStereoExpanderConverter::FromString(float& value, const TString& text,
                                          const TRange<float>& range) const {
  // The words set fixed values whatever the range is. Reading a shown word can therefore move a
  // value slightly: 0.509 shows "Normal" and reads back as 0.5.
  if (text.ContainsNoCase(u"mono")) {
    value = 0.0f;
    return true;
  }
  if (text.ContainsNoCase(u"normal")) {
    value = 0.5f;
    return true;
  }
  if (text.ContainsNoCase(u"expanded")) {
    value = 1.0f;
    return true;
  }
  return TValueConverter<float>::FromString(value, text, range);
}

// ---- special value

template <typename T>
TSpecialValueValueConverter<T>::TSpecialValueValueConverter(
    const TRange<T>& displayRange, const TString& unit, const TString& prefix, T specialValue,
    const TString& specialValueText, const TString& displayFormat, const TString& parseFormat)
    : TValueConverter<T>(displayRange, unit, prefix, displayFormat, parseFormat),
      mSpecialValue(specialValue),
      mSpecialValueText(specialValueText) {}

template <typename T>
TString TSpecialValueValueConverter<T>::ToString(T value, const TRange<T>& range) const {
  // Neither below nor above: equal, or no number at all.
  if (!(value < mSpecialValue) && !(value > mSpecialValue)) {
    return mSpecialValueText;
  }
  return TValueConverter<T>::ToString(value, range);
}

template <typename T>
bool TSpecialValueValueConverter<T>::FromString(T& value, const TString& text,
                                                const TRange<T>& range) const {
  // An empty special text is not searched for, so every text then goes to the base converter.
  // Otherwise the special text wins over any number in the same text.
  if (!mSpecialValueText.IsEmpty() && text.ContainsNoCase(mSpecialValueText)) {
    value = mSpecialValue;
    return true;
  }
  return TValueConverter<T>::FromString(value, text, range);
}

template class TSpecialValueValueConverter<float>;
template class TSpecialValueValueConverter<int>;

// ---- names

template <typename T>
TEnumValueConverter<T>::TEnumValueConverter(const TList<TString>& names)
    : TValueConverter<T>(TRange<T>{T(0), T(names.Count() - 1)}, TString(), TString(),
                         DefaultFloatDisplayFormat(), FloatFormatString()),
      mNames(names) {
  this->SetSteps(T(1), T(1));
}

template <typename T>
TString TEnumValueConverter<T>::ToString(T value, const TRange<T>& range) const {
  // Truncated toward zero, so a value up to 1.5 below the minimum still
  // shows the first name; the test before the cut keeps huge values and
  // NaN out of the int conversion.
  const T position = value - range.mMin + T(0.5);
  // Both tests are negated so that NaN, which fails every comparison, ends up in "None". With
  // three names from 0, 1.6 gives 2.1 and shows the third name, 2.5 gives 3.0 and shows "None",
  // and -1.4 gives -0.9, which is cut to the first name.
  if (!(position > T(-1)) || !(position < T(mNames.Count()))) {
    return TString(u"None");
  }
  return mNames[int(position)];
}

template <typename T>
bool TEnumValueConverter<T>::FromString(T& value, const TString& text,
                                        const TRange<T>& range) const {
  TString trimmed = text;
  trimmed.Trim();
  int found = -1;
  // Whole names are tried before parts, so that with "Low" and "Low Mid" in the list the text "low
  // mid" finds the second. The test of found ends the loop at the first match, so the earlier of
  // two equal names wins.
  for (int i = 0; i < mNames.Count() && found < 0; ++i) {
    if (mNames[i].EqualsNoCase(trimmed)) found = i;
  }
  // This pass respects case and goes by list order, not by the longest name: with "Low" before
  // "Low Mid", the text "Low Mid 2" gives "Low". Empty names are skipped so that they cannot count
  // as found in a text.
  for (int i = 0; i < mNames.Count() && found < 0; ++i) {
    if (!mNames[i].IsEmpty() && text.Contains(mNames[i])) found = i;
  }
  if (found < 0) {
    return false;
  }
  // Rounded down, not toward zero, so that on a range below zero the name a
  // value shows reads back to that value.
  value = std::floor(T(found) + range.mMin + T(0.5));
  return true;
}

template class TEnumValueConverter<float>;

// ---- inertia

template <typename T>
TInertiaValueConverter<T>::TInertiaValueConverter()
    : TValueConverter<T>(TRange<T>{T(0), T(100)}, TString(u"%"), TString(),
                         DefaultFloatDisplayFormat(), FloatFormatString()) {}

template <typename T>
TString TInertiaValueConverter<T>::ToString(T value, const TRange<T>& range) const {
  // The ends are settled before the reversal, so the base converter does not have to show them as
  // numbers.
  if (value <= range.mMin) {
    return TString(u"Slow");
  }
  if (value >= range.mMax) {
    return TString(u"Instant");
  }
  // Mirrors the value within its range: on 0 to 1, 0.25 is passed on as 0.75, since the percent
  // tells slowness while the value grows with speed.
  return TValueConverter<T>::ToString(range.mMax - value + range.mMin, range);
}

template <typename T>
bool TInertiaValueConverter<T>::FromString(T& value, const TString& text,
                                           const TRange<T>& range) const {
  if (text.ContainsNoCase(u"Slow")) {
    value = range.mMin;
    return true;
  }
  if (text.ContainsNoCase(u"Instant")) {
    value = range.mMax;
    return true;
  }
  // The base parses into a local, so a failed text leaves the caller's value alone. The same
  // mirroring undoes the one in ToString: 0.75 on 0 to 1 becomes 0.25 again.
  T typed = T(0);
  if (!TValueConverter<T>::FromString(typed, text, range)) {
    return false;
  }
  value = range.mMax - typed + range.mMin;
  return true;
}

template class TInertiaValueConverter<float>;

// ---- equaliser bands

TRange<float> Eq5BandwidthRange(int band) {
  // Band numbers are not checked: any other than 0 and 4 gets the upper limit 4.
  const bool shelf = band == 0 || band == 4;
  return TRange<float>{0.0001f, shelf ? 1.0f : 4.0f};
}

// ---- shared device names

TString DeviceNameStringChorus() { return TString(u"Chorus"); }
TString DeviceNameStringFlanger() { return TString(u"Flanger"); }
TString DeviceNameStringPhaser() { return TString(u"Phaser"); }
TString DeviceNameStringRingmod() { return TString(u"RingMod"); }
TString DeviceNameStringGate() { return TString(u"Gate"); }
TString DeviceNameStringLofimat() { return TString(u"LofiMat"); }

// ---- proxy

template <typename T>
class TValueConverterProxy<T>::TForwarding {
 public:
  // Lives on the stack for the length of one forwarded call, so the count drops again on every way
  // out, exceptions included. The count is a plain int changed even by const methods, so calls on
  // one proxy must not overlap on different threads.
  explicit TForwarding(const TValueConverterProxy& proxy) : mProxy(proxy) { ++mProxy.mNesting; }
  ~TForwarding() { --mProxy.mNesting; }
  // A copy would lower the count a second time for a single raise.
  TForwarding(const TForwarding&) = delete;
  TForwarding& operator=(const TForwarding&) = delete;

  // The target while the proxy is not inside a call of its own target.
  static const TValueConverter<T>* TargetOf(const TValueConverterProxy& proxy) {
    // Must be asked before a TForwarding is made, as that raises the count and would hide the
    // target. If two proxies target each other, the call that returns to the first finds a count
    // of 1, gets null here and uses the base converter, which ends the loop.
    return proxy.mNesting == 0 ? proxy.mpTarget.Get() : nullptr;
  }

 private:
  const TValueConverterProxy& mProxy;
};

template <typename T>
TValueConverterProxy<T>::TValueConverterProxy()
    : TValueConverter<T>(TRange<T>{T(0), T(100)}, TString(u"%"), TString(),
                         DefaultFloatDisplayFormat(), FloatFormatString()) {}

template <typename T>
void TValueConverterProxy<T>::SetTarget(const TPtr<TValueConverter<T>>& target,
                                        const TRange<T>& targetRange) {
  // Refusing leaves the earlier target and range in place. Longer loops through other converters
  // are not looked for here; the nesting count stops them during a call.
  if (target.Get() == this) {
    return;
  }
  // A null target is accepted and returns the proxy to percent behaviour. The range is stored as a
  // copy, so a later change to the driven parameter's range needs another call.
  mpTarget = target;
  mTargetRange = targetRange;
}

template <typename T>
double TValueConverterProxy<T>::ToTarget(T value, const TRange<T>& range) const {
  // Computed in double to keep rounding small. On 0 to 1 with a target range of 20 to 220, 0.25
  // gives 20 + 0.25 * 200 = 70. Values outside the range are not clamped and land outside the
  // target's range too.
  const double width = double(range.mMax) - double(range.mMin);
  // A range without width stands at its start.
  const double fraction = width != 0.0 ? (double(value) - double(range.mMin)) / width : 0.0;
  return double(mTargetRange.mMin) +
         fraction * (double(mTargetRange.mMax) - double(mTargetRange.mMin));
}

// Serves the four step methods, which differ in the member pointer and the base fallback they
// pass. The call through the pointer is virtual, so the target's own override runs.
template <typename T>
template <typename TBaseStep>
T TValueConverterProxy<T>::Step(TStepFunction step, T value, const TRange<T>& range,
                                TBaseStep baseStep) const {
  const TValueConverter<T>* pTarget = TForwarding::TargetOf(*this);
  if (!pTarget) {
    return baseStep();
  }
  TForwarding forwarding(*this);
  const T targetStep = (pTarget->*step)(T(ToTarget(value, range)), mTargetRange);
  const double targetWidth = double(mTargetRange.mMax) - double(mTargetRange.mMin);
  // A target range without width would mean dividing by zero, so the step is zero.
  if (targetWidth == 0.0) {
    return T(0);
  }
  // A step is a difference, so just the widths are scaled, with no offset: a target step of 10 on
  // a width of 200 becomes 0.05 on 0 to 1.
  return T((double(range.mMax) - double(range.mMin)) * double(targetStep) / targetWidth);
}

template <typename T>
T TValueConverterProxy<T>::SmallStepFor(T value, const TRange<T>& range) const {
  // The fallback is a lambda with a qualified call because a member pointer would dispatch back to
  // this override and recurse without end. The three methods below do the same.
  return Step(&TValueConverter<T>::SmallStepFor, value, range,
              [&] { return TValueConverter<T>::SmallStepFor(value, range); });
}

template <typename T>
T TValueConverterProxy<T>::SmallStepDownFor(T value, const TRange<T>& range) const {
  return Step(&TValueConverter<T>::SmallStepDownFor, value, range,
              [&] { return TValueConverter<T>::SmallStepDownFor(value, range); });
}

template <typename T>
T TValueConverterProxy<T>::LargeStepFor(T value, const TRange<T>& range) const {
  return Step(&TValueConverter<T>::LargeStepFor, value, range,
              [&] { return TValueConverter<T>::LargeStepFor(value, range); });
}

template <typename T>
T TValueConverterProxy<T>::LargeStepDownFor(T value, const TRange<T>& range) const {
  return Step(&TValueConverter<T>::LargeStepDownFor, value, range,
              [&] { return TValueConverter<T>::LargeStepDownFor(value, range); });
}

template <typename T>
TString TValueConverterProxy<T>::ToString(T value, const TRange<T>& range) const {
  const TValueConverter<T>* pTarget = TForwarding::TargetOf(*this);
  if (!pTarget) {
    return TValueConverter<T>::ToString(value, range);
  }
  TForwarding forwarding(*this);
  return pTarget->ToString(T(ToTarget(value, range)), mTargetRange);
}

template <typename T>
bool TValueConverterProxy<T>::FromString(T& value, const TString& text,
                                         const TRange<T>& range) const {
  const TValueConverter<T>* pTarget = TForwarding::TargetOf(*this);
  if (!pTarget) {
    return TValueConverter<T>::FromString(value, text, range);
  }
  TForwarding forwarding(*this);
  // Holds the result in the target's units until it is mapped back, and keeps a failed text from
  // touching the caller's value.
  T targetValue = T(0);
  if (!pTarget->FromString(targetValue, text, mTargetRange)) {
    return false;
  }
  const double targetWidth = double(mTargetRange.mMax) - double(mTargetRange.mMin);
  const double fraction =
      targetWidth != 0.0 ? (double(targetValue) - double(mTargetRange.mMin)) / targetWidth : 0.0;
  // The inverse of ToTarget: 70 on a target range of 20 to 220 is the fraction 0.25, which is 0.25
  // on 0 to 1. A target range without width gives this range's minimum.
  value = T(double(range.mMin) + (double(range.mMax) - double(range.mMin)) * fraction);
  return true;
}

template class TValueConverterProxy<float>;

// ---- the shared table

namespace {

// Also the number of value kinds that SharedParameterConverter accepts as they are. The
// constructor below fills the slots one by one, so raising this needs a line there too, or the new
// slot stays null.
constexpr int kSharedConverterCount = 4;

// Parameters come and go on the threads of several plug-in instances: the
// count is atomic and the table is filled and emptied under the lock. The
// lock is never destroyed, so that a parameter released late in the
// process still finds it.
TCriticalSection& SharedConverterLock() {
  static TCriticalSection* const sLock = new TCriticalSection();
  return *sLock;
}

// Changed under the lock; being atomic lets HolderCount read it without taking the lock.
std::atomic<int> gHolderCount{0};
TPtr<TValueConverter<float>> gSharedConverters[kSharedConverterCount];

// Makes a new object on each call, so slots 0 and 3 are set up alike but do not share one
// converter.
TPtr<TValueConverter<float>> NewPercentConverter() {
  return TPtr<TValueConverter<float>>(new TValueConverter<float>(
      TRange<float>{0.0f, 100.0f}, TString(u"%"), TString(), DefaultFloatDisplayFormat(),
      FloatFormatString()));
}

}  // namespace

TSharedParameterConverters::TSharedParameterConverters() {
  TScopedLock lock(SharedConverterLock());
  // fetch_add returns the count before the addition, so 0 marks the first holder. The lock stays
  // held while the table fills; otherwise a second holder could go on and find empty slots.
  if (gHolderCount.fetch_add(1) == 0) {
    gSharedConverters[0] = NewPercentConverter();
    gSharedConverters[1] = new TSwitchValueConverter<float>();
    gSharedConverters[2] = new TFilterDeviceQuantizedValueConverter();
    gSharedConverters[3] = NewPercentConverter();
  }
}

TSharedParameterConverters::~TSharedParameterConverters() {
  TScopedLock lock(SharedConverterLock());
  // fetch_sub returns the count before the subtraction, so 1 marks the last holder. This drops the
  // table's own references; a later first holder fills the slots with new objects.
  if (gHolderCount.fetch_sub(1) == 1) {
    for (TPtr<TValueConverter<float>>& converter : gSharedConverters) {
      converter = nullptr;
    }
  }
}

// A snapshot: other threads may change the count before the caller uses it.
int TSharedParameterConverters::HolderCount() { return gHolderCount.load(); }

TPtr<TValueConverter<float>> SharedParameterConverter(int valueKind) {
  const int index = (valueKind >= 0 && valueKind < kSharedConverterCount) ? valueKind : 0;
  TScopedLock lock(SharedConverterLock());
  // The returned pointer is copied before the lock is released, so it cannot collide with a last
  // holder emptying the slot.
  return gSharedConverters[index];
}

}  // namespace velmora
