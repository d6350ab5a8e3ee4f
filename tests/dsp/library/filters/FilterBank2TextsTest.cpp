/*
 * Pins the texts that go with the FilterBank2 types: the control names, the frequency and
 * percentage converters in both directions, and the side-chain cutoff curve. Expected texts are
 * written out as literals, while expected control values are worked out from the curve's formula,
 * so a change to either side shows up. Texts are turned back into values both from typed input and
 * from the converters' own output. The cases share just a constant control range, so they can run
 * in any order.
 */
#include "dsp/library/filters/FilterBank2Texts.h"

#include <gtest/gtest.h>

#include <cmath>

#include "dsp/library/filters/FilterBank2.h"

namespace velmora {

namespace {

constexpr TRange<float> kControl{0.0f, 127.0f};

TEST(FilterBank2Texts, ControlNamesAndConvertersFollowTheType) {
  struct TCase {
    int32_t mType;
    const char* mCutoffName;
    const char* mResonanceName;
    const char* mCutoffTextAt127;
  };
  // Types 0 and 21 and the far-off -1 and 1000 expect the same plain names and a percentage, so an
  // unknown type must fall back and not fail.
  const TCase cases[] = {
      {0, "Cutoff", "Resonance", "100.000 %"},      {1, "Cutoff", "Resonance", "6.007 kHz"},
      {2, "Cutoff", "Resonance", "6.007 kHz"},      {3, "Cutoff", "Resonance", "18.020 kHz"},
      {4, "Cutoff", "Resonance", "18.020 kHz"},     {5, "Cutoff", "(void)", "100.000 %"},
      {6, "Cutoff", "Resonance", "6.007 kHz"},      {7, "Cutoff", "Resonance", "6.007 kHz"},
      {8, "Cutoff", "Resonance", "18.020 kHz"},     {9, "Frequency", "Bandwidth", "18.020 kHz"},
      {10, "Frequency", "Bandwidth", "18.020 kHz"}, {11, "Frequency", "Q", "16.532 kHz"},
      {12, "Frequency", "Q", "16.532 kHz"},         {13, "Frequency", "Q", "16.532 kHz"},
      {14, "Frequency", "Q", "16.532 kHz"},         {15, "Frequency", "Q", "18.020 kHz"},
      {16, "Cutoff", "Distortion", "12.013 kHz"},   {17, "Cutoff", "Distortion", "12.013 kHz"},
      {18, "Cutoff", "Distortion", "12.013 kHz"},   {19, "Cutoff", "Distortion", "12.013 kHz"},
      {20, "Frequency", "Finetune", "100.000 %"},   {21, "Cutoff", "Resonance", "100.000 %"},
      {-1, "Cutoff", "Resonance", "100.000 %"},     {1000, "Cutoff", "Resonance", "100.000 %"}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mType);
    EXPECT_EQ(TString(test.mCutoffName), FilterBank2CutoffParameterName(test.mType));
    EXPECT_EQ(TString(test.mResonanceName), FilterBank2ResonanceParameterName(test.mType));
    EXPECT_EQ(TString(test.mCutoffTextAt127),
              FilterBank2CutoffConverter(test.mType)->ToString(127.0f, kControl));
  }
  // The resonance control always shows a percentage.
  EXPECT_EQ(TString(u"50.000 %"), FilterBank2ResonanceConverter()->ToString(63.5f, kControl));
}

TEST(FilterBank2Texts, FrequencyTextsAtTheEndsOfTheControl) {
  struct TCase {
    TPtr<TValueConverter<float>> mpConverter;
    float mValue;
    const char* mText;
  };
  // The cutoff curve is 18000 * (x / 127)^1.7 + 20 Hz. At 0 only the 20 Hz offset is left, shown
  // as 0.020 kHz, and at 127 the sum is 18020 Hz.
  const TCase cases[] = {{new TCutoffValueConverter(), 0.0f, "0.020 kHz"},
                         {new TCutoffValueConverter(), 127.0f, "18.020 kHz"},
                         {new TTwoPoleCutoffValueConverter(), 127.0f, "6.007 kHz"},
                         {new TCompDistFrequencyConverter(), 127.0f, "12.013 kHz"},
                         {new TBellShapedFrequencyConverter(), 0.0f, "0.320 kHz"},
                         {new TBellShapedFrequencyConverter(), 127.0f, "16.532 kHz"}};
  for (const TCase& test : cases) {
    EXPECT_EQ(TString(test.mText), test.mpConverter->ToString(test.mValue, kControl));
    EXPECT_EQ(1.0f, test.mpConverter->SmallStep());
    EXPECT_EQ(16.0f, test.mpConverter->LargeStep());
  }
}

TEST(FilterBank2Texts, TypedKilohertzMapBackOntoTheControl) {
  const TCutoffValueConverter cutoff;
  struct TCase {
    const char* mText;
    float mValue;
  };
  // Typed numbers are kHz, with or without the unit, and a comma counts as a decimal point. "1" is
  // 1000 Hz; less the 20 Hz offset, 980 / 18000 to the power 1 / 1.7 is about 0.1805, or 22.92 of
  // 127. The low end stops at 0 for "0.01", but the high end is not limited: "20" gives about 135.
  const TCase cases[] = {{"1", float(std::pow(980.0 / 18000.0, 1.0 / 1.7) * 127.0)},
                         {"1 kHz", float(std::pow(980.0 / 18000.0, 1.0 / 1.7) * 127.0)},
                         {"0.01", 0.0f},
                         {"0.02", 0.0f},
                         {"1,5", float(std::pow(1480.0 / 18000.0, 1.0 / 1.7) * 127.0)},
                         {"18.02", 127.0f},
                         {"20", float(std::pow(19980.0 / 18000.0, 1.0 / 1.7) * 127.0)}};
  for (const TCase& test : cases) {
    // Starting at -5, which no row expects, shows that the converter really wrote the value, even
    // in the rows that expect 0.
    float value = -5.0f;
    EXPECT_TRUE(cutoff.FromString(value, TString(test.mText), kControl)) << test.mText;
    EXPECT_NEAR(test.mValue, value, 2e-4f * std::max(1.0f, test.mValue)) << test.mText;
  }
  float typed = 0.0f;
  cutoff.FromString(typed, TString(u"1"), kControl);
  EXPECT_NEAR(22.92f, typed, 0.01f);

  // Text without a number fails and keeps the value.
  const TBellShapedFrequencyConverter bell;
  // A unit alone or a minus sign without digits is not a number.
  for (const char* text : {"", "kHz", "abc", " - "}) {
    float value = 42.0f;
    EXPECT_FALSE(cutoff.FromString(value, TString(text), kControl)) << text;
    EXPECT_FALSE(bell.FromString(value, TString(text), kControl)) << text;
    EXPECT_EQ(42.0f, value);
  }

  // The two-pole and distortion curves read their own kHz back.
  for (float x : {0.0f, 10.0f, 64.0f, 127.0f}) {
    for (const TPtr<TValueConverter<float>>& converter :
         {TPtr<TValueConverter<float>>(new TTwoPoleCutoffValueConverter()),
          TPtr<TValueConverter<float>>(new TCompDistFrequencyConverter()),
          TPtr<TValueConverter<float>>(new TCutoffValueConverter())}) {
      float back = -1.0f;
      ASSERT_TRUE(converter->FromString(back, converter->ToString(x, kControl), kControl));
      // The text resolves 1 Hz, and the curve is nearly flat at the bottom: there, half a hertz on
      // the cutoff curve is (0.5 / 18000)^(1 / 1.7) * 127, about 0.27 of the control. That is why
      // low values get a fixed 0.5 and the others 2 percent.
      EXPECT_NEAR(x, back, x < 5.0f ? 0.5f : 0.02f * x) << x;
    }
  }
}

TEST(FilterBank2Texts, BellTextRoundTripsWithinThreeDecimals) {
  const TBellShapedFrequencyConverter bell;
  for (float x = 0.0f; x <= 127.0f; x += 3.7f) {
    float back = -100.0f;
    ASSERT_TRUE(bell.FromString(back, bell.ToString(x, kControl), kControl));
    // Half a unit of the third decimal, 0.5 Hz, is 0.004 of the control.
    EXPECT_NEAR(x, back, 0.005f) << x;
  }
  float below = 0.0f;
  // 100 Hz lies under the curve's lowest 320 Hz. This converter goes on below 0 there, whereas the
  // cutoff converter stops at 0.
  ASSERT_TRUE(bell.FromString(below, TString(u"0.1"), kControl));
  EXPECT_LT(below, 0.0f);
}

TEST(FilterBank2Texts, SideChainCutoffCurve) {
  EXPECT_FLOAT_EQ(20.0f, SideChainCutoffFromValue(0.0f));
  EXPECT_FLOAT_EQ(18020.0f, SideChainCutoffFromValue(127.0f));
  // The same curve as the bank's reference cutoff table.
  EXPECT_FLOAT_EQ(TFilterBank2Tables::Default().ReferenceCutoff()[1023] * 22050.0f,
                  SideChainCutoffFromValue(127.0f));
  // Half the control gives 0.5^1.7, about 0.308, so about 5560 Hz.
  EXPECT_NEAR(float(std::pow(0.5, 1.7) * 18000.0 + 20.0), SideChainCutoffFromValue(63.5f), 0.01f);
}

}  // namespace

}  // namespace velmora
