/*
 * Converts model values to display text and back, for volumes in decibels and for panning
 * positions, and works out volume steps. A volume step starts from the level of the current value,
 * takes a decibel step suited to that level and returns the difference in model units, not the new
 * value. Parsing returns false for text it can't read and then leaves the value unchanged.
 */
#include "foundation/text/AudioValueConverters.h"

#include <cmath>

#include "foundation/math/Numeric.h"
#include "foundation/text/ValueText.h"

namespace velmora {

namespace {

// Below this level every step is the same tiny amount of the model range.
constexpr float kLowestSteppedDb = -96.0f;

// Rounds a panning amount to whole percent; saturates instead of
// overflowing for absurd values.
int PanPercent(float amount) {
  // Adding 0.5 before floor rounds to the nearest percent: 0.257 gives 26.2 and so 26. The cap
  // comes before the cast because converting a double too large for int is undefined.
  const double percent = std::floor((double)amount * 100.0 + 0.5);
  return (int)std::fmin(percent, 1e9);
}

}  // namespace

// A limit itself belongs to the coarser side: exactly -3 dB steps by 0.2, and -40 dB by 1.
float VolumeStepDb(float levelDb) {
  if (levelDb > -3.0f) return 0.1f;
  if (levelDb > -9.0f) return 0.2f;
  if (levelDb > -16.0f) return 0.3f;
  if (levelDb > -32.0f) return 0.5f;
  if (levelDb > -48.0f) return 1.0f;
  return 2.0f;
}

float VolumeBigStepDb(float levelDb) { return VolumeStepDb(levelDb) * 5.0f; }

TVolumeValueConverter::TVolumeValueConverter(float minimumGain, float maximumGain)
    : TValueConverter<float>(TRange<float>{LinearToDb(minimumGain), LinearToDb(maximumGain)},
                             TString(u"dB"), TString(), DefaultFloatDisplayFormat(),
                             FloatFormatString()) {}

float TVolumeValueConverter::StepUp(float value, const TRange<float>& range, float stepDb) const {
  const float level = RangeToDbByGain(value, range, mDisplayRange);
  // The negated comparison also catches a level that is not a number, which would otherwise turn
  // the step into one too.
  if (!(level >= kLowestSteppedDb)) return DbToLinear(kLowestSteppedDb);
  return DbToRangeByGain(level + stepDb, range, mDisplayRange) - value;
}

float TVolumeValueConverter::StepDown(float value, const TRange<float>& range,
                                      float stepDb) const {
  const float level = RangeToDbByGain(value, range, mDisplayRange);
  if (!(level >= kLowestSteppedDb)) return DbToLinear(kLowestSteppedDb);
  return value - DbToRangeByGain(level - stepDb, range, mDisplayRange);
}

float TVolumeValueConverter::SmallStepFor(float value, const TRange<float>& range) const {
  return StepUp(value, range, VolumeStepDb(RangeToDbByGain(value, range, mDisplayRange)));
}

float TVolumeValueConverter::SmallStepDownFor(float value, const TRange<float>& range) const {
  return StepDown(value, range, VolumeStepDb(RangeToDbByGain(value, range, mDisplayRange)));
}

float TVolumeValueConverter::LargeStepFor(float value, const TRange<float>& range) const {
  return StepUp(value, range, VolumeBigStepDb(RangeToDbByGain(value, range, mDisplayRange)));
}

float TVolumeValueConverter::LargeStepDownFor(float value, const TRange<float>& range) const {
  return StepDown(value, range, VolumeBigStepDb(RangeToDbByGain(value, range, mDisplayRange)));
}

TString TVolumeValueConverter::ToString(float value, const TRange<float>& range) const {
  const float level = RangeToDbByGain(value, range, mDisplayRange);
  TString text;
  // This level shows as "-INF" without the prefix; the unit is still added below.
  if (level == -200.0f) {
    text = TString(u"-INF");
  } else {
    int decimals = mDecimals;
    if (decimals < 0) {
      const float magnitude = std::fabs(level);
      // Larger levels get fewer decimals: -6.021, -24.08 and -120.4.
      decimals = magnitude > 100.0f ? 1 : (magnitude > 10.0f ? 2 : 3);
    }
    TString format(u"%.");
    format.Append(IntToString(decimals));
    format.AppendChar(u'f');
    text = mPrefix;
    text.Append(FloatToString(level, format));
  }
  AppendUnit(text);
  return text;
}

bool TVolumeValueConverter::FromString(float& value, const TString& text,
                                       const TRange<float>& range) const {
  // Tested before the number is parsed, because "-INF" holds no digits to read.
  if (text.ContainsNoCase(TString(u"INF"))) {
    value = 0.0f;
    return true;
  }
  float levelDb = 0.0f;
  if (!StringToFloat(levelDb, text, TString(u"%f"))) return false;
  value = DbToRangeByGain(levelDb, range, mDisplayRange);
  return true;
}

TPanValueConverter::TPanValueConverter()
    : TValueConverter<float>(TRange<float>{0.0f, 100.0f}, TString(), TString(),
                             DefaultFloatDisplayFormat(), FloatFormatString()) {
  SetSteps(1.0f, 10.0f);
}

TString TPanValueConverter::ToString(float value, const TRange<float>& range) const {
  if (value > 0.5f) return IntToString(PanPercent(value - 0.5f)) + u" R";
  if (value < 0.5f) return IntToString(PanPercent(0.5f - value)) + u" L";
  // Also not-a-number, which has no side.
  return TString(u"Center");
}

bool TPanValueConverter::FromString(float& value, const TString& text,
                                    const TRange<float>& range) const {
  TString trimmed = text;
  trimmed.Trim();
  // "Center" has to be tested first: it contains an "r" and would otherwise be taken for a
  // position on the right.
  if (text.Contains(TString(u"Center")) || trimmed == u"0") {
    value = 0.5f;
    return true;
  }
  const bool right = text.ContainsNoCase(TString(u"r"));
  if (!right && !text.ContainsNoCase(TString(u"l"))) return false;
  int percent = 0;
  if (!StringToInt(percent, text)) return false;
  value = right ? (float)percent * 0.01f + 0.5f : 0.5f - (float)percent * 0.01f;
  return true;
}

}  // namespace velmora
