/*
 * Builds three controls over an observable value: a switch of two buttons or one icon, a switch
 * paired with a caption, and a field of numbered buttons. A click only writes the value; the
 * buttons' resting look follows from the value's after-change notification, so writes made
 * elsewhere show as well. The switch and the field hold the value weakly: once it is dead, clicks
 * do nothing and the state reads as off, or as no button pressed. The pair keeps no value and
 * toggles through the switch. Icon switches share one set of bitmaps, counted by users from
 * constructor to destructor.
 */
#include "gui/widgets/SwitchButton.h"

#include <cmath>
#include <type_traits>

#include "gui/platform/fonts/Font.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/skins/Skin.h"
#include "gui/views/SkinBitmaps.h"

namespace velmora {

namespace {

// Long and short side of a switch: the stacked style swaps them, and the icon styles use the short
// one both ways.
constexpr int32_t kSwitchLong = 60;
constexpr int32_t kSwitchShort = 18;

struct TSwitchIcons {
  TPtr<TRecolorableBitmap> mpOn;
  TPtr<TRecolorableBitmap> mpOff;
};

TPtr<TRecolorableBitmap> LoadSwitchIcon(const char16_t* path) {
  TPtr<TRecolorableBitmap> bitmap = LoadSkinBitmap<TRecolorableBitmap>(TString(path));
  // Black becomes the colour key, so black pixels of the icon stay undrawn; a null bitmap is
  // handed on as it is.
  if (bitmap) bitmap->SetColorKey(true, TColor{0, 0, 0});
  return bitmap;
}

TSwitchIcons LoadSwitchIcons() {
  return TSwitchIcons{LoadSwitchIcon(u"Icons/SwitchOn.bmp"),
                      LoadSwitchIcon(u"Icons/SwitchOff.bmp")};
}

// Shared by every icon switch of the process.
TSharedSkinBitmaps<TSwitchIcons>& SwitchIcons() {
  static TSharedSkinBitmaps<TSwitchIcons> icons(&LoadSwitchIcons);
  return icons;
}

// Relies on the enum's order: the icon styles are 2 to 5, and a style added after them counts as
// an icon too.
bool IsIconSwitch(TSwitchButtonStyle style) { return style >= kSwitchIconPlain; }

template <typename T>
bool IsSwitchedOn(T value) {
  if constexpr (std::is_same_v<T, float>) {
    // Negated on purpose: comparisons with NaN are false, so NaN comes out as on, which value >
    // 0.5f would not give. Exactly 0.5 is off.
    return !(value <= 0.5f);
  } else {
    return value != T(0);
  }
}

template <typename T>
T SwitchValueOf(bool on) {
  // Writing normalises the value: an int of 7 shows as on, and a click on "On" turns it into 1.
  return on ? T(1) : T(0);
}

void RestDown(TButton& button, bool down) {
  button.SetRestState(down ? TSkin::kButtonLookDown : TSkin::kButtonLookUp);
}

}  // namespace

// ---- TSwitchButton

template <typename T>
TSwitchButton<T>::TSwitchButton(TValue<T>& value, TSwitchButtonStyle style)
    : mValue(&value), mStyle(style), mpOnButton(new TButton()), mpOffButton(new TButton()) {
  // The callbacks capture a bare this, so the buttons must not be clicked once the switch is gone.
  // Both mouse buttons write the same state; which one it was matters only to the click handler.
  mpOnButton->SetClickedCallback([this] { Clicked(true, kMouseButtonLeft); });
  mpOnButton->SetRightClickedCallback([this] { Clicked(true, kMouseButtonRight); });
  mpOffButton->SetClickedCallback([this] { Clicked(false, kMouseButtonLeft); });
  mpOffButton->SetRightClickedCallback([this] { Clicked(false, kMouseButtonRight); });
  if (IsIconSwitch(style)) {
    // Counted as a user before the bitmaps are asked for; the destructor gives the count back
    // under the same style test, so the style must not change in between.
    SwitchIcons().AddUser();
    const TSwitchIcons& icons = SwitchIcons().Bitmaps();
    // Each button gets only the bitmap it needs: in the icon styles RefreshButtons keeps "On"
    // resting down and "Off" resting up, so neither needs the other picture.
    mpOnButton->SetBitmaps(icons.mpOn, TPtr<TBitmap>(), true);
    mpOffButton->SetBitmaps(TPtr<TBitmap>(), icons.mpOff, true);
  } else {
    mpOnButton->SetCaption(TString(u"On"));
    mpOffButton->SetCaption(TString(u"Off"));
  }
  if (style == kSwitchStacked) {
    // "Off" is wider than the column: the captions run upwards.
    for (TButton* button : {mpOnButton.Get(), mpOffButton.Get()}) {
      button->SetCaptionRotation(static_cast<int32_t>(TTextDirection::kUp));
    }
  }
  AddChild(mpOnButton);
  AddChild(mpOffButton);
  value.AddObserver(this, &TSwitchButton::OnValueChanged);
  if (style == kSwitchStacked) {
    SetSize(kSwitchShort, kSwitchLong);
  } else if (IsIconSwitch(style)) {
    SetSize(kSwitchShort, kSwitchShort);
  } else {
    SetSize(kSwitchLong, kSwitchShort);
  }
  // The observer hears only later changes, so the starting value is shown by hand.
  RefreshButtons();
}

template <typename T>
TSwitchButton<T>::~TSwitchButton() {
  // A value that died first leaves nothing to unregister from; a living one must not keep calling
  // a destroyed switch.
  if (TValue<T>* value = mValue.Get()) value->RemoveObserverObject(this);
  if (IsIconSwitch(mStyle)) SwitchIcons().RemoveUser();
}

template <typename T>
bool TSwitchButton<T>::IsOn() const {
  const TValue<T>* value = mValue.Get();
  return value && IsSwitchedOn(value->Value());
}

template <typename T>
void TSwitchButton<T>::SetTexts(const TString& onText, const TString& offText) {
  SetOnText(onText);
  SetOffText(offText);
}

template <typename T>
void TSwitchButton<T>::SetOnText(const TString& text) {
  // Only the look changes: an icon switch that is given a text still toggles, because Clicked goes
  // by the style.
  mpOnButton->SetBitmaps(TPtr<TBitmap>(), TPtr<TBitmap>(), false);
  mpOnButton->SetCaption(text);
}

template <typename T>
void TSwitchButton<T>::SetOffText(const TString& text) {
  mpOffButton->SetBitmaps(TPtr<TBitmap>(), TPtr<TBitmap>(), false);
  mpOffButton->SetCaption(text);
}

template <typename T>
void TSwitchButton<T>::SetIcons(const TPtr<TBitmap>& pressedBitmap, const TPtr<TBitmap>& bitmap,
                                bool clearCaption) {
  // Unlike in the constructor, both buttons get both bitmaps, and the resting state set in
  // RefreshButtons decides which applies.
  mpOnButton->SetBitmaps(pressedBitmap, bitmap, clearCaption);
  mpOffButton->SetBitmaps(pressedBitmap, bitmap, clearCaption);
}

template <typename T>
void TSwitchButton<T>::SetHighlighted(bool highlighted) {
  mpOnButton->SetHighlighted(highlighted);
  mpOffButton->SetHighlighted(highlighted);
}

template <typename T>
void TSwitchButton<T>::Clicked(bool onButton, TMouseButton button) {
  TValue<T>* value = mValue.Get();
  if (!value) return;
  // The write notifies observers and the handler runs foreign code; either may drop the last
  // reference to the switch, which must live until mClickHandler has been read and called.
  const TPtr<TSwitchButton> keep(this);
  // An icon switch goes by the value and ignores which button was hit: an int of 5 is on, so the
  // click writes 0. In the other styles a click on "On" writes 1 even if the switch was on
  // already.
  const bool on = IsIconSwitch(mStyle) ? !IsSwitchedOn(value->Value()) : onButton;
  value->SetValue(SwitchValueOf<T>(on));
  if (mClickHandler) mClickHandler(button);
}

template <typename T>
void TSwitchButton<T>::SetOn(bool on) {
  if (TValue<T>* value = mValue.Get()) value->SetValue(SwitchValueOf<T>(on));
}

template <typename T>
void TSwitchButton<T>::OnValueChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // Other kinds are skipped, since RefreshButtons reads the value itself and needs the new one.
  if (kind == kNotifyAfterChange) RefreshButtons();
}

template <typename T>
void TSwitchButton<T>::RefreshButtons() {
  const bool on = IsOn();
  if (IsIconSwitch(mStyle)) {
    // The two icon buttons lie on top of each other, so visibility picks the one to see and click,
    // while their resting looks stay fixed.
    RestDown(*mpOnButton, true);
    RestDown(*mpOffButton, false);
    mpOnButton->SetVisible(on);
    mpOffButton->SetVisible(!on);
  } else {
    RestDown(*mpOnButton, on);
    RestDown(*mpOffButton, !on);
  }
  Invalidate();
  // Called last, so the handler finds both buttons already in the new state.
  if (mStateShownHandler) mStateShownHandler();
}

template <typename T>
void TSwitchButton<T>::OnResized() {
  TControl::OnResized();
  const int32_t w = Width();
  const int32_t h = Height();
  switch (mStyle) {
    case kSwitchSideBySide:
      // The halves overlap by two pixels, so that their rounded ends meet.
      mpOnButton->SetPosition(0, 0);
      mpOnButton->SetSize(w / 2 + 1, h);
      mpOnButton->SetDrawKind(kButtonDrawRoundedLeft);
      mpOffButton->SetPosition(w / 2 - 1, 0);
      // The odd pixel goes to "Off": at width 61 "On" covers 0 to 31, and "Off" starts at 29 with
      // 30 + 1 + 1 = 32, ending at 61. At width 60 both are 31 wide.
      mpOffButton->SetSize(w / 2 + w % 2 + 1, h);
      mpOffButton->SetDrawKind(kButtonDrawRoundedRight);
      return;
    case kSwitchStacked:
      // The same split turned upright: at height 60 "On" covers 0 to 31 and "Off" 29 to 60.
      mpOnButton->SetPosition(0, 0);
      mpOnButton->SetSize(w, h / 2 + 1);
      mpOnButton->SetDrawKind(kButtonDrawRoundedTop);
      mpOffButton->SetPosition(0, h / 2 - 1);
      mpOffButton->SetSize(w, h / 2 + h % 2 + 1);
      mpOffButton->SetDrawKind(kButtonDrawRoundedBottom);
      return;
    default: {
      constexpr int32_t kIconKinds[] = {kButtonDrawPlain, kButtonDrawNearlySquare, kButtonDrawRound,
                                        kButtonDrawRounded};
      // The table follows the order of the icon styles, so kSwitchIconRounded, 5, reads entry 3. A
      // new icon style needs an entry here.
      const int32_t kind = kIconKinds[mStyle - kSwitchIconPlain];
      for (TButton* button : {mpOnButton.Get(), mpOffButton.Get()}) {
        button->SetPosition(0, 0);
        button->SetSize(w, h);
        button->SetDrawKind(kind);
      }
      return;
    }
  }
}

template <typename T>
void TSwitchButton<T>::OnEnabledChanged() {
  mpOnButton->SetEnabled(IsEnabled());
  mpOffButton->SetEnabled(IsEnabled());
}

template class TSwitchButton<bool>;
template class TSwitchButton<int>;
template class TSwitchButton<float>;

// ---- TSwitchButtonViewPair

namespace {

constexpr int32_t kSwitchPairLabelWidth = 60;
constexpr int32_t kSwitchPairCaptionPadding = 4;

}  // namespace

template <typename T>
TSwitchButtonViewPair<T>::TSwitchButtonViewPair(const TString& label,
                                                const TPtr<TSwitchButton<T>>& switchButton)
    : mpLabel(new TTextView(label, kTextColorBody, 0)), mpSwitch(switchButton) {
  // The switch must not be null and must have its final size by now, because the pair measures it
  // only here.
  const int32_t height = switchButton->Height();
  mpLabel->SetSize(kSwitchPairLabelWidth, height);
  mpLabel->SetPosition(0, 0);
  AddChild(mpLabel);
  switchButton->SetPosition(kSwitchPairLabelWidth, 0);
  AddChild(switchButton);
  // The label's height is read back after SetSize, so the pair covers it even if it came out
  // taller than the switch. A side-by-side switch makes the pair 60 + 60 = 120 wide.
  SetSize(kSwitchPairLabelWidth + switchButton->Width(), std::max(height, mpLabel->Height()));
}

template <typename T>
TSwitchButtonViewPair<T>::TSwitchButtonViewPair(const TPtr<TSwitchButton<T>>& switchButton,
                                                const TString& caption, int32_t captionWidth)
    : mpLabel(new TTextView(caption, kTextColorBody, 0)), mpSwitch(switchButton) {
  const int32_t height = switchButton->Height();
  // Only -1 asks for a measured width: a text 50 wide gives 54. Other numbers, 0 included, are
  // taken as they are.
  const int32_t width = captionWidth == -1 ? TextWidthInRole(caption, TFontRole::kStandard) +
                                                 kSwitchPairCaptionPadding
                                           : captionWidth;
  switchButton->SetPosition(0, 0);
  AddChild(switchButton);
  mpLabel->SetSize(width, height);
  mpLabel->SetPosition(switchButton->Width(), 0);
  AddChild(mpLabel);
  SetSize(switchButton->Width() + width, std::max(height, mpLabel->Height()));
}

template <typename T>
bool TSwitchButtonViewPair<T>::WantsMouseCapture(int32_t x, int32_t y, int32_t flags) {
  if (!IsEnabled() || !mpSwitch->IsEnabled()) return false;
  // Only presses on the label are claimed here, which leaves those on the switch to its own
  // buttons.
  return RectContains(mpLabel->AbsoluteRect(), TPoint{x, y}) &&
         TControl::WantsMouseCapture(x, y, flags);
}

template <typename T>
bool TSwitchButtonViewPair<T>::OnMouseUp(int32_t x, int32_t y, int32_t flags) {
  if (!IsEnabled() || !mpSwitch->IsEnabled()) return false;
  // A release counts only if the pair or the switch itself holds the capture, so a press begun
  // elsewhere and let go here does nothing.
  if (!HoldsMouseCapture(this) && !HoldsMouseCapture(mpSwitch.Get())) return false;
  // The release may land anywhere on the pair, the switch included, though the press had to hit
  // the label.
  if (!RectContains(AbsoluteRect(), TPoint{x, y}) || (flags & kMouseFlagRepeated)) return false;
  mpSwitch->SetOn(!mpSwitch->IsOn());
  return true;
}

template <typename T>
void TSwitchButtonViewPair<T>::OnEnabledChanged() {
  // Replaces the label's colour mode, so one set through Label() lasts only until the enabled
  // state changes.
  mpLabel->SetColorMode(IsEnabled() ? kTextColorBody : kTextColorDimmedBody);
  // The switch follows the pair: enabling the pair also enables a switch that was disabled on its
  // own.
  mpSwitch->SetEnabled(IsEnabled());
}

template class TSwitchButtonViewPair<bool>;
template class TSwitchButtonViewPair<float>;

// ---- TSwitchButtonField

namespace {

// The button a value presses; -1 for none (a float between whole numbers,
// or no number).
template <typename T>
int64_t FieldIndexOf(T value) {
  if constexpr (std::is_same_v<T, float>) {
    const double whole = std::trunc(double(value));
    // 2.0 gives 2 and 2.5 gives -1. NaN fails the equality, infinity fails the bound, and the
    // bound also keeps the conversion to an integer in range.
    return whole == double(value) && std::abs(whole) < 1e9 ? int64_t(whole) : -1;
  } else {
    return int64_t(value);
  }
}

TStringList ValueNamesOf(const TObservableEnumBase& enumeration) {
  TStringList names;
  enumeration.ValueNames(names);
  return names;
}

}  // namespace

template <typename T>
TSwitchButtonField<T>::TSwitchButtonField(TValue<T>& value, int32_t count, bool vertical)
    : TButtonField(count, vertical), mValue(&value), mVerticalField(vertical) {
  // The field takes the base class's two click handlers for its own write; callers hook in through
  // SetValueClickHandler and SetChangeCallback.
  SetClickHandler([this](int32_t index) { ButtonChosen(index, kMouseButtonLeft); });
  SetRightClickHandler([this](int32_t index) { ButtonChosen(index, kMouseButtonRight); });
  for (int32_t i = 0; i < ButtonCount(); ++i) ButtonAt(i)->SetTextAlignment(0);
  value.AddObserver(this, &TSwitchButtonField::OnValueChanged);
  // During construction these virtual calls reach this class's versions, even if a derived class
  // overrides them.
  UpdatePressedStates();
  UpdateButtonShapes();
}

template <typename T>
TSwitchButtonField<T>::TSwitchButtonField(
    TObservableEnumBase& enumeration) requires std::is_same_v<T, int>
    : TSwitchButtonField(enumeration, ValueNamesOf(enumeration).Count(), false) {
  SetButtonCaptions(ValueNamesOf(enumeration));
}

template <typename T>
TSwitchButtonField<T>::~TSwitchButtonField() {
  if (TValue<T>* value = mValue.Get()) value->RemoveObserverObject(this);
}

template <typename T>
void TSwitchButtonField<T>::Refresh() {
  // The base refresh goes first, so that the pressed looks and shapes set here have the last word.
  TButtonField::Refresh();
  UpdatePressedStates();
  UpdateButtonShapes();
}

template <typename T>
void TSwitchButtonField<T>::OnButtonsChanged() {
  UpdatePressedStates();
  UpdateButtonShapes();
}

template <typename T>
void TSwitchButtonField<T>::UpdateButtonShapes() {
  const int32_t count = ButtonCount();
  // A field with one button or none has no two ends to round and keeps its shapes.
  if (count < 2) return;
  for (int32_t i = 1; i < count - 1; ++i) ButtonAt(i)->SetDrawKind(kButtonDrawNearlySquare);
  ButtonAt(0)->SetDrawKind(mVerticalField ? kButtonDrawRoundedTop : kButtonDrawRoundedLeft);
  ButtonAt(count - 1)->SetDrawKind(mVerticalField ? kButtonDrawRoundedBottom
                                                  : kButtonDrawRoundedRight);
}

template <typename T>
void TSwitchButtonField<T>::UpdatePressedStates() {
  const TValue<T>* value = mValue.Get();
  // A dead value gives -1, which matches no index and so releases all buttons.
  const int64_t pressed = value ? FieldIndexOf(value->Value()) : -1;
  for (int32_t i = 0; i < ButtonCount(); ++i) RestDown(*ButtonAt(i), pressed == i);
}

template <typename T>
void TSwitchButtonField<T>::ButtonChosen(int32_t index, TMouseButton button) {
  TValue<T>* value = mValue.Get();
  if (!value) return;
  // Holds the field through the write and both callbacks, any of which may release it.
  const TPtr<TSwitchButtonField> keep(this);
  value->SetValue(static_cast<T>(index));
  // Both callbacks also run when the chosen button was pressed already, as nothing here compares
  // the old value with the new.
  if (mClickHandler) mClickHandler(button);
  if (mChangeCallback) mChangeCallback(button == kMouseButtonLeft ? 1 : 0);
}

template <typename T>
void TSwitchButtonField<T>::OnValueChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdatePressedStates();
}

template class TSwitchButtonField<bool>;
template class TSwitchButtonField<int>;
template class TSwitchButtonField<float>;

}  // namespace velmora
