/*
 * Turns the fields of a pattern line into text and back, converts two-character pairs to and from
 * hexadecimal or base-36 numbers, and sorts commands into classes by their letters. The functions
 * keep no state. What links the parsers is the read position, which each moves past its own fixed
 * width, so calls sharing one position read one field after another.
 */
#include "model/song/PatternLineFields.h"

namespace velmora {

namespace {

constexpr char16_t kNoteLetters[12][2] = {{u'C', u'-'}, {u'C', u'#'}, {u'D', u'-'}, {u'D', u'#'},
                                          {u'E', u'-'}, {u'F', u'-'}, {u'F', u'#'}, {u'G', u'-'},
                                          {u'G', u'#'}, {u'A', u'-'}, {u'A', u'#'}, {u'B', u'-'}};

// The loop ends at the closing zero of `set`, so a missing character, code 0, is in no set.
bool IsOneOf(char16_t c, const char* set) {
  for (; *set; ++set) {
    if (c == char16_t(*set)) {
      return true;
    }
  }
  return false;
}

// The digit of 0-35, the code 0 for anything else.
char16_t Base36Digit(int value) {
  if (value < 0 || value > 35) {
    return 0;
  }
  return char16_t(value < 10 ? u'0' + value : u'A' + value - 10);
}

// Small letters count as 0 like other foreign characters, so a pair has to hold capitals to be
// read as letters.
int Base36Value(char16_t c) {
  if (IsDigitChar(c)) {
    return c - u'0';
  }
  if (c >= u'A' && c <= u'Z') {
    return c - u'A' + 10;
  }
  return 0;
}

// The arithmetic that typed field texts go through: digits and letters
// count from '0' and from 'A', so other characters give wrapped values.
int CodeValue(char16_t c) { return c < u'A' ? int(c) - u'0' : int(c) - u'A' + 10; }

uint8_t DigitPairValue(const TString& field) {
  // "7F" gives 16 * 7 + 15 = 127. Letters past F are not refused but carry over: "1G" gives 16 +
  // 16 = 32, the same as "20".
  return uint8_t(16 * CodeValue(NormalizeFieldChar(field.CharAt(0))) +
                 CodeValue(NormalizeFieldChar(field.CharAt(1))));
}

TString CharPairText(TPatternLineCharPair pair) {
  const char16_t text[3] = {FirstChar(pair), SecondChar(pair), 0};
  return TString(text);
}

// The field's characters at the read position, which moves past the field.
TString TakeField(const TString& text, int& position, int width) {
  const TString field = position < 0 ? TString() : text.SubString(position, position + width);
  // Moves by the full width even where the text has run out, so the fields after it do not slip
  // back onto characters already read.
  position += width;
  return field;
}

TPatternLineCharPair NormalizedPair(const TString& field) {
  return MakeCharPair(NormalizeFieldChar(field.CharAt(0)),
                      field.Length() > 1 ? NormalizeFieldChar(field.CharAt(1)) : 0);
}

// A byte field: two digits; fewer characters, or the empty value's text,
// give the empty value.
template <typename TField>
TField ParseByteField(const TString& text, int& position, const char16_t* emptyText) {
  const TString field = TakeField(text, position, 2);
  return (field.Length() < 2 || field == emptyText) ? TField() : TField(DigitPairValue(field));
}

// A character pair: a missing second character is the code 0.
template <typename TField>
TField ParsePairField(const TString& text, int& position, const char16_t* emptyText) {
  const TString field = TakeField(text, position, 2);
  // One character is enough here, while ParseByteField asks for two.
  return (field.IsEmpty() || field == emptyText) ? TField() : TField(NormalizedPair(field));
}

}  // namespace

// ---- texts

TString NoteToText(TPatternLineNote note) {
  const int value = note.mValue;
  if (value < kPatternLineNoteOff) {
    // For 58 the remainder by 12 is 10 and the quotient 4, so the text is "A#4".
    const char16_t text[4] = {kNoteLetters[value % 12][0], kNoteLetters[value % 12][1],
                              char16_t(u'0' + value / 12), 0};
    return TString(text);
  }
  return TString(value == kPatternLineNoteOff ? u"OFF" : u"---");
}

TString InstrumentToText(TPatternLineInstr instrument) {
  return instrument.IsEmpty() ? TString(u"..") : CharPairText(SetHexPair(instrument.mValue));
}

TString VolPanToText(TPatternLineVolPan volPan) {
  return volPan.IsEmpty() ? TString(u"..") : CharPairText(volPan.mValue);
}

TString DelayToText(TPatternLineDelay delay) {
  return delay.IsEmpty() ? TString(u"..") : CharPairText(SetHexPair(delay.mValue));
}

TString EffectNumberToText(TPatternLineEffectNumber number) { return CharPairText(number.mValue); }

TString EffectValueToText(TPatternLineEffectValue value) {
  return CharPairText(SetHexPair(value.mValue));
}

TPatternLineNote ParseNoteText(const TString& text, int& position) {
  const TString field = TakeField(text, position, 3);
  if (field.Length() < 3 || field == u"---") {
    return TPatternLineNote();
  }
  if (field.EqualsNoCase(u"OFF")) {
    return TPatternLineNote(kPatternLineNoteOff);
  }
  const char16_t letter = NormalizeFieldChar(field.CharAt(0));
  // The place of a letter is its semitone, and the dots hold the places of the sharps. A
  // normalized character is no dot, so it cannot match one; a character not found leaves 0, the
  // semitone of C.
  static constexpr char kLetters[] = "C.D.EF.G.A.B";
  int semitone = 0;
  for (int i = 0; i < 12; ++i) {
    if (letter == char16_t(kLetters[i])) {
      semitone = i;
    }
  }
  // E and B are not raised, so "E#4" reads as "E-4".
  if (field.CharAt(1) == u'#' && IsOneOf(letter, "ACDFG")) {
    ++semitone;
  }
  const int octave = CodeValue(NormalizeFieldChar(field.CharAt(2)));
  // "G#3" gives 3 * 12 + 7 + 1 = 44, which NoteToText writes as "G#3" again.
  return TPatternLineNote(uint8_t(octave * 12 + semitone));
}

TPatternLineInstr ParseInstrumentText(const TString& text, int& position) {
  return ParseByteField<TPatternLineInstr>(text, position, u"..");
}

TPatternLineVolPan ParseVolPanText(const TString& text, int& position) {
  return ParsePairField<TPatternLineVolPan>(text, position, u"..");
}

TPatternLineDelay ParseDelayText(const TString& text, int& position) {
  return ParseByteField<TPatternLineDelay>(text, position, u"..");
}

TPatternLineEffectNumber ParseEffectNumberText(const TString& text, int& position) {
  return ParsePairField<TPatternLineEffectNumber>(text, position, u"00");
}

TPatternLineEffectValue ParseEffectValueText(const TString& text, int& position) {
  return ParseByteField<TPatternLineEffectValue>(text, position, u"00");
}

// ---- character pairs

char16_t NormalizeFieldChar(char16_t c) {
  if (IsDigitChar(c) || (c >= u'A' && c <= u'Z')) {
    return c;
  }
  if (c >= u'a' && c <= u'z') {
    return char16_t(c - (u'a' - u'A'));
  }
  return 0;
}

TPatternLineCharPair SetHexPair(int value) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  // The masks keep the low 8 bits: 0x1A3 gives "A3".
  return MakeCharPair(kHexDigits[(value >> 4) & 0xF], kHexDigits[value & 0xF]);
}

int ParseHexPair(TPatternLineCharPair pair) {
  const auto digit = [](char16_t c) {
    // Letters past F are held at F, so "1Z" reads as 31, where DigitPairValue would give 51.
    if (c > u'F') {
      c = u'F';
    }
    return IsDigitChar(c) ? c - u'0' : (c >= u'A' ? c - u'A' + 10 : 0);
  };
  return 16 * digit(FirstChar(pair)) + digit(SecondChar(pair));
}

TPatternLineCharPair SetBase36Pair(int value) {
  if (value < 0) {
    return MakeCharPair(0, 0);
  }
  // 46 gives "1A". The largest number that fits is 35 * 36 + 35 = 1295; from 1296 on the first
  // character is the code 0.
  return MakeCharPair(Base36Digit(value / 36), Base36Digit(value % 36));
}

int ParseBase36Pair(TPatternLineCharPair pair) {
  return 36 * FirstCharValue(pair) + SecondCharValue(pair);
}

int FirstCharValue(TPatternLineCharPair pair) { return Base36Value(FirstChar(pair)); }

int SecondCharValue(TPatternLineCharPair pair) { return Base36Value(SecondChar(pair)); }

int EffectNumberOrdinal(TPatternLineCharPair pair) { return ParseBase36Pair(pair); }

TPatternLineCharPair EffectNumberFromOrdinal(int ordinal) { return SetBase36Pair(ordinal); }

TPatternLineCharPair MakeDeviceEffectNumber(int index, int value) {
  // Indices 1 to 34 become '1' to 'Y'. 'Z' stays out, as EffectCommandCategory does not read it as
  // a device, and an index out of range falls back to '0'. Index 11 with value 3 gives "B3".
  const char16_t device = (index >= 1 && index <= 34) ? Base36Digit(index) : u'0';
  const char16_t parameter = (value >= 0 && value <= 35) ? Base36Digit(value) : u'0';
  return MakeCharPair(device, parameter);
}

bool CharPairEquals(TPatternLineCharPair pair, const TString& text) {
  // The text is normalized but the pair is not: "0c" equals the pair 0C, while a pair with small
  // letters equals no text.
  return text.Length() == 2 && NormalizeFieldChar(text.CharAt(0)) == FirstChar(pair) &&
         NormalizeFieldChar(text.CharAt(1)) == SecondChar(pair);
}

TPatternLineCharPair SetFirstCharC(TPatternLineCharPair pair) {
  return MakeCharPair(u'C', SecondChar(pair));
}

// ---- commands

bool IsMidiCommand(TPatternLineCharPair pair) {
  return FirstChar(pair) == u'M' && IsOneOf(SecondChar(pair), "0123");
}

bool IsSlideCommand(TPatternLineCharPair pair) {
  return FirstChar(pair) == u'0' && IsOneOf(SecondChar(pair), "DGIOU");
}

bool IsTriggerCommand(TPatternLineCharPair pair) {
  return FirstChar(pair) == u'0' && IsOneOf(SecondChar(pair), "CQR");
}

// Here the letter stands first and the second character is not looked at: D4 matches and 0D does
// not, the reverse of IsSlideCommand.
bool IsColumnSlideCommand(TPatternLineCharPair pair) { return IsOneOf(FirstChar(pair), "DGIOU"); }

bool IsColumnSlideOrJumpCommand(TPatternLineCharPair pair) {
  return IsOneOf(FirstChar(pair), "DGIJKOU");
}

TPatternLineCommandClass EffectCommandCategory(TPatternLineCharPair number) {
  const char16_t first = FirstChar(number);
  const char16_t second = SecondChar(number);
  if (first == u'Z') {
    return IsOneOf(second, "BDGKLT") ? kCommandClassGlobal : kCommandClassNone;
  }
  if (first != u'0') {
    return kCommandClassDevice;
  }
  static constexpr struct {
    const char* mSeconds;
    TPatternLineCommandClass mClass;
  } kClasses[] = {{"CILMOT", kCommandClassVolume}, {"NPW", kCommandClassPanning},
                  {"ADGUV", kCommandClassPitch},   {"BEQRSY", kCommandClassDelay},
                  {"JX", kCommandClassOther}};
  // No letter stands in two of the sets, so their order does not matter. 0F, 0H, 0K and '0' with a
  // digit are in none and end up without a class.
  for (const auto& entry : kClasses) {
    if (IsOneOf(second, entry.mSeconds)) {
      return entry.mClass;
    }
  }
  return kCommandClassNone;
}

namespace {

// The classes the volume and panning sub-columns share; the level (and the
// empty value) is volume in the one and panning in the other.
TPatternLineCommandClass SubColumnCommandKind(TPatternLineCharPair pair,
                                              TPatternLineCommandClass levelClass,
                                              const char* jumpLetters) {
  const char16_t first = FirstChar(pair);
  // First digits 0 to 8 are a level, so "40" is volume in one sub-column and panning in the other,
  // while '9' has no class. `jumpLetters` adds letters of the same class: J is panning in the
  // panning sub-column and has no class in the volume one.
  if (pair == TPatternLineVolPan::kEmpty || (first >= u'0' && first <= u'8') ||
      IsOneOf(first, jumpLetters)) {
    return levelClass;
  }
  if (IsOneOf(first, "CIO")) {
    return kCommandClassVolume;
  }
  if (IsOneOf(first, "DGU")) {
    return kCommandClassPitch;
  }
  if (IsOneOf(first, "BQRY")) {
    return kCommandClassDelay;
  }
  // MIDI commands end here too, since M is in none of the sets.
  return kCommandClassNone;
}

}  // namespace

TPatternLineCommandClass VolumeColumnCategory(TPatternLineCharPair volume) {
  return SubColumnCommandKind(volume, kCommandClassVolume, "");
}

TPatternLineCommandClass PanningColumnCategory(TPatternLineCharPair panning) {
  return SubColumnCommandKind(panning, kCommandClassPanning, "JK");
}

}  // namespace velmora
