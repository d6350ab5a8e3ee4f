#pragma once

#include <bitset>

#include "foundation/threads/WeakPtr.h"
#include "gui/platform/events/KeyboardKey.h"
#include "gui/views/TextField.h"

namespace velmora {

// The field that learns a key: it shows the key as text and, while it is
// being edited, takes every key the user presses (not the modifiers alone
// and not the repeats) as the new key, again at its release with the
// modifiers held then. Keys pass on while it is not being edited. GUI role.
class TKeyboardLearnField : public TTextField {
 public:
  TKeyboardLearnField(TKeyboardKey& newKey, TObservableBaseType<TString>& keyText);
  ~TKeyboardLearnField() override;

  bool OnKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) override;

 private:
  void OnKeyChanged(TObservable* sender, TNotificationKind kind);

  TWeakPtr<TKeyboardKey> mNewKey;
  TWeakPtr<TObservableBaseType<TString>> mKeyText;
  // Pressed while learning: the release of a key pressed before (the
  // Return that started the learning) teaches nothing.
  std::bitset<kKeyCodeCount> mPressed;
};

}  // namespace velmora
