#pragma once

#include "document/observables/Observable.h"
#include "foundation/text/String.h"

namespace velmora {

class TDirectory;

// An observable that turns its value into text and back, so that the XML
// layer can store it as an element or attribute.
class TSerializable : public TObservable {
 public:
  // True when the text never needs XML escaping (numbers, booleans ...).
  virtual bool IsPlainText() const = 0;
  virtual void ToString(TString& text) const = 0;
  // A text that does not parse leaves the value unchanged.
  virtual void FromString(const TString& text) = 0;
  // True when the text is itself XML markup embedded under the element.
  virtual bool IsNestedXml() const { return false; }
  // The text an undo record keeps of the value: FromString reads it back to
  // the same value. A value whose own text is costly to make (nested XML)
  // may give a shorter one.
  virtual void ToUndoText(TString& text) const { ToString(text); }

  TString ToString() const {
    TString text;
    ToString(text);
    return text;
  }
  bool FromStringChecked(const TString& text) {
    FromString(text);
    return true;
  }
};

// Text forms of the value types. Parse functions return false (and leave
// the value alone) when the text does not parse.
void ValueToText(bool value, TString& text);
void ValueToText(char value, TString& text);
void ValueToText(short value, TString& text);
void ValueToText(int value, TString& text);
void ValueToText(unsigned int value, TString& text);
void ValueToText(float value, TString& text);
void ValueToText(double value, TString& text);
void ValueToText(const TString& value, TString& text);
bool TextToValue(const TString& text, bool& value);
bool TextToValue(const TString& text, char& value);
bool TextToValue(const TString& text, short& value);
bool TextToValue(const TString& text, int& value);
bool TextToValue(const TString& text, unsigned int& value);
bool TextToValue(const TString& text, float& value);
bool TextToValue(const TString& text, double& value);
bool TextToValue(const TString& text, TString& value);
// Folders as stored: the path, read back normalised. A text that is
// neither empty nor absolute leaves the folder as it was.
void ValueToText(const TDirectory& value, TString& text);
bool TextToValue(const TString& text, TDirectory& value);

// Texts of strings may hold anything and are escaped; numbers never need it.
template <typename T>
inline constexpr bool kIsPlainTextValue = true;
template <>
inline constexpr bool kIsPlainTextValue<TString> = false;
template <>
inline constexpr bool kIsPlainTextValue<TDirectory> = false;

template <typename T>
class TConstValue : public TSerializable {
 public:
  virtual const T& Value() const = 0;
};

template <typename T>
class TValue : public TConstValue<T> {
 public:
  virtual void SetValue(const T& value) = 0;
  virtual void ForceValue(const T& value) = 0;
};

// A read-only observable value: setting and parsing do nothing.
template <typename T>
class TObservableConstBaseType : public TValue<T> {
 public:
  TObservableConstBaseType() : mValue() {}
  explicit TObservableConstBaseType(const T& value) : mValue(value) {}

  const T& Value() const override { return mValue; }
  operator const T&() const { return mValue; }

  void SetValue(const T&) override {}
  void ForceValue(const T&) override {}

  bool IsPlainText() const override { return kIsPlainTextValue<T>; }
  void ToString(TString& text) const override { ValueToText(mValue, text); }
  void FromString(const TString&) override {}
  using TSerializable::ToString;

 protected:
  T mValue;
};

// The settable observable value: a change is announced as kBeforeChange,
// then kAfterChange; setting the held value again announces nothing.
template <typename T>
class TObservableBaseType : public TObservableConstBaseType<T> {
 public:
  TObservableBaseType() = default;
  explicit TObservableBaseType(const T& value) : TObservableConstBaseType<T>(value) {}

  TObservableBaseType& operator=(const T& value) {
    SetValue(value);
    return *this;
  }

  void SetValue(const T& value) override {
    if (this->mValue == value) {
      return;
    }
    ForceValue(value);
  }
  void ForceValue(const T& value) override {
    this->NotifyBeforeChange();
    this->mValue = value;
    this->NotifyAfterChange();
  }

  void FromString(const TString& text) override {
    T value = this->mValue;
    if (TextToValue(text, value)) {
      SetValue(value);
    }
  }
};

// An int whose text form is one of a fixed list of value names.
class TObservableEnumBase : public TObservableBaseType<int> {
 public:
  TObservableEnumBase() = default;
  explicit TObservableEnumBase(int value) : TObservableBaseType<int>(value) {}

  // The names of the values 0, 1, 2 ... in order.
  virtual void ValueNames(TList<TString>& names) const = 0;

  bool IsPlainText() const override { return false; }
  // Empty for -1 (and for a value outside the names).
  void ToString(TString& text) const override;
  // Applies the index of the first name equal to the text; an empty or
  // unknown text changes nothing.
  void FromString(const TString& text) override;
  using TSerializable::ToString;
};

// One enumeration type: TNames supplies `static const char16_t* const kNames[]`
// style access through `static void Names(TList<TString>&)`.
template <typename TEnum, typename TNames>
class TObservableEnum : public TObservableEnumBase {
 public:
  TObservableEnum() = default;
  explicit TObservableEnum(TEnum value) : TObservableEnumBase(int(value)) {}

  TEnum EnumValue() const { return TEnum(Value()); }
  void SetEnumValue(TEnum value) { SetValue(int(value)); }

  void ValueNames(TList<TString>& names) const override { TNames::Names(names); }
};

}  // namespace velmora
