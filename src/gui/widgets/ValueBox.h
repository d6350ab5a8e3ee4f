#pragma once

#include <cstdint>
#include <functional>

#include "gui/widgets/ValueDragger.h"

namespace velmora {

class TIncDecButtonPair;

// What an arrow-button step of a value box did.
enum TValueBoxStep : int32_t {
  kValueBoxStepUpSmall = 0,
  kValueBoxStepUpLarge = 1,
  kValueBoxStepDownSmall = 2,
  kValueBoxStepDownLarge = 3,
};

// The number box: the value's text in a frame drawn by the skin, a pair of
// arrows that step it (the right button by the large step) and a dragger
// over the text to drag and type it. It starts with its own converter over
// its range: "%d" (large step 10) or, for a hexadecimal int box, "%02X"
// (large step 16); "%02.0f" for floats, stepping by 1 and 10 over ranges
// wider than 10. 60 by 18. GUI role.
template <typename T>
class TValueBox : public TControl {
 public:
  using TConverter = TValueConverter<T>;
  using TStepHandler = std::function<void(TValueBoxStep step)>;

  // Decimal applies to int boxes only.
  TValueBox(TValue<T>& value, const TRange<T>& range, bool decimal = true);
  ~TValueBox() override;

  void SetValueConverter(const TPtr<TConverter>& converter);
  const TPtr<TConverter>& Converter() const { return mpConverter; }
  // A converter whose display range was the box's old range moves along,
  // and so does the dragger's range.
  void SetValueRange(const TRange<T>& range);
  const TRange<T>& Range() const { return mRange; }
  void ClearFontRole();
  void SetStepButtonsVisible(bool visible);
  void SetTextEditHandler(const typename TValueDragger<T>::TTextEditHandler& handler);
  // Called after each arrow-button step.
  void SetStepHandler(const TStepHandler& handler) { mStepHandler = handler; }

  TValueDragger<T>& Dragger() const { return *mpDragger; }
  // The bound value; null once it died.
  TValue<T>* Value() const { return mValue.Get(); }
  TIncDecButtonPair& StepButtons() const { return *mpStepButtons; }
  // The dragger's value: its drag value while it drags.
  T CurrentValue() const { return mpDragger->CurrentValue(); }
  TString Text() const { return mpConverter->ToString(CurrentValue(), mRange); }

  void Draw(TSurface& surface) override;
  void OnResized() override;
  void OnEnabledChanged() override;

  virtual void OnValueStepped(bool /*large*/) {}
  void StepUpSmall();
  void StepUpLarge();
  void StepDownSmall();
  void StepDownLarge();

 private:
  void OnValueChanged(TObservable* sender, TNotificationKind kind);
  void Step(T delta, TValueBoxStep kind);

  TPtr<TIncDecButtonPair> mpStepButtons;
  TPtr<TValueDragger<T>> mpDragger;
  TWeakPtr<TValue<T>> mValue;
  TRange<T> mRange;
  int32_t mDecimal;
  TPtr<TConverter> mpConverter;
  int32_t mTextAlignment = 0;
  TFontRole mFontRole;
  TStepHandler mStepHandler;
};

extern template class TValueBox<int>;
extern template class TValueBox<float>;

}  // namespace velmora
