#pragma once

#include <cstdint>

#include "document/observables/Serializable.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

class TKeyStateTable;

// Bits of a key's modifier mask.
enum TKeyModifier : int32_t {
  kKeyModifierNone = 0,
  kKeyModifierShift = 1,
  kKeyModifierControl = 2,
  kKeyModifierAlt = 4,
  kKeyModifierWinKey = 8,
};

// Key codes name physical key positions after the US layout: 0 a character
// key (the key's character says which), 1..10 the digits ("0" is 1, "1" is
// 2 ...), 11..36 the letters A..Z, 37..136 the named keys; -1 is no key.
// Named here are the codes that code refers to by name.
enum TKeyCode : int32_t {
  kKeyCodeNone = -1,
  kKeyCodeCharacter = 0,
  kKeyCodeDigit0 = 1,
  kKeyCodeDigit9 = 10,
  kKeyCodeA = 11,
  kKeyCodeZ = 36,
  kKeyCodeSpace = 37,
  kKeyCodeComma = 41,
  kKeyCodePeriod = 42,
  kKeyCodeSlash = 44,
  kKeyCodeLBracket = 46,
  kKeyCodeRBracket = 47,
  kKeyCodeEquals = 53,
  kKeyCodeNumpad0 = 54,
  kKeyCodeNumpad1 = 55,
  kKeyCodeNumpadMinus = 64,
  kKeyCodeNumpadPlus = 65,
  kKeyCodeNumpadMultiply = 66,
  kKeyCodeNumpadDivide = 67,
  kKeyCodeNumpadComma = 69,
  kKeyCodeNumpadEnter = 71,
  kKeyCodeF1 = 72,
  kKeyCodeEscape = 91,
  kKeyCodeTab = 92,
  kKeyCodeUp = 93,
  kKeyCodeDown = 94,
  kKeyCodeLeft = 95,
  kKeyCodeRight = 96,
  kKeyCodePrior = 97,
  kKeyCodeNext = 98,
  kKeyCodeHome = 99,
  kKeyCodeEnd = 100,
  kKeyCodeInsert = 101,
  kKeyCodeDelete = 102,
  kKeyCodeBack = 103,
  kKeyCodeReturn = 104,
  kKeyCodeLShift = 105,
  kKeyCodeLControl = 106,
  kKeyCodeLAlt = 107,
  kKeyCodeLMeta = 108,
  kKeyCodeRShift = 109,
  kKeyCodeRControl = 110,
  kKeyCodeRAlt = 111,
  kKeyCodeRMeta = 112,
  kKeyCodeCapital = 114,
  kKeyCodeLast = 136,
  kKeyCodeCount = 137,
};

// The keyboard as the platform sees it: what the active layout types on a
// key position, and the modifiers held right now. The platform windows
// make one per instance; without one the US layout answers and no
// modifier is held.
class TPlatformKeyboard : public TGloballyAccessible<TPlatformKeyboard> {
 public:
  virtual ~TPlatformKeyboard() = default;
  // The character of the key without modifiers, 0 when it types none.
  virtual char16_t CharacterForKeyCode(int32_t keyCode) const = 0;
  // The key that types the character, -1 when none does.
  virtual int32_t KeyCodeForCharacter(char16_t character) const = 0;
  // TKeyModifier bits; the Windows key is never reported.
  virtual int32_t CurrentModifiers() const = 0;
  // The keys held now, into the table; none by default.
  virtual void FillKeyState(TKeyStateTable& table) const;
  virtual bool IsKeyDown(int32_t /*keyCode*/) const { return false; }
  // Takes the keys held now as the state its events start from: a release
  // went missing, and the key's next press must count as one.
  virtual void ResyncKeyState() {}
};

// The polled keyboard of the instance: what is held now, whatever events
// said. Without a platform keyboard nothing is held.
int32_t CurrentModifierMask();
void ReadKeyboardState(TKeyStateTable& table);
bool IsProgramKeyDown(int32_t keyCode);
void ResyncKeyboardState();

// The US layout's character of a key code without modifiers, 0 when none.
char16_t UsLayoutCharacter(int32_t keyCode);
// The active layout's answers: the instance's platform keyboard, else US.
char16_t LayoutCharacterForKeyCode(int32_t keyCode);
int32_t LayoutKeyCodeForCharacter(char16_t character);

// The key names of the text form; the key translator above provides them.
// Without one keys have no text form and no text changes them.
class TKeyNames : public TGloballyAccessible<TKeyNames> {
 public:
  virtual ~TKeyNames() = default;
  // Empty for a code without a name.
  virtual TString KeyName(int32_t keyCode) const = 0;
  // The code named by the text after its modifier prefixes, ignoring case;
  // -1 when none.
  virtual int32_t KeyCodeFromName(const TString& text) const = 0;
  virtual TString ModifierPrefix(int32_t modifiers) const = 0;
  virtual int32_t ParseModifiers(const TString& text) const = 0;
};

// The key value of the whole GUI: keyboard events carry one, key bindings
// store one. An observable, so a binding's key can be watched and stored.
// Two keys are the same key when code and modifiers agree; the character
// only tells character keys apart in text.
class TKeyboardKey : public TSerializable {
 public:
  TKeyboardKey() = default;
  TKeyboardKey(int32_t keyCode, int32_t modifiers) : mKeyCode(keyCode), mModifiers(modifiers) {}
  // A character key.
  static TKeyboardKey ForCharacter(char16_t character, int32_t modifiers = kKeyModifierNone);
  // A copy without observers.
  TKeyboardKey(const TKeyboardKey& other);
  // The key's code with the modifiers held now.
  static TKeyboardKey WithCurrentModifiers(const TKeyboardKey& key);
  TKeyboardKey& operator=(const TKeyboardKey& other) = delete;

  void ConstructCopy(const TKeyboardKey& other);
  // Notifies a change only when a field changes.
  void Assign(const TKeyboardKey& other);

  int32_t KeyCode() const { return mKeyCode; }
  int32_t Modifiers() const { return mModifiers; }
  char16_t Character() const { return mCharacter; }

  bool operator==(const TKeyboardKey& other) const {
    return mKeyCode == other.mKeyCode && mModifiers == other.mModifiers;
  }
  bool operator!=(const TKeyboardKey& other) const { return !(*this == other); }
  // By modifiers, then by code.
  bool operator<(const TKeyboardKey& other) const {
    return mModifiers != other.mModifiers ? mModifiers < other.mModifiers
                                          : mKeyCode < other.mKeyCode;
  }

  // The computer-keyboard piano: two overlapping octaves on the rows from Z
  // and from Q, offsets 0..31 from the C of the note input octave; -1 for
  // other keys and for any key with a modifier.
  int32_t PianoNoteIndex() const;
  bool IsPianoKey() const { return PianoNoteIndex() != -1; }

  bool IsDigitKey() const;
  bool IsNumpadKey() const {
    return mKeyCode >= kKeyCodeNumpad0 && mKeyCode <= kKeyCodeNumpadEnter;
  }
  bool IsNavigationKey() const { return mKeyCode >= kKeyCodeTab && mKeyCode <= kKeyCodeEnd; }
  // Shift or Shift+Alt with an arrow or paging key.
  bool IsSelectionKey() const;
  // The left and right modifier keys; the right ones are keys of their own
  // while the GUI preferences say so.
  bool IsModifierKey() const;
  bool IsAlphanumeric() const;
  bool IsNumericInputKey() const;
  bool IsCharacterKeyCode() const { return mKeyCode >= 0 && mKeyCode <= kKeyCodeNumpadComma; }
  // For a character key its own character, else the layout's, 0 when none.
  char16_t CharCode() const;
  bool HasCharacter() const;
  char16_t StoredCharacter() const { return mKeyCode == kKeyCodeCharacter ? mCharacter : 0; }
  // The system's own combinations, which no binding may take.
  bool IsReservedKey() const;

  // The readable form of tooltips and the preferences: the layout's
  // character where the key types one, short names otherwise ("Esc",
  // "Numpad +"). Empty without key names.
  TString DisplayText(bool withModifiers) const;

  bool IsPlainText() const override { return false; }
  void ToString(TString& text) const override;
  void FromString(const TString& text) override;
  using TSerializable::ToString;

 private:
  int32_t mKeyCode = kKeyCodeCharacter;
  int32_t mModifiers = kKeyModifierNone;
  char16_t mCharacter = 0;
};

}  // namespace velmora
