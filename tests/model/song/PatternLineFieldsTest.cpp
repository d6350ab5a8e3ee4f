/*
 * Checks the functions that turn the text of single pattern line fields into stored values and
 * back, then the helpers that read and classify two-character commands. Most tests walk a table of
 * inputs and expected results, and print the input when a row fails. The parsers take a text and a
 * position which they move forward by the field's width, so fields can be read one after another
 * from a longer text. Pairs hold two characters; later tests read them as hexadecimal or base 36
 * numbers, or map them to a command class.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/song/LineTestSupport.h"
#include "model/song/PatternLineFields.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Utf8;

// The braces build the string from exactly two characters, so a zero character stays in it and the
// length is 2 either way.
std::string PairText(TPatternLineCharPair pair) {
  return std::string{char(FirstChar(pair)), char(SecondChar(pair))};
}

// Parses the text with the parser and checks that it moved by the width.
template <typename TParse>
auto ParseAll(TParse parse, const char16_t* text, int width) {
  // The parser moves this variable itself. The width must be reached for bad and short texts too,
  // or the next field would be read from the wrong place.
  int position = 0;
  const auto value = parse(TString(text), position);
  EXPECT_EQ(position, width) << Utf8(TString(text));
  return value;
}

// A note is octave times 12 plus semitone: d#4 is 4 * 12 + 3 = 51 and B-9 is 9 * 12 + 11 = 119.
// After the notes come 120 for OFF and 121 for empty. A sharp on E or B adds nothing, the unknown
// letter H reads as C, and a text shorter than three characters is empty. The octave may go past
// 9: Z counts as 35, and 35 * 12 = 420 leaves 164 in a byte.
TEST(PatternLineFields, NoteTextsMapEveryTextToANote) {
  const struct {
    const char16_t* mText;
    int mNote;
  } cases[] = {{u"C-4", 48}, {u"d#4", 51}, {u"B-9", 119}, {u"C-0", 0},   {u"off", 120},
               {u"OFF", 120}, {u"---", 121}, {u"C4", 121}, {u"", 121},   {u"H-4", 48},
               {u"E#4", 52},  {u"B#4", 59},  {u"C.4", 48}, {u"a#2", 34}, {u"C-40", 48},
               {u"C-Z", 164}, {u"C-.", 192}};
  for (const auto& c : cases) {
    EXPECT_EQ(ParseAll(&ParseNoteText, c.mText, 3).mValue, c.mNote) << Utf8(TString(c.mText));
  }
  // A text read past its end still moves the position.
  int position = 5;
  // Position 5 lies behind the three characters, so the note is empty, yet the position still goes
  // to 5 + 3 = 8.
  EXPECT_TRUE(ParseNoteText(TString(u"C-4"), position).IsEmpty());
  EXPECT_EQ(position, 8);

  EXPECT_EQ(Utf8(NoteToText(TPatternLineNote(0))), "C-0");
  EXPECT_EQ(Utf8(NoteToText(TPatternLineNote(51))), "D#4");
  EXPECT_EQ(Utf8(NoteToText(TPatternLineNote(119))), "B-9");
  EXPECT_EQ(Utf8(NoteToText(TPatternLineNote(120))), "OFF");
  EXPECT_EQ(Utf8(NoteToText(TPatternLineNote(121))), "---");
  // Values above 121 print like the empty note, so this text cannot bring back 200.
  EXPECT_EQ(Utf8(NoteToText(TPatternLineNote(200))), "---");
}

// Two digits give 16 * first + second, kept in one byte: G0 is 16 * 16 = 256 and wraps to 0, zz is
// 35 * 16 + 35 = 595 and wraps to 83. The empty instrument is 255, so the text FF reads the same
// as two dots.
TEST(PatternLineFields, ByteFieldTextsAndTheirEmptyValues) {
  const struct {
    const char16_t* mText;
    int mValue;
  } instruments[] = {{u"0A", 10}, {u"..", 255}, {u"", 255}, {u"FF", 255}, {u"0a", 10},
                     {u"7", 255},  {u"G0", 0},   {u"zz", 83}, {u"1.", 224}};
  for (const auto& c : instruments) {
    EXPECT_EQ(ParseAll(&ParseInstrumentText, c.mText, 2).mValue, c.mValue)
        << Utf8(TString(c.mText));
  }
  // Dots mean 0 for a delay, not 255 as for an instrument.
  EXPECT_EQ(ParseAll(&ParseDelayText, u"..", 2).mValue, 0);
  EXPECT_EQ(ParseAll(&ParseDelayText, u"1F", 2).mValue, 0x1F);
  EXPECT_EQ(ParseAll(&ParseEffectValueText, u"00", 2).mValue, 0);
  EXPECT_EQ(ParseAll(&ParseEffectValueText, u"20", 2).mValue, 0x20);

  EXPECT_EQ(Utf8(InstrumentToText(TPatternLineInstr(10))), "0A");
  EXPECT_EQ(Utf8(InstrumentToText(TPatternLineInstr())), "..");
  EXPECT_EQ(Utf8(DelayToText(TPatternLineDelay())), "..");
  EXPECT_EQ(Utf8(DelayToText(TPatternLineDelay(0xA7))), "A7");
  // An empty effect value prints as zeros, while an empty delay prints as dots.
  EXPECT_EQ(Utf8(EffectValueToText(TPatternLineEffectValue())), "00");
  EXPECT_EQ(Utf8(EffectValueToText(TPatternLineEffectValue(0x20))), "20");
}

// Volume and panning store the pair FF when empty and print it as dots. Letters become upper case,
// and a missing second character stays zero.
TEST(PatternLineFields, CharacterPairTextsAreNormalised) {
  const struct {
    const char16_t* mText;
    const char* mPair;
  } volumes[] = {{u"40", "40"}, {u"c3", "C3"}, {u"..", "FF"}, {u"", "FF"}, {u"C", "C\0"}};
  for (const auto& c : volumes) {
    EXPECT_EQ(ParseAll(&ParseVolPanText, c.mText, 2).mValue, Pair(c.mPair))
        << Utf8(TString(c.mText));
  }
  EXPECT_EQ(ParseAll(&ParseEffectNumberText, u"0a", 2).mValue, Pair("0A"));
  EXPECT_EQ(ParseAll(&ParseEffectNumberText, u"00", 2).mValue, Pair("00"));
  // The minus sign is neither letter nor digit and becomes a zero character, while Z keeps its
  // second place.
  EXPECT_EQ(ParseAll(&ParseEffectNumberText, u"-Z", 2).mValue, MakeCharPair(0, 'Z'));

  EXPECT_EQ(Utf8(VolPanToText(TPatternLineVolPan())), "..");
  EXPECT_EQ(Utf8(VolPanToText(TPatternLineVolPan(Pair("C3")))), "C3");
  EXPECT_EQ(Utf8(EffectNumberToText(TPatternLineEffectNumber())), "00");

  EXPECT_EQ(NormalizeFieldChar(u'7'), u'7');
  EXPECT_EQ(NormalizeFieldChar(u'q'), u'Q');
  EXPECT_EQ(NormalizeFieldChar(u'#'), 0);
  EXPECT_EQ(NormalizeFieldChar(u'\u00e9'), 0);
  EXPECT_TRUE(CharPairEquals(Pair("0A"), u"0a"));
  // Case is ignored but the length is not: a text of three characters or of one never equals a
  // pair.
  EXPECT_FALSE(CharPairEquals(Pair("0A"), u"0A "));
  EXPECT_FALSE(CharPairEquals(Pair("0A"), u"0"));
  EXPECT_EQ(SetFirstCharC(Pair("40")), Pair("C0"));
}

TEST(PatternLineFields, HexAndBase36Pairs) {
  // G is held at the highest digit, giving 4 * 16 + 15, where the instrument parser lets it
  // overflow. The colon in the row after next counts as 0.
  EXPECT_EQ(ParseHexPair(Pair("4G")), 0x4F);
  EXPECT_EQ(ParseHexPair(Pair("ff")), 0xFF);
  EXPECT_EQ(ParseHexPair(Pair("A:")), 0xA0);
  EXPECT_EQ(PairText(SetHexPair(0x4F)), "4F");
  EXPECT_EQ(PairText(SetHexPair(7)), "07");

  // 1 * 36 + 35 = 71. The largest pair is ZZ, 35 * 36 + 35 = 1295.
  EXPECT_EQ(ParseBase36Pair(Pair("1Z")), 71);
  EXPECT_EQ(ParseBase36Pair(Pair("ZZ")), 1295);
  // Only upper case letters count in base 36, so the small a adds 0 and 36 remains; the
  // hexadecimal reader above does take small letters.
  EXPECT_EQ(ParseBase36Pair(Pair("1a")), 36);
  EXPECT_EQ(PairText(SetBase36Pair(71)), "1Z");
  // 1301 divides into 36 and 5. There is no digit for 36, so the first character is zero and only
  // the 5 is written.
  EXPECT_EQ(SetBase36Pair(36 * 36 + 5), MakeCharPair(0, '5'));
  EXPECT_EQ(FirstCharValue(Pair("Z3")), 35);
  EXPECT_EQ(SecondCharValue(Pair("Z3")), 3);
  // The ordinals cover both ends of the range and the step from one digit to two, between 35 and
  // 36.
  for (int ordinal : {0, 1, 35, 36, 1295}) {
    EXPECT_EQ(EffectNumberOrdinal(EffectNumberFromOrdinal(ordinal)), ordinal);
  }
}

// Index and value each become one base 36 digit, so 20 and 17 give KH. The index stops at 34,
// which is Y: index 35 gives 0 instead of Z, the first letter of the global commands. A value of
// 36 and negative numbers give 0 as well.
TEST(PatternLineFields, DeviceEffectNumbers) {
  const struct {
    int mIndex;
    int mValue;
    const char* mPair;
  } cases[] = {{35, 5, "05"}, {10, 36, "A0"}, {1, 0, "10"},  {9, 9, "99"},
               {34, 35, "YZ"}, {0, 12, "0C"}, {-1, -1, "00"}, {20, 17, "KH"}};
  for (const auto& c : cases) {
    EXPECT_EQ(PairText(MakeDeviceEffectNumber(c.mIndex, c.mValue)), c.mPair)
        << c.mIndex << " " << c.mValue;
  }
}

// Every row of the colour-class table, letter by letter.
TEST(PatternLineFields, CommandClassesOfTheNoteColumnEffects) {
  // The position in the array is the expected class number. F, H, K and Z stand in no group and
  // must give the class for none.
  const std::string groups[8] = {"CILMOT", "NPW", "ADGUV", "BEQRSY", "", "JX", "", ""};
  for (char second = 'A'; second <= 'Z'; ++second) {
    int expected = kCommandClassNone;
    for (int c = 0; c < 8; ++c) {
      if (groups[c].find(second) != std::string::npos) expected = c;
    }
    EXPECT_EQ(EffectCommandCategory(MakeCharPair('0', second)), expected) << second;
    // Behind a first Z only these six letters are commands; the others have no class.
    const bool global = std::string("BDGKLT").find(second) != std::string::npos;
    EXPECT_EQ(EffectCommandCategory(MakeCharPair('Z', second)),
              global ? kCommandClassGlobal : kCommandClassNone)
        << second;
  }
  EXPECT_EQ(EffectCommandCategory(Pair("0F")), kCommandClassNone);
  EXPECT_EQ(EffectCommandCategory(Pair("00")), kCommandClassNone);
  EXPECT_EQ(EffectCommandCategory(Pair("ZT")), kCommandClassGlobal);
  EXPECT_EQ(EffectCommandCategory(Pair("1A")), kCommandClassDevice);
  EXPECT_EQ(EffectCommandCategory(Pair("Y0")), kCommandClassDevice);
}

// Plain numbers up to 80 and the empty pair FF are class 0 in the volume column and 1 in the
// panning column, while 90 is already out of range and gives 7. J and K also differ by column: 7
// for volume, 1 for panning.
TEST(PatternLineFields, CommandClassesOfTheVolumeAndPanningSubColumns) {
  const struct {
    const char* mPair;
    int mVolume;
    int mPanning;
  } cases[] = {{"FF", 0, 1}, {"00", 0, 1}, {"80", 0, 1}, {"40", 0, 1}, {"90", 7, 7},
               {"A0", 7, 7}, {"Z0", 7, 7}, {"C3", 0, 0}, {"I1", 0, 0}, {"O2", 0, 0},
               {"J4", 7, 1}, {"K4", 7, 1}, {"D1", 2, 2}, {"G1", 2, 2}, {"U1", 2, 2},
               {"B0", 3, 3}, {"Q2", 3, 3}, {"R1", 3, 3}, {"Y0", 3, 3}, {"M1", 7, 7},
               {"F0", 7, 7}, {"E0", 7, 7}};
  for (const auto& c : cases) {
    EXPECT_EQ(VolumeColumnCategory(Pair(c.mPair)), c.mVolume) << c.mPair;
    EXPECT_EQ(PanningColumnCategory(Pair(c.mPair)), c.mPanning) << c.mPair;
  }
}

// The place of the letter matters: 0D is a slide command of the effect columns, D4 a slide of the
// volume or panning column, and neither passes for the other. M counts as MIDI for the digits 0
// and 3 but not 4. J and K are accepted only by the predicate that includes jumps.
TEST(PatternLineFields, CommandPredicates) {
  const struct {
    const char* mPair;
    bool mMidi, mSlide, mTrigger, mColumnSlide, mColumnSlideOrJump;
  } cases[] = {{"M0", true, false, false, false, false}, {"M3", true, false, false, false, false},
               {"M4", false, false, false, false, false}, {"0D", false, true, false, false, false},
               {"0U", false, true, false, false, false}, {"0C", false, false, true, false, false},
               {"0R", false, false, true, false, false}, {"D4", false, false, false, true, true},
               {"O1", false, false, false, true, true},  {"J2", false, false, false, false, true},
               {"K2", false, false, false, false, true}, {"C0", false, false, false, false, false}};
  for (const auto& c : cases) {
    const TPatternLineCharPair pair = Pair(c.mPair);
    EXPECT_EQ(IsMidiCommand(pair), c.mMidi) << c.mPair;
    EXPECT_EQ(IsSlideCommand(pair), c.mSlide) << c.mPair;
    EXPECT_EQ(IsTriggerCommand(pair), c.mTrigger) << c.mPair;
    EXPECT_EQ(IsColumnSlideCommand(pair), c.mColumnSlide) << c.mPair;
    EXPECT_EQ(IsColumnSlideOrJumpCommand(pair), c.mColumnSlideOrJump) << c.mPair;
  }
}

}  // namespace

}  // namespace velmora
