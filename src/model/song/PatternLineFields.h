#pragma once

#include <cstdint>

#include "foundation/text/String.h"

namespace velmora {

// The fields of pattern line columns: plain values of fixed width, each with
// a value that means "nothing here". Two-character fields keep the first
// (left) character in the high byte and the second in the low byte, each an
// 8-bit character code.
using TPatternLineCharPair = uint16_t;

constexpr TPatternLineCharPair MakeCharPair(char16_t first, char16_t second) {
  return TPatternLineCharPair(((first & 0xFF) << 8) | (second & 0xFF));
}
// The effect commands the model and the player read by name.
constexpr TPatternLineCharPair kEmptyCommand = MakeCharPair('0', '0');
constexpr TPatternLineCharPair kSliceCommand = MakeCharPair('0', 'S');
constexpr TPatternLineCharPair kTempoCommand = MakeCharPair('Z', 'T');
constexpr TPatternLineCharPair kLinesPerBeatCommand = MakeCharPair('Z', 'L');
constexpr TPatternLineCharPair kTicksPerLineCommand = MakeCharPair('Z', 'K');
constexpr TPatternLineCharPair kBreakCommand = MakeCharPair('Z', 'B');
constexpr TPatternLineCharPair kDelayCommand = MakeCharPair('Z', 'D');
constexpr char16_t FirstChar(TPatternLineCharPair pair) { return char16_t(pair >> 8); }
constexpr char16_t SecondChar(TPatternLineCharPair pair) { return char16_t(pair & 0xFF); }

// One field type per kind, so that kinds sharing a width stay apart.
template <typename TValue, TValue kEmptyValue, int kKind>
struct TPatternLineField {
  using TValueType = TValue;
  static constexpr TValue kEmpty = kEmptyValue;

  constexpr TPatternLineField() = default;
  constexpr explicit TPatternLineField(TValue value) : mValue(value) {}

  constexpr bool IsEmpty() const { return mValue == kEmpty; }
  void Clear() { mValue = kEmpty; }
  constexpr bool operator==(const TPatternLineField&) const = default;

  TValue mValue = kEmptyValue;
};

// Notes 0 to 119 (octave * 12 + semitone, C-0 to B-9), then these two.
constexpr uint8_t kPatternLineNoteOff = 120;
constexpr uint8_t kPatternLineNoteEmpty = 121;
// The empty instrument; the player passes empty volume and panning fields
// on as this raw value too.
constexpr uint8_t kPatternLineValueEmpty = 255;

using TPatternLineNote = TPatternLineField<uint8_t, kPatternLineNoteEmpty, 0>;
using TPatternLineInstr = TPatternLineField<uint8_t, kPatternLineValueEmpty, 1>;
// A level as two hexadecimal digits, or a command letter and a digit.
using TPatternLineVolPan = TPatternLineField<TPatternLineCharPair, MakeCharPair('F', 'F'), 2>;
using TPatternLineDelay = TPatternLineField<uint8_t, 0, 3>;
using TPatternLineEffectNumber =
    TPatternLineField<TPatternLineCharPair, MakeCharPair('0', '0'), 4>;
using TPatternLineEffectValue = TPatternLineField<uint8_t, 0, 5>;

// ---- texts: what editors show. The parsers read the field's width of
// characters at the read position and move it by that width, whether the
// characters are there or not; no text is ever refused.

TString NoteToText(TPatternLineNote note);
TString InstrumentToText(TPatternLineInstr instrument);
TString VolPanToText(TPatternLineVolPan volPan);
TString DelayToText(TPatternLineDelay delay);
TString EffectNumberToText(TPatternLineEffectNumber number);
TString EffectValueToText(TPatternLineEffectValue value);

TPatternLineNote ParseNoteText(const TString& text, int& position);
TPatternLineInstr ParseInstrumentText(const TString& text, int& position);
TPatternLineVolPan ParseVolPanText(const TString& text, int& position);
TPatternLineDelay ParseDelayText(const TString& text, int& position);
TPatternLineEffectNumber ParseEffectNumberText(const TString& text, int& position);
TPatternLineEffectValue ParseEffectValueText(const TString& text, int& position);

// ---- character pairs

// Digits stay, letters become upper case, everything else the code 0.
char16_t NormalizeFieldChar(char16_t c);

// A byte as two upper-case hexadecimal digits, and back: characters above
// 'F' count as 'F', other non-digits as 0.
TPatternLineCharPair SetHexPair(int value);
int ParseHexPair(TPatternLineCharPair pair);

// Two base-36 digits ('0'-'9', 'A'-'Z'); a digit outside 0-35 is stored as
// the code 0, and any other character reads as 0.
TPatternLineCharPair SetBase36Pair(int value);
int ParseBase36Pair(TPatternLineCharPair pair);
int FirstCharValue(TPatternLineCharPair pair);
int SecondCharValue(TPatternLineCharPair pair);
// The order in which editors step through effect numbers.
int EffectNumberOrdinal(TPatternLineCharPair pair);
TPatternLineCharPair EffectNumberFromOrdinal(int ordinal);

// The effect number addressing parameter `value` (0-35) of the device at
// `index` (1-34) of a track's chain; '0' for a part out of range.
TPatternLineCharPair MakeDeviceEffectNumber(int index, int value);
// The text has exactly two characters that normalise to the pair's.
bool CharPairEquals(TPatternLineCharPair pair, const TString& text);
TPatternLineCharPair SetFirstCharC(TPatternLineCharPair pair);

// ---- commands

// M0 to M3 in the panning sub-column.
bool IsMidiCommand(TPatternLineCharPair pair);
bool IsSlideCommand(TPatternLineCharPair pair);
bool IsTriggerCommand(TPatternLineCharPair pair);
// Commands of the volume and panning sub-columns.
bool IsColumnSlideCommand(TPatternLineCharPair pair);
bool IsColumnSlideOrJumpCommand(TPatternLineCharPair pair);

// The colour category of a command, which also tells which commands a column
// takes.
enum TPatternLineCommandClass : int {
  kCommandClassVolume = 0,
  kCommandClassPanning = 1,
  kCommandClassPitch = 2,
  kCommandClassDelay = 3,
  kCommandClassGlobal = 4,
  kCommandClassOther = 5,
  kCommandClassDevice = 6,
  kCommandClassNone = 7
};
TPatternLineCommandClass EffectCommandCategory(TPatternLineCharPair number);
TPatternLineCommandClass VolumeColumnCategory(TPatternLineCharPair volume);
TPatternLineCommandClass PanningColumnCategory(TPatternLineCharPair panning);

}  // namespace velmora
