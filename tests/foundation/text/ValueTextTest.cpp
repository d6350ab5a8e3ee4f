/*
 * Checks that numbers and booleans turn into text and back under printf- and scanf-style formats,
 * and which formats and inputs are refused. Most tests are tables: a writer's result is compared
 * with the expected string, which is empty for a refused format, and a reader gets a preset
 * variable that a refused read must leave alone. Other tests create the shared constants
 * themselves to compare buffer addresses and allocation counts, or switch the process locale. Each
 * InitStringConstants is paired with ShutdownStringConstants, since the constants outlive a test
 * otherwise and later ones count on their absence.
 */
#include <gtest/gtest.h>

#include "StringPrinting.h"

#include <locale.h>

#include <cmath>
#include <limits>

#include "foundation/text/ValueText.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

// Runs each test with and without the shared constants: the results must be
// the same, only the speed differs.
class ValueTextTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) InitStringConstants();
  }
  void TearDown() override {
    if (GetParam()) ShutdownStringConstants();
  }
};

// testing::Bool() supplies false and true; the lambda turns the flag into a readable suffix, as in
// FloatsToText/WithConstants.
INSTANTIATE_TEST_SUITE_P(Constants, ValueTextTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithConstants" : "WithoutConstants";
                         });

// Preset before a read. No text in the table parses to it, so finding it afterwards shows that the
// failed read wrote nothing.
constexpr float kUnchanged = 12345.0f;

TEST_P(ValueTextTest, FloatsToText) {
  struct Case { float value; const char16_t* format; const char16_t* expected; };
  // With %.9lg a whole value keeps one decimal, so 1.0f gives 1.0, while %g gives 3 for 3.0f.
  // Negative zero loses its sign. Nine digits show 0.1f as 0.100000001 because the nearest float
  // lies slightly above 0.1.
  const Case cases[] = {
      {0.5f, u"%.9lg", u"0.5"},
      {0.0f, u"%.9lg", u"0.0"},
      {-0.0f, u"%.9lg", u"0.0"},
      {1.0f, u"%.9lg", u"1.0"},
      {0.25f, u"%.9lg", u"0.25"},
      {0.1f, u"%.9lg", u"0.100000001"},
      {-12.04f, u"%.2f", u"-12.04"},
      {-150.0f, u"%.1f dB", u"-150.0 dB"},
      {3.0f, u"%g", u"3"},
      {2.5f, u"%Lf", u"2.500000"},  // a long double modifier cannot misread the value
      {std::numeric_limits<float>::quiet_NaN(), u"%.9lg", u"NaN"},
      {std::numeric_limits<float>::infinity(), u"%g", u"INF"},
      {-std::numeric_limits<float>::infinity(), u"%g", u"-INF"},
      {1.0f, u"%d", u""},    // a conversion that does not fit is refused
      {1.0f, u"%s", u""},
      {1.0f, u"%f%f", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FloatToString(c.value, c.format), TString(c.expected)) << c.value;
  }
  EXPECT_EQ(FloatToString(0.5f), u"0.5");
  // The default for doubles writes seventeen significant digits, which is why the trailing 1
  // appears.
  EXPECT_EQ(DoubleToString(0.1), u"0.10000000000000001");
  EXPECT_EQ(DoubleToString(1.0), u"1.0");
  EXPECT_EQ(DoubleToString(std::nan("")), u"NaN");
}

TEST_P(ValueTextTest, TextToFloats) {
  struct Case { const char16_t* text; const char16_t* format; bool ok; float expected; };
  const float inf = std::numeric_limits<float>::infinity();
  // A comma counts as a decimal separator, and leading blanks and a trailing unit are tolerated,
  // but a lone sign is no number.
  const Case cases[] = {
      {u"0.5", u"%.9lg", true, 0.5f},
      {u"1.0", u"%.9lg", true, 1.0f},
      {u"0.0", u"%g", true, 0.0f},
      {u"-inf", u"%g", true, -inf},
      {u"-INFINITY", u"%g", true, -inf},
      {u"Infinity", u"%g", true, inf},
      {u"1,25", u"%g", true, 1.25f},
      {u" 2.5 dB", u"%f", true, 2.5f},
      {u"3e2", u"%g", true, 300.0f},
      {u"7abc", u"%g", true, 7.0f},  // a valid start suffices
      {u"abc", u"%g", false, kUnchanged},
      {u"", u"%g", false, kUnchanged},
      {u"-", u"%g", false, kUnchanged},
      {u"1.5", u"%d", false, kUnchanged},
  };
  for (const Case& c : cases) {
    // Preset anew for each row, so that a refused row can't pass or fail on the result of the row
    // before.
    float value = kUnchanged;
    EXPECT_EQ(StringToFloat(value, c.text, c.format), c.ok) << TString(c.text).CString();
    EXPECT_EQ(value, c.expected) << TString(c.text).CString();
  }
  // NaN is unequal even to itself, so it can't be a row in the table above, which compares with
  // EXPECT_EQ.
  float nan = 0;
  EXPECT_TRUE(StringToFloat(nan, u"nan"));
  EXPECT_TRUE(std::isnan(nan));

  double d = 0;
  EXPECT_TRUE(StringToDouble(d, u"0.10000000000000001", DoubleFormatString()));
  EXPECT_EQ(d, 0.1);
  EXPECT_TRUE(StringToDouble(d, u"2,75"));
  EXPECT_EQ(d, 2.75);
  // A refused read keeps the last good value, here 2.75.
  EXPECT_FALSE(StringToDouble(d, u"x"));
  EXPECT_EQ(d, 2.75);
}

TEST_P(ValueTextTest, FloatsSurviveTheRoundTrip) {
  const float values[] = {0.1f, 1e-30f, 3.4028235e38f, -7.25f, 1.0f / 3.0f, 0.5f, 0.0f};
  for (float value : values) {
    float read = kUnchanged;
    // Nine significant digits identify any float and seventeen any double, so exact equality is
    // the right check. With the six digits of %g, 1/3 would come back as 0.333333 and fail.
    EXPECT_TRUE(StringToFloat(read, FloatToString(value), PreciseFloatFormatString()));
    EXPECT_EQ(read, value);
  }
  const double doubles[] = {0.1, 1e-300, 1.0 / 3.0, -123456789.123456789};
  for (double value : doubles) {
    double read = 0;
    EXPECT_TRUE(StringToDouble(read, DoubleToString(value), DoubleFormatString()));
    EXPECT_EQ(read, value);
  }
}

TEST_P(ValueTextTest, Integers) {
  struct WriteCase { int value; const char16_t* format; const char16_t* expected; };
  // %x shows the bit pattern, so -1 gives eight f digits. %n and %*d are refused because the first
  // writes through a pointer and the second consumes a further argument.
  const WriteCase writes[] = {
      {-1, u"%d", u"-1"}, {0, u"%d", u"0"},       {1, u"%d", u"1"},
      {42, u"%d", u"42"}, {7, u"%02d", u"07"},    {2015, u"%04d", u"2015"},
      {-1, u"%x", u"ffffffff"}, {255, u"%X", u"FF"}, {5, u"%lld", u"5"},
      {5, u"%hd", u"5"},  {5, u"%d%%", u"5%"},   {5, u"%s", u""},
      {5, u"%n", u""},    {5, u"%*d", u""},
  };
  for (const WriteCase& c : writes)
    EXPECT_EQ(IntToString(c.value, c.format), TString(c.expected)) << c.value;
  // The format has no l modifier, so 32 bits are shown: -2 gives fffffffe even where long has 64
  // bits.
  EXPECT_EQ(LongToString(-2, u"%x"), u"fffffffe");
  EXPECT_EQ(UIntToString(4000000000u), u"4000000000");
  EXPECT_EQ(ULongToString(1), u"1");
  EXPECT_EQ(Int8ToString(-5), u"-5");
  EXPECT_EQ(Int16ToString(-300), u"-300");
  EXPECT_EQ(UInt16ToString(65535), u"65535");
  EXPECT_EQ(BoolToString(true), u"true");
  EXPECT_EQ(BoolToString(false), u"false");

  struct ReadCase { const char16_t* text; const char16_t* format; bool ok; int expected; };
  // Hexadecimal input goes by bit pattern: ffffffff fills 32 bits and gives -1, while 100000000
  // needs a 33rd bit and is refused. Decimal 4294967297 is 2^32 + 1, so merely cutting it to 32
  // bits would return 1.
  const ReadCase reads[] = {
      {u"-1", u"%d", true, -1}, {u"0", u"%d", true, 0},    {u"1", u"%d", true, 1},
      {u" 42", u"%d", true, 42}, {u"12px", u"%d", true, 12}, {u"ff", u"%x", true, 255},
      {u"x", u"%d", false, 99}, {u"", u"%d", false, 99},    {u"3", u"%s", false, 99},
      {u"3", u"%f", false, 99},
      // Beyond the int range: refused, never wrapped.
      {u"2147483647", u"%d", true, 2147483647}, {u"-2147483648", u"%d", true, INT32_MIN},
      {u"2147483648", u"%d", false, 99},        {u"-2147483649", u"%d", false, 99},
      {u"4294967297", u"%d", false, 99},        {u"99999999999999999999", u"%d", false, 99},
      {u"ffffffff", u"%x", true, -1},           {u"100000000", u"%x", false, 99},
  };
  for (const ReadCase& c : reads) {
    int value = 99;
    EXPECT_EQ(StringToInt(value, c.text, c.format), c.ok) << TString(c.text).CString();
    EXPECT_EQ(value, c.expected) << TString(c.text).CString();
  }
  unsigned u = 7;
  EXPECT_TRUE(StringToUInt(u, u"4000000000"));
  EXPECT_EQ(u, 4000000000u);
  // These are 2^32 and 2^64, one past the 32-bit and 64-bit ranges; cut to 32 bits, both would
  // become 0.
  EXPECT_FALSE(StringToUInt(u, u"4294967296"));
  EXPECT_FALSE(StringToUInt(u, u"18446744073709551616"));
  EXPECT_EQ(u, 4000000000u);
  EXPECT_TRUE(StringToUInt(u, u"-1"));  // scanf's unsigned negation
  EXPECT_EQ(u, 4294967295u);
  int8_t i8 = 0;
  EXPECT_TRUE(StringToInt8(i8, u"-100"));
  EXPECT_EQ(i8, -100);
  int16_t i16 = 0;
  EXPECT_TRUE(StringToInt16(i16, u"-3000"));
  EXPECT_EQ(i16, -3000);
  // One past the int range. Cutting it to 16 bits would store 0, so the unchanged -3000 shows the
  // refusal.
  EXPECT_FALSE(StringToInt16(i16, u"2147483648"));
  EXPECT_EQ(i16, -3000);
  // The OrZero forms report failure as zero, so a caller can't tell it from a real 0.
  EXPECT_EQ(StringToIntOrZero(u"nope"), 0);
  EXPECT_EQ(StringToIntOrZero(u"17"), 17);
  EXPECT_EQ(StringToFloatOrZero(u"nope"), 0.0f);
  TString copy;
  EXPECT_TRUE(StringToString(copy, u"abc"));
  EXPECT_EQ(copy, u"abc");
}

TEST_P(ValueTextTest, Booleans) {
  struct Case { const char16_t* text; bool ok; bool expected; };
  // The whole text must match: a leading blank is refused here, though the number readers skip it.
  const Case cases[] = {
      {u"true", true, true},   {u"YES", true, true},    {u"Yes", true, true},
      {u"yes", true, true},    {u"TRUE", true, true},   {u"1", true, true},
      {u"false", true, false}, {u"NO", true, false},    {u"no", true, false},
      {u"0", true, false},     {u"on", false, true},    {u"", false, true},
      {u"2", false, true},     {u" true", false, true},
  };
  for (const Case& c : cases) {
    // Starts as true, so the refused rows expect true and would expose a reader that clears its
    // output on failure.
    bool value = true;
    EXPECT_EQ(StringToBool(value, c.text), c.ok) << TString(c.text).CString();
    EXPECT_EQ(value, c.expected) << TString(c.text).CString();
  }
}

TEST_P(ValueTextTest, DefaultFormats) {
  EXPECT_EQ(IntFormatString(), u"%d");
  EXPECT_EQ(UIntFormatString(), u"%u");
  EXPECT_EQ(LongFormatString(), u"%ld");
  EXPECT_EQ(ULongFormatString(), u"%lu");
  EXPECT_EQ(FloatFormatString(), u"%g");
  EXPECT_EQ(PreciseFloatFormatString(), u"%.9lg");
  EXPECT_EQ(DoubleFormatString(), u"%.17lg");
  // In a scan format the l matters: %lg stores a double, %g a float. In printing it changes
  // nothing.
  EXPECT_EQ(DefaultDoubleScanFormat(), u"%lg");
  EXPECT_EQ(DefaultFloatDisplayFormat(), u"%.3f");
}

TEST(ValueTextConstantsTest, CommonValuesShareOneBuffer) {
  InitStringConstants();
  // Compares addresses, not text. Both temporaries live until the comparison ends, so equal
  // addresses mean one shared buffer and not memory used twice in turn.
  EXPECT_EQ(IntToString(0).Chars(), IntToString(0).Chars());
  EXPECT_EQ(FloatToString(0.5f).Chars(), FloatToString(0.5f).Chars());
  EXPECT_EQ(BoolToString(true).Chars(), BoolToString(true).Chars());
  ShutdownStringConstants();
}

// Readers take the scan format anew for every number: while the constants
// exist that must cost no allocation, and outside them it still reads.
TEST(ValueTextConstantsTest, DoubleScanFormatSharesTheConstantWhileItExists) {
  const uint64_t before = AllocationCounter::ThreadCount();
  EXPECT_EQ(DefaultDoubleScanFormat(), u"%lg");
  EXPECT_GT(AllocationCounter::ThreadCount(), before);

  InitStringConstants();
  const TString held = DefaultDoubleScanFormat();
  // Counted once held exists, so that only the copy made and dropped in the block below can raise
  // the number.
  const uint64_t shared = AllocationCounter::ThreadCount();
  {
    const TString copy = DefaultDoubleScanFormat();
    EXPECT_EQ(copy.Chars(), held.Chars());
  }
  EXPECT_EQ(AllocationCounter::ThreadCount(), shared);
  EXPECT_EQ(held, u"%lg");
  double value = 0.0;
  EXPECT_TRUE(StringToDouble(value, TString(u"2.5"), DefaultDoubleScanFormat()));
  EXPECT_EQ(value, 2.5);
  EXPECT_TRUE(StringToDouble(value, TString(u"1e3"), DefaultDoubleScanFormat()));
  EXPECT_EQ(value, 1000.0);
  ShutdownStringConstants();

  // The constant is gone: a new string again, and the held copy lives on.
  const uint64_t after = AllocationCounter::ThreadCount();
  const TString fresh = DefaultDoubleScanFormat();
  EXPECT_GT(AllocationCounter::ThreadCount(), after);
  // The held string still keeps the old buffer alive, so the new one can't happen to get the same
  // address.
  EXPECT_NE(fresh.Chars(), held.Chars());
  EXPECT_EQ(fresh, u"%lg");
  EXPECT_EQ(held, u"%lg");
}

TEST(ValueTextLocaleTest, NumbersIgnoreTheProcessDecimalComma) {
  // A host may switch the process to a locale with a decimal comma.
  const char* locales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "C.UTF-8"};
  const char* previous = setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string that the pointer refers to.
  const std::string saved = previous ? previous : "C";
  bool switched = false;
  for (const char* name : locales) {
    // For a locale that isn't installed setlocale returns null and changes nothing, so the next
    // name is tried.
    if (setlocale(LC_NUMERIC, name)) {
      switched = true;
      break;
    }
  }
  EXPECT_EQ(FloatToString(2.5f, u"%.2f"), u"2.50");
  float value = 0;
  EXPECT_TRUE(StringToFloat(value, u"2.25"));
  EXPECT_EQ(value, 2.25f);
  EXPECT_TRUE(StringToFloat(value, u"3,5"));
  EXPECT_EQ(value, 3.5f);
  // The locale belongs to the whole process; left switched, it would carry over into later tests.
  setlocale(LC_NUMERIC, saved.c_str());
  if (!switched) GTEST_LOG_(INFO) << "no locale with a decimal comma installed";
}

}  // namespace
}  // namespace velmora
