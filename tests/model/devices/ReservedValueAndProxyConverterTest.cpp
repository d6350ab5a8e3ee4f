/*
 * Checks two converters between values and text: one that reserves a value with a text of its own,
 * and a proxy that shows a widget's value in the units of another converter. Each call passes the
 * model range along, and the converters map it onto their display range, so one converter serves
 * several ranges. The proxy takes a value's position in the widget's range, moves it to the
 * target's range and lets the target answer; text and steps come back the opposite way. Without a
 * target it answers as a percent converter.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "foundation/text/AudioValueConverters.h"
#include "foundation/text/ValueText.h"
#include "model/devices/ParameterConverters.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

const TRange<float> kUnit{0.0f, 1.0f};

// "None" at -1 over a display range of 0 .. 100 percent of the model 0 .. 1.
TPtr<TSpecialValueValueConverter<float>> NoneConverter(const char* reservedText = "None") {
  // The reserved -1 lies outside the model range of 0 .. 1, so no regular value is hidden by it.
  return TPtr<TSpecialValueValueConverter<float>>(new TSpecialValueValueConverter<float>(
      TRange<float>{0.0f, 100.0f}, Text("%"), TString(), -1.0f, Text(reservedText),
      DefaultFloatDisplayFormat(), FloatFormatString()));
}

struct TToTextCase {
  float mValue;
  const char* mText;
};

TEST(ReservedValueConverter, ShowsTheReservedValueAsItsText) {
  const TPtr<TSpecialValueValueConverter<float>> converter = NoneConverter();
  // NaN has no number to show and shares the reserved text. -0.5 is outside the range but not
  // reserved, so it is scaled without clamping.
  const std::vector<TToTextCase> cases = {
      {-1.0f, "None"},
      {std::numeric_limits<float>::quiet_NaN(), "None"},
      {0.25f, "25.000 %"},
      {-0.5f, "-50.000 %"},
  };
  for (const TToTextCase& test : cases) {
    SCOPED_TRACE(test.mValue);
    EXPECT_EQ(test.mText, Utf8(converter->ToString(test.mValue, kUnit)));
  }
}

struct TFromTextCase {
  const char* mReservedText;
  const char* mText;
  bool mRead;
  float mValue;
};

TEST(ReservedValueConverter, ReadsAnyTextHoldingTheReservedText) {
  // The reserved text is looked for anywhere in the input and without regard to case, before a
  // number is read. Other text goes through the display range: "50 %" of 0 .. 100 becomes 0.5 of 0
  // .. 1.
  const std::vector<TFromTextCase> cases = {
      {"None", "none", true, -1.0f},
      {"None", "  [NONE] at all", true, -1.0f},
      {"None", "50 %", true, 0.5f},
      {"None", "twelve", false, 0.125f},
      // An empty reserved text is never found.
      {"", "", false, 0.125f},
      {"", "20", true, 0.2f},
  };
  for (const TFromTextCase& test : cases) {
    SCOPED_TRACE(std::string(test.mReservedText) + " / " + test.mText);
    const TPtr<TSpecialValueValueConverter<float>> converter = NoneConverter(test.mReservedText);
    // No successful row gives 0.125, so finding it afterwards shows that a failed read left the
    // value alone.
    float value = 0.125f;
    EXPECT_EQ(test.mRead, converter->FromString(value, Text(test.mText), kUnit));
    EXPECT_FLOAT_EQ(test.mValue, value);
  }
  EXPECT_FLOAT_EQ(-1.0f, NoneConverter()->SpecialValue());
  EXPECT_EQ("None", Utf8(NoneConverter()->SpecialValueText()));
}

// Ints show the reserved text for the one equal value only, and read it
// back from any text holding it.
TEST(ReservedValueConverter, AnIntConverterReservesOneValue) {
  const TRange<int> notes{0, 119};
  // The display range equals the model range, so numbers pass through unscaled. The reserved 0
  // lies inside the range here, and that note can only be shown as "Off".
  const TPtr<TSpecialValueValueConverter<int>> converter(new TSpecialValueValueConverter<int>(
      notes, TString(), TString(), 0, Text("Off"), Text("%d"), Text("%d")));
  const std::vector<std::pair<int, const char*>> shown = {
      {0, "Off"}, {1, "1"}, {-1, "-1"}, {119, "119"}};
  for (const auto& [value, text] : shown) {
    EXPECT_EQ(text, Utf8(converter->ToString(value, notes))) << value;
  }
  const std::vector<TFromTextCase> read = {
      {"Off", "note OFF", true, 0},
      {"Off", "64", true, 64},
      {"Off", "of", false, 7},
  };
  for (const TFromTextCase& test : read) {
    // 7 is the value the failing row expects to find unchanged.
    int value = 7;
    EXPECT_EQ(test.mRead, converter->FromString(value, Text(test.mText), notes)) << test.mText;
    // The case struct is shared with the float test; its whole numbers convert to int exactly.
    EXPECT_EQ(int(test.mValue), value) << test.mText;
  }
  EXPECT_EQ(1, converter->SmallStepFor(5, notes));
}

TPtr<TValueConverter<float>> HertzConverter() {
  return TPtr<TValueConverter<float>>(
      new TValueConverter<float>(TRange<float>{0.0f, 200.0f}, Text("Hz"), TString(),
                                 DefaultFloatDisplayFormat(), FloatFormatString()));
}

TEST(ValueConverterProxy, WithoutATargetItIsAPercentConverter) {
  TPtr<TValueConverterProxy<float>> proxy(new TValueConverterProxy<float>());
  const TRange<float> percent{0.0f, 100.0f};
  // 50 is the middle of 0 .. 100. The percentage follows the range passed in, not the raw value.
  EXPECT_EQ("50.000 %", Utf8(proxy->ToString(50.0f, percent)));
  float value = 0.0f;
  EXPECT_TRUE(proxy->FromString(value, Text("25 %"), kUnit));
  EXPECT_FLOAT_EQ(0.25f, value);
  // The steps are 1 and 10 percent of the range.
  EXPECT_FLOAT_EQ(0.01f, proxy->SmallStepFor(0.5f, kUnit));
  EXPECT_FLOAT_EQ(0.1f, proxy->LargeStepFor(0.5f, kUnit));
  // It can not be its own target.
  proxy->SetTarget(proxy, TRange<float>{0.0f, 200.0f});
  // The refused call leaves the proxy without a target, so it goes on answering in percent.
  EXPECT_EQ(nullptr, proxy->Target().Get());
  EXPECT_EQ("50.000 %", Utf8(proxy->ToString(50.0f, percent)));
}

TEST(ValueConverterProxy, ShowsAFractionInTheTargetsUnits) {
  TPtr<TValueConverterProxy<float>> proxy(new TValueConverterProxy<float>());
  proxy->SetTarget(HertzConverter(), TRange<float>{0.0f, 200.0f});
  // 0.25 of the widget's range is 0.25 * 200 = 50 in the target's.
  EXPECT_EQ("50.000 Hz", Utf8(proxy->ToString(0.25f, kUnit)));
  // Another widget range maps the same way.
  EXPECT_EQ("150.000 Hz", Utf8(proxy->ToString(30.0f, TRange<float>{-60.0f, 60.0f})));
  float value = 0.75f;
  // The way back: 100 of 0 .. 200 is half, so 0.5 of the widget's range.
  EXPECT_TRUE(proxy->FromString(value, Text("100 Hz"), kUnit));
  EXPECT_FLOAT_EQ(0.5f, value);
  // Text the target can't read leaves the caller's value as it was.
  EXPECT_FALSE(proxy->FromString(value, Text("loud"), kUnit));
  EXPECT_FLOAT_EQ(0.5f, value);
  // The target's steps of 2 and 20 Hz, as parts of the widget's range.
  EXPECT_FLOAT_EQ(0.01f, proxy->SmallStepFor(0.5f, kUnit));
  EXPECT_FLOAT_EQ(0.1f, proxy->LargeStepDownFor(0.5f, kUnit));
  // 2 Hz of 200 is a hundredth, and a hundredth of the widget's width of 120 is 1.2.
  EXPECT_FLOAT_EQ(1.2f, proxy->SmallStepFor(0.0f, TRange<float>{-60.0f, 60.0f}));
}

TEST(ValueConverterProxy, EachStepGoesToTheTargetsMatchingStep) {
  // Decibel steps differ up and down.
  const TRange<float> gains{0.0f, 2.0f};
  TPtr<TValueConverter<float>> decibels(new TVolumeValueConverter(0.0f, 2.0f));
  TPtr<TValueConverterProxy<float>> proxy(new TValueConverterProxy<float>());
  proxy->SetTarget(decibels, gains);
  // A quarter of the widget's range is a gain of 0.25 * 2 = 0.5. The proxy must ask the target at
  // that gain, because decibel steps depend on where they start.
  const float at = 0.25f;
  const float gain = 0.5f;
  // The target's range is twice as wide as the widget's, so its steps are halved on the way back.
  EXPECT_FLOAT_EQ(decibels->SmallStepFor(gain, gains) / 2.0f, proxy->SmallStepFor(at, kUnit));
  EXPECT_FLOAT_EQ(decibels->SmallStepDownFor(gain, gains) / 2.0f,
                  proxy->SmallStepDownFor(at, kUnit));
  EXPECT_FLOAT_EQ(decibels->LargeStepFor(gain, gains) / 2.0f, proxy->LargeStepFor(at, kUnit));
  EXPECT_FLOAT_EQ(decibels->LargeStepDownFor(gain, gains) / 2.0f,
                  proxy->LargeStepDownFor(at, kUnit));
  // If the steps up and down were equal, the checks above would not notice a call sent to the
  // wrong one.
  EXPECT_NE(proxy->SmallStepFor(at, kUnit), proxy->SmallStepDownFor(at, kUnit));
}

TEST(ValueConverterProxy, ATargetLeadingBackAnswersAsTheBaseInsteadOfRecursing) {
  TPtr<TValueConverterProxy<float>> first(new TValueConverterProxy<float>());
  TPtr<TValueConverterProxy<float>> second(new TValueConverterProxy<float>());
  // The two proxies target each other with different ranges, so a skipped conversion on the way
  // round would change the result.
  first->SetTarget(second, TRange<float>{0.0f, 100.0f});
  second->SetTarget(first, TRange<float>{0.0f, 10.0f});
  // 0.5 of 0 .. 1 is 50 of the second's range, 5 of the first's own again:
  // half of it, shown as percent.
  EXPECT_EQ("50.000 %", Utf8(first->ToString(0.5f, kUnit)));
  float value = 0.0f;
  // Read innermost first: 20 percent of 0 .. 10 is 2, which is 20 in 0 .. 100 and so 0.2 in 0 ..
  // 1.
  EXPECT_TRUE(first->FromString(value, Text("20 %"), kUnit));
  EXPECT_FLOAT_EQ(0.2f, value);
  EXPECT_FLOAT_EQ(0.01f, first->SmallStepFor(0.5f, kUnit));
  // Ended calls leave no nesting behind.
  second->SetTarget(HertzConverter(), TRange<float>{0.0f, 200.0f});
  // With the loop gone the chain goes through both proxies: 0.5 is 50 of 0 .. 100, which is 100 of
  // 0 .. 200 Hz.
  EXPECT_EQ("100.000 Hz", Utf8(first->ToString(0.5f, kUnit)));
}

TEST(ValueConverterProxy, ATargetRangeWithoutWidthStandsAtItsStart) {
  TPtr<TValueConverterProxy<float>> proxy(new TValueConverterProxy<float>());
  proxy->SetTarget(HertzConverter(), TRange<float>{50.0f, 50.0f});
  float value = 0.75f;
  // A range without width can't be divided by. The text still counts as read, and the value goes
  // to the widget's start.
  EXPECT_TRUE(proxy->FromString(value, Text("100 Hz"), kUnit));
  EXPECT_FLOAT_EQ(0.0f, value);
  // For the same reason the step is 0 and not an infinite number.
  EXPECT_FLOAT_EQ(0.0f, proxy->SmallStepFor(0.5f, kUnit));
  // A widget range without width shows the target's start.
  proxy->SetTarget(HertzConverter(), TRange<float>{0.0f, 200.0f});
  EXPECT_EQ("0.000 Hz", Utf8(proxy->ToString(3.0f, TRange<float>{3.0f, 3.0f})));
}

}  // namespace

}  // namespace velmora
