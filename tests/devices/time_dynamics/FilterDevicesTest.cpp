/*
 * Checks the models of the analog filter, digital filter and second comb filter without processing
 * audio. The fixture supplies a device in its default state, which is compared with a table of
 * names, ranges, defaults and display texts and with the XML it saves. Further tests send values
 * the other way, from typed text, pattern commands and loaded XML, and look at what the device
 * then holds. Input that cannot be understood must leave the value or default in place, so those
 * tests set or know the earlier value first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/support/EffectDeviceTestSupport.h"
#include "devices/time_dynamics/AnalogFilterDevice.h"
#include "devices/time_dynamics/Comb2Device.h"
#include "devices/time_dynamics/DigitalFilterDevice.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using VelmoraTest::SavedXml;
using VelmoraTest::Text;
using VelmoraTest::ToBytes;
using VelmoraTest::Utf8;

using VelmoraTest::kContinuous;
using VelmoraTest::kDevice;
constexpr int kStepped = TFilterDeviceParameter::kStepped;

using AnalogFilterDevice = EffectDeviceTest<TAnalogFilterDevice>;
using DigitalFilterDevice = EffectDeviceTest<TDigitalFilterDevice>;
using Comb2Device = EffectDeviceTest<TComb2Device>;

TEST_F(AnalogFilterDevice, ParametersAndOptionsAsTheTablesGiveThem) {
  VelmoraTest::ExpectEffectNames(*mpDevice, TAnalogFilterDevice::ClassDisplayName(),
                                 "AnalogFilterDevice");
  // A row holds the two names, the minimum, maximum and default, and ends with the text shown at
  // the default: Cutoff at 1.0 reads 18.00 kHz.
  VelmoraTest::ExpectEffectParameters(
      *mpDevice,
      {{"Type", "Type", 0.0f, 2.0f, 0.0f, kStepped, 0, kDevice, "LowPass"},
       {"Cutoff", "Cutoff", 0.0f, 1.0f, 1.0f, kContinuous, 0, kDevice, "18.00 kHz"},
       {"Resonance", "Resonance", 0.0f, 1.0f, 0.125f, kContinuous, 0, kDevice, "12.500 %"},
       {"Inertia", "Inertia", 1.0f / 16384.0f, 1.0f / 128.0f, 1.0f / 128.0f, kContinuous, 0,
        kDevice, "Instant"},
       {"Drive", "Drive", 0.0f, 1.0f, 0.0f, kContinuous, 0, kDevice, "0.000 %"}});
  // The fragments run from the opening tag to the start of the closing one, so they pin the
  // default along with the order. Choices such as 2x are saved by name, not by number.
  VelmoraTest::ExpectElementsInOrder(
      SavedXml(*mpDevice), {"<IsActive>", "<OversamplingFactor>2x<", "<Model>2P K35<", "<Type>",
                            "<Drive>", "<ShowResponseView>true<", "<ResponseViewMaxGain>18<"});
  // The low end of the display; with the default at the top, the analog cutoff spans 0.04 to 18
  // kHz.
  EXPECT_EQ("0.04 kHz", Utf8(mpDevice->mpCutoff->FormatValue(0.0f)));
  // Larger Inertia values mean faster movement: the smallest one reads Slow, and the default at
  // the top of the range reads Instant.
  EXPECT_EQ("Slow", Utf8(mpDevice->mpInertia->FormatValue(1.0f / 16384.0f)));
  EXPECT_EQ("HighPass", Utf8(mpDevice->mpType->FormatValue(2.0f)));
}

TEST_F(DigitalFilterDevice, ParametersAndOptionsAsTheTablesGiveThem) {
  VelmoraTest::ExpectEffectNames(*mpDevice, TDigitalFilterDevice::ClassDisplayName(),
                                 "DigitalFilterDevice");
  // The extra text in the Ripple row is the display name it has under Biquad, the default model,
  // which makes no use of it.
  VelmoraTest::ExpectEffectParameters(
      *mpDevice,
      {{"Type", "Type", 0.0f, 3.0f, 0.0f, kStepped, 0, kDevice, "LowPass"},
       {"Cutoff", "Cutoff", 0.0f, 1.0f, 1.0f, kContinuous, 0, kDevice, "20.00 kHz"},
       {"Q", "Q", 0.0f, 1.0f, 0.125f, kContinuous, 0, kDevice, "12.500 %"},
       {"Ripple", "Ripple", 0.0f, 1.0f, 0.0f, kContinuous, 0, kDevice, "0.010 dB", "(void)"},
       {"Inertia", "Inertia", 1.0f / 16384.0f, 1.0f / 128.0f, 1.0f / 128.0f, kContinuous, 0,
        kDevice, "Instant"}});
  VelmoraTest::ExpectElementsInOrder(
      SavedXml(*mpDevice), {"<IsActive>", "<OversamplingFactor>2x<", "<Model>Biquad<", "<Type>",
                            "<Inertia>", "<ShowResponseView>true<", "<ResponseViewMaxGain>18<"});
  // The digital cutoff covers 0.02 to 20 kHz, wider than the analog one, so the same position
  // stands for a different frequency in the two devices.
  EXPECT_EQ("0.02 kHz", Utf8(mpDevice->mpCutoff->FormatValue(0.0f)));
  EXPECT_EQ("12.000 dB", Utf8(mpDevice->mpRipple->FormatValue(1.0f)));
  EXPECT_EQ("BandStop", Utf8(mpDevice->mpType->FormatValue(2.0f)));
}

// Typed kilohertz land on the curve, so the text reads back as typed;
// text without a number keeps the value.
TEST_F(AnalogFilterDevice, TypedCutoffsReadBackOnTheCurve) {
  // The digital filter's cutoff has its own range, so it is tested beside the fixture's device.
  TPtr<TDigitalFilterDevice> pDigital(new TDigitalFilterDevice());
  struct TCase {
    TFilterDeviceParameter* mpCutoff;
    const char* mTyped;
    const char* mShown;
  };
  // Covers a bare number, a number with its unit, a decimal comma and both ends of the analog
  // range.
  const TCase cases[] = {{mpDevice->mpCutoff.Get(), "9", "9.00 kHz"},
                         {mpDevice->mpCutoff.Get(), "0.04 kHz", "0.04 kHz"},
                         {mpDevice->mpCutoff.Get(), "18", "18.00 kHz"},
                         {pDigital->mpCutoff.Get(), "1,5", "1.50 kHz"},
                         {pDigital->mpCutoff.Get(), "0.02", "0.02 kHz"}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mTyped);
    EXPECT_TRUE(test.mpCutoff->SetValueFromText(Text(test.mTyped)));
    EXPECT_EQ(test.mShown, Utf8(test.mpCutoff->ValueText()));
  }
  // A known value is set first, so that refused text can be seen to leave it alone.
  mpDevice->mpCutoff->SetValue(0.5f);
  EXPECT_FALSE(mpDevice->mpCutoff->SetValueFromText(Text("open")));
  EXPECT_FLOAT_EQ(0.5f, mpDevice->mpCutoff->Value());
  // Below the display range: the lowest cutoff, not a value that is no number.
  EXPECT_TRUE(mpDevice->mpCutoff->SetValueFromText(Text("0.001")));
  EXPECT_FLOAT_EQ(0.0f, mpDevice->mpCutoff->Value());
}

// Options round-trip by name; a name the device does not know keeps the
// default; "Init Parameters" resets all but the filter model.
template <typename TDevice>
void ExpectOptionsRoundTripAndInitKeepsTheModel() {
  // The four options are moved off their defaults, so a loader that ignored one of them would be
  // noticed. Model 3 exists in both devices that use this template.
  TPtr<TDevice> pDevice(new TDevice());
  pDevice->mModel.SetValue(3);
  pDevice->mOversamplingFactor.SetEnumValue(TOversampler::kFactor8x);
  pDevice->mShowResponseView = false;
  pDevice->mResponseViewMaxGain = 30.0f;
  const std::string xml = SavedXml(*pDevice);
  TPtr<TDevice> pRead(new TDevice());
  pRead->LoadFromMemory(ToBytes(xml));
  EXPECT_EQ(TOversampler::kFactor8x, pRead->mOversamplingFactor.EnumValue());
  EXPECT_EQ(3, pRead->mModel.Value());
  // Saving the loaded device again and comparing the whole text also covers the two response view
  // options, which are not read back one by one.
  EXPECT_EQ(xml, SavedXml(*pRead));

  std::string unknown = xml;
  // Relies on the factor being saved as 8x: if find came back empty-handed, replace would throw
  // instead of changing the text.
  unknown.replace(unknown.find(">8x<"), 4, ">3x<");
  TPtr<TDevice> pUnknown(new TDevice());
  // Seven is the length of the opening tag, so model points at the first letter of the saved name;
  // the text from there to the next angle bracket is swapped for Tube.
  const size_t model = unknown.find("<Model>") + 7;
  unknown.replace(model, unknown.find('<', model) - model, "Tube");
  pUnknown->LoadFromMemory(ToBytes(unknown));
  EXPECT_EQ(TOversampler::kFactor2x, pUnknown->mOversamplingFactor.EnumValue());
  EXPECT_EQ(0, pUnknown->mModel.Value());

  // This device still holds the changed options from the top, so the values below show what the
  // reset touches: three options return to their defaults and model 3 stays.
  pDevice->InitParameters();
  EXPECT_EQ(TOversampler::kFactor2x, pDevice->mOversamplingFactor.EnumValue());
  EXPECT_TRUE(pDevice->mShowResponseView.Value());
  EXPECT_FLOAT_EQ(18.0f, pDevice->mResponseViewMaxGain.Value());
  EXPECT_EQ(3, pDevice->mModel.Value());
}

// Runs the template for both filter devices; the fixture's own device is not used here.
TEST_F(AnalogFilterDevice, OptionsRoundTripAndInitKeepsTheModel) {
  ExpectOptionsRoundTripAndInitKeepsTheModel<TAnalogFilterDevice>();
  ExpectOptionsRoundTripAndInitKeepsTheModel<TDigitalFilterDevice>();
}

// "Q" reads "(void)" where the design has no use for it and "Ripple" away
// from the Chebyshev designs; names follow model and type, values stay.
TEST_F(DigitalFilterDevice, QAndRippleAreRelabelledForTheDesign) {
  struct TCase {
    TDigitalFilterDevice::TModel mModel;
    float mType;
    const char* mQ;
    const char* mRipple;
  };
  // Butterworth designs drop Q at the two ends of the type range and keep it between them. The
  // value 0.5 already counts as away from LowPass, and 7 lies above the top type, 3, and gives the
  // label of that end.
  const TCase cases[] = {
      {TDigitalFilterDevice::kBiquad, 0.0f, "Q", "(void)"},
      {TDigitalFilterDevice::kButterworth4, 0.0f, "(void)", "(void)"},
      {TDigitalFilterDevice::kButterworth4, 1.0f, "Q", "(void)"},
      {TDigitalFilterDevice::kButterworth8, 0.5f, "Q", "(void)"},
      {TDigitalFilterDevice::kButterworth8, 2.0f, "Q", "(void)"},
      {TDigitalFilterDevice::kButterworth8, 7.0f, "(void)", "(void)"},
      {TDigitalFilterDevice::kChebyshev4, 0.0f, "Q", "Ripple"},
      {TDigitalFilterDevice::kChebyshev8, 3.0f, "Q", "Ripple"},
  };
  // Values away from the defaults, so that a relabelling which reset them would show.
  mpDevice->mpQ->SetValue(0.3f);
  mpDevice->mpRipple->SetValue(0.7f);
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::to_string(test.mModel) + " " + std::to_string(test.mType));
    mpDevice->mModel.SetEnumValue(test.mModel);
    mpDevice->mpType->SetValue(test.mType);
    EXPECT_EQ(test.mQ, Utf8(mpDevice->mpQ->DisplayName()));
    EXPECT_EQ(test.mRipple, Utf8(mpDevice->mpRipple->DisplayName()));
    // Relabelling changes the display name alone; Name() stays the same through all the cases.
    EXPECT_EQ("Q", Utf8(mpDevice->mpQ->Name()));
    EXPECT_FLOAT_EQ(0.3f, mpDevice->mpQ->Value());
    EXPECT_FLOAT_EQ(0.7f, mpDevice->mpRipple->Value());
  }
  EXPECT_NE(std::string::npos, SavedXml(*mpDevice).find("<Ripple>"));
}

TEST_F(Comb2Device, ParametersAsTheTableGivesThem) {
  // The type name carries the 2, while the display name and the family name leave it out.
  EXPECT_EQ("Comb Filter 2", Utf8(mpDevice->DeviceTypeName()));
  EXPECT_EQ("Comb Filter", Utf8(mpDevice->DisplayName()));
  EXPECT_EQ("Comb", Utf8(mpDevice->ShortDisplayName()));
  EXPECT_EQ("Comb2Device", Utf8(mpDevice->RootElementName()));
  EXPECT_EQ("Comb Filter", Utf8(TComb2Device::ClassFamilyName()));
  // Notes count twelve to the octave from C-0, so the default 48 = 4 * 12 reads C-4 and the range
  // 0 to 119 spans ten octaves. Inertia tops out at 1/64 here, twice the limit of the two filters.
  VelmoraTest::ExpectEffectParameters(
      *mpDevice,
      {{"Note", "Note", 0.0f, 119.0f, 48.0f, kStepped, 0, kDevice, "C-4"},
       {"Transpose", "Transpose", -12.0f, 12.0f, 0.0f, kContinuous, 1, kDevice, "0.000 st"},
       {"Feedback", "Feedback", -1.0f, 1.0f, 0.75f, kContinuous, 1, kDevice, "75.000 %"},
       {"Inertia", "Inertia", 1.0f / 16384.0f, 1.0f / 64.0f, 1.0f / 64.0f, kContinuous, 0, kDevice,
        "Instant"},
       {"Dry/Wet", "DryWet", 0.0f, 1.0f, 0.5f, kContinuous, 0, kDevice, "50.000 %"}});
}

// Pattern commands carry the note number; a fractional note is cut, not
// rounded; names that are no note keep the value.
TEST_F(Comb2Device, NoteTakesPatternValuesAndNamesAsNotes) {
  TFilterDeviceParameter& note = *mpDevice->mpNote;
  // A pattern value above the range is held at the top note: 200 becomes 119.
  const std::vector<std::pair<int, float>> patterns = {{60, 60.0f}, {0, 0.0f}, {200, 119.0f}};
  for (const auto& [pattern, value] : patterns) {
    note.SetPatternValue(pattern);
    EXPECT_FLOAT_EQ(value, note.Value()) << pattern;
  }
  note.SetValue(60.7f);
  EXPECT_EQ(60, note.PatternValue());
  // A is nine semitones above C, so A-5 is 5 * 12 + 9 = 69.
  EXPECT_TRUE(note.SetValueFromText(Text("A-5")));
  EXPECT_FLOAT_EQ(69.0f, note.Value());
  // H is not accepted as a note letter, so the call reports failure and the 69 from the line
  // before stays.
  EXPECT_FALSE(note.SetValueFromText(Text("H-9")));
  EXPECT_FLOAT_EQ(69.0f, note.Value());
  EXPECT_EQ("-100.000 %", Utf8(mpDevice->mpFeedback->FormatValue(-1.0f)));
  EXPECT_EQ("Slow", Utf8(mpDevice->mpInertia->FormatValue(1.0f / 16384.0f)));
}

}  // namespace

}  // namespace velmora
