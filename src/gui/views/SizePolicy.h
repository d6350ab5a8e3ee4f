#pragma once

#include <cstdint>

#include "foundation/memory/ReferenceCountable.h"

namespace velmora {

// How a layout may size a view in one direction: by hand (manual), between
// a minimum and a maximum (dynamic, -1 = unbounded), or exactly (fixed).
class TLengthPolicy : public TReferenceCountable {
 public:
  virtual bool IsManual() const { return false; }
  virtual bool IsRelative() const { return false; }
  virtual bool IsDynamic() const { return false; }
  virtual bool IsFixed() const { return false; }
};

class TManualLength : public TLengthPolicy {
 public:
  bool IsManual() const override { return true; }
};

class TDynamicLength : public TLengthPolicy {
 public:
  TDynamicLength(int32_t minimum, int32_t maximum) : mMinimum(minimum), mMaximum(maximum) {}
  bool IsDynamic() const override { return true; }
  int32_t Minimum() const { return mMinimum; }
  int32_t Maximum() const { return mMaximum; }
  void SetMinimum(int32_t minimum) { mMinimum = minimum; }

 private:
  int32_t mMinimum;
  int32_t mMaximum;
};

class TFixedLength : public TDynamicLength {
 public:
  explicit TFixedLength(int32_t length) : TDynamicLength(length, length) {}
  bool IsFixed() const override { return true; }
};

// Same object, both manual, or both dynamic with equal bounds.
bool LengthsEqual(const TLengthPolicy* a, const TLengthPolicy* b);

// The two lengths of a view. Lengths equal to a shared one are replaced by
// the shared object, so that most views share two objects.
class TSizePolicy : public TReferenceCountable {
 public:
  // Both lengths the shared manual one.
  TSizePolicy();
  TSizePolicy(const TPtr<TLengthPolicy>& horizontal, const TPtr<TLengthPolicy>& vertical);

  const TPtr<TLengthPolicy>& Horizontal() const { return mpHorizontal; }
  const TPtr<TLengthPolicy>& Vertical() const { return mpVertical; }
  void SetHorizontal(const TPtr<TLengthPolicy>& length);
  void SetVertical(const TPtr<TLengthPolicy>& length);
  bool Equals(const TSizePolicy& other) const;

 private:
  TPtr<TLengthPolicy> mpHorizontal;
  TPtr<TLengthPolicy> mpVertical;
};

// The shared manual length and the shared dynamic (0, -1) length: made at
// the base views' start, before any view, and released at their end.
void InitDefaultLengths();
void ReleaseDefaultLengths();
TLengthPolicy* SharedManualLength();
TLengthPolicy* SharedDynamicLength();

}  // namespace velmora
