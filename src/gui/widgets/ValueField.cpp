/*
 * Shows a number as the caption of a background view and lays a dragger of the same size over it
 * to take the mouse. Edits come back through OnEdited and other changes through the observer; both
 * lead to RefreshText. That method remembers the value it formatted, so the repeated Refresh can
 * skip an unchanged one.
 */
#include "gui/widgets/ValueField.h"

#include "gui/views/BackgroundView.h"

namespace velmora {

namespace {

constexpr int32_t kValueFieldWidth = 60;
constexpr int32_t kValueFieldHeight = 18;

}  // namespace

template <typename T>
TValueField<T>::TValueField(TValue<T>& value, const TRange<T>& range,
                            const TPtr<TValueConverter<T>>& converter, TValueDraggerMode mode)
    : mValue(&value),
      mRange(range),
      mpConverter(converter),
      mpBackground(new TBackgroundView(kBackgroundBodyCaption)),
      mpDragger(new TValueDragger<T>(value, range, converter, mode)) {
  AddChild(mpBackground);
  AddChild(mpDragger);
  mpDragger->SetEditedHandler([this] { OnEdited(); });
  // Runs at both ends of typing: the first call blanks the caption under the field, the second
  // formats it again.
  mpDragger->SetTextEditHandler([this] {
    RefreshText();
    if (mTypingCallback) mTypingCallback();
  });
  value.AddObserver(this, &TValueField::OnValueChanged);
  SetSize(kValueFieldWidth, kValueFieldHeight);
  RefreshText();
}

template <typename T>
TValueField<T>::~TValueField() {
  if (TValue<T>* value = mValue.Get()) value->RemoveObserverObject(this);
}

template <typename T>
void TValueField<T>::OnValueChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) RefreshText();
}

template <typename T>
void TValueField<T>::Refresh() {
  // Formatting allocates: an idle pass only compares.
  if (mValueShown && !mpDragger->IsEditingText() && mpDragger->CurrentValue() == mShownValue)
    return;
  RefreshText();
}

template <typename T>
void TValueField<T>::RefreshText() {
  if (mpDragger->IsEditingText()) {
    // Forgetting the shown value makes the next Refresh after typing restore the caption even if
    // the number is the same as before.
    mValueShown = false;
    mpBackground->SetCaption(TString());
    return;
  }
  mShownValue = mpDragger->CurrentValue();
  mValueShown = true;
  mpBackground->SetCaption(mpConverter->ToString(mShownValue, mRange));
}

template <typename T>
void TValueField<T>::SetValueConverter(const TPtr<TValueConverter<T>>& converter) {
  // A null converter is ignored. The dragger's converter is compared too, since it can be replaced
  // on its own through Dragger().
  if (!converter || (converter == mpConverter && converter == mpDragger->Converter())) return;
  mpConverter = converter;
  mpDragger->SetValueConverter(converter);
  // Refresh compares only values and would miss a new format, so the text is rebuilt here.
  RefreshText();
}

template <typename T>
void TValueField<T>::SetCaptionAlignment(int32_t alignment) {
  mpBackground->SetCaptionAlignment(alignment);
}

template <typename T>
void TValueField<T>::SetBackgroundStyleOne() {
  mpBackground->SetStyle(kBackgroundBackPanel);
}

template <typename T>
void TValueField<T>::OnEdited() {
  // The changed callback may drop the last reference to the field.
  const TPtr<TValueField> keep(this);
  RefreshText();
  if (mChangedCallback) mChangedCallback();
}

template <typename T>
void TValueField<T>::OnResized() {
  TControl::OnResized();
  mpBackground->SetSize(Width(), Height());
  mpDragger->SetSize(Width(), Height());
}

template <typename T>
void TValueField<T>::OnEnabledChanged() {
  mpDragger->SetEnabled(IsEnabled());
  mpBackground->SetEnabled(IsEnabled());
}

// Only float fields are instantiated; another number type needs its own line here, or its users
// fail to link.
template class TValueField<float>;

}  // namespace velmora
