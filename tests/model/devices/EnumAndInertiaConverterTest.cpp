/*
 * Checks how parameter values become text and text becomes values, for the converter that shows
 * named steps and the one that shows inertia as a reversed percentage. Each test builds a
 * converter, runs a table of cases through ToString or FromString with the parameter's range, and
 * then looks at display properties such as unit and range. Reads start from a marker value outside
 * the range, so a failed read that writes to its output shows up. The last test fixes the texts of
 * shared device names.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "foundation/text/ValueText.h"
#include "model/devices/ParameterConverters.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

// A name's position is its step number, and the tests count on it: "LP Moog" is 3, "LP Single" 4
// and "HP Moog" 7. Reordering the list changes the expected results.
TList<TString> FilterNames() {
  TList<TString> names;
  for (const char* name : {"LP 2x2 Pole", "LP 2 Pole", "LP Biquad", "LP Moog", "LP Single",
                           "HP 2x2 Pole", "HP 2 Pole", "HP Moog"}) {
    names.Append(Text(name));
  }
  return names;
}

TEST(EnumValueConverter, ShowsTheNameOfTheRoundedStepOrNone) {
  TPtr<TEnumValueConverter<float>> converter(new TEnumValueConverter<float>(FilterNames()));
  const float count = 8.0f;
  struct TCase {
    TRange<float> mRange;
    float mValue;
    const char* mText;
  };
  // Neither NaN nor the largest float fits an integer, and C++ leaves such a conversion undefined,
  // so these cases need a check ahead of the cast.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float huge = std::numeric_limits<float>::max();
  const std::vector<TCase> cases = {
      {{0.0f, 7.0f}, 0.0f, "LP 2x2 Pole"},
      {{0.0f, 7.0f}, 3.49f, "LP Moog"},
      {{0.0f, 7.0f}, 3.5f, "LP Single"},
      // Cut toward zero: the first name holds down to just above -1.5.
      {{0.0f, 7.0f}, -1.4f, "LP 2x2 Pole"},
      {{0.0f, 7.0f}, -1.5f, "None"},
      {{0.0f, 7.0f}, count - 0.6f, "HP Moog"},
      {{0.0f, 7.0f}, count - 0.5f, "None"},
      {{0.0f, 7.0f}, nan, "None"},
      {{0.0f, 7.0f}, huge, "None"},
      {{0.0f, 7.0f}, -huge, "None"},
      // Steps count from the range's minimum.
      {{-2.0f, 5.0f}, 1.0f, "LP Moog"},
      {{-2.0f, 5.0f}, -2.0f, "LP 2x2 Pole"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::to_string(test.mRange.mMin) + " / " + std::to_string(test.mValue));
    EXPECT_EQ(test.mText, Utf8(converter->ToString(test.mValue, test.mRange)));
  }
  // The display range counts steps from 0 to 7 and takes no parameter range, so a minimum of -2
  // plays no part in it.
  EXPECT_FLOAT_EQ(0.0f, converter->DisplayRange().mMin);
  EXPECT_FLOAT_EQ(count - 1.0f, converter->DisplayRange().mMax);
  EXPECT_FLOAT_EQ(1.0f, converter->SmallStep());
  EXPECT_FLOAT_EQ(1.0f, converter->LargeStep());
  EXPECT_TRUE(converter->Unit().IsEmpty());
}

// The whole trimmed text is tried first, ignoring case; after that the list is searched for a name
// contained in the text, with case respected. The value is the range's minimum plus the position:
// "LP Moog" at 3 reads as 1 in the range -2 to 5.
TEST(EnumValueConverter, ReadsATrimmedNameInAnyCaseThenTheFirstNameTheTextHolds) {
  TPtr<TEnumValueConverter<float>> converter(new TEnumValueConverter<float>(FilterNames()));
  struct TCase {
    TRange<float> mRange;
    const char* mText;
    bool mRead;
    float mValue;
  };
  const std::vector<TCase> cases = {
      {{0.0f, 7.0f}, " lp moog ", true, 3.0f},
      {{0.0f, 7.0f}, "\tHP MOOG", true, 7.0f},
      {{0.0f, 7.0f}, "my LP Moog filter", true, 3.0f},
      // The first name in list order, not the first in the text.
      {{0.0f, 7.0f}, "HP Moog or LP Moog", true, 3.0f},
      // Held names match as written only.
      {{0.0f, 7.0f}, "my lp moog filter", false, -9.0f},
      {{0.0f, 7.0f}, "Comb", false, -9.0f},
      {{0.0f, 7.0f}, "", false, -9.0f},
      {{-2.0f, 5.0f}, "LP Moog", true, 1.0f},
      {{-2.0f, 5.0f}, "LP 2x2 Pole", true, -2.0f},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mText);
    // Lies outside both ranges, so it can only remain if the converter left the output alone.
    float value = -9.0f;
    EXPECT_EQ(test.mRead, converter->FromString(value, Text(test.mText), test.mRange));
    EXPECT_FLOAT_EQ(test.mValue, value);
    if (test.mRead) {
      EXPECT_EQ(Utf8(converter->ToString(value, test.mRange)),
                Utf8(converter->ToString(test.mValue, test.mRange)));
    }
  }
}

// The percentage is the distance from the maximum over the width of the range, so a quarter of the
// way up shows 75. Values at or beyond an end show its word: 0 is below the minimum and reads
// "Slow", 1 is above the maximum and reads "Instant".
TEST(InertiaValueConverter, ShowsSlowAndInstantAtTheEndsAndTheReversedPercentBetween) {
  TPtr<TInertiaValueConverter<float>> converter(new TInertiaValueConverter<float>());
  const TRange<float> range{1.0f / 16384.0f, 1.0f / 128.0f};
  const float middle = (range.mMin + range.mMax) / 2.0f;
  const float quarter = range.mMin + (range.mMax - range.mMin) / 4.0f;
  struct TCase {
    float mValue;
    const char* mText;
  };
  const std::vector<TCase> cases = {
      {range.mMin, "Slow"},       {0.0f, "Slow"},     {range.mMax, "Instant"},
      {1.0f, "Instant"},          {middle, "50.000 %"}, {quarter, "75.000 %"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mValue);
    EXPECT_EQ(test.mText, Utf8(converter->ToString(test.mValue, range)));
  }

  struct TReadCase {
    const char* mText;
    bool mRead;
    float mValue;
  };
  const std::vector<TReadCase> reads = {
      {"instant", true, range.mMax},     {"SLOW", true, range.mMin},
      {"very slow", true, range.mMin},   {"50", true, middle},
      {"75 %", true, quarter},           {"fast", false, 0.5f},
  };
  for (const TReadCase& test : reads) {
    SCOPED_TRACE(test.mText);
    float value = 0.5f;
    EXPECT_EQ(test.mRead, converter->FromString(value, Text(test.mText), range));
    // The tolerance is absolute and still tight, as the whole range is less than 0.008 wide.
    EXPECT_NEAR(test.mValue, value, 1e-7f);
  }
  EXPECT_EQ("%", Utf8(converter->Unit()));
  EXPECT_FLOAT_EQ(100.0f, converter->DisplayRange().mMax);
}

TEST(SharedDeviceNames, OlderAndNewerDevicesShareTheseTexts) {
  EXPECT_EQ("Chorus", Utf8(DeviceNameStringChorus()));
  EXPECT_EQ("Flanger", Utf8(DeviceNameStringFlanger()));
  EXPECT_EQ("Phaser", Utf8(DeviceNameStringPhaser()));
  EXPECT_EQ("RingMod", Utf8(DeviceNameStringRingmod()));
  EXPECT_EQ("Gate", Utf8(DeviceNameStringGate()));
  EXPECT_EQ("LofiMat", Utf8(DeviceNameStringLofimat()));
}

}  // namespace

}  // namespace velmora
