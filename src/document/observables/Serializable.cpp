/*
 * Converts the observable values to text and back. The value templates pick an overload by their
 * type, write through ValueToText, and set a parsed value only when TextToValue returns true.
 * Enumerations bypass the int overloads and look up their name list, so their text is a name.
 */
#include "document/observables/Serializable.h"

#include "foundation/files/Directory.h"
#include "foundation/text/ValueText.h"

namespace velmora {

void ValueToText(bool value, TString& text) { text = BoolToString(value); }
// Written as a number, not as a character: 'A' gives "65".
void ValueToText(char value, TString& text) { text = IntToString(value); }
void ValueToText(short value, TString& text) { text = IntToString(value); }
void ValueToText(int value, TString& text) { text = IntToString(value); }
void ValueToText(unsigned int value, TString& text) { text = UIntToString(value); }
void ValueToText(float value, TString& text) { text = FloatToString(value); }
void ValueToText(double value, TString& text) { text = DoubleToString(value); }
void ValueToText(const TString& value, TString& text) { text = value; }

void ValueToText(const TDirectory& value, TString& text) { DirectoryToString(value, text); }

bool TextToValue(const TString& text, TDirectory& value) {
  // A relative text (or one with a drive letter, written on Windows) names
  // no folder here.
  const TString path = ConvertStoredPathSeparators(text);
  // An empty path passes this check and goes on to StringToDirectory.
  if (!path.IsEmpty() && !IsAbsolutePath(path)) {
    return false;
  }
  return StringToDirectory(path, value);
}

bool TextToValue(const TString& text, bool& value) { return StringToBool(value, text); }

bool TextToValue(const TString& text, char& value) {
  // Parsed into a local, so a failed parse cannot touch the caller's value.
  int8_t parsed = 0;
  if (!StringToInt8(parsed, text)) {
    return false;
  }
  value = char(parsed);
  return true;
}

bool TextToValue(const TString& text, short& value) {
  int16_t parsed = 0;
  if (!StringToInt16(parsed, text)) {
    return false;
  }
  value = parsed;
  return true;
}

bool TextToValue(const TString& text, int& value) { return StringToInt(value, text); }
bool TextToValue(const TString& text, unsigned int& value) { return StringToUInt(value, text); }
bool TextToValue(const TString& text, float& value) { return StringToFloat(value, text); }
bool TextToValue(const TString& text, double& value) { return StringToDouble(value, text); }

bool TextToValue(const TString& text, TString& value) {
  value = text;
  return true;
}

void TObservableEnumBase::ToString(TString& text) const {
  text.Clear();
  const int value = Value();
  if (value < 0) {
    return;
  }
  TList<TString> names;
  ValueNames(names);
  // With two names, 1 gives the second name, while 2 leaves the text empty.
  if (value < names.Count()) {
    text = names[value];
  }
}

void TObservableEnumBase::FromString(const TString& text) {
  // ToString writes an empty text for a value without a name, so it must not match an empty name
  // here.
  if (text.IsEmpty()) {
    return;
  }
  TList<TString> names;
  ValueNames(names);
  for (int i = 0; i < names.Count(); ++i) {
    if (names[i] == text) {
      // SetValue notifies observers, and only if the index differs from the held one.
      SetValue(i);
      return;
    }
  }
}

}  // namespace velmora
