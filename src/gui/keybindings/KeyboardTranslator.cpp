#include "gui/keybindings/KeyboardTranslator.h"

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

// A name in the text form and the key code or modifier bit it stands for.
struct TNamedCode {
  const char16_t* mName;
  int32_t mCode;
};

// Older texts name these keys so.
const TNamedCode kKeyAliases[] = {
    {u"HelpKey(Insert)", kKeyCodeInsert},
    {u"LMenu", kKeyCodeLAlt},
    {u"RMenu", kKeyCodeRAlt},
};

// The order of the text form.
const TNamedCode kModifierNames[] = {
    {u"Shift", kKeyModifierShift},
    {u"Alt", kKeyModifierAlt},
    {u"Control", kKeyModifierControl},
    {u"WinKey", kKeyModifierWinKey},
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// The length of "<name> + " (blanks around the plus optional) at `start`,
// 0 when the text does not continue so.
int PrefixLength(const TString& text, int start, const TString& name) {
  if (!text.SubString(start, start + name.Length()).EqualsNoCase(name)) {
    return 0;
  }
  int i = start + name.Length();
  while (i < text.Length() && IsBlank(text.CharAt(i))) ++i;
  if (i >= text.Length() || text.CharAt(i) != u'+') {
    return 0;
  }
  ++i;
  while (i < text.Length() && IsBlank(text.CharAt(i))) ++i;
  return i - start;
}

}  // namespace

TString TKeyboardTranslator::KeyName(int32_t keyCode) const {
  if (keyCode >= kKeyCodeDigit0 && keyCode <= kKeyCodeZ) {
    char16_t character = CharacterForKeyCode(keyCode);
    if (character >= u'a' && character <= u'z') {
      character = static_cast<char16_t>(character - u'a' + u'A');
    }
    TString name;
    if (character != 0) {
      name.AppendChar(character);
    }
    return name;
  }
  if (keyCode >= kKeyCodeSpace && keyCode <= kKeyCodeLast) {
    return TString(kNamedKeys[keyCode - kKeyCodeSpace]);
  }
  return TString();
}

TString TKeyboardTranslator::StripModifiers(const TString& text, int32_t* modifiers) {
  int start = 0;
  while (start < text.Length() && IsBlank(text.CharAt(start))) ++start;
  for (bool found = true; found;) {
    found = false;
    for (const TNamedCode& modifier : kModifierNames) {
      if (const int length = PrefixLength(text, start, TString(modifier.mName))) {
        if (modifiers) *modifiers |= modifier.mCode;
        start += length;
        found = true;
      }
    }
  }
  TString rest = text.SubString(start);
  rest.TrimRight();
  return rest;
}

int32_t TKeyboardTranslator::KeyCodeFromName(const TString& text) const {
  const TString name = StripModifiers(text, nullptr);
  if (name.IsEmpty()) {
    return kKeyCodeNone;
  }
  for (int32_t code = kKeyCodeDigit0; code <= kKeyCodeLast; ++code) {
    if (name.EqualsNoCase(KeyName(code))) {
      return code;
    }
  }
  for (const TNamedCode& alias : kKeyAliases) {
    if (name.EqualsNoCase(alias.mName)) {
      return alias.mCode;
    }
  }
  return kKeyCodeNone;
}

TString TKeyboardTranslator::ModifierPrefix(int32_t modifiers) const {
  TString prefix;
  for (const TNamedCode& modifier : kModifierNames) {
    if (modifiers & modifier.mCode) {
      prefix.AppendWide(modifier.mName);
      prefix.AppendWide(u" + ");
    }
  }
  return prefix;
}

int32_t TKeyboardTranslator::ParseModifiers(const TString& text) const {
  int32_t modifiers = kKeyModifierNone;
  StripModifiers(text, &modifiers);
  return modifiers;
}

}  // namespace velmora
