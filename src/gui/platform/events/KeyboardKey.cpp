#include "gui/platform/events/KeyboardKey.h"

namespace velmora {

TKeyboardKey TKeyboardKey::ForCharacter(char16_t character, int32_t modifiers) {
  TKeyboardKey key(kKeyCodeCharacter, modifiers);
  key.mCharacter = character;
  return key;
}

TKeyboardKey::TKeyboardKey(const TKeyboardKey& other)
    : TSerializable(),
      mKeyCode(other.mKeyCode),
      mModifiers(other.mModifiers),
      mCharacter(other.mCharacter) {}

void TKeyboardKey::ConstructCopy(const TKeyboardKey& other) {
  mKeyCode = other.mKeyCode;
  mModifiers = other.mModifiers;
  mCharacter = other.mCharacter;
}

void TKeyboardKey::Assign(const TKeyboardKey& other) {
  if (&other == this || (mKeyCode == other.mKeyCode && mModifiers == other.mModifiers &&
                         mCharacter == other.mCharacter)) {
    return;
  }
  NotifyBeforeChange();
  ConstructCopy(other);
  NotifyAfterChange();
}

void TKeyboardKey::ToString(TString& text) const { text.Clear(); }

void TKeyboardKey::FromString(const TString&) {}

}  // namespace velmora
