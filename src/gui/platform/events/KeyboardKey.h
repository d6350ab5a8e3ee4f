#pragma once

#include <cstdint>

#include "document/observables/Serializable.h"

namespace velmora {

// Bits of a key's modifier mask.
enum TKeyModifier : int32_t {
  kKeyModifierNone = 0,
  kKeyModifierShift = 1,
  kKeyModifierControl = 2,
  kKeyModifierAlt = 4,
  kKeyModifierWinKey = 8,
};

// Key codes name physical key positions after the US layout: 0 a character
// key (the key's character says which), 1..10 the digits, 11..36 the
// letters, 37..136 the named keys. The modifier keys are the ones the key
// state tables need by name.
enum TKeyCode : int32_t {
  kKeyCodeCharacter = 0,
  kKeyCodeLShift = 105,
  kKeyCodeLControl = 106,
  kKeyCodeLAlt = 107,
  kKeyCodeLMeta = 108,
  kKeyCodeRShift = 109,
  kKeyCodeRControl = 110,
  kKeyCodeRAlt = 111,
  kKeyCodeRMeta = 112,
  kKeyCodeCount = 137,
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

  // Until the key translator names the keys, a key has no text form and no
  // text changes it.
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
