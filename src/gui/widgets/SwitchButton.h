#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>

#include "document/observables/Serializable.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/views/Button.h"
#include "gui/views/TextView.h"

namespace velmora {

// How a switch shows its two states.
enum TSwitchButtonStyle : int32_t {
  // "On" and "Off" side by side, 60 by 18.
  kSwitchSideBySide = 0,
  // "On" above "Off", 18 by 60.
  kSwitchStacked = 1,
  // One 18 by 18 icon button that toggles, drawn plain, nearly square,
  // round or rounded.
  kSwitchIconPlain = 2,
  kSwitchIconNearlySquare = 3,
  kSwitchIconRound = 4,
  kSwitchIconRounded = 5,
};

// A two-state switch over a bool, int or float: two buttons "On" and "Off",
// or an icon button that toggles. An int is on when not 0, a float when
// above 0.5 (or not a number); writes store 1 or 0 exactly. The click
// handler hears which mouse button clicked, after the write. GUI role.
template <typename T>
class TSwitchButton : public TControl {
 public:
  using TClickHandler = std::function<void(TMouseButton button)>;
  using TStateShownHandler = std::function<void()>;

  TSwitchButton(TValue<T>& value, TSwitchButtonStyle style);
  ~TSwitchButton() override;

  // Each removes its button's bitmaps and sets its caption.
  void SetTexts(const TString& onText, const TString& offText);
  void SetOnText(const TString& text);
  void SetOffText(const TString& text);
  void SetIcons(const TPtr<TBitmap>& pressedBitmap, const TPtr<TBitmap>& bitmap, bool clearCaption);
  void SetHighlighted(bool highlighted);
  void SetClickHandler(const TClickHandler& handler) { mClickHandler = handler; }
  // Called after every refresh of the buttons.
  void SetStateShownHandler(const TStateShownHandler& handler) { mStateShownHandler = handler; }

  // The value's state; off once the value died.
  bool IsOn() const;
  // Writes the state without calling the click handler.
  void SetOn(bool on);
  TSwitchButtonStyle Style() const { return mStyle; }
  TButton& OnButton() const { return *mpOnButton; }
  TButton& OffButton() const { return *mpOffButton; }

  void OnResized() override;
  void OnEnabledChanged() override;

 private:
  void OnValueChanged(TObservable* sender, TNotificationKind kind);
  // The "On" button sets on (styles 0, 1) or toggles, the "Off" button sets
  // off or toggles.
  void Clicked(bool onButton, TMouseButton button);
  void RefreshButtons();

  TWeakPtr<TValue<T>> mValue;
  TSwitchButtonStyle mStyle;
  TPtr<TButton> mpOnButton;
  TPtr<TButton> mpOffButton;
  TClickHandler mClickHandler;
  TStateShownHandler mStateShownHandler;
};

extern template class TSwitchButton<bool>;
extern template class TSwitchButton<int>;
extern template class TSwitchButton<float>;

// A row or column of numbered buttons over a value: the button whose index
// equals the value rests pressed (none for a value outside the buttons),
// and choosing a button sets the value to its index. The outer buttons are
// rounded on their outer side. A left click reaches the field's pressed
// handler, which passes 1 to the change callback, a right click the plain
// click handler, which passes 0; both write before they call. GUI role.
template <typename T>
class TSwitchButtonField : public TButtonField {
 public:
  using TClickHandler = std::function<void(TMouseButton button)>;
  using TChangeCallback = std::function<void(int32_t argument)>;

  // Buttons captioned "1" to the count.
  TSwitchButtonField(TValue<T>& value, int32_t count, bool vertical);
  // A row of the two buttons "1" and "2" for false and true.
  explicit TSwitchButtonField(TValue<bool>& value) requires std::is_same_v<T, bool>
      : TSwitchButtonField(value, 2, false) {}
  // A row of one button per value name, captioned with the names in order.
  explicit TSwitchButtonField(TObservableEnumBase& enumeration) requires std::is_same_v<T, int>;
  ~TSwitchButtonField() override;

  void SetValueClickHandler(const TClickHandler& handler) { mClickHandler = handler; }
  // Called after every change made through the buttons.
  void SetChangeCallback(const TChangeCallback& callback) { mChangeCallback = callback; }

  void Refresh() override;
  void OnButtonsChanged() override;
  virtual void UpdateButtonShapes();
  virtual void UpdatePressedStates();

 private:
  void OnValueChanged(TObservable* sender, TNotificationKind kind);
  void ButtonChosen(int32_t index, TMouseButton button);

  TWeakPtr<TValue<T>> mValue;
  bool mVerticalField;
  TClickHandler mClickHandler;
  TChangeCallback mChangeCallback;
};

// A switch and its caption as one control: releasing the mouse over the
// pair (not an auto-repeat) toggles the switch without its click handler.
// The caption takes the press only where its text lies.
template <typename T>
class TSwitchButtonViewPair : public TControl {
 public:
  // The label 60 wide before the switch.
  TSwitchButtonViewPair(const TString& label, const TPtr<TSwitchButton<T>>& switchButton);
  // The caption after the switch, `captionWidth` wide or, with -1, its
  // text's width + 4, as high as the switch.
  TSwitchButtonViewPair(const TPtr<TSwitchButton<T>>& switchButton, const TString& caption,
                        int32_t captionWidth);

  TTextView& Label() const { return *mpLabel; }
  TSwitchButton<T>& Switch() const { return *mpSwitch; }

  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  void OnEnabledChanged() override;

 private:
  TPtr<TTextView> mpLabel;
  TPtr<TSwitchButton<T>> mpSwitch;
};

extern template class TSwitchButtonViewPair<bool>;
extern template class TSwitchButtonViewPair<float>;

extern template class TSwitchButtonField<bool>;
extern template class TSwitchButtonField<int>;
extern template class TSwitchButtonField<float>;

}  // namespace velmora
