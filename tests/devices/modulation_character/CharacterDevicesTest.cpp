/*
 * Checks the models of the Distortion 2, Scream Filter and LofiMat 2 devices: names, parameter
 * tables, value texts and saving, with no audio involved. Each test gets a fresh device, compares
 * its parameters with a table, and then tries texts away from the defaults. The two devices with
 * an oversampling option also save it as XML, and only the distortion is loaded back from there.
 * Texts are tested in both directions for the cutoff and the rate, whose curves are not linear.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/modulation_character/Distortion2Device.h"
#include "devices/modulation_character/FilterDistortionDevice.h"
#include "devices/modulation_character/Lofi2Device.h"
#include "devices/support/EffectDeviceTestSupport.h"
#include "dsp/library/CurveTables.h"

namespace velmora {

namespace {

using VelmoraTest::kContinuous;
using VelmoraTest::kDevice;
using VelmoraTest::SavedXml;
using VelmoraTest::Text;
using VelmoraTest::ToBytes;
using VelmoraTest::Utf8;

constexpr int kStepped = TFilterDeviceParameter::kStepped;
constexpr int kSwitch = TFilterDeviceParameter::kSwitch;

using Distortion2Device = EffectDeviceTest<TDistortion2Device>;
using FilterDistortionDevice = EffectDeviceTest<TFilterDistortionDevice>;
using Lofi2Device = EffectDeviceTest<TLofi2Device>;

TEST_F(Distortion2Device, NamesParametersAndOptionAsTheTableGivesThem) {
  EXPECT_EQ("Distortion 2", Utf8(mpDevice->DeviceTypeName()));
  EXPECT_EQ("Distortion", Utf8(mpDevice->DisplayName()));
  EXPECT_EQ("Distortion", Utf8(mpDevice->ShortDisplayName()));
  EXPECT_EQ("Distortion2Device", Utf8(mpDevice->RootElementName()));
  // The last column is the text at the default value. Tone rests at 0.5 and shows 0 %, since its
  // text runs from -100 % to 100 %; the mix levels show decibels, so 1 reads as 0 dB and 0 as
  // -INF.
  VelmoraTest::ExpectEffectParameters(
      *mpDevice, {{"Type", "Type", 0.0f, 3.0f, 0.0f, kStepped, 0, kDevice, "Razor"},
                  {"Drive", "Drive", 0.0f, 1.0f, 0.0f, kContinuous, 0, kDevice, "0.000 %"},
                  {"Tone", "Tone", 0.0f, 1.0f, 0.5f, kContinuous, 1, kDevice, "0.000 %"},
                  {"Wet Mix", "WetOut", 0.0f, 1.0f, 1.0f, kContinuous, 0, kDevice, "0.000 dB"},
                  {"Dry Mix", "DryOut", 0.0f, 1.0f, 0.0f, kContinuous, 0, kDevice, "-INF dB"}});
  const std::vector<std::pair<float, const char*>> texts = {
      {1.0f, "Shape"}, {2.0f, "Fold"}, {3.0f, "Shift"}};
  for (const auto& [value, text] : texts)
    EXPECT_EQ(text, Utf8(mpDevice->mpType->FormatValue(value)));
  EXPECT_EQ("-100.000 %", Utf8(mpDevice->mpTone->FormatValue(0.0f)));
  EXPECT_EQ("100.000 %", Utf8(mpDevice->mpTone->FormatValue(1.0f)));

  // The option is saved after the parameters and kept by "Init Parameters".
  mpDevice->mOversample = true;
  // Moved off its default of 0.5 so that the load and the reset below each have something to show:
  // 0.25 after loading, 0.5 after InitParameters.
  mpDevice->mpTone->SetValue(0.25f);
  const std::string xml = SavedXml(*mpDevice);
  VelmoraTest::ExpectElementsInOrder(
      xml, {"<Distortion2Device", "<Type>", "<Drive>", "<Tone>", "<WetOut>", "<DryOut>",
            "<Oversample>true</Oversample>"});
  TPtr<TDistortion2Device> pRead(new TDistortion2Device());
  pRead->LoadFromMemory(ToBytes(xml));
  EXPECT_TRUE(pRead->mOversample.Value());
  EXPECT_FLOAT_EQ(0.25f, pRead->mpTone->Value());
  pRead->InitParameters();
  EXPECT_FLOAT_EQ(0.5f, pRead->mpTone->Value());
  // Unlike the cabinet simulator, whose InitParameters also restores its stereo option, this
  // device leaves the option as it was loaded.
  EXPECT_TRUE(pRead->mOversample.Value());
}

TEST_F(FilterDistortionDevice, NamesParametersAndCutoffTexts) {
  // Comes before the first cutoff text is formatted or parsed; keep it at the top of the test.
  InitCurveLookupTables();
  EXPECT_EQ("Scream Filter", Utf8(mpDevice->DeviceTypeName()));
  EXPECT_EQ("Scream Filter", Utf8(mpDevice->DisplayName()));
  EXPECT_EQ("Scream Filter", Utf8(mpDevice->ShortDisplayName()));
  EXPECT_EQ("FilterDistortionDevice", Utf8(mpDevice->RootElementName()));
  VelmoraTest::ExpectEffectParameters(
      *mpDevice, {{"Type", "FilterType", 0.0f, 1.0f, 0.0f, kStepped, 0, kDevice, "LowPass"},
                  {"Distortion", "Drive", 0.0f, 1.0f, 0.0f, kContinuous, 0, kDevice, "0.000 %"},
                  {"Cutoff", "Cutoff", 0.0f, 1.0f, 1.0f, kContinuous, 0, kDevice, "22.05 kHz"},
                  {"Resonance", "Resonance", 0.0f, 1.0f, 0.0f, kContinuous, 0, kDevice, "0.000 %"},
                  {"Inertia", "Inertia", 1.0f / 16384.0f, 1.0f / 64.0f, 1.0f / 64.0f, kContinuous,
                   0, kDevice, "Instant"}});
  EXPECT_EQ("HighPass", Utf8(mpDevice->mpFilterType->FormatValue(1.0f)));
  // The smaller value is the slower one: 1/16384 reads Slow, while the default and maximum of 1/64
  // reads Instant.
  EXPECT_EQ("Slow", Utf8(mpDevice->mpInertia->FormatValue(1.0f / 16384.0f)));
  // The exponential curve: half way is 22.05 x 9 / 99 kHz.
  EXPECT_EQ("2.00 kHz", Utf8(mpDevice->mpCutoff->FormatValue(0.5f)));
  EXPECT_EQ("0.00 kHz", Utf8(mpDevice->mpCutoff->FormatValue(0.0f)));
  TFilterDeviceParameter& cutoff = *mpDevice->mpCutoff;
  // Typed without a unit, the number counts as kHz. 2.005 leads back to about 0.50004, inside the
  // tolerance; the rounded 2.00 that the display shows would give about 0.4996 and miss it.
  ASSERT_TRUE(cutoff.SetValueFromText(Text("2.005")));
  EXPECT_NEAR(0.5f, cutoff.Value(), 1e-4f);

  mpDevice->mOversample = true;
  const std::string xml = SavedXml(*mpDevice);
  VelmoraTest::ExpectElementsInOrder(
      xml, {"<FilterDistortionDevice", "<FilterType>", "<Drive>", "<Cutoff>", "<Resonance>",
            "<Inertia>", "<Oversample>true</Oversample>"});
  mpDevice->InitParameters();
  EXPECT_TRUE(mpDevice->mOversample.Value());
}

TEST_F(Lofi2Device, NamesParametersAndRateTexts) {
  EXPECT_EQ("LofiMat 2", Utf8(mpDevice->DeviceTypeName()));
  EXPECT_EQ("LofiMat", Utf8(mpDevice->DisplayName()));
  EXPECT_EQ("LofiMat", Utf8(mpDevice->ShortDisplayName()));
  EXPECT_EQ("Lofi2Device", Utf8(mpDevice->RootElementName()));
  // The Rate default is the position of half the top rate. It fits 22050 * (16^x - 1) / 15, where
  // x = 0.7718657 gives 7.5 / 15, or 11025 Hz.
  VelmoraTest::ExpectEffectParameters(
      *mpDevice, {{"Bit Crunch", "Bits", 1.0f, 16.0f, 8.0f, kContinuous, 0, kDevice, "8 Bit"},
                  {"Rate", "Rate", 0.0f, 1.0f, 0.7718657f, kContinuous, 0, kDevice, "11025 Hz"},
                  {"Noise", "Noise", 0.0f, 1.0f, 0.0f, kContinuous, 0, kDevice, "0.000 %"},
                  {"Wet Mix", "WetOut", 0.0f, 1.0f, 1.0f, kContinuous, 0, kDevice, "0.000 dB"},
                  {"Dry Mix", "DryOut", 0.0f, 1.0f, 0.0f, kContinuous, 0, kDevice, "-INF dB"},
                  {"Smooth", "Interpolate", 0.0f, 1.0f, 0.0f, kSwitch, 0, kDevice, "Off"}});
  TFilterDeviceParameter& rate = *mpDevice->mpRate;
  // Both ends, and typed rates back to the positions that show them.
  struct TRateCase {
    float mValue;
    const char* mText;
  };
  // The middle case fits the same curve: at 0.5 it gives 3 / 15 of 22050, or 4410 Hz. At 0 the
  // formula would give 0, but the lowest text is 20 Hz.
  for (const TRateCase& test :
       {TRateCase{0.0f, "20 Hz"}, TRateCase{1.0f, "22050 Hz"}, TRateCase{0.5f, "4410 Hz"}}) {
    EXPECT_EQ(test.mText, Utf8(rate.FormatValue(test.mValue))) << test.mValue;
    // Moves the parameter away from the tested position, so that the text compared below can only
    // come from the parsed input. The comparison is by text, since neighbouring positions may show
    // the same whole number of hertz.
    rate.SetValue(0.3f);
    ASSERT_TRUE(rate.SetValueFromText(Text(test.mText))) << test.mText;
    EXPECT_EQ(test.mText, Utf8(rate.ValueText())) << test.mText;
  }
  rate.SetValue(0.3f);
  // Text without a number is refused and must leave the old value in place.
  EXPECT_FALSE(rate.SetValueFromText(Text("fast")));
  EXPECT_FLOAT_EQ(0.3f, rate.Value());
}

}  // namespace

}  // namespace velmora
