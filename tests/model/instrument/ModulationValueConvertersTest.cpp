/*
 * Checks the converters that turn a stored model value into a display value or a text and back. A
 * test builds a converter over a display range and passes the model range with each conversion, so
 * an expected number follows from both. Parsed covers the reading direction and also checks that
 * refused text leaves the target as it was. Statement order matters in two places: the
 * milliseconds converter remembers the unit it last showed, and the beats converter follows the
 * song that the fixture creates on demand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "model/instrument/ModulationValueConverters.h"
#include "model/song/GlobalSongData.h"
#include "model/song/VelmoraSong.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

const TRange<float> kUnit{0.0f, 1.0f};
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TExponentialValueConverter<float> Exponential(const TRange<float>& display) {
  return TExponentialValueConverter<float>(display, TString(), TString(), TString(u"%.3f"),
                                           TString(u"%g"));
}

TLogarithmicValueConverter<float> Logarithmic(const TRange<float>& display) {
  return TLogarithmicValueConverter<float>(display, Text("Hz"), TString(), TString(u"%.3g"),
                                           TString(u"%g"));
}

// The text and the value it reads back as, or "no" when it does not read.
std::string Parsed(const TValueConverter<float>& converter, const char* text,
                   const TRange<float>& range, float start = -7.0f) {
  // The default start of -7 is no result the tests expect, so a value that was never written shows
  // up.
  float value = start;
  if (!converter.FromString(value, Text(text), range)) {
    EXPECT_EQ(start, value) << text;
    return "no";
  }
  char number[64];
  std::snprintf(number, sizeof number, "%g", value);
  return number;
}

class ModulationValueConverters : public ::testing::Test {
 protected:
  // A song whose engine version and ticks the beats texts read.
  TVelmoraSong& Song() {
    // Created on first use, because the beats test checks the converter without a song before it
    // asks for one.
    if (!mpSong) mpSong = new TVelmoraSong();
    return *mpSong;
  }
  TPtr<TVelmoraSong> mpSong;
};

TEST_F(ModulationValueConverters, ExponentialMapsByTheCube) {
  const auto converter = Exponential({0.0f, 60000.0f});
  // The display value is the end times the cube of the model value: 60000 * 0.5^3 = 7500. Back,
  // the cube root of 100 / 60000 gives about 0.1186.
  EXPECT_FLOAT_EQ(7500.0f, converter.ToDisplayValue(0.5f, kUnit));
  EXPECT_NEAR(0.118563f, converter.FromDisplayValue(100.0f, kUnit), 1e-6f);
  EXPECT_FLOAT_EQ(60000.0f, converter.ToDisplayValue(1.0f, kUnit));
  EXPECT_FLOAT_EQ(0.5f, converter.FromDisplayValue(7500.0f, kUnit));
  // Over another model range.
  EXPECT_FLOAT_EQ(7500.0f, converter.ToDisplayValue(5.0f, {0.0f, 10.0f}));

  // Undefined inputs give the start, never a NaN; beyond the end stays
  // beyond, for callers to clamp.
  EXPECT_EQ(0.0f, converter.ToDisplayValue(0.5f, {2.0f, 2.0f}));
  EXPECT_EQ(0.0f, converter.ToDisplayValue(kNaN, kUnit));
  EXPECT_EQ(3.0f, converter.FromDisplayValue(100.0f, {3.0f, 3.0f}));
  EXPECT_EQ(0.0f, converter.FromDisplayValue(-1.0f, kUnit));
  EXPECT_EQ(0.0f, converter.FromDisplayValue(kNaN, kUnit));
  EXPECT_EQ(0.0f, Exponential({5.0f, 5.0f}).FromDisplayValue(5.0f, kUnit));
  // Twice the end gives the cube root of 2, about 1.26: finite, but past the model range.
  const float beyond = converter.FromDisplayValue(120000.0f, kUnit);
  EXPECT_TRUE(std::isfinite(beyond));
  EXPECT_GT(beyond, 1.0f);
}

TEST_F(ModulationValueConverters, LogarithmicSpansTwoDecades) {
  const auto converter = Logarithmic({1.0f / 512.0f, 20.0f});
  EXPECT_FLOAT_EQ(1.0f / 512.0f, converter.ToDisplayValue(0.0f, kUnit));
  EXPECT_FLOAT_EQ(20.0f, converter.ToDisplayValue(1.0f, kUnit));
  // The curve is (100^x - 1) / 99 of the width: at 0.5 that is (10 - 1) / 99, about a tenth of the
  // range. Back, 2 lies 0.0999 of the way, and log10(1 + 99 * 0.0999) / 2 gives about 0.5185.
  const float width = 20.0f - 1.0f / 512.0f;
  EXPECT_FLOAT_EQ(1.0f / 512.0f + width * 9.0f / 99.0f, converter.ToDisplayValue(0.5f, kUnit));
  EXPECT_NEAR(0.518540f, converter.FromDisplayValue(2.0f, kUnit), 1e-6f);
  EXPECT_NEAR(2.0f, converter.ToDisplayValue(converter.FromDisplayValue(2.0f, kUnit), kUnit),
              1e-5f);

  EXPECT_FLOAT_EQ(1.0f / 512.0f, converter.ToDisplayValue(0.5f, {1.0f, 1.0f}));
  EXPECT_EQ(0.0f, converter.FromDisplayValue(-5.0f, kUnit));
  EXPECT_EQ(0.0f, converter.FromDisplayValue(kNaN, kUnit));
  EXPECT_EQ(0.0f, Logarithmic({2.0f, 2.0f}).FromDisplayValue(2.0f, kUnit));
  EXPECT_GT(converter.FromDisplayValue(40.0f, kUnit), 1.0f);
}

TEST_F(ModulationValueConverters, NotesShowAndReadByName) {
  const TNoteValueConverter<float> converter({0.0f, 119.0f});
  const TRange<float> notes{0.0f, 119.0f};
  // A note number is octave * 12 plus the place in the octave, so 62 = 5 * 12 + 2 is D-5. A
  // fraction is cut off, not rounded: 62.9 is still D-5. One past the last note, 120, is the
  // note-off, and -1 is the empty note.
  const std::pair<float, const char*> shown[] = {
      {0.0f, "C-0"},   {48.0f, "C-4"}, {62.0f, "D-5"},  {62.9f, "D-5"}, {119.0f, "B-9"},
      {120.0f, "OFF"}, {-1.0f, "---"}, {130.0f, "???"}, {-5.0f, "???"}, {kNaN, "???"}};
  for (const auto& [value, text] : shown) {
    EXPECT_EQ(text, Utf8(converter.ToString(value, notes))) << value;
  }
  EXPECT_EQ("120", Parsed(converter, "off", notes));
  EXPECT_EQ("120", Parsed(converter, "Note OFF", notes));
  // The note is found inside other text and in either case: the a-3 in the middle gives 3 * 12 + 9
  // = 45.
  EXPECT_EQ("45", Parsed(converter, "xa-3y", notes));
  EXPECT_EQ("38", Parsed(converter, "d-3", notes));
  EXPECT_EQ("61", Parsed(converter, "C#5", notes));
  EXPECT_EQ("no", Parsed(converter, "no note here", notes));
  EXPECT_EQ("no", Parsed(converter, "", notes));
  EXPECT_EQ(1.0f, converter.SmallStep());
  EXPECT_EQ(12.0f, converter.LargeStep());
}

TEST_F(ModulationValueConverters, IntNotesShowAndReadLikeFloatOnes) {
  const TNoteValueConverter<int> converter({0, 119});
  const TRange<int> notes{0, 119};
  EXPECT_EQ("C-4", Utf8(converter.ToString(48, notes)));
  EXPECT_EQ("OFF", Utf8(converter.ToString(120, notes)));
  EXPECT_EQ("---", Utf8(converter.ToString(-1, notes)));
  int value = -7;
  ASSERT_TRUE(converter.FromString(value, Text("c#3"), notes));
  EXPECT_EQ(37, value);
  EXPECT_EQ("C#3", Utf8(converter.ToString(value, notes)));
  ASSERT_TRUE(converter.FromString(value, Text("off"), notes));
  EXPECT_EQ(120, value);
  // Text without a note leaves the value alone.
  EXPECT_FALSE(converter.FromString(value, Text("loud"), notes));
  EXPECT_EQ(120, value);
  EXPECT_EQ(1, converter.SmallStepFor(60, notes));
  EXPECT_EQ(12, converter.LargeStepFor(60, notes));
}

TEST_F(ModulationValueConverters, MillisecondsShowSecondsFromOneSecond) {
  const TSampleModulationMsConverter converter({0.0f, 60000.0f});
  // Display values in, through the cube root.
  auto shown = [&](float ms) {
    return Utf8(converter.ToString(converter.FromDisplayValue(ms, kUnit), kUnit));
  };
  // From 1000 ms on the value is divided by 1000 and shown with four digits, so 1500 gives 1.500
  // and 12000 gives 12.00.
  EXPECT_EQ("9.5 ms", shown(9.5f));
  EXPECT_EQ("250 ms", shown(250.0f));
  EXPECT_EQ("1.500 s", shown(1500.0f));
  EXPECT_EQ("12.00 s", shown(12000.0f));
  EXPECT_EQ("0.0 ms", shown(0.0f));

  auto readMs = [&](const char* text) {
    float value = -1.0f;
    if (!converter.FromString(value, Text(text), kUnit)) return -1.0f;
    // Rounded to hundredths of a millisecond, since the way through the cube root and back is not
    // exact in float.
    return std::round(converter.ToDisplayValue(value, kUnit) * 100.0f) / 100.0f;
  };
  // A number without a unit takes the unit of the text shown last. After 250 ms a plain 2 means 2
  // ms; after 1.500 s, further down, it means 2000 ms. A written unit wins either way.
  shown(250.0f);
  EXPECT_EQ(2.0f, readMs("2"));
  EXPECT_EQ(2000.0f, readMs("2 s"));
  EXPECT_EQ(2000.0f, readMs("2S"));
  EXPECT_EQ(1500.0f, readMs("1,5 s"));
  EXPECT_EQ(2.0f, readMs("2 ms"));
  EXPECT_FALSE(converter.LastTextInSeconds());
  shown(1500.0f);
  EXPECT_TRUE(converter.LastTextInSeconds());
  EXPECT_EQ(2000.0f, readMs("2"));
  EXPECT_EQ(2.0f, readMs("2ms"));
  // A unit without a number is refused, and so are nan and inf, which strtof would accept as
  // numbers.
  for (const char* text : {"", "ms", "abc", "nan ms", "inf s"}) {
    EXPECT_EQ("no", Parsed(converter, text, kUnit)) << text;
  }
}

TEST_F(ModulationValueConverters, BeatsFollowTheEngineVersionOfTheSong) {
  const TSampleModulationBeatsConverter converter({0.0f, 30720.0f});
  const float twoBeats = converter.FromDisplayValue(512.0f, kUnit);
  // Without a song a beat is 256 units.
  EXPECT_EQ("2.000 beats", Utf8(converter.ToString(twoBeats, kUnit)));
  TGlobalSongData& data = *Song().GlobalSongData();
  data.PlaybackEngineVersion() = 3;
  EXPECT_EQ("2.000 beats", Utf8(converter.ToString(twoBeats, kUnit)));
  // 256 * 1500 / 64 is 6000 units, and 6000 / 256 = 23.4375 beats, which four digits show as
  // 23.44.
  const std::pair<float, const char*> numbers[] = {
      {256.0f * 1500.0f / 64.0f, "23.44 beats"}, {30720.0f, "120.0 beats"}, {0.0f, "0.000 beats"}};
  const TSampleModulationBeatsConverter wide({0.0f, 256.0f * 2000.0f});
  EXPECT_EQ("1500 beats",
            Utf8(wide.ToString(wide.FromDisplayValue(256.0f * 1500.0f, kUnit), kUnit)));
  for (const auto& [units, text] : numbers) {
    EXPECT_EQ(text, Utf8(converter.ToString(converter.FromDisplayValue(units, kUnit), kUnit)));
  }
  float value = 0.0f;
  ASSERT_TRUE(converter.FromString(value, Text("2"), kUnit));
  EXPECT_NEAR(twoBeats, value, 1e-6f);
  EXPECT_EQ("no", Parsed(converter, "beats", kUnit));

  // Older engines: a beat of 12 ticks per line is 128 units.
  data.PlaybackEngineVersion() = 2;
  data.TicksPerLine() = 12;
  // The same model value still stands for 512 units; only the beat got shorter, so it reads 512 /
  // 128 = 4.
  EXPECT_EQ("4.000 beats", Utf8(converter.ToString(twoBeats, kUnit)));
  ASSERT_TRUE(converter.FromString(value, Text("4"), kUnit));
  EXPECT_NEAR(twoBeats, value, 1e-6f);
}

TEST_F(ModulationValueConverters, SyncedFrequenciesShowTheirPeriod) {
  // By the formula below the ends are 1024 beats, 360 / (0.703125 / 512 * 256), and 0.1 beat, 360
  // / (14.0625 * 256): a higher model value means a shorter period.
  const TRange<float> synced{0.703125f / 512.0f, 14.0625f};
  const TSampleModulationFrequencyBeatsConverter converter(synced);
  // 360 / (f * 256): 1.40625 (2 Hz at 120 BPM) is one cycle per beat.
  const float oneBeat = converter.FromDisplayValue(1.40625f, kUnit);
  EXPECT_EQ("1.000 beats", Utf8(converter.ToString(oneBeat, kUnit)));
  float value = 0.0f;
  ASSERT_TRUE(converter.FromString(value, Text("1"), kUnit));
  EXPECT_NEAR(oneBeat, value, 1e-5f);
  // No period reads as the fastest.
  ASSERT_TRUE(converter.FromString(value, Text("0"), kUnit));
  // A period of 0 would mean dividing by zero to get the frequency, so the end of the range is
  // given instead.
  EXPECT_FLOAT_EQ(1.0f, value);
  EXPECT_EQ("no", Parsed(converter, "fast", kUnit));
  // The slowest shows a long period.
  EXPECT_EQ("1024 beats", Utf8(converter.ToString(0.0f, kUnit)));
}

}  // namespace

}  // namespace velmora
