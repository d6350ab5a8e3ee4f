#pragma once

#include "foundation/memory/ReferenceCountable.h"
#include "foundation/math/Numeric.h"
#include "foundation/text/String.h"

namespace velmora {

// The one object that value widgets consult about a number: its text form,
// how typed text becomes a value, the step sizes and the mapping onto a
// pixel extent. Instantiated for int and float.
//
// Two ranges meet in every operation: the model range, passed by the caller
// (the range of the value being edited), and the display range, the
// converter's own (the numbers the user reads and types). Text is in
// display units; steps are stored in display units and converted into model
// units on each request. Converters are shared and keep no per-widget state.
template <typename T>
class TValueConverter : public TReferenceCountable {
 public:
  TValueConverter(const TRange<T>& displayRange, const TString& unit, const TString& prefix,
                  const TString& displayFormat, const TString& parseFormat);

  // Both in display units.
  void SetSteps(T smallStep, T largeStep);
  // Small step 1, large step n (int converters of hexadecimal boxes pass 16).
  void SetLargeStep(T largeStep);
  // Steps grow with the value from a thousandth of the step at the range
  // minimum to the whole step at its maximum.
  void SetLogarithmicSteps(bool logarithmic);
  // The steps are not recomputed.
  void SetDisplayRange(const TRange<T>& displayRange);
  // The unit loses its last character at a display value of exactly 1
  // ("1 beat", "2 beats").
  void SetSingularUnitAtOne(bool singular) { mSingularUnitAtOne = singular; }

  const TRange<T>& DisplayRange() const { return mDisplayRange; }
  const TString& Unit() const { return mUnit; }
  const TString& Prefix() const { return mPrefix; }
  const TString& DisplayFormat() const { return mDisplayFormat; }
  const TString& ParseFormat() const { return mParseFormat; }
  T SmallStep() const { return mSmallStep; }
  T LargeStep() const { return mLargeStep; }

  // Steps in model units. The down steps answer the up steps unless a
  // converter that steps unevenly overrides them.
  virtual T SmallStepFor(T value, const TRange<T>& range) const;
  virtual T SmallStepDownFor(T value, const TRange<T>& range) const;
  virtual T LargeStepFor(T value, const TRange<T>& range) const;
  virtual T LargeStepDownFor(T value, const TRange<T>& range) const;

  // Prefix, the display value in the display format, then a blank and the
  // unit when there is one.
  virtual TString ToString(T value, const TRange<T>& range) const;
  // Removes the prefix, reads a number with the parse format (a unit after
  // it is ignored) and maps it back; not clamped. False, and the value left
  // alone, when the text holds no number.
  virtual bool FromString(T& value, const TString& text, const TRange<T>& range) const;

  // Linear mapping between 0..extent pixels and the model range, clamped.
  virtual T PositionToValue(float position, int extent, const TRange<T>& range) const;
  virtual float ValueToPosition(T value, const TRange<T>& range, int extent) const;
  // Not clamped; keeps the sign of the pixels.
  virtual T PixelDeltaToValueDelta(int pixels, int extent, const TRange<T>& range) const;
  // The step from `value`; converters whose positions are not linear in
  // the value take it through the positions. The plain step by default.
  virtual T PixelDeltaToValueDelta(int pixels, int extent, const TRange<T>& range, T value) const;

  // Linear mapping between the model range and the display range.
  virtual T ToDisplayValue(T value, const TRange<T>& range) const;
  virtual T FromDisplayValue(T displayValue, const TRange<T>& range) const;

 protected:
  T StepFor(T step, T value, const TRange<T>& range) const;
  // A blank and the unit, when there is one.
  void AppendUnit(TString& text) const;
  // The same, singular at a display value of 1 when asked.
  void AppendUnitFor(TString& text, T displayValue) const;

  TRange<T> mDisplayRange;
  TString mUnit;
  TString mPrefix;
  TString mDisplayFormat;
  TString mParseFormat;
  T mSmallStep;
  T mLargeStep;
  int mLogarithmicSteps = 0;
  bool mSingularUnitAtOne = false;
};

extern template class TValueConverter<float>;
extern template class TValueConverter<int>;

}  // namespace velmora
