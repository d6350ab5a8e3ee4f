#pragma once

#include <cstdint>

#include "foundation/threads/Singleton.h"
#include "gui/platform/events/KeyboardKey.h"

namespace velmora {

// The names of the keys and the parser of their text form. Named keys have
// fixed names; digits and letters are named by what the active layout types
// on their positions (upper case), so the names follow the layout without a
// rebuild. One per instance.
class TKeyboardTranslator : public TSingleton<TKeyboardTranslator>, public TKeyNames {
 public:
  using TSingleton<TKeyboardTranslator>::Instance;

  TString KeyName(int32_t keyCode) const override;
  int32_t KeyCodeFromName(const TString& text) const override;
  // In the order "Shift + ", "Alt + ", "Control + ", "WinKey + ".
  TString ModifierPrefix(int32_t modifiers) const override;
  int32_t ParseModifiers(const TString& text) const override;

  char16_t CharacterForKeyCode(int32_t keyCode) const { return LayoutCharacterForKeyCode(keyCode); }
  int32_t KeyCodeForCharacter(char16_t character) const {
    return LayoutKeyCodeForCharacter(character);
  }

 private:
  // The text after the modifier prefixes; with their mask when asked.
  static TString StripModifiers(const TString& text, int32_t* modifiers);
};

}  // namespace velmora
