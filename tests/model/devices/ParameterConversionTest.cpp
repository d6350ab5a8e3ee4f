/*
 * Checks how a device parameter converts its value to and from normalised, pattern and text form,
 * and how its steps and converters depend on its kind. Tables drive the conversion tests; apart
 * from the test for none, each row gets a new parameter from NewParameter, so no row sees a value
 * left by another. The trace or streamed text names the row that fails. The last test keeps
 * several parameters alive together, because it compares their converters by address and counts
 * change notifications.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/devices/DeviceTestSupport.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

// A negative step leaves the choice to the kind: StepsByKind expects 0 for kinds 0 and 3, and 1
// for kinds 1 and 2.
TPtr<TFilterDeviceParameter> NewParameter(int kind, float min, float max, float step = -1.0f) {
  TPtr<TFilterDeviceParameter> parameter(new TFilterDeviceParameter(
      TString(u"P"), TRange<float>{min, max}, min, kind, 0, TFilterDeviceParameter::kDeviceOnly));
  parameter->SetValueStep(step);
  return parameter;
}

struct TValueCase {
  int mKind;
  float mMin;
  float mMax;
  float mStep;
  float mValue;
  float mNormalized;
  int mPattern;
  const char* mText;
};

// A value of each kind in its normalised, pattern and text form.
TEST(ParameterConversion, ValueToNormalizedPatternAndText) {
  // Kinds 0 and 3 scale the normalised value to 255 and drop the fraction: 0.25 * 255 = 63.75
  // gives 63. Kind 2 counts steps from the start of the range, so 6 in 0 .. 10 with step 2 is
  // pattern 3, and 0 in -12 .. 12 is pattern 12 and text "12". Halves round differently by form:
  // -12.5 becomes pattern -13 but text "-12".
  const std::vector<TValueCase> cases = {
      {0, 0.0f, 1.0f, -1.0f, 0.5f, 0.5f, 127, "50.000 %"},
      {3, 0.0f, 100.0f, -1.0f, 25.0f, 0.25f, 63, "25.000 %"},
      {3, -1.0f, 1.0f, -1.0f, 0.0f, 0.5f, 127, "50.000 %"},
      {3, 0.0f, 1.0f, -1.0f, 1.0f, 1.0f, 255, "100.000 %"},
      {1, 0.0f, 1.0f, -1.0f, 1.0f, 1.0f, 1, "On"},
      {1, 0.0f, 1.0f, -1.0f, 0.5f, 0.5f, 0, "Off"},
      {2, 0.0f, 255.0f, -1.0f, 12.5f, 12.5f / 255.0f, 13, "13"},
      {2, 0.0f, 255.0f, -1.0f, -12.5f, -12.5f / 255.0f, -13, "-12"},
      {2, 0.0f, 10.0f, 2.0f, 6.0f, 0.6f, 3, "6"},
      {2, -12.0f, 12.0f, -1.0f, -12.0f, 0.0f, 0, "0"},
      {2, -12.0f, 12.0f, -1.0f, 0.0f, 0.5f, 12, "12"},
  };
  for (const TValueCase& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.mKind) + " value " + std::to_string(c.mValue));
    TPtr<TFilterDeviceParameter> parameter = NewParameter(c.mKind, c.mMin, c.mMax, c.mStep);
    EXPECT_FLOAT_EQ(c.mNormalized, parameter->ToNormalizedValue(c.mValue));
    // The way back neither clamps nor rounds: -12.5 / 255 lies below 0 and still returns -12.5,
    // and 12.5 stays 12.5 although kind 2 is stepped.
    EXPECT_FLOAT_EQ(c.mValue, parameter->FromNormalizedValue(c.mNormalized));
    EXPECT_EQ(c.mPattern, parameter->ToPatternValue(c.mValue));
    EXPECT_EQ(c.mText, Utf8(parameter->FormatValue(c.mValue)));
  }
}

struct TPatternCase {
  int mKind;
  float mMin;
  float mMax;
  float mStep;
  int mPattern;
  float mValue;
};

TEST(ParameterConversion, PatternValueToValue) {
  // Kinds 0 and 3 map 0 .. 255 onto the range: 51 / 255 = 0.2 of -1 .. 1 is -0.6. Kind 2
  // multiplies by the step, adds the start and stops at the end: 4 * 2 = 8, -12 + 5 = -7, and 255
  // ends at 10. For the switch, 7 counts as on just as 1 would.
  const std::vector<TPatternCase> cases = {
      {0, 0.0f, 100.0f, -1.0f, 255, 100.0f}, {3, 0.0f, 100.0f, -1.0f, 255, 100.0f},
      {3, 0.0f, 100.0f, -1.0f, 0, 0.0f},     {3, -1.0f, 1.0f, -1.0f, 51, -0.6f},
      {2, 0.0f, 10.0f, -1.0f, 255, 10.0f},   {2, 0.0f, 10.0f, -1.0f, 4, 4.0f},
      {2, 0.0f, 10.0f, 2.0f, 4, 8.0f},       {2, 0.0f, 10.0f, 2.0f, 255, 10.0f},
      {2, -12.0f, 12.0f, -1.0f, 5, -7.0f},   {1, 0.0f, 1.0f, -1.0f, 0, 0.0f},
      {1, 0.0f, 1.0f, -1.0f, 7, 1.0f},
  };
  for (const TPatternCase& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.mKind) + " pattern " + std::to_string(c.mPattern));
    EXPECT_FLOAT_EQ(c.mValue, NewParameter(c.mKind, c.mMin, c.mMax, c.mStep)->FromPatternValue(c.mPattern));
  }
}

struct TTextCase {
  int mKind;
  float mMin;
  float mMax;
  const char* mText;
  // The answer expected from both ParseValue and SetValueFromText.
  bool mParses;
  float mValue;  // after SetValueFromText; the value held before when it fails
};

// Text is read through the kind's converter and clamped into the range; an
// unparsable text answers false and changes nothing.
TEST(ParameterConversion, TextToValue) {
  // Percent text is a share of the range, with or without the sign: "50" in 0 .. 1 gives 0.5. Kind
  // 2 reads a count from the start, so "5" in -12 .. 12 is -7. "nan" is refused, so it can't reach
  // the value.
  const std::vector<TTextCase> cases = {
      {3, 0.0f, 100.0f, "150", true, 100.0f},  {3, 0.0f, 100.0f, "-5", true, 0.0f},
      {3, 0.0f, 100.0f, "42.5 %", true, 42.5f}, {0, 0.0f, 1.0f, "50", true, 0.5f},
      {3, 0.0f, 100.0f, "maybe", false, 7.0f},  {3, 0.0f, 100.0f, "nan", false, 7.0f},
      {3, 0.0f, 100.0f, "", false, 7.0f},       {1, 0.0f, 1.0f, "on", true, 1.0f},
      {1, 0.0f, 1.0f, "ON", true, 1.0f},        {1, 0.0f, 1.0f, "Off", true, 0.0f},
      {1, 0.0f, 1.0f, "maybe", false, 7.0f},    {2, 0.0f, 10.0f, "3", true, 3.0f},
      {2, 0.0f, 10.0f, "30", true, 10.0f},      {2, -12.0f, 12.0f, "0", true, -12.0f},
      {2, -12.0f, 12.0f, "5", true, -7.0f},     {2, 0.0f, 10.0f, "three", false, 7.0f},
  };
  for (const TTextCase& c : cases) {
    SCOPED_TRACE(std::string("kind ") + std::to_string(c.mKind) + " text \"" + c.mText + "\"");
    TPtr<TFilterDeviceParameter> parameter = NewParameter(c.mKind, c.mMin, c.mMax);
    // SetValue doesn't clamp: 7 lies outside 0 .. 1 and must still be there after the switch row
    // with "maybe" fails.
    parameter->SetValue(7.0f);
    // -99 lies outside the range of each row, so a failed parse that writes to its output shows up
    // below.
    float parsed = -99.0f;
    EXPECT_EQ(c.mParses, parameter->ParseValue(Text(c.mText), parsed));
    EXPECT_EQ(c.mParses, parameter->SetValueFromText(Text(c.mText)));
    EXPECT_FLOAT_EQ(c.mValue, parameter->Value());
    // ParseValue hands out the clamped value already: "150" in 0 .. 100 gives 100, the same as
    // SetValueFromText stores.
    EXPECT_FLOAT_EQ(c.mParses ? c.mValue : -99.0f, parsed);
  }
}

TEST(ParameterConversion, SwitchConverterTextAndSteps) {
  TSwitchValueConverter<float> converter;
  const TRange<float> range{0.0f, 1.0f};
  // The switch turns on strictly above the middle of the range; exactly 0.5 is still off.
  EXPECT_EQ("On", Utf8(converter.ToString(0.51f, range)));
  EXPECT_EQ("Off", Utf8(converter.ToString(0.5f, range)));
  EXPECT_FLOAT_EQ(1.0f, converter.SmallStep());
  EXPECT_FLOAT_EQ(1.0f, converter.LargeStep());
  TFilterDeviceQuantizedValueConverter quantized;
  EXPECT_FLOAT_EQ(1.0f, quantized.SmallStep());
  EXPECT_FLOAT_EQ(16.0f, quantized.LargeStep());
}

struct TNoneCase {
  float mValue;
  bool mIsNone;
};

TEST(ParameterConversion, NoneIsMinusOneWithinATenThousandth) {
  // The tolerance works on both sides of -1. The row with -1.001 lies below the range's start and
  // must stay unclamped, or it would turn into -1 and count as none.
  const std::vector<TNoneCase> cases = {
      {-1.0f, true}, {-1.00005f, true}, {-0.99995f, true}, {-1.001f, false}, {0.0f, false}};
  TPtr<TFilterDeviceParameter> parameter = NewParameter(3, -1.0f, 10.0f);
  for (const TNoneCase& c : cases) {
    parameter->SetValue(c.mValue);
    EXPECT_EQ(c.mIsNone, parameter->IsNone()) << c.mValue;
  }
  // The last row left 0 behind, so SetNone has a real change to make here.
  parameter->SetNone();
  EXPECT_FLOAT_EQ(-1.0f, parameter->Value());
}

struct TStepCase {
  int mKind;
  float mStep;
  float mValueStep;
  float mRelativeStep;
};

TEST(ParameterConversion, StepsByKind) {
  // The range is 0 .. 2, so the relative step is the value step divided by 2: 1 gives 0.5 and 0.5
  // gives 0.25. An explicit step also applies to kind 3, which has none by itself.
  const std::vector<TStepCase> cases = {{0, -1.0f, 0.0f, 0.0f}, {3, -1.0f, 0.0f, 0.0f},
                                        {1, -1.0f, 1.0f, 0.5f}, {2, -1.0f, 1.0f, 0.5f},
                                        {3, 0.5f, 0.5f, 0.25f}};
  for (const TStepCase& c : cases) {
    TPtr<TFilterDeviceParameter> parameter = NewParameter(c.mKind, 0.0f, 2.0f, c.mStep);
    EXPECT_FLOAT_EQ(c.mValueStep, parameter->ValueStep()) << c.mKind;
    EXPECT_FLOAT_EQ(c.mRelativeStep, parameter->RelativeValueStep()) << c.mKind;
  }
}

// The two continuous kinds show alike through converters of their own; a
// parameter may replace its converter or override it.
TEST(ParameterConversion, ConvertersAreSharedByKindAndReplaceable) {
  TPtr<TFilterDeviceParameter> a = NewParameter(3, 0.0f, 1.0f);
  TPtr<TFilterDeviceParameter> b = NewParameter(3, 0.0f, 1.0f);
  TPtr<TFilterDeviceParameter> zero = NewParameter(0, 0.0f, 1.0f);
  // Compares addresses: parameters of one kind hold the same converter object, so a change to that
  // object would show in all of them.
  EXPECT_EQ(a->ValueConverter().Get(), b->ValueConverter().Get());
  EXPECT_NE(a->ValueConverter().Get(), zero->ValueConverter().Get());

  int fired = 0;
  class TCounter : public TGuiObject {
   public:
    explicit TCounter(int& fired) : mFired(fired) {}
    // The comparison adds 1 or 0, so only the notification after a change counts.
    void Heard(TObservable*, TNotificationKind kind) { mFired += kind == kNotifyAfterChange; }
    int& mFired;
  };
  TPtr<TCounter> counter(new TCounter(fired));
  a->ConverterChangedBang().AddObserver(counter.Get(), &TCounter::Heard);
  // Setting the converter already in place is no change and must not notify.
  a->SetValueConverter(a->ValueConverter());
  EXPECT_EQ(0, fired);
  TPtr<TValueConverter<float>> switchConverter(new TSwitchValueConverter<float>());
  // The override wins over the parameter's own converter but doesn't replace it: 0.75 is above the
  // middle and now reads "On".
  a->SetOverrideValueConverter(switchConverter);
  EXPECT_EQ(1, fired);
  EXPECT_EQ("On", Utf8(a->FormatValue(0.75f)));
  // Null lifts the override, and the percent converter kept underneath answers again.
  a->SetOverrideValueConverter(nullptr);
  EXPECT_EQ(2, fired);
  EXPECT_EQ("75.000 %", Utf8(a->FormatValue(0.75f)));
  // counter and fired are declared after a and so go first; the observer is taken off while both
  // still exist.
  a->ConverterChangedBang().RemoveObserver(counter.Get(), &TCounter::Heard);
}

}  // namespace

}  // namespace velmora
