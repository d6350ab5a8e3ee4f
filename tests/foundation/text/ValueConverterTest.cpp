/*
 * Checks the converters that turn a model value into display text and back, and that work out the
 * steps and pixel positions for controls. A converter holds a display range, and callers pass the
 * model range with each call; a value is mapped linearly from one to the other, then written with
 * prefix, number and unit, and reading goes the opposite way. The volume and pan converters
 * replace parts of this with decibels and with sides. Refused text must leave the caller's value
 * as it was, so the reading tests start from a known value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/AudioValueConverters.h"
#include "foundation/text/ValueConverter.h"

namespace velmora {

namespace {

TString Text(const char16_t* units) { return TString(units); }

const TRange<float> kUnit{0.0f, 1.0f};

// Db and Gain undo each other: a gain of 0.5 is about -6.02 dB. They let the volume tests state
// levels in decibels while the converter works on gains.
float Db(float gain) { return 20.0f * std::log10(gain); }
float Gain(float db) { return std::pow(10.0f, db / 20.0f); }

// Numbers are written with three decimals but read with a format of their own, which a test can
// replace.
TPtr<TValueConverter<float>> FloatConverter(TRange<float> display, const char16_t* unit = u"",
                                            const char16_t* prefix = u"",
                                            const char16_t* parse = u"%g") {
  return TPtr<TValueConverter<float>>(
      new TValueConverter<float>(display, Text(unit), Text(prefix), Text(u"%.3f"), Text(parse)));
}

struct TReadCase {
  const char16_t* text;
  bool ok;
  float value;  // -1 where the text is refused: the value stays as it was
};

// Reads each text into a value that starts at -1.
void ExpectReads(const TValueConverter<float>& converter, std::initializer_list<TReadCase> cases) {
  for (const TReadCase& c : cases) {
    // The value is set anew for each case, so a result left by the row before can't pass for a
    // kept or a read one.
    float value = -1.0f;
    EXPECT_EQ(converter.FromString(value, Text(c.text), kUnit), c.ok) << TString(c.text).CString();
    EXPECT_FLOAT_EQ(value, c.value) << TString(c.text).CString();
  }
}

TEST(ValueConverterTest, FloatStepsFollowTheDisplayRange) {
  struct Case {
    TRange<float> display;
    float small, large;
  } cases[] = {
      {{0.0f, 1.0f}, 0.01f, 0.1f},      {{-1.0f, 1.0f}, 0.01f, 0.1f},
      {{-100.0f, 0.0f}, 1.0f, 10.0f},   {{-24.0f, 24.0f}, 0.24f, 2.4f},
      {{0.0f, 0.4f}, 0.004f, 0.04f},    {{0.0f, 127.5f}, 1.28f, 12.8f},
  };
  for (const Case& c : cases) {
    const auto converter = FloatConverter(c.display);
    // The model range equals the display range, so the steps come back as
    // stored.
    EXPECT_FLOAT_EQ(converter->SmallStepFor(0.0f, c.display), c.small) << c.display.mMax;
    EXPECT_FLOAT_EQ(converter->LargeStepFor(0.0f, c.display), c.large) << c.display.mMax;
    EXPECT_FLOAT_EQ(converter->SmallStepDownFor(0.0f, c.display), c.small);
    EXPECT_FLOAT_EQ(converter->LargeStepDownFor(0.0f, c.display), c.large);
  }
  // Steps are converted into the model range, and set steps replace them.
  const auto percent = FloatConverter({0.0f, 100.0f}, u"%");
  // The display step is 1 of 100, which is 0.01 of the model range 0 to 1. SetSteps takes display
  // units as well, so 5 becomes 0.05.
  EXPECT_FLOAT_EQ(percent->SmallStepFor(0.3f, kUnit), 0.01f);
  percent->SetSteps(5.0f, 25.0f);
  EXPECT_FLOAT_EQ(percent->SmallStepFor(0.3f, kUnit), 0.05f);
  EXPECT_FLOAT_EQ(percent->LargeStepFor(0.3f, kUnit), 0.25f);
  // A display range without width can't step.
  EXPECT_EQ(FloatConverter({3.0f, 3.0f})->SmallStepFor(3.0f, kUnit), 0.0f);
}

TEST(ValueConverterTest, LogarithmicStepsGrowWithTheValue) {
  const auto converter = FloatConverter({0.0f, 100.0f});
  converter->SetLogarithmicSteps(true);
  // This model range is 100 wide like the display range, so steps convert one to one and only the
  // logarithmic factor shows in the results.
  const TRange<float> model{20.0f, 120.0f};
  EXPECT_FLOAT_EQ(converter->SmallStepFor(20.0f, model), 1.0f * 0.001f);
  EXPECT_FLOAT_EQ(converter->SmallStepFor(120.0f, model), 1.0f);
  // 70 lies halfway, t = 0.5. The expected factor is (100^t - 1) / 99 = 9 / 99, so the step of 10
  // shrinks to about 0.909. At the top the factor is 1, and at the bottom it would be 0, which
  // would leave a control stuck without the lower limit.
  EXPECT_FLOAT_EQ(converter->LargeStepFor(70.0f, model), 10.0f * 9.0f / 99.0f);
  // Never below a thousandth of the step, also just above the minimum.
  EXPECT_FLOAT_EQ(converter->SmallStepFor(20.0001f, model), 0.001f);
}

TEST(ValueConverterTest, LogarithmicStepsOverAFrequencyRangeSpanAThousandfold) {
  const auto converter = FloatConverter({20.0f, 20000.0f});
  converter->SetSteps(10.0f, 100.0f);
  converter->SetLogarithmicSteps(true);
  const TRange<float> hertz{20.0f, 20000.0f};
  EXPECT_FLOAT_EQ(converter->SmallStepFor(20.0f, hertz), 10.0f * 0.001f);
  EXPECT_FLOAT_EQ(converter->SmallStepFor(20000.0f, hertz), 10.0f);
  EXPECT_FLOAT_EQ(converter->LargeStepFor(20000.0f, hertz), 100.0f);
  // Switching the mode off must bring back the plain step, so the factor may not be stored in the
  // steps themselves.
  converter->SetLogarithmicSteps(false);
  EXPECT_FLOAT_EQ(converter->SmallStepFor(20.0f, hertz), 10.0f);
}

TEST(ValueConverterTest, IntStepsAreWholeNumbers) {
  TPtr<TValueConverter<int>> converter(
      new TValueConverter<int>({0, 100}, TString(), TString(), Text(u"%d"), Text(u"%d")));
  EXPECT_EQ(converter->SmallStepFor(5, {0, 100}), 1);
  EXPECT_EQ(converter->LargeStepFor(5, {0, 100}), 10);
  // 1 * 10 / 100 is cut toward zero.
  EXPECT_EQ(converter->SmallStepFor(5, {0, 10}), 0);
  EXPECT_EQ(converter->LargeStepFor(5, {0, 10}), 1);
  converter->SetLargeStep(16);
  EXPECT_EQ(converter->LargeStepFor(5, {0, 100}), 16);
  EXPECT_EQ(converter->ToString(7, {0, 10}), Text(u"70"));
  int value = 0;
  EXPECT_TRUE(converter->FromString(value, Text(u"55"), {0, 10}));
  // 55 on the display range 0 to 100 is 5.5 in the model range 0 to 10, and the fraction is cut
  // off.
  EXPECT_EQ(value, 5);
}

TEST(ValueConverterTest, TextIsPrefixNumberAndUnit) {
  struct Case {
    const char16_t *unit, *prefix;
    float value;
    const char16_t* text;
  } cases[] = {
      {u"", u"", 0.25f, u"25.000"},
      {u"dB", u"", 0.25f, u"25.000 dB"},
      {u"%", u"~", 1.0f, u"~100.000 %"},
      {u"", u"", NAN, u"NaN"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FloatConverter({0.0f, 100.0f}, c.unit, c.prefix)->ToString(c.value, kUnit),
              Text(c.text));
  }
}

TEST(ValueConverterTest, SingularUnitOnlyAtExactlyOne) {
  struct Case {
    bool singular;
    float value;
    const char16_t* text;
  } cases[] = {
      {true, 0.0f, u"0.000 beats"},   {true, 0.25f, u"1.000 beat"},
      {true, 0.5f, u"2.000 beats"},   {true, 0.2501f, u"1.000 beats"},
      {false, 0.25f, u"1.000 beats"},
  };
  for (const Case& c : cases) {
    const TPtr<TValueConverter<float>> converter = FloatConverter({0.0f, 4.0f}, u"beats");
    converter->SetSingularUnitAtOne(c.singular);
    EXPECT_EQ(converter->ToString(c.value, kUnit), Text(c.text)) << c.value;
  }
  const TPtr<TValueConverter<int>> lines(new TValueConverter<int>(
      TRange<int>{0, 16}, Text(u"lines"), Text(u""), Text(u"%d"), Text(u"%d")));
  lines->SetSingularUnitAtOne(true);
  EXPECT_EQ(lines->ToString(1, TRange<int>{0, 16}), Text(u"1 line"));
  EXPECT_EQ(lines->ToString(2, TRange<int>{0, 16}), Text(u"2 lines"));
}

TEST(ValueConverterTest, FromStringReadsDisplayUnitsAndMapsBack) {
  // Prefix and unit may be left out, the prefix is read in either case, and a comma works as the
  // decimal point. The result is not limited to the model range: 150 % gives 1.5, so a caller that
  // needs the limit has to apply it.
  ExpectReads(*FloatConverter({0.0f, 100.0f}, u"%", u"x", u"%f"), {
      {u"25", true, 0.25f},          {u"25.5 %", true, 0.255f}, {u"x12", true, 0.12f},
      {u"X12", true, 0.12f},         {u"12,5", true, 0.125f},   {u"150", true, 1.5f},
      {u"abc", false, -1.0f},        {u"", false, -1.0f},
  });
}

TEST(ValueConverterTest, DisplayAndPixelMappings) {
  const auto converter = FloatConverter({-50.0f, 50.0f});
  EXPECT_FLOAT_EQ(converter->ToDisplayValue(0.75f, kUnit), 25.0f);
  EXPECT_FLOAT_EQ(converter->FromDisplayValue(25.0f, kUnit), 0.75f);
  // Identical ranges give the value back unchanged, also outside the range.
  const TRange<float> same{-50.0f, 50.0f};
  // The comparison is exact on purpose: scaling there and back could change the last bits, so
  // equal ranges have to skip the arithmetic.
  EXPECT_EQ(converter->ToDisplayValue(1234.567f, same), 1234.567f);
  // A model range without width shows the display minimum.
  EXPECT_EQ(converter->ToDisplayValue(3.0f, {3.0f, 3.0f}), -50.0f);

  const TRange<float> model{10.0f, 20.0f};
  // 50 of 200 pixels is a quarter, and 10 + 0.25 * 10 = 12.5. Unlike text input, positions outside
  // the control are held at the ends of the model range.
  EXPECT_FLOAT_EQ(converter->PositionToValue(50.0f, 200, model), 12.5f);
  EXPECT_FLOAT_EQ(converter->PositionToValue(-5.0f, 200, model), 10.0f);
  EXPECT_FLOAT_EQ(converter->PositionToValue(500.0f, 200, model), 20.0f);
  EXPECT_FLOAT_EQ(converter->ValueToPosition(15.0f, model, 200), 100.0f);
  EXPECT_FLOAT_EQ(converter->ValueToPosition(99.0f, model, 200), 200.0f);
  EXPECT_EQ(converter->ValueToPosition(5.0f, {5.0f, 5.0f}, 200), 0.0f);
  // A difference keeps its sign and is scaled by the width only: -20 / 200 * 10 = -1. A control of
  // size 0 gives 0 instead of a division by zero.
  EXPECT_FLOAT_EQ(converter->PixelDeltaToValueDelta(-20, 200, model), -1.0f);
  EXPECT_EQ(converter->PixelDeltaToValueDelta(20, 0, model), 0.0f);
}

TEST(VolumeValueConverterTest, ShowsDecibels) {
  TPtr<TVolumeValueConverter> converter(new TVolumeValueConverter(0.0f, 1.0f));
  struct Case {
    float value;
    const char16_t* text;
  } cases[] = {
      {0.0f, u"-INF dB"},          {1.0f, u"0.000 dB"},          {0.5f, u"-6.021 dB"},
      {0.25f, u"-12.04 dB"},       {Gain(-150.0f), u"-150.0 dB"}, {Gain(-9.5f), u"-9.500 dB"},
  };
  for (const Case& c : cases) EXPECT_EQ(converter->ToString(c.value, kUnit), Text(c.text));

  converter->UseOneDecimal();
  EXPECT_EQ(converter->ToString(0.5f, kUnit), Text(u"-6.0 dB"));
  EXPECT_EQ(converter->ToString(0.25f, kUnit), Text(u"-12.0 dB"));

  // Above unity gain the display range reaches into positive decibels.
  TPtr<TVolumeValueConverter> boost(new TVolumeValueConverter(0.0f, 2.0f));
  // The model value 1 stands for a gain of 2 here, and 20 * log10(2) is 6.021.
  EXPECT_EQ(boost->ToString(1.0f, kUnit), Text(u"6.021 dB"));
}

TEST(VolumeValueConverterTest, ReadsDecibels) {
  TPtr<TVolumeValueConverter> converter(new TVolumeValueConverter(0.0f, 1.0f));
  struct Case {
    const char16_t* text;
    bool ok;
    float value;
  } cases[] = {
      {u"-inf", true, 0.0f},        {u"-INF dB", true, 0.0f},    {u"Inf", true, 0.0f},
      {u"-6", true, Gain(-6.0f)},   {u"-6 dB", true, Gain(-6.0f)}, {u"-6,5", true, Gain(-6.5f)},
      {u"0", true, 1.0f},           {u"silence", false, 0.7f},   {u"", false, 0.7f},
  };
  for (const Case& c : cases) {
    // 0.7 is the result of no readable case, so it proves that refused text wrote nothing.
    float value = 0.7f;
    EXPECT_EQ(converter->FromString(value, Text(c.text), kUnit), c.ok) << TString(c.text).CString();
    EXPECT_NEAR(value, c.value, 1e-6) << TString(c.text).CString();
  }
}

TEST(VolumeValueConverterTest, StepsDependOnTheLevel) {
  TPtr<TVolumeValueConverter> converter(new TVolumeValueConverter(0.0f, 1.0f));
  struct Case {
    float levelDb, small, large;
  } cases[] = {
      {-2.0f, 0.1f, 0.5f},   {-5.0f, 0.2f, 1.0f},   {-10.0f, 0.3f, 1.5f},
      {-20.0f, 0.5f, 2.5f},  {-40.0f, 1.0f, 5.0f},  {-60.0f, 2.0f, 10.0f},
  };
  for (const Case& c : cases) {
    const float x = Gain(c.levelDb);
    EXPECT_NEAR(Db(x + converter->SmallStepFor(x, kUnit)), c.levelDb + c.small, 1e-3) << c.levelDb;
    EXPECT_NEAR(Db(x + converter->LargeStepFor(x, kUnit)), c.levelDb + c.large, 1e-3) << c.levelDb;
    EXPECT_NEAR(Db(x - converter->SmallStepDownFor(x, kUnit)), c.levelDb - c.small, 1e-3);
    EXPECT_NEAR(Db(x - converter->LargeStepDownFor(x, kUnit)), c.levelDb - c.large, 1e-3);
  }
  // Below -96 dB every step is a fixed tiny amount of the model range.
  for (float x : {0.0f, Gain(-100.0f)}) {
    // 1.585e-5 is itself the gain of -96 dB, so one step up from silence reaches the level where
    // decibel steps begin.
    EXPECT_NEAR(converter->SmallStepFor(x, kUnit), 1.585e-5f, 1e-8f);
    EXPECT_NEAR(converter->LargeStepDownFor(x, kUnit), 1.585e-5f, 1e-8f);
  }
  // Dragging stays linear in the model range.
  EXPECT_FLOAT_EQ(converter->PositionToValue(25.0f, 100, kUnit), 0.25f);
  EXPECT_FLOAT_EQ(converter->ValueToPosition(0.5f, kUnit, 100), 50.0f);
}

TEST(PanValueConverterTest, ShowsSides) {
  TPtr<TPanValueConverter> converter(new TPanValueConverter());
  struct Case {
    float value;
    const char16_t* text;
  } cases[] = {
      {0.0f, u"50 L"},    {1.0f, u"50 R"},  {0.5f, u"Center"}, {0.504f, u"0 R"},
      {0.75f, u"25 R"},   {0.3f, u"20 L"},  {0.496f, u"0 L"},  {NAN, u"Center"},
  };
  for (const Case& c : cases) EXPECT_EQ(converter->ToString(c.value, kUnit), Text(c.text)) << c.value;
  EXPECT_FLOAT_EQ(converter->SmallStepFor(0.5f, kUnit), 0.01f);
  EXPECT_FLOAT_EQ(converter->LargeStepFor(0.5f, kUnit), 0.1f);
}

TEST(PanValueConverterTest, ReadsSides) {
  TPtr<TPanValueConverter> converter(new TPanValueConverter());
  // A number needs its side, since 20 alone could mean either; only 0 does without. The side
  // letter is read in either case, but "Center" must match exactly. Again the range is no limit:
  // 80 R gives 0.5 + 0.8 = 1.3.
  ExpectReads(*converter, {
      {u"Center", true, 0.5f}, {u"0", true, 0.5f},     {u" 0 ", true, 0.5f},
      {u"20 R", true, 0.7f},   {u"20l", true, 0.3f},   {u"80 R", true, 1.3f},
      {u"20", false, -1.0f},   {u"center", false, -1.0f}, {u"L", false, -1.0f},
      {u"", false, -1.0f},
  });
}

}  // namespace

}  // namespace velmora
