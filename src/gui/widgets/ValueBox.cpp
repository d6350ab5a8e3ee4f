/*
 * Turns arrow clicks into clamped writes to the bound value, while drags and typing reach the same
 * value through the child dragger. A change notification from the value only invalidates the box:
 * the text is formatted in Draw from the dragger's current value, so it also follows a running
 * drag. Box and dragger are built with the same range and converter, and the setters here pass
 * later changes on. The weak pointer to the value lets the box outlive it, and steps then do
 * nothing.
 */
#include "gui/widgets/ValueBox.h"

#include <type_traits>

#include "gui/platform/fonts/FontEngine.h"
#include "gui/skins/Skin.h"
#include "gui/views/IncDecButtonPair.h"

namespace velmora {

namespace {

constexpr int32_t kValueBoxWidth = 60;
constexpr int32_t kValueBoxHeight = 18;
// The arrows' height below the text of a narrow box.
constexpr int32_t kNarrowArrowsHeight = 14;

template <typename T>
TPtr<TValueConverter<T>> MakeDefaultBoxConverter(const TRange<T>& range, bool decimal) {
  if constexpr (std::is_same_v<T, int>) {
    // The first format pads to two digits: 10 becomes "0A" in a hexadecimal box, where the second
    // gives "A".
    const TPtr<TValueConverter<int>> converter(
        new TValueConverter<int>(range, TString(), TString(), TString(decimal ? u"%d" : u"%02X"),
                                 TString(decimal ? u"%d" : u"%X")));
    converter->SetLargeStep(decimal ? 10 : 16);
    return converter;
  } else {
    const TPtr<TValueConverter<float>> converter(new TValueConverter<float>(
        range, TString(), TString(), TString(u"%02.0f"), TString(u"%f")));
    // A range of 0 to 10 keeps the converter's own steps, as 10 is not above 10; 0 to 100 gets
    // steps of 1 and 10.
    if (range.mMax - range.mMin > 10.0f) converter->SetSteps(1.0f, 10.0f);
    return converter;
  }
}

}  // namespace

// Members initialize in declaration order, and the converter is chosen by mDecimal, so mDecimal
// has to stay declared before mpConverter. A float box counts as decimal whatever the argument
// says. OnResized uses both children, so they are made before the size is set.
template <typename T>
TValueBox<T>::TValueBox(TValue<T>& value, const TRange<T>& range, bool decimal)
    : mValue(&value),
      mRange(range),
      mDecimal(std::is_same_v<T, int> ? (decimal ? 1 : 0) : 1),
      mpConverter(MakeDefaultBoxConverter(range, mDecimal != 0)),
      mFontRole(TFontRole::kMonospaced) {
  value.AddObserver(this, &TValueBox::OnValueChanged);
  mpDragger = new TValueDragger<T>(value, range, mpConverter, kValueDraggerDrag);
  mpDragger->SetDragHandler([this](bool right) { OnValueStepped(right); });
  AddChild(mpDragger);
  mpStepButtons = new TIncDecButtonPair();
  mpStepButtons->HideBackground();
  mpStepButtons->SetClickHandlers([this] { StepUpSmall(); }, [this] { StepDownSmall(); });
  mpStepButtons->SetRightClickHandlers([this] { StepUpLarge(); }, [this] { StepDownLarge(); });
  AddChild(mpStepButtons);
  SetSize(kValueBoxWidth, kValueBoxHeight);
}

template <typename T>
TValueBox<T>::~TValueBox() {
  if (TValue<T>* value = mValue.Get()) value->RemoveObserverObject(this);
}

template <typename T>
void TValueBox<T>::OnValueChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) Invalidate();
}

template <typename T>
void TValueBox<T>::SetValueConverter(const TPtr<TConverter>& converter) {
  mpConverter = converter;
  mpDragger->SetValueConverter(converter);
  Invalidate();
}

// A dragger or converter that was given a range of its own keeps it: with the box at 0 to 100 and
// the dragger at 0 to 50, a change to 0 to 200 leaves the dragger alone. The stored value is not
// clamped here; the next step does that.
template <typename T>
void TValueBox<T>::SetValueRange(const TRange<T>& range) {
  if (range == mRange) return;
  const TRange<T> old = mRange;
  mRange = range;
  if (mpConverter->DisplayRange() == old) mpConverter->SetDisplayRange(range);
  if (mpDragger->Range() == old) mpDragger->SetRange(range);
  Invalidate();
}

template <typename T>
void TValueBox<T>::ClearFontRole() {
  if (mFontRole == TFontRole::kStandard) return;
  mFontRole = TFontRole::kStandard;
  Invalidate();
}

template <typename T>
void TValueBox<T>::SetStepButtonsVisible(bool visible) {
  mpStepButtons->SetVisible(visible);
  // The size stays the same, but the layout depends on whether the arrows show, so it is redone by
  // hand.
  OnResized();
}

template <typename T>
void TValueBox<T>::SetTextEditHandler(const typename TValueDragger<T>::TTextEditHandler& handler) {
  mpDragger->SetTextEditHandler(handler);
}

// ---- steps

template <typename T>
void TValueBox<T>::Step(T delta, TValueBoxStep kind) {
  TValue<T>* value = mValue.Get();
  if (!value) return;
  // Observers and the step handler run other code that may drop the last reference to the box;
  // this one holds it until OnValueStepped returns.
  const TPtr<TValueBox> keep(this);
  // From the range's end when the stored value lies beyond it: no wrap.
  const T current = ClampToRange(CurrentValue(), mRange);
  // In a range of 0 to 100, a stored 98 with a step of 10 gives 108 and is written as 100. A
  // stored 150 counts as 100 first, so a step of -10 writes 90.
  value->SetValue(ClampToRange(static_cast<T>(current + delta), mRange));
  if (mStepHandler) mStepHandler(kind);
  OnValueStepped(kind == kValueBoxStepUpLarge || kind == kValueBoxStepDownLarge);
}

template <typename T>
void TValueBox<T>::StepUpSmall() {
  Step(mpConverter->SmallStepFor(CurrentValue(), mRange), kValueBoxStepUpSmall);
}

template <typename T>
void TValueBox<T>::StepUpLarge() {
  Step(mpConverter->LargeStepFor(CurrentValue(), mRange), kValueBoxStepUpLarge);
}

// The converter is asked for the downward size separately, since the step below a value can differ
// from the one above it; the sign is turned here.
template <typename T>
void TValueBox<T>::StepDownSmall() {
  Step(-mpConverter->SmallStepDownFor(CurrentValue(), mRange), kValueBoxStepDownSmall);
}

template <typename T>
void TValueBox<T>::StepDownLarge() {
  Step(-mpConverter->LargeStepDownFor(CurrentValue(), mRange), kValueBoxStepDownLarge);
}

// ---- layout and drawing

template <typename T>
void TValueBox<T>::OnResized() {
  TControl::OnResized();
  const int32_t w = Width();
  const int32_t h = Height();
  const int32_t bw = mpStepButtons->Width();
  if (!mpStepButtons->IsVisible()) {
    mpDragger->SetPosition(1, 1);
    mpDragger->SetSize(w - 2, h - 2);
  } else if (w - bw < h) {
    // Too narrow for the arrows beside the text: they go below it.
    mpStepButtons->SetPosition((w - bw) / 2, h - kValueBoxHeight);
    // The arrows get their height first because the dragger's height is worked out from it.
    mpStepButtons->SetSize(bw, kNarrowArrowsHeight);
    mpDragger->SetPosition(1, 1);
    mpDragger->SetSize(w - 2, h - mpStepButtons->Height() - 2);
  } else {
    // With arrows 20 wide, a box of 60 by 18 puts them at 1, 0 and the dragger at 21, 1 with a
    // size of 38 by 16.
    mpStepButtons->SetPosition(1, (h - kValueBoxHeight) / 2);
    mpStepButtons->SetSize(bw, kValueBoxHeight);
    mpDragger->SetPosition(bw + 1, 1);
    mpDragger->SetSize(w - bw - 2, h - 2);
  }
}

template <typename T>
void TValueBox<T>::Draw(TSurface& surface) {
  const TSkin* skin = TSkin::Instance();
  if (!skin) return;
  // The text frame is the dragger's rectangle grown by one pixel on each side, which is why the
  // layout leaves a margin of one pixel around the dragger.
  const TRect text = mpDragger->AbsoluteRect();
  skin->DrawTexturedValueBox(surface, AbsoluteRect(),
                             TRect{text.mX - 1, text.mY - 1, text.mWidth + 2, text.mHeight + 2},
                             Text(), mTextAlignment, mFontRole, IsEnabled());
}

template <typename T>
void TValueBox<T>::OnEnabledChanged() {
  mpStepButtons->SetEnabled(IsEnabled());
  mpDragger->SetEnabled(IsEnabled());
  Invalidate();
}

template class TValueBox<int>;
template class TValueBox<float>;

}  // namespace velmora
