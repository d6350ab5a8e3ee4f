#include "gui/keybindings/KeyboardTranslator.h"

#include "foundation/application/ApplicationEvents.h"

namespace velmora {

namespace {

// Codes 37..136 in order.
const char16_t* const kNamedKeys[] = {
    u"Space",
    u"Apostrophe",
    u"Grave",
    u"Semicolon",
    u"Comma",
    u"Period",
    u"PeakedBracket",
    u"Slash",
    u"Backslash",
    u"LBracket",
    u"RBracket",
    u"Divide",
    u"Multiply",
    u"Subtract",
    u"Minus",
    u"Add",
    u"Equals",
    u"Numpad0",
    u"Numpad1",
    u"Numpad2",
    u"Numpad3",
    u"Numpad4",
    u"Numpad5",
    u"Numpad6",
    u"Numpad7",
    u"Numpad8",
    u"Numpad9",
    u"NumpadMinus",
    u"NumpadPlus",
    u"NumpadMultiply",
    u"NumpadDivide",
    u"NumpadEqual",
    u"NumpadComma",
    u"NumpadLock",
    u"NumpadEnter",
    u"F1",
    u"F2",
    u"F3",
    u"F4",
    u"F5",
    u"F6",
    u"F7",
    u"F8",
    u"F9",
    u"F10",
    u"F11",
    u"F12",
    u"F13",
    u"F14",
    u"F15",
    u"F16",
    u"F17",
    u"F18",
    u"F19",
    u"Escape",
    u"Tab",
    u"Up",
    u"Down",
    u"Left",
    u"Right",
    u"Prior",
    u"Next",
    u"Home",
    u"End",
    u"Insert",
    u"Delete",
    u"Back",
    u"Return",
    u"LShift",
    u"LControl",
    u"LAlt",
    u"LMeta",
    u"RShift",
    u"RControl",
    u"RAlt",
    u"RMeta",
    u"Apps",
    u"Capital",
    u"Scroll",
    u"Numlock",
    u"MyComputer",
    u"Mail",
    u"Calculator",
    u"PlayPause",
    u"Stop",
    u"Pause",
    u"Mute",
    u"NextTrack",
    u"PrevTrack",
    u"VolumeDown",
    u"VolumeUp",
    u"MediaStop",
    u"MediaSelect",
    u"WebHome",
    u"WebSearch",
    u"WebFavorites",
    u"WebRefresh",
    u"WebStop",
    u"WebForward",
    u"WebBack",
};
static_assert(sizeof(kNamedKeys) / sizeof(kNamedKeys[0]) == kKeyCodeLast - kKeyCodeSpace + 1);

// A name and the key code or modifier bit it stands for.
struct TNamedCode {
  const char16_t* mName;
  int32_t mCode;
};

// Read, never written: entered before the names that win their codes.
const TNamedCode kKeyAliases[] = {
    {u"HelpKey(Insert)", kKeyCodeInsert},
    {u"LMenu", kKeyCodeLAlt},
    {u"RMenu", kKeyCodeRAlt},
};

// The order of the text form.
const TNamedCode kModifierPrefixes[] = {
    {u"Shift + ", kKeyModifierShift},
    {u"Alt + ", kKeyModifierAlt},
    {u"Control + ", kKeyModifierControl},
    {u"WinKey + ", kKeyModifierWinKey},
};

// The left-side prefixes count as their modifier.
const TNamedCode kLeftModifierPrefixes[] = {
    {u"LShift + ", kKeyModifierShift},
    {u"LAlt + ", kKeyModifierAlt},
    {u"LControl + ", kKeyModifierControl},
};

// Stripped from a text, in this order, left-side ones first; the words of
// other systems are dropped without a bit.
const char16_t* const kStrippedPrefixes[] = {
    u"LShift + ", u"LAlt + ",    u"LControl + ", u"Shift + ",  u"Alt + ",
    u"Option + ", u"Control + ", u"Command + ",  u"WinKey + ", u"Meta + ",
};

// The letter positions in the order of the US rows: a name a layout
// repeats ends on the position entered last.
const int32_t kLetterRowCodes[] = {27, 33, 15, 28, 30, 35, 31, 19, 25, 26, 11, 29, 14,
                                   16, 17, 18, 20, 21, 22, 36, 34, 13, 32, 12, 24, 23};

bool IsAsciiText(char16_t character) { return character < 127; }

bool IsDecimalDigit(char16_t character) { return character >= u'0' && character <= u'9'; }

TString CharacterText(char16_t character) {
  TString text;
  text.AppendChar(character);
  return text;
}

}  // namespace

TKeyboardTranslator::TKeyboardTranslator() { BuildKeyNameTables(); }

void TKeyboardTranslator::Enter(int32_t code, const TString& name) {
  mNamesByCode[code] = name;
  if (!name.IsEmpty()) {
    mCodesByName[name] = code;
  }
}

void TKeyboardTranslator::BuildKeyNameTables() {
  mNamesByCode.clear();
  mCodesByName.clear();
  // Tested on the layout's own characters: the names below may be the US
  // ones.
  mLatinLayout = IsAsciiText(LayoutCharacterForKeyCode(kKeyCodeA)) &&
                 IsAsciiText(LayoutCharacterForKeyCode(kKeyCodeZ));
  for (int32_t code = kKeyCodeDigit0 + 1; code <= kKeyCodeDigit9; ++code) {
    Enter(code, CharacterText(char16_t(u'0' + code - kKeyCodeDigit0)));
  }
  Enter(kKeyCodeDigit0, TString(u"0"));
  for (const int32_t code : kLetterRowCodes) {
    // A layout without Latin letters would name them by characters no
    // Latin layout has, and files written there would lose them: there
    // they keep their US names.
    const char16_t character =
        mLatinLayout ? LayoutCharacterForKeyCode(code) : UsLayoutCharacter(code);
    Enter(code, character != 0 ? CharacterText(ToUpperChar(character)) : TString());
  }
  for (const TNamedCode& alias : kKeyAliases) {
    Enter(alias.mCode, TString(alias.mName));
  }
  for (int32_t code = kKeyCodeSpace; code <= kKeyCodeLast; ++code) {
    Enter(code, TString(kNamedKeys[code - kKeyCodeSpace]));
  }
}

bool TKeyboardTranslator::HandleApplicationEvent(const TApplicationEvent& event) {
  if (dynamic_cast<const TKeyboardLanguageChangedEvent*>(&event)) {
    BuildKeyNameTables();
  }
  return true;
}

TString TKeyboardTranslator::KeyName(int32_t keyCode) const {
  const auto found = mNamesByCode.find(keyCode);
  return found != mNamesByCode.end() ? found->second : TString();
}

TString TKeyboardTranslator::StripModifierPrefixes(const TString& text) {
  TString rest(text);
  for (const char16_t* prefix : kStrippedPrefixes) {
    rest.RemoveFirstNoCase(TString(prefix));
  }
  return rest;
}

int32_t TKeyboardTranslator::KeyCodeFromName(const TString& text) const {
  const TString name = StripModifierPrefixes(text);
  if (name.IsEmpty()) {
    return kKeyCodeNone;
  }
  const auto found = mCodesByName.find(name);
  return found != mCodesByName.end() ? found->second : kKeyCodeNone;
}

TString TKeyboardTranslator::ModifierPrefix(int32_t modifiers) const {
  TString prefix;
  for (const TNamedCode& modifier : kModifierPrefixes) {
    if (modifiers & modifier.mCode) {
      prefix.AppendWide(modifier.mName);
    }
  }
  return prefix;
}

int32_t TKeyboardTranslator::ParseModifiers(const TString& text) const {
  int32_t modifiers = kKeyModifierNone;
  for (const TNamedCode& modifier : kModifierPrefixes) {
    if (text.Contains(TString(modifier.mName))) modifiers |= modifier.mCode;
  }
  for (const TNamedCode& modifier : kLeftModifierPrefixes) {
    if (text.Contains(TString(modifier.mName))) modifiers |= modifier.mCode;
  }
  return modifiers;
}

int32_t TKeyboardTranslator::KeyCodeForCharacter(char16_t character) const {
  if (IsDecimalDigit(character)) {
    return kKeyCodeDigit0 + (character - u'0');
  }
  if (mLatinLayout) {
    return KeyCodeFromName(CharacterText(character));
  }
  // The US positions; any other character has no key here.
  const char16_t lower = ToLowerChar(character);
  return lower >= u'a' && lower <= u'z' ? kKeyCodeA + (lower - u'a') : kKeyCodeNone;
}

char16_t TKeyboardTranslator::CharacterForKeyCode(int32_t keyCode) const {
  if (keyCode >= kKeyCodeDigit0 && keyCode <= kKeyCodeDigit9) {
    return char16_t(u'0' + keyCode - kKeyCodeDigit0);
  }
  if (!mLatinLayout && keyCode >= kKeyCodeA && keyCode <= kKeyCodeZ) {
    return char16_t(u'A' + keyCode - kKeyCodeA);
  }
  const TString name = KeyName(keyCode);
  return name.IsEmpty() ? char16_t(0) : name.CharAt(0);
}

int32_t KeyCodeTypingCharacter(char16_t character) {
  const TKeyboardTranslator* translator = TKeyboardTranslator::Instance();
  return translator ? translator->KeyCodeForCharacter(character) : LayoutKeyCodeForCharacter(character);
}

}  // namespace velmora
