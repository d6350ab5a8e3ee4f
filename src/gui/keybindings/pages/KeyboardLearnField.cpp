#include "gui/keybindings/pages/KeyboardLearnField.h"

#include "gui/platform/events/KeyboardKey.h"
#include "gui/views/BackgroundView.h"

namespace velmora {

TKeyboardLearnField::TKeyboardLearnField(TKeyboardKey& newKey,
                                         TObservableBaseType<TString>& keyText)
    : TTextField(keyText, kBackgroundFramedBackPanel), mNewKey(&newKey), mKeyText(&keyText) {
  // Keys are learnt, never typed.
  SetAcceptsTextInput(false);
  newKey.AddObserver(this, &TKeyboardLearnField::OnKeyChanged);
}

TKeyboardLearnField::~TKeyboardLearnField() {
  if (TKeyboardKey* key = mNewKey.Get()) key->RemoveObserverObject(this);
}

void TKeyboardLearnField::OnKeyChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAttached && kind != kNotifyAfterChange) return;
  const TKeyboardKey* key = mNewKey.Get();
  TObservableBaseType<TString>* text = mKeyText.Get();
  if (!key || !text) return;
  text->SetValue(key->DisplayText(true));
  // A learnt key is no text to select: the caret waits behind it.
  if (IsEditing()) SetSelection(text->Value().Length(), text->Value().Length());
}

bool TKeyboardLearnField::OnKeyboardEvent(const TKeyboardKey& key, int32_t released,
                                          bool repeat) {
  if (!IsEditing()) return false;
  const int32_t code = key.KeyCode();
  if (repeat || key.IsModifierKey() || code < 0 || code >= kKeyCodeCount) return true;
  if (released) {
    if (!mPressed.test(code)) return true;
    mPressed.reset(code);
  } else {
    mPressed.set(code);
  }
  // A release assigns too, with the modifiers held then: Control+A with
  // Control let go first ends as plain A.
  if (TKeyboardKey* newKey = mNewKey.Get()) newKey->Assign(key);
  return true;
}

}  // namespace velmora
