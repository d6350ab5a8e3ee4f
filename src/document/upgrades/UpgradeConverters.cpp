/*
 * Turns the stored text of one old document value into the text that the upgraded document holds.
 * The numeric converters parse the input, compute in double, float or 64-bit int, and write the
 * result through the small text helpers at the top; the others map flags, modes or words to fixed
 * texts. Some hand the input back when it does not parse, while others ignore the parse result and
 * start from a preset default. No state is kept between calls.
 */
#include "document/upgrades/UpgradeConverters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/text/ValueText.h"

namespace velmora {

namespace {

const double kOneThird = 0.3333333333333333;

// The document formats, without the shortcuts that write 0 and 1 as "0.0"
// and "1.0": converted values are written "0" and "1".
TString DoubleText(double value) {
  // Only finite values go through the number format; infinities and NaN take the general
  // conversion.
  return std::isfinite(value) ? FormatDoubleValue(value, DoubleFormatString())
                              : DoubleToString(value);
}

TString FloatText(float value) {
  return std::isfinite(value) ? FormatFloatValue(value, PreciseFloatFormatString())
                              : FloatToString(value);
}

// The cube root of x times the scale, the new scale of the time values.
TString ConvertTime(const TString& text, double scale) {
  // With the LFO delay scale of 1/4096, "512" gives 512 / 4096 = 0.125, whose cube root is 0.5.
  double x = 0.0;
  if (!StringToDouble(x, text)) {
    return text;
  }
  return DoubleText(std::pow(x * scale, kOneThird));
}

// Old documents may hold any int: results are computed wide and stay in
// the int range, so they read back as ints.
TString ClampedIntText(int64_t value) {
  return IntToString(int(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)));
}

// The logarithm to base 100 of 99 b + 1.
double LogScale(double b) { return std::log(99.0 * b + 1.0) / std::log(100.0); }

}  // namespace

TString ConvertLfoFrequency(const TString& text) {
  double x = 0.0;
  if (!StringToDouble(x, text)) {
    return text;
  }
  // Maps the old range linearly to 0..1 before the logarithmic curve: 14.0625 gives a b of about 1
  // and a result of about 1, while anything up to 0.001373291015625 ends at 0.
  double b = (x - 0.001373291015625) * 0.0711180562337902;
  if (b > 1.0) {
    b = 1.0;
  } else if (!(b >= 0.0)) {  // also NaN
    b = 0.0;
  }
  return DoubleText(LogScale(b));
}

TString ConvertAhdsrTime(const TString& text) { return ConvertTime(text, 3.255208333333333e-05); }

TString ConvertLfoDelay(const TString& text) { return ConvertTime(text, 0.000244140625); }

TString ConvertFaderTime(const TString& text) { return ConvertTime(text, 6.103515625e-05); }

TString ConvertChorusDelay(const TString& text) {
  float x = 0.0f;
  StringToFloat(x, text);
  // 40 gives sqrt(0.04) = 0.2. Zero, negative and NaN input fail the comparison and become 0, so
  // the root never sees them.
  const float result = x > 0.0f ? std::sqrt(x * 0.001f) : 0.0f;
  return FloatText(result);
}

TString ConvertCombFrequency(const TString& text) {
  float x = 0.0f;
  if (!StringToFloat(x, text)) {
    return text;
  }
  // 32 gives exactly 0, and 11037 gives a b of about 1 and so a result of about 1.
  const float b = (x - 32.0f) * 9.086779e-05f;
  if (b == 0.0f || std::isnan(b)) {
    return FloatText(0.0f);
  }
  return FloatText(float(LogScale(double(b))));
}

TString ConvertBaseNoteToTranspose(const TString& text) {
  int note = 48;
  StringToInt(note, text);
  // Note 60 becomes -12 and note 36 becomes 12. The subtraction is done in 64 bits because 48
  // minus the lowest int would overflow.
  return ClampedIntText(48 - int64_t(note));
}

TString DecrementIntText(const TString& text) {
  int n = 0;
  return StringToInt(n, text) ? ClampedIntText(int64_t(n) - 1) : text;
}

TString IncrementIntText(const TString& text) {
  int n = 0;
  return StringToInt(n, text) ? ClampedIntText(int64_t(n) + 1) : text;
}

TString ConvertMidiMappingMode(const TString& text) {
  int mode = 0;
  StringToInt(mode, text);
  switch (mode) {
    case 2:
      return u"Relative signed bit";
    case 3:
      return u"Relative bin offset";
    case 4:
      return u"Relative signed bit 2";
    case 5:
      return u"Relative two's comp";
    default:
      return u"Absolute 7 bit";
  }
}

TString ConvertIsBypassedToIsActive(const TString& text) {
  bool bypassed = true;
  StringToBool(bypassed, text);
  return BoolToString(!bypassed);
}

TString ConvertBoolToParameterValue(const TString& text) {
  bool value = false;
  if (!StringToBool(value, text)) {
    return text;
  }
  return FloatText(value ? 1.0f : 0.0f);
}

TString ConvertUseParameterByteBag(const TString& text) {
  bool useBag = true;
  StringToBool(useBag, text);
  return useBag ? u"ParameterBag" : u"VstChunk";
}

TString ConvertMappingsEnabledToPlaybackMode(const TString& text) {
  bool enabled = true;
  StringToBool(enabled, text);
  return enabled ? u"Keymap" : u"Off";
}

TString ConvertUseOldFiltersToFilterBankVersion(const TString& text) {
  bool useOld = false;
  if (!StringToBool(useOld, text)) {
    return text;
  }
  // The flag turns into a version number: true is 1, false is 2.
  return IntToString(useOld ? 1 : 2);
}

TString ConvertVstChunkToChunk(const TString& text) {
  // Only the exact word is replaced, which is also one of the two results of
  // ConvertUseParameterByteBag.
  return text == u"VstChunk" ? TString(u"Chunk") : text;
}

}  // namespace velmora
