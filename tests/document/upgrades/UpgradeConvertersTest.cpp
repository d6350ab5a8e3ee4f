/*
 * Runs a table of text converters, each a function from an old document's text to the text a newer
 * document holds, and compares the answers exactly. The rows cover scaling, clamping, enum names
 * and booleans, and for many converters also a text that can't be read. What such a text gives
 * differs by converter: some hand it back unchanged, others answer a fixed default. A new
 * converter or edge case needs just another row.
 */
#include <gtest/gtest.h>

#include <string>

#include "document/upgrades/UpgradeConverters.h"

namespace velmora {

namespace {

struct TConverterCase {
  const char* mName;
  // A plain function pointer, so a converter fits the table only if it is a free or static
  // function with this signature and needs no other state.
  TString (*mConvert)(const TString&);
  const char16_t* mOld;
  // Compared as text, not as a number: "0.5" and "0.50" would differ, so digits and rounding are
  // part of the expectation.
  const char* mNew;
};

// Fills the first two members at once, the stringized name and the function itself, so mName can't
// drift from mConvert. It relies on those two being declared first and in this order.
#define CONVERTER(f) #f, f

// The time rows show the curves. 3840 of 30720 is 1/8 and gives the cube root 0.5, while 250 of
// 1000 is 1/4 and gives the square root 0.5. Handling outside the range differs: an LFO frequency
// of 100 is held at 1, but a comb frequency of 20 runs on below 0. A base note n becomes 48 - n,
// so 60 gives -12, and -2147483648 would give 2147483696 and is held at 2147483647.
const TConverterCase kCases[] = {
    {CONVERTER(ConvertLfoFrequency), u"0.001373291015625", "0"},
    {CONVERTER(ConvertLfoFrequency), u"14.0625", "1"},
    {CONVERTER(ConvertLfoFrequency), u"100", "1"},
    {CONVERTER(ConvertLfoFrequency), u"0", "0"},
    {CONVERTER(ConvertLfoFrequency), u"NaN", "0"},
    {CONVERTER(ConvertLfoFrequency), u"7,03125", "0.85162490016545767"},
    {CONVERTER(ConvertLfoFrequency), u"fast", "fast"},
    {CONVERTER(ConvertAhdsrTime), u"30720", "1"},
    {CONVERTER(ConvertAhdsrTime), u"0", "0"},
    {CONVERTER(ConvertAhdsrTime), u"3840", "0.5"},
    {CONVERTER(ConvertAhdsrTime), u"-1", "NaN"},
    {CONVERTER(ConvertAhdsrTime), u"", ""},
    {CONVERTER(ConvertLfoDelay), u"4096", "1"},
    {CONVERTER(ConvertLfoDelay), u"512", "0.5"},
    {CONVERTER(ConvertLfoDelay), u"x", "x"},
    {CONVERTER(ConvertFaderTime), u"16384", "1"},
    {CONVERTER(ConvertFaderTime), u"2048", "0.5"},
    {CONVERTER(ConvertFaderTime), u"x", "x"},
    {CONVERTER(ConvertChorusDelay), u"1000", "1"},
    {CONVERTER(ConvertChorusDelay), u"250", "0.5"},
    {CONVERTER(ConvertChorusDelay), u"-5", "0"},
    {CONVERTER(ConvertChorusDelay), u"long", "0"},
    {CONVERTER(ConvertCombFrequency), u"32", "0"},
    {CONVERTER(ConvertCombFrequency), u"11037", "1"},
    {CONVERTER(ConvertCombFrequency), u"20", "-0.0248056278"},
    {CONVERTER(ConvertCombFrequency), u"high", "high"},
    {CONVERTER(ConvertBaseNoteToTranspose), u"48", "0"},
    {CONVERTER(ConvertBaseNoteToTranspose), u"60", "-12"},
    {CONVERTER(ConvertBaseNoteToTranspose), u"C-4", "0"},
    {CONVERTER(DecrementIntText), u"1", "0"},
    {CONVERTER(DecrementIntText), u"-1", "-2"},
    {CONVERTER(DecrementIntText), u"all", "all"},
    {CONVERTER(IncrementIntText), u"0", "1"},
    {CONVERTER(IncrementIntText), u"x", "x"},
    // Extreme numbers of old documents: computed wide, kept in the int range.
    {CONVERTER(ConvertBaseNoteToTranspose), u"-2147483648", "2147483647"},
    {CONVERTER(ConvertBaseNoteToTranspose), u"-2147483599", "2147483647"},
    {CONVERTER(ConvertBaseNoteToTranspose), u"2147483647", "-2147483599"},
    {CONVERTER(DecrementIntText), u"-2147483648", "-2147483648"},
    {CONVERTER(DecrementIntText), u"2147483647", "2147483646"},
    {CONVERTER(IncrementIntText), u"2147483647", "2147483647"},
    {CONVERTER(IncrementIntText), u"-2147483648", "-2147483647"},
    // Beyond the int range the text is no int.
    {CONVERTER(DecrementIntText), u"2147483648", "2147483648"},
    {CONVERTER(ConvertBaseNoteToTranspose), u"4294967344", "0"},
    {CONVERTER(ConvertMidiMappingMode), u"0", "Absolute 7 bit"},
    {CONVERTER(ConvertMidiMappingMode), u"1", "Absolute 7 bit"},
    {CONVERTER(ConvertMidiMappingMode), u"2", "Relative signed bit"},
    {CONVERTER(ConvertMidiMappingMode), u"3", "Relative bin offset"},
    {CONVERTER(ConvertMidiMappingMode), u"4", "Relative signed bit 2"},
    {CONVERTER(ConvertMidiMappingMode), u"5", "Relative two's comp"},
    {CONVERTER(ConvertMidiMappingMode), u"6", "Absolute 7 bit"},
    {CONVERTER(ConvertMidiMappingMode), u"-3", "Absolute 7 bit"},
    {CONVERTER(ConvertMidiMappingMode), u"mode", "Absolute 7 bit"},
    {CONVERTER(ConvertIsBypassedToIsActive), u"true", "false"},
    {CONVERTER(ConvertIsBypassedToIsActive), u"false", "true"},
    {CONVERTER(ConvertIsBypassedToIsActive), u"maybe", "false"},
    {CONVERTER(ConvertBoolToParameterValue), u"true", "1"},
    {CONVERTER(ConvertBoolToParameterValue), u"NO", "0"},
    {CONVERTER(ConvertBoolToParameterValue), u"maybe", "maybe"},
    {CONVERTER(ConvertUseParameterByteBag), u"true", "ParameterBag"},
    {CONVERTER(ConvertUseParameterByteBag), u"false", "VstChunk"},
    {CONVERTER(ConvertUseParameterByteBag), u"maybe", "ParameterBag"},
    {CONVERTER(ConvertMappingsEnabledToPlaybackMode), u"true", "Keymap"},
    {CONVERTER(ConvertMappingsEnabledToPlaybackMode), u"0", "Off"},
    {CONVERTER(ConvertMappingsEnabledToPlaybackMode), u"maybe", "Keymap"},
    {CONVERTER(ConvertUseOldFiltersToFilterBankVersion), u"true", "1"},
    {CONVERTER(ConvertUseOldFiltersToFilterBankVersion), u"false", "2"},
    {CONVERTER(ConvertUseOldFiltersToFilterBankVersion), u"maybe", "maybe"},
    {CONVERTER(ConvertVstChunkToChunk), u"VstChunk", "Chunk"},
    {CONVERTER(ConvertVstChunkToChunk), u"vstchunk", "vstchunk"},
    {CONVERTER(ConvertVstChunkToChunk), u"ParameterBag", "ParameterBag"},
};

#undef CONVERTER

TEST(UpgradeConverterTest, ConvertsOldTextsToNewTexts) {
  for (const TConverterCase& c : kCases) {
    // The std::string on the left makes this compare contents; two char pointers would compare
    // addresses. The streamed name and input tell which row failed, and EXPECT lets the remaining
    // rows run.
    EXPECT_EQ(std::string(c.mConvert(c.mOld).CString(kStringEncodingUtf8)), c.mNew)
        << c.mName << "(\"" << TString(c.mOld).CString(kStringEncodingUtf8) << "\")";
  }
}

}  // namespace

}  // namespace velmora
