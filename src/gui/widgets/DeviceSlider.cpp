/*
 * Builds one parameter row out of a label, a bar, a value text with a dragger over it, and a value
 * box, and keeps them in step. Changes to the linked value or to the bar's drag value both arrive
 * at OnValueChanged, which renews the text or marks it pending while the row is hidden. The bar
 * reports drags and changes through its owner's OnGesture and OnSliderChanged hooks. Setters that
 * affect geometry store their number, switch visibility where needed and then call Layout, which
 * derives the row's own size from the parts that are visible.
 */
#include "gui/widgets/DeviceSlider.h"

#include <algorithm>

#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/views/TextField.h"

namespace velmora {

namespace {

constexpr int32_t kDeviceSliderRowHeight = 18;
constexpr int32_t kDeviceSliderBarThickness = 18;

}  // namespace

// The bar refers to its owner by plain pointer, while the owner holds the bar by TPtr.
template <typename T>
TDeviceSliderBar<T>::TDeviceSliderBar(TDeviceSlider<T>* owner, TValue<T>* value,
                                      const TRange<T>& range, T defaultValue, bool bipolar)
    : TSlider<T>(value, range, defaultValue, bipolar), mpOwner(owner) {
  this->SetStateHandler([this](bool /*right*/) { mpOwner->OnSliderChanged(); });
}

template <typename T>
void TDeviceSliderBar<T>::OnCaptureStarted(int32_t x, int32_t y, int32_t flags) {
  // Told before the base class handles the press, and in OnCaptureEnded after it handles the
  // release, so any change the base makes there falls inside the gesture.
  mpOwner->OnGesture(true);
  TSlider<T>::OnCaptureStarted(x, y, flags);
}

template <typename T>
void TDeviceSliderBar<T>::OnCaptureEnded(int32_t x, int32_t y, int32_t flags) {
  // Holds the owner until the end of the call, because mpOwner is still used after the base class
  // has run and may have triggered handlers that let go of the row.
  const TPtr<TView> keep(mpOwner);
  TSlider<T>::OnCaptureEnded(x, y, flags);
  mpOwner->OnGesture(false);
}

template <typename T>
TDeviceSlider<T>::TLabelBackgroundView::TLabelBackgroundView(TDeviceSlider* owner)
    : TBackgroundView(kBackgroundBodyCaption), mOwner(owner) {
  SetCaptionAlignment(0);
  SetCaptionFontRole(TFontRole::kStandard);
}

template <typename T>
bool TDeviceSlider<T>::TLabelBackgroundView::WantsMouseCapture(int32_t /*x*/, int32_t /*y*/,
                                                               int32_t /*flags*/) {
  return true;
}

// Writes the default straight into the linked value rather than through the bar, so the change
// hook is called explicitly. The hook also runs when the row has no linked value.
template <typename T>
bool TDeviceSlider<T>::TLabelBackgroundView::OnMouseDoubleClick(int32_t /*x*/, int32_t /*y*/,
                                                                int32_t /*flags*/) {
  TDeviceSlider* owner = mOwner.Get();
  if (!owner || !owner->IsEnabled()) return false;
  TDeviceSliderBar<T>& bar = owner->Slider();
  if (TValue<T>* value = owner->mValue.Get()) value->SetValue(bar.DefaultValue());
  owner->OnSliderChanged();
  return true;
}

template <typename T>
TString TDeviceSlider<T>::TLabelBackgroundView::ToolTip() const {
  // A text exactly as wide as the label counts as fitting: at a label width of 60, a text of 60
  // gives no tooltip and one of 61 gives the whole caption.
  if (!IsVisible() || Width() >= TextWidthInRole(Caption(), CaptionFontRole())) return TString();
  return Caption();
}

template <typename T>
TDeviceSlider<T>::TDeviceSlider(TValue<T>* value, const TRange<T>& range, T defaultValue,
                                bool bipolar, bool vertical)
    : mVertical(vertical), mValue(value) {
  // Made first because the value box and the dragger below take their converter from it.
  mpSlider = new TDeviceSliderBar<T>(this, value, range, defaultValue, bipolar);
  // Two sources are observed: the drag value for movements of the bar, the linked value for
  // changes made elsewhere.
  mpSlider->DragValue().AddObserver(this, &TDeviceSlider::OnValueChanged);
  if (value) value->AddObserver(this, &TDeviceSlider::OnValueChanged);
  // A box over an unlinked value edits a dead link: it drops every edit.
  static TObservableBaseType<T> sNoValue;
  // Static, so the reference stays valid after the constructor returns; all unlinked rows of one T
  // share it.
  TValue<T>& boxValue = value ? *value : sNoValue;
  mpValueBox = new TValueBox<T>(boxValue, range);
  mpValueBox->SetValueConverter(mpSlider->ValueConverter());
  mpDragger = new TValueDragger<T>(boxValue, range, mpSlider->ValueConverter(),
                                   kValueDraggerClickToType);
  mpNameLabel = new TLabelBackgroundView(this);
  mpValueText = new TBackgroundView(kBackgroundBodyCaption);
  mpValueText->SetCaptionAlignment(0);
  // Matches the initial length of 180: bar, text and dragger show, the box does not.
  // SetSliderLength swaps the two groups.
  mpValueBox->SetVisible(false);
  AddChild(mpNameLabel);
  AddChild(mpSlider);
  AddChild(mpValueBox);
  AddChild(mpValueText);
  AddChild(mpDragger);
  // Sets the text directly, since UpdateCaption would only mark it pending while the row is not in
  // a shown tree. During construction the virtual ValueText and Layout resolve to this class, so
  // overrides in a subclass do not take part here.
  UpdateValueText();
  Layout();
}

template <typename T>
TDeviceSlider<T>::~TDeviceSlider() {
  // Both registrations must be undone, or a value that outlives the row would notify a dead
  // object. The linked value is held weakly and may already be gone; the bar is still held here,
  // so its drag value needs no test.
  if (TValue<T>* value = mValue.Get()) value->RemoveObserverObject(this);
  mpSlider->DragValue().RemoveObserverObject(this);
}

template <typename T>
void TDeviceSlider<T>::SetLabel(const TString& text) {
  mpNameLabel->SetCaption(text);
  UpdateLabelToolTip();
}

template <typename T>
void TDeviceSlider<T>::UpdateLabelToolTip() {
  // The label answers its tooltip from its width; a relayout suffices.
  mpNameLabel->Invalidate();
}

template <typename T>
void TDeviceSlider<T>::SetNameWidth(int32_t width) {
  mNameWidth = width;
  // Must precede Layout, where LabelWidth answers 0 for a hidden label and closes the gap.
  mpNameLabel->SetVisible(width > 0);
  UpdateLabelToolTip();
  Layout();
}

template <typename T>
void TDeviceSlider<T>::SetSliderLength(int32_t length) {
  mSliderLength = length;
  // Either the box shows, or the bar, text and dragger do, never both groups. CurrentValueWidth,
  // EffectiveSliderLength and IsEditingValueText rely on this.
  const bool compact = length <= 0;
  mpSlider->SetVisible(!compact);
  mpValueText->SetVisible(!compact);
  mpDragger->SetVisible(!compact);
  mpValueBox->SetVisible(compact);
  Layout();
}

template <typename T>
void TDeviceSlider<T>::SetValueWidth(int32_t width) {
  mValueWidth = width;
  Layout();
}

template <typename T>
int32_t TDeviceSlider<T>::CurrentValueWidth() const {
  // Reads the box's real width, so Layout has to size the box before it asks for this.
  if (mpValueBox->IsVisible()) return mpValueBox->Width();
  return mpValueText->IsVisible() ? mValueWidth : 0;
}

template <typename T>
int32_t TDeviceSlider<T>::EffectiveSliderLength() const {
  return mpSlider->IsVisible() ? mSliderLength : 0;
}

template <typename T>
int32_t TDeviceSlider<T>::LabelWidth() const {
  return mpNameLabel->IsVisible() ? mpNameLabel->Width() : 0;
}

template <typename T>
void TDeviceSlider<T>::SetValueConverter(const TPtr<TValueConverter<T>>& converter) {
  // All three parts keep a converter of their own and must agree, or the number typed would be
  // read differently from the one displayed.
  mpSlider->SetValueConverter(converter);
  mpValueBox->SetValueConverter(converter);
  mpDragger->SetValueConverter(converter);
  UpdateValueText();
}

template <typename T>
void TDeviceSlider<T>::SetTextEditStateHandler(const TTextEditHandler& handler) {
  mpDragger->SetTextEditHandler(handler);
  mpValueBox->SetTextEditHandler(handler);
}

template <typename T>
bool TDeviceSlider<T>::IsEditingValueText() const {
  // In compact form the box's own dragger does the text editing, not the row's.
  if (mpValueBox->IsVisible()) return mpValueBox->Dragger().IsEditingText();
  return mpDragger->IsEditingText();
}

template <typename T>
TString TDeviceSlider<T>::ValueText() const {
  return mpSlider->ValueConverter()->ToString(mpSlider->Value(), mpSlider->Range());
}

template <typename T>
void TDeviceSlider<T>::UpdateValueText() {
  // Cleared here so that a direct call also settles an update that was waiting.
  mCaptionUpdatePending = false;
  mpValueText->SetCaption(ValueText());
  mpValueText->Invalidate();
}

template <typename T>
void TDeviceSlider<T>::UpdateCaption() {
  // However many changes arrive while the row is hidden, the text is formatted once, by
  // OnShowStateChanged.
  if (IsShownInTree()) {
    UpdateValueText();
  } else {
    mCaptionUpdatePending = true;
  }
}

template <typename T>
void TDeviceSlider<T>::OnValueChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // Other kinds are passed over, so the text is built once the change has been made.
  if (kind == kNotifyAfterChange) UpdateCaption();
}

template <typename T>
void TDeviceSlider<T>::OnShowStateChanged() {
  if (mCaptionUpdatePending && IsShownInTree()) UpdateValueText();
}

template <typename T>
void TDeviceSlider<T>::OnEnabledChanged() {
  const bool enabled = IsEnabled();
  mpDragger->SetEnabled(enabled);
  mpValueBox->SetEnabled(enabled);
  mpSlider->SetEnabled(enabled);
  mpNameLabel->SetEnabled(enabled);
  mpValueText->SetEnabled(enabled);
}

template <typename T>
void TDeviceSlider<T>::Layout() {
  const int32_t labelHeight = kDeviceSliderRowHeight;
  // The label is sized first because labelWidth is read back from it. With the default widths the
  // horizontal row is 60 + 180 + 60 = 300 wide and 18 high; in compact form it is 60 + 60 = 120.
  mpNameLabel->SetSize(std::max(mNameWidth, 0), labelHeight);
  mpNameLabel->SetPosition(0, 0);
  const int32_t labelWidth = LabelWidth();
  const int32_t length = std::max(mSliderLength, 0);
  if (mVertical) {
    // The bar is centred in the wider of the two columns: with both at 60 it starts at (60 - 18) /
    // 2 = 21.
    const int32_t column = std::max(mNameWidth, mValueWidth);
    const int32_t labelBottom = mpNameLabel->IsVisible() ? labelHeight : 0;
    mpSlider->SetPosition((column - kDeviceSliderBarThickness) / 2, labelBottom);
    mpSlider->SetSize(kDeviceSliderBarThickness, length);
    mpValueBox->SetPosition(0, labelBottom);
    mpValueBox->SetSize(mValueWidth, kDeviceSliderRowHeight);
    mpValueText->SetPosition(0, labelBottom + EffectiveSliderLength());
    mpValueText->SetSize(mValueWidth, kDeviceSliderRowHeight);
    mpDragger->SetPosition(mpValueText->Position().mX, mpValueText->Position().mY);
    mpDragger->SetSize(mValueWidth, kDeviceSliderRowHeight);
    // Counted in both forms, since either the text or the box fills this row. By default the
    // height is 180 + 18 + 18 = 216, in compact form 36.
    const int32_t valueHeight = kDeviceSliderRowHeight;
    SetSize(std::max(labelWidth, CurrentValueWidth()),
            EffectiveSliderLength() + labelBottom + valueHeight);
  } else {
    mpSlider->SetPosition(labelWidth, 0);
    mpSlider->SetSize(length, kDeviceSliderRowHeight);
    mpValueBox->SetPosition(labelWidth, 0);
    mpValueBox->SetSize(mValueWidth, kDeviceSliderRowHeight);
    mpValueText->SetPosition(labelWidth + EffectiveSliderLength(), 0);
    mpValueText->SetSize(mValueWidth, kDeviceSliderRowHeight);
    mpDragger->SetPosition(mpValueText->Position().mX, 0);
    mpDragger->SetSize(mValueWidth, kDeviceSliderRowHeight);
    SetSize(labelWidth + CurrentValueWidth() + EffectiveSliderLength(), kDeviceSliderRowHeight);
  }
}

// The member bodies live in this file and the header declares these instantiations extern, so
// another T needs its own pair of lines in both places.
template class TDeviceSliderBar<float>;
template class TDeviceSlider<float>;
template class TDeviceSliderBar<int>;
template class TDeviceSlider<int>;

}  // namespace velmora
