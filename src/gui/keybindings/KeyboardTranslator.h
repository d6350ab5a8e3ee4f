#pragma once

#include <cstdint>
#include <map>

#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/threads/Singleton.h"
#include "gui/platform/events/KeyboardKey.h"

namespace velmora {

// The names of the keys, the parser of their text form and the conversions
// between key codes and the layout's characters. Named keys have fixed
// names, digits are "0" to "9"; letters are named by what the layout types
// on their positions (upper case), taken when the translator is made and
// at each keyboard-language change. One per instance, GUI role.
class TKeyboardTranslator : public TSingleton<TKeyboardTranslator>,
                            public TKeyNames,
                            public TApplicationEventListener {
 public:
  using TSingleton<TKeyboardTranslator>::Instance;

  TKeyboardTranslator();

  // Fills both tables from the current layout.
  void BuildKeyNameTables();

  TString KeyName(int32_t keyCode) const override;
  int32_t KeyCodeFromName(const TString& text) const override;
  // In the order "Shift + ", "Alt + ", "Control + ", "WinKey + ".
  TString ModifierPrefix(int32_t modifiers) const override;
  // The exact prefixes anywhere in the text; "LShift + " and the like
  // count too.
  int32_t ParseModifiers(const TString& text) const override;
  // The text without the first of each modifier prefix, any case.
  static TString StripModifierPrefixes(const TString& text);

  // Whether the layout types Latin letters (tested on the A and Z
  // positions when the tables were built).
  bool IsLatinLayout() const { return mLatinLayout; }
  // -1 when no key types the character.
  int32_t KeyCodeForCharacter(char16_t character) const;
  // 0 when the key types none.
  char16_t CharacterForKeyCode(int32_t keyCode) const;

  bool HandleApplicationEvent(const TApplicationEvent& event) override;

 private:
  struct TNoCaseLess {
    bool operator()(const TString& a, const TString& b) const { return a.CompareNoCase(b) < 0; }
  };
  void Enter(int32_t code, const TString& name);

  std::map<int32_t, TString> mNamesByCode;
  std::map<TString, int32_t, TNoCaseLess> mCodesByName;
  bool mLatinLayout = true;
};

// The key that types the character: the translator's answer, else the
// active layout's while the instance has no translator.
int32_t KeyCodeTypingCharacter(char16_t character);

}  // namespace velmora
