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
  return value > T(0.5) ? TString(u"On") : TString(u"Off");
}

template <typename T>
bool TSwitchValueConverter<T>::FromString(T& value, const TString& text,
                                          const TRange<T>& /*range*/) const {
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

template class TSwitchValueConverter<float>;

// ---- quantized

TFilterDeviceQuantizedValueConverter::TFilterDeviceQuantizedValueConverter()
    : TValueConverter<float>(TRange<float>{0.0f, 1.0f}, TString(), TString(),
                             DefaultFloatDisplayFormat(), IntFormatString()) {
  SetSteps(1.0f, 16.0f);
}

TString TFilterDeviceQuantizedValueConverter::ToString(float value,
                                                       const TRange<float>& range) const {
  return IntToString(int(value - range.mMin + 0.5f));
}

bool TFilterDeviceQuantizedValueConverter::FromString(float& value, const TString& text,
                                                      const TRange<float>& range) const {
  int steps = 0;
  if (!StringToInt(steps, text)) {
    return false;
  }
  // Rounded down, not toward zero: on a range below zero the text a value
  // shows must read back to that value.
  value = std::floor(float(steps) + range.mMin + 0.5f);
  return true;
}

// ---- the shared table

namespace {

constexpr int kSharedConverterCount = 4;

// Parameters come and go on the threads of several plug-in instances: the
// count is atomic and the table is filled and emptied under the lock. The
// lock is never destroyed, so that a parameter released late in the
// process still finds it.
TCriticalSection& SharedConverterLock() {
  static TCriticalSection* const sLock = new TCriticalSection();
  return *sLock;
}

std::atomic<int> gHolderCount{0};
TPtr<TValueConverter<float>> gSharedConverters[kSharedConverterCount];

TPtr<TValueConverter<float>> NewPercentConverter() {
  return TPtr<TValueConverter<float>>(new TValueConverter<float>(
      TRange<float>{0.0f, 100.0f}, TString(u"%"), TString(), DefaultFloatDisplayFormat(),
      FloatFormatString()));
}

}  // namespace

TSharedParameterConverters::TSharedParameterConverters() {
  TScopedLock lock(SharedConverterLock());
  if (gHolderCount.fetch_add(1) == 0) {
    gSharedConverters[0] = NewPercentConverter();
    gSharedConverters[1] = new TSwitchValueConverter<float>();
    gSharedConverters[2] = new TFilterDeviceQuantizedValueConverter();
    gSharedConverters[3] = NewPercentConverter();
  }
}

TSharedParameterConverters::~TSharedParameterConverters() {
  TScopedLock lock(SharedConverterLock());
  if (gHolderCount.fetch_sub(1) == 1) {
    for (TPtr<TValueConverter<float>>& converter : gSharedConverters) {
      converter = nullptr;
    }
  }
}

int TSharedParameterConverters::HolderCount() { return gHolderCount.load(); }

TPtr<TValueConverter<float>> SharedParameterConverter(int valueKind) {
  const int index = (valueKind >= 0 && valueKind < kSharedConverterCount) ? valueKind : 0;
  TScopedLock lock(SharedConverterLock());
  return gSharedConverters[index];
}

}  // namespace velmora
