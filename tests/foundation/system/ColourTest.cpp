/*
 * Checks the integer colour type: its conversions to and from float RGB and HSV, its arithmetic,
 * its text form and the brightness curve. Channels are plain integers that may lie outside 0 to
 * 255; some operations keep such values and others clamp them, and the tables pin down which. Hue
 * is a fraction of a full turn, not degrees.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/system/Colour.h"

namespace velmora {

namespace {

TString Text(const char16_t* units) { return TString(units); }

TEST(ColourTest, FloatRgbRoundsHalvesAwayFromZeroWithoutClamping) {
  struct Case {
    float in;
    int out;
  } cases[] = {{0.5f, 128}, {1.2f, 306}, {0.0f, 0}, {1.0f, 255}, {-0.5f, -128}, {0.25f, 64}};
  // Channels are scaled by 255: 0.5 gives 127.5 and rounds to 128, -0.5 rounds to -128, and 1.2
  // gives 306, which is kept.
  for (const Case& c : cases) {
    EXPECT_EQ(TColor::FromFloatRgb({c.in, c.in, c.in}), TColor(c.out, c.out, c.out)) << c.in;
  }
  const TFloatRgb rgb = TColor(255, 0, 51).ToFloatRgb();
  EXPECT_FLOAT_EQ(rgb.mRed, 1.0f);
  EXPECT_FLOAT_EQ(rgb.mGreen, 0.0f);
  EXPECT_FLOAT_EQ(rgb.mBlue, 0.2f);
}

TEST(ColourTest, HsvAndRgbConvertBothWays) {
  struct Case {
    THsvColor hsv;
    TColor rgb;
  } cases[] = {
      {{0.0f, 1.0f, 1.0f}, {255, 0, 0}},       {{1.0f / 3.0f, 1.0f, 1.0f}, {0, 255, 0}},
      {{2.0f / 3.0f, 1.0f, 1.0f}, {0, 0, 255}}, {{1.0f / 6.0f, 1.0f, 1.0f}, {255, 255, 0}},
      {{0.5f, 1.0f, 1.0f}, {0, 255, 255}},      {{5.0f / 6.0f, 1.0f, 1.0f}, {255, 0, 255}},
      {{0.0f, 0.0f, 0.5f}, {128, 128, 128}},    {{0.0f, 0.5f, 1.0f}, {255, 128, 128}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TColor::FromHsv(c.hsv), c.rgb) << c.hsv.mHue;
    const THsvColor back = c.rgb.ToHsv();
    EXPECT_NEAR(back.mHue, c.hsv.mHue, 1e-6) << c.hsv.mHue;
    // Wider than the hue's tolerance because channels are whole numbers: a value of 0.5 is stored
    // as 128 and comes back as 128 / 255 = 0.50196, almost 0.002 off.
    EXPECT_NEAR(back.mSaturation, c.hsv.mSaturation, 3e-3);
    EXPECT_NEAR(back.mValue, c.hsv.mValue, 3e-3);
  }
}

TEST(ColourTest, HsvEdgeCases) {
  // A full turn is the same colour as hue 0, inputs are clamped.
  EXPECT_EQ(TColor::FromHsv({1.0f, 0.8f, 0.6f}), TColor::FromHsv({0.0f, 0.8f, 0.6f}));
  // Hue -3 becomes 0 and the other two become 1, which is pure red.
  EXPECT_EQ(TColor::FromHsv({-3.0f, 2.0f, 7.0f}), TColor(255, 0, 0));
  EXPECT_EQ(TColor::FromHsv({NAN, NAN, NAN}), TColor(0, 0, 0));

  const THsvColor blue = RgbToHsv({0.0f, 0.0f, 1.0f});
  EXPECT_FLOAT_EQ(blue.mHue, 2.0f / 3.0f);
  // Grey has no spread between its channels, so hue and saturation must come out as 0 and not as a
  // division by zero.
  const THsvColor grey = RgbToHsv({0.4f, 0.4f, 0.4f});
  EXPECT_EQ(grey.mHue, 0.0f);
  EXPECT_EQ(grey.mSaturation, 0.0f);
  EXPECT_FLOAT_EQ(grey.mValue, 0.4f);
  // Red with a little blue lies just below the full turn, not negative.
  const THsvColor magentaRed = RgbToHsv({1.0f, 0.0f, 0.1f});
  // Worked out, the hue is (0 - 0.1) / 6 = -0.0167, and one full turn more makes it 0.983.
  EXPECT_GT(magentaRed.mHue, 0.9f);
  EXPECT_LT(magentaRed.mHue, 1.0f);
}

TEST(ColourTest, AdjustWrapsHueAndClampsTheRest) {
  struct Case {
    THsvColor start;
    // The hue change is in degrees although mHue is a fraction of a turn; the other two are added
    // as they are.
    float hueDegrees, saturation, value;
    THsvColor expected;
  } cases[] = {
      {{0.9f, 0.5f, 0.5f}, 450.0f, 0.0f, 0.0f, {0.15f, 0.5f, 0.5f}},
      {{0.1f, 0.5f, 0.5f}, -72.0f, 0.7f, -0.7f, {0.9f, 1.0f, 0.0f}},
      {{0.25f, 0.2f, 0.2f}, -720.0f, 0.1f, 0.1f, {0.25f, 0.3f, 0.3f}},
      {{0.5f, 0.5f, 0.5f}, INFINITY, NAN, 0.0f, {0.0f, 0.0f, 0.5f}},
  };
  // First row: 450 degrees are 1.25 turns, and 0.9 + 1.25 = 2.15 wraps to 0.15. Second row: 0.1 -
  // 0.2 = -0.1 wraps to 0.9, while 1.2 and -0.2 clamp to 1 and 0. Input that is not finite gives 0
  // for the part it touches.
  for (const Case& c : cases) {
    THsvColor hsv = c.start;
    hsv.Adjust(c.hueDegrees, c.saturation, c.value);
    EXPECT_NEAR(hsv.mHue, c.expected.mHue, 1e-5) << c.hueDegrees;
    EXPECT_GE(hsv.mHue, 0.0f);
    // The upper end is excluded: a full turn has to read as 0.
    EXPECT_LT(hsv.mHue, 1.0f);
    EXPECT_NEAR(hsv.mSaturation, c.expected.mSaturation, 1e-6);
    EXPECT_NEAR(hsv.mValue, c.expected.mValue, 1e-6);
  }
}

TEST(ColourTest, Arithmetic) {
  const TColor a(200, 100, 0), b(100, 150, 10);
  // Sums stop at 255 (200 + 100) and differences at 0 (100 - 150), channel by channel.
  EXPECT_EQ(AddColors(a, b), TColor(255, 250, 10));
  EXPECT_EQ(SubtractColors(a, b), TColor(100, 0, 0));
  // k = 255, so 255 * 255 >> 8 = 254.
  EXPECT_EQ(ScaleColor(TColor(255, 128, 0), 1.0f), TColor(254, 127, 0));
  // k = 510 here: 10 * 510 >> 8 = 19, cut and not rounded, and 255 would reach 508 and clamps.
  EXPECT_EQ(ScaleColor(TColor(255, 128, 10), 2.0f), TColor(255, 255, 19));
  EXPECT_EQ(ScaleColor(TColor(255, 128, 10), -1.0f), TColor(0, 0, 0));
  EXPECT_EQ(DivideColor(TColor(10, 20, 30), 0.0f), TColor(255, 255, 255));
  // Not a number (0 / 0, a theme's black fonts) is white too.
  EXPECT_EQ(DivideColor(TColor(10, 20, 30), std::nanf("")), TColor(255, 255, 255));
  // An infinite factor gives black.
  EXPECT_EQ(DivideColor(TColor(10, 20, 30), INFINITY), TColor(0, 0, 0));
  // Dividing by 2 gives k = 127, so 100 * 127 >> 8 = 49 and not 50.
  EXPECT_EQ(DivideColor(TColor(100, 200, 10), 2.0f), TColor(49, 99, 4));
  EXPECT_EQ(DivideColor(TColor(100, 200, 10), 0.5f), TColor(199, 255, 19));
  // A factor far beyond the integer range must still end in white and not wrap round.
  EXPECT_EQ(ScaleColor(TColor(255, 255, 255), 1e30f), TColor(255, 255, 255));

  TColor c(10, 20, 30);
  c.Invert();
  EXPECT_EQ(c, TColor(245, 235, 225));
  c.Scale(0.5f);  // k = 127
  // 245 * 127 >> 8 = 121, and likewise 116 and 111.
  EXPECT_EQ(c, TColor(121, 116, 111));

  // The channels count equally, as a plain sum: 30 is darker than 31, while equal sums are neither
  // darker nor brighter.
  EXPECT_TRUE(TColor(10, 10, 10).IsDarkerThan(TColor(0, 0, 31)));
  EXPECT_FALSE(TColor(10, 10, 10).IsDarkerThan(TColor(0, 0, 30)));
  EXPECT_TRUE(TColor(0, 0, 31).IsBrighterThan(TColor(10, 10, 10)));
  EXPECT_FALSE(TColor(0, 0, 30).IsBrighterThan(TColor(10, 10, 10)));
}

TEST(ColourTest, TextForm) {
  EXPECT_EQ(ColorToString(TColor(0, 128, 255)), Text(u"0,128,255"));
  // Written without clamping, whereas reading clamps (300 becomes 255 below), so such a colour
  // does not survive the round trip.
  EXPECT_EQ(ColorToString(TColor(-1, 306, 7)), Text(u"-1,306,7"));

  struct Case {
    const char16_t* text;
    bool ok;
    TColor expected;
  } cases[] = {
      {u"300,-5,20", true, {255, 0, 20}},
      {u"12,34,56", true, {12, 34, 56}},
      {u" 1, 2 , 3", true, {1, 2, 3}},
      {u"1,2", false, {}},
      {u"1,2,3,4", false, {}},
      {u"1,x,3", false, {}},
      {u"", false, {}},
      {u"1,,3", false, {}},
  };
  for (const Case& c : cases) {
    // A marker colour: text that is refused must leave the caller's colour as it was.
    TColor color(9, 9, 9);
    EXPECT_EQ(StringToColor(Text(c.text), color), c.ok) << ColorToString(c.expected).CString();
    EXPECT_EQ(color, c.ok ? c.expected : TColor(9, 9, 9));
  }
}

TEST(ColourTest, BrightnessCurveKeepsHueAndScalesValue) {
  // v becomes v * s^(g - 1), so g = 1 keeps the colour and s < 1 brightens
  // for g < 1 and darkens for g > 1.
  struct Case {
    TColor in;
    float factor, exponent;
  } cases[] = {
      {{200, 100, 50}, 0.6896551f, 1.0f},  {{200, 100, 50}, 0.6896551f, 2.0f},
      {{200, 100, 50}, 0.6060606f, 0.5f},  {{30, 60, 120}, 0.6060606f, 3.0f},
      {{100, 100, 100}, 0.6896551f, 1.65f}, {{255, 250, 240}, 0.6060606f, 0.2f},
  };
  for (const Case& c : cases) {
    TColor color = c.in;
    color.ApplyBrightnessCurve(c.factor, c.exponent);
    const THsvColor before = c.in.ToHsv(), after = color.ToHsv();
    // The cap matters for the last row, where 0.606 to the power -0.8 is about 1.49 and would push
    // the value past 1.
    const float expectedValue =
        std::fmin(1.0f, before.mValue * std::pow(c.factor, c.exponent - 1.0f));
    // The fast powers are accurate to a few parts in 10^4.
    EXPECT_NEAR(after.mValue, expectedValue, 0.01f) << c.exponent;
    EXPECT_NEAR(after.mHue, before.mHue, 0.01f);
    // Loose because dark results have few steps: {30, 60, 120} with exponent 3 ends with a largest
    // channel near 44, where one step of another channel moves the saturation by about 0.023.
    EXPECT_NEAR(after.mSaturation, before.mSaturation, 0.03f);
  }
  // Black stays black (the value is below the threshold).
  TColor black(0, 0, 0);
  black.ApplyBrightnessCurve(0.5f, 2.0f);
  EXPECT_EQ(black, TColor(0, 0, 0));
}

}  // namespace

}  // namespace velmora
