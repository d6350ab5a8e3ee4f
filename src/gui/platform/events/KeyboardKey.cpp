/*
 * Answers what a key code types, which code types a character, what is held now and how a key
 * reads as text. The free functions ask the TPlatformKeyboard instance and, without one, fall back
 * to the US table or to nothing held. TKeyboardKey classifies itself largely by ranges of codes,
 * so the numbering in TKeyCode carries meaning: moving a code shifts these tests and the tables
 * indexed by code. Text goes out and comes in through TKeyNames, and FromString changes the key
 * through Assign so that observers are told.
 */
#include "gui/platform/events/KeyboardKey.h"

#include <array>

#include "foundation/text/String.h"
#include "gui/platform/events/GuiPreferenceValues.h"
#include "gui/platform/events/KeyStateTable.h"

namespace velmora {

namespace {

// The US characters of codes 37..69 without modifiers.
constexpr char16_t kUsNamedCharacters[] = u" '`;,.</\\[]/*--+=0123456789-+*/=,";
// The string is indexed by code minus 37, so it needs 69 - 37 + 1 = 33 characters besides the
// terminator. Index 9, '[', is code 46, kKeyCodeLBracket.
static_assert(sizeof(kUsNamedCharacters) / sizeof(char16_t) - 1 ==
              kKeyCodeNumpadComma - kKeyCodeSpace + 1);

// Piano offset by key code; -1 for keys off the piano.
constexpr std::array<int8_t, kKeyCodeCount> MakePianoTable() {
  std::array<int8_t, kKeyCodeCount> table{};
  // Codes not listed below must not keep the initialiser's 0, which is a real offset, that of Z
  // (code 36).
  for (int8_t& offset : table) {
    offset = -1;
  }
  // Per offset 0..31 its keys; a second key where two rows overlap.
  constexpr int16_t kKeys[32][2] = {
      {36, -1}, {29, -1}, {34, -1}, {14, -1}, {13, -1}, {32, -1}, {17, -1}, {12, -1},
      {18, -1}, {24, -1}, {20, -1}, {23, -1}, {41, 27}, {22, 3},  {42, 33}, {40, 4},
      {44, 15}, {28, -1}, {6, -1},  {30, -1}, {7, -1},  {35, -1}, {8, -1},  {31, -1},
      {19, -1}, {10, -1}, {25, -1}, {1, -1},  {26, -1}, {46, -1}, {53, -1}, {47, -1}};
  for (int8_t offset = 0; offset < 32; ++offset) {
    // Offset 12 is on codes 41 and 27, the comma and Q, so both keys give the same note. The -1
    // entries stand for no second key and must not be used as an index.
    for (const int16_t code : kKeys[offset]) {
      if (code >= 0) {
        table[static_cast<size_t>(code)] = offset;
      }
    }
  }
  return table;
}

constexpr std::array<int8_t, kKeyCodeCount> kPianoOffsets = MakePianoTable();

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

}  // namespace

char16_t UsLayoutCharacter(int32_t keyCode) {
  if (keyCode >= kKeyCodeDigit0 && keyCode <= kKeyCodeDigit9) {
    return static_cast<char16_t>(u'0' + keyCode - kKeyCodeDigit0);
  }
  if (keyCode >= kKeyCodeA && keyCode <= kKeyCodeZ) {
    return static_cast<char16_t>(u'a' + keyCode - kKeyCodeA);
  }
  if (keyCode >= kKeyCodeSpace && keyCode <= kKeyCodeNumpadComma) {
    return kUsNamedCharacters[keyCode - kKeyCodeSpace];
  }
  return 0;
}

// The default reports every key up instead of leaving the table as it was, so a reused table
// carries no earlier keys over.
void TPlatformKeyboard::FillKeyState(TKeyStateTable& table) const { table.ClearKeyStateTable(); }

int32_t CurrentModifierMask() {
  const TPlatformKeyboard* keyboard = TPlatformKeyboard::Instance();
  return keyboard ? keyboard->CurrentModifiers() : kKeyModifierNone;
}

void ReadKeyboardState(TKeyStateTable& table) {
  if (const TPlatformKeyboard* keyboard = TPlatformKeyboard::Instance()) {
    keyboard->FillKeyState(table);
  } else {
    table.ClearKeyStateTable();
  }
}

bool IsProgramKeyDown(int32_t keyCode) {
  const TPlatformKeyboard* keyboard = TPlatformKeyboard::Instance();
  return keyboard && keyboard->IsKeyDown(keyCode);
}

void ResyncKeyboardState() {
  if (TPlatformKeyboard* keyboard = TPlatformKeyboard::Instance()) keyboard->ResyncKeyState();
}

char16_t LayoutCharacterForKeyCode(int32_t keyCode) {
  const TPlatformKeyboard* keyboard = TPlatformKeyboard::Instance();
  return keyboard ? keyboard->CharacterForKeyCode(keyCode) : UsLayoutCharacter(keyCode);
}

int32_t LayoutKeyCodeForCharacter(char16_t character) {
  if (const TPlatformKeyboard* keyboard = TPlatformKeyboard::Instance()) {
    return keyboard->KeyCodeForCharacter(character);
  }
  if (character == 0) {
    return kKeyCodeNone;
  }
  // The US table holds its letters in lower case only, so A..Z are folded first; other characters
  // are compared as they are.
  const char16_t lower = character >= u'A' && character <= u'Z'
                             ? static_cast<char16_t>(character - u'A' + u'a')
                             : character;
  // The main block first: its keys come before the numpad's.
  for (int32_t code = kKeyCodeDigit0; code <= kKeyCodeNumpadComma; ++code) {
    // Several codes can type one character and the lowest wins: '/' is on 44, 48 and 67, and the
    // answer is 44.
    if (UsLayoutCharacter(code) == lower) {
      return code;
    }
  }
  return kKeyCodeNone;
}

TKeyboardKey TKeyboardKey::ForCharacter(char16_t character, int32_t modifiers) {
  TKeyboardKey key(kKeyCodeCharacter, modifiers);
  key.mCharacter = character;
  return key;
}

// The base is default-constructed, not copied, so only the three key fields pass to the new
// object.
TKeyboardKey::TKeyboardKey(const TKeyboardKey& other)
    : TSerializable(),
      mKeyCode(other.mKeyCode),
      mModifiers(other.mModifiers),
      mCharacter(other.mCharacter) {}

TKeyboardKey TKeyboardKey::WithCurrentModifiers(const TKeyboardKey& key) {
  const TPlatformKeyboard* keyboard = TPlatformKeyboard::Instance();
  // The Windows key is masked out here as well, whatever the platform reports. The result takes
  // only the code from the key; its character is 0.
  const int32_t held = keyboard ? keyboard->CurrentModifiers() & ~kKeyModifierWinKey : 0;
  return TKeyboardKey(key.mKeyCode, held);
}

// Sets the fields without telling observers; Assign puts the notifications around it.
void TKeyboardKey::ConstructCopy(const TKeyboardKey& other) {
  mKeyCode = other.mKeyCode;
  mModifiers = other.mModifiers;
  mCharacter = other.mCharacter;
}

void TKeyboardKey::Assign(const TKeyboardKey& other) {
  // The character is compared too, although operator== ignores it: a character key going from 'a'
  // to 'b' is a change that observers must hear of.
  if (&other == this || (mKeyCode == other.mKeyCode && mModifiers == other.mModifiers &&
                         mCharacter == other.mCharacter)) {
    return;
  }
  NotifyBeforeChange();
  ConstructCopy(other);
  NotifyAfterChange();
}

int32_t TKeyboardKey::PianoNoteIndex() const {
  // The range test has to come before the cast below, because -1 as size_t would index far outside
  // the table.
  if (mModifiers != kKeyModifierNone || mKeyCode < 0 || mKeyCode >= kKeyCodeCount) {
    return -1;
  }
  return kPianoOffsets[static_cast<size_t>(mKeyCode)];
}

// A character key is judged by its character alone, whatever its modifiers. A key position counts
// only without modifiers, so Shift with code 3 is no digit; the numpad digits, codes 54 to 63, do
// not count either.
bool TKeyboardKey::IsDigitKey() const {
  if (mKeyCode == kKeyCodeCharacter) {
    return IsDigitChar(mCharacter);
  }
  return mModifiers == kKeyModifierNone && mKeyCode >= kKeyCodeDigit0 && mKeyCode <= kKeyCodeDigit9;
}

bool TKeyboardKey::IsSelectionKey() const {
  // The masks are compared whole, so Control+Shift with an arrow is not a selection key.
  return (mModifiers == kKeyModifierShift || mModifiers == (kKeyModifierShift | kKeyModifierAlt)) &&
         mKeyCode >= kKeyCodeUp && mKeyCode <= kKeyCodeEnd;
}

bool TKeyboardKey::IsModifierKey() const {
  const TGuiPreferenceValues* preferences = TGuiPreferenceValues::Instance();
  // The left modifiers are codes 105..108 and the right ones 109..112, so moving the upper end is
  // enough to leave out the right side.
  const int32_t last = preferences && preferences->UseRightSideModifiersAsMappableKeys()
                           ? kKeyCodeLMeta
                           : kKeyCodeRMeta;
  return mKeyCode >= kKeyCodeLShift && mKeyCode <= last;
}

bool TKeyboardKey::IsAlphanumeric() const {
  if (mKeyCode == kKeyCodeCharacter) {
    return IsDigitChar(mCharacter) || IsAsciiLetter(mCharacter);
  }
  return mKeyCode >= kKeyCodeDigit0 && mKeyCode <= kKeyCodeZ;
}

bool TKeyboardKey::IsNumericInputKey() const {
  switch (mKeyCode) {
    case kKeyCodeCharacter:
      return IsDigitChar(mCharacter) || mCharacter == u'-' || mCharacter == u'+' ||
             mCharacter == u'*' || mCharacter == u'/' || mCharacter == u',' || mCharacter == u'.';
    case kKeyCodePeriod:
    case 48:  // Divide
    case 49:  // Multiply
    case 50:  // Subtract
    case 52:  // Add
    case kKeyCodeNumpadComma: return true;
    default:
      // The second range ends at 67. The numpad '=' on 68 is therefore refused, while the numpad
      // comma on 69 has its own case above.
      return (mKeyCode >= kKeyCodeDigit0 && mKeyCode <= kKeyCodeDigit9) ||
             (mKeyCode >= kKeyCodeNumpad0 && mKeyCode <= kKeyCodeNumpadDivide);
  }
}

char16_t TKeyboardKey::CharCode() const {
  return mKeyCode == kKeyCodeCharacter ? mCharacter : LayoutCharacterForKeyCode(mKeyCode);
}

// A character key answers true even when its character is 0; DisplayText then falls back to the
// key name. For other keys the limit at code 69 keeps out those such as Tab (92), whatever the
// layout types on them.
bool TKeyboardKey::HasCharacter() const {
  if (mKeyCode == kKeyCodeCharacter) {
    return true;
  }
  return IsCharacterKeyCode() && CharCode() != 0;
}

bool TKeyboardKey::IsReservedKey() const {
  // Modifier masks must match exactly: Alt+Tab is reserved, but Control+Alt+Tab is not.
  return (mKeyCode == kKeyCodeTab &&
          (mModifiers == kKeyModifierAlt || mModifiers == (kKeyModifierShift | kKeyModifierAlt))) ||
         (mKeyCode == kKeyCodeEscape &&
          (mModifiers == kKeyModifierAlt || mModifiers == kKeyModifierControl));
}

TString TKeyboardKey::DisplayText(bool withModifiers) const {
  const TKeyNames* names = TKeyNames::Instance();
  if (!names) {
    return TString();
  }
  TString text;
  const char16_t character = HasCharacter() ? CharCode() : char16_t(0);
  switch (character) {
    case 0: text = names->KeyName(mKeyCode); break;
    case u' ': text = u"Space"; break;
    case u'\n': text = u"Return"; break;
    case u'\t': text = u"Tab"; break;
    case u'.': text = u"Period"; break;
    case u',': text = u"Comma"; break;
    default: text.AppendChar(ToUpperChar(character)); break;
  }
  // A numpad digit types the same character as the main row, so only the code tells them apart:
  // code 56 types '2' and becomes "Numpad 2".
  if (mKeyCode >= kKeyCodeNumpad0 && mKeyCode <= kKeyCodeNumpad0 + 9) {
    text = TString(u"Numpad ") + text;
  } else if (mKeyCode >= kKeyCodeNumpadMinus && mKeyCode <= kKeyCodeNumpadEnter) {
    static const char16_t* const kNumpadTexts[] = {u"Numpad -",    u"Numpad +",    u"Numpad *",
                                                   u"Numpad /",    u"Numpad =",    u"Numpad ,",
                                                   u"Numpad Lock", u"Numpad Enter"};
    // Replaces whatever the switch chose, so the layout has no say in these eight keys. Code 65 is
    // index 1, "Numpad +".
    text = kNumpadTexts[mKeyCode - kKeyCodeNumpadMinus];
  }
  if (withModifiers) {
    text = names->ModifierPrefix(mModifiers) + text;
  }
  // In this order, each everywhere it occurs.
  static const char16_t* const kShortForms[][2] = {
      {u"Escape", u"Esc"},   {u"Minus", u"-"},      {u"Add", u"+"},
      {u"Equals", u"="},     {u"Subtract", u"-"},   {u"Backslash", u"\\"},
      {u"Slash", u"/"},      {u"LBracket", u"["},   {u"RBracket", u"]"},
      {u"Insert", u"Ins"},   {u"Delete", u"Del"},   {u"Divide", u"Div"},
      {u"Multiply", u"Mul"}, {u"Grave", u"^"},      {u"PeakedBracket", u"<>"},
      {u"Semicolon", u";"},  {u"Apostrophe", u"'"},
  };
  // Runs after the prefix has been added, so the replacements reach the modifier text as well as
  // the key's own.
  for (const auto& form : kShortForms) {
    text.ReplaceAll(TString(form[0]), TString(form[1]));
  }
  return text;
}

void TKeyboardKey::ToString(TString& text) const {
  text.Clear();
  const TKeyNames* names = TKeyNames::Instance();
  if (!names) {
    return;
  }
  // A modifier key alone names itself: its own bit is no prefix.
  if (mKeyCode >= kKeyCodeLShift && mKeyCode <= kKeyCodeLMeta) {
    text = names->KeyName(mKeyCode);
    return;
  }
  text = names->ModifierPrefix(mModifiers);
  if (mKeyCode == kKeyCodeCharacter) {
    if (mCharacter != 0) {
      text.AppendChar(mCharacter);
    }
  } else {
    text.Append(names->KeyName(mKeyCode));
  }
}

void TKeyboardKey::FromString(const TString& text) {
  const TKeyNames* names = TKeyNames::Instance();
  if (!names) {
    return;
  }
  // Building a temporary and assigning it changes code and modifiers under a single notification,
  // or under none when no field differs.
  Assign(TKeyboardKey(names->KeyCodeFromName(text), names->ParseModifiers(text)));
}

}  // namespace velmora
