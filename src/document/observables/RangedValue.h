#pragma once

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "document/observables/Serializable.h"

namespace velmora {

// A settable value kept in its range [min, max]: a value outside is
// clamped, a NaN or an infinity is refused (the value stays), whether code
// sets it or a document's text does; nothing out of range reaches the
// arithmetic that reads it.
template <typename T>
class TObservableRangedType : public TObservableBaseType<T> {
 public:
  TObservableRangedType(const T& value, const T& min, const T& max)
      : TObservableBaseType<T>(std::clamp(value, min, max)), mMin(min), mMax(max) {}
  using TObservableBaseType<T>::operator=;

  const T& Min() const { return mMin; }
  const T& Max() const { return mMax; }

  void SetValue(const T& value) override {
    if (IsFiniteValue(value)) {
      TObservableBaseType<T>::SetValue(std::clamp(value, mMin, mMax));
    }
  }
  void ForceValue(const T& value) override {
    if (IsFiniteValue(value)) {
      TObservableBaseType<T>::ForceValue(std::clamp(value, mMin, mMax));
    }
  }

 private:
  static bool IsFiniteValue(const T& value) {
    if constexpr (std::is_floating_point_v<T>) {
      return std::isfinite(value);
    } else {
      return true;
    }
  }

  T mMin;
  T mMax;
};

}  // namespace velmora
