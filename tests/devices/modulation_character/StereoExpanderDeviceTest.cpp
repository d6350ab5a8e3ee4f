/*
 * Checks the stereo expander's model without running audio: names, parameter table, XML form, the
 * texts for Expand and the old binary chunk. Settings leave through SavedXml and return through
 * LoadFromMemory into a second device, while texts pass through FormatValue and SetValueFromText.
 * The chunk cases build their own devices with values away from the defaults, so untouched
 * settings can be told apart.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "devices/modulation_character/StereoExpanderDevice.h"
#include "devices/support/EffectDeviceTestSupport.h"

namespace velmora {

namespace {

using VelmoraTest::SavedXml;
using VelmoraTest::TChunkBytes;
using VelmoraTest::Text;
using VelmoraTest::ToBytes;
using VelmoraTest::Utf8;

using StereoExpanderDevice = EffectDeviceTest<TStereoExpanderDevice>;

TEST_F(StereoExpanderDevice, NamesOptionAndParametersAsTheTableGivesThem) {
  EXPECT_EQ("Stereo Expander", Utf8(mpDevice->DeviceTypeName()));
  EXPECT_EQ("Stereo Expander", Utf8(mpDevice->DisplayName()));
  EXPECT_EQ("Stereo X", Utf8(mpDevice->ShortDisplayName()));
  EXPECT_EQ("StereoExpanderDevice", Utf8(mpDevice->RootElementName()));
  VelmoraTest::ExpectEffectParameters(
      *mpDevice,
      {{"Expand", "StereoWidth", 0.0f, 1.0f, 0.5f, TFilterDeviceParameter::kContinuousParameter, 1,
        TFilterDeviceParameter::kDeviceOnly, "Normal"},
       {"Surround", "SurroundWidth", 0.0f, 1.0f, 0.0f, TFilterDeviceParameter::kContinuousParameter,
        0, TFilterDeviceParameter::kDeviceOnly, "0.000 %"}});
  EXPECT_EQ(TAudioTypes::kChannelLeftAndRight, mpDevice->mMonoMixMode.Value());

  // All three settings leave their defaults, since a load that skipped one would otherwise still
  // compare equal.
  mpDevice->mMonoMixMode.SetEnumValue(TAudioTypes::kChannelRight);
  mpDevice->mpStereoWidth->SetValue(0.8f);
  mpDevice->mpSurroundWidth->SetValue(0.3f);
  const std::string xml = SavedXml(*mpDevice);
  VelmoraTest::ExpectElementsInOrder(
      xml, {"<StereoExpanderDevice", "<IsActive>", "<MonoMixMode>R</MonoMixMode>", "<StereoWidth>",
            "<SurroundWidth>", "</StereoExpanderDevice>"});
  TPtr<TStereoExpanderDevice> pRead(new TStereoExpanderDevice());
  pRead->LoadFromMemory(ToBytes(xml));
  EXPECT_EQ(TAudioTypes::kChannelRight, pRead->mMonoMixMode.Value());
  EXPECT_FLOAT_EQ(0.8f, pRead->mpStereoWidth->Value());
  EXPECT_FLOAT_EQ(0.3f, pRead->mpSurroundWidth->Value());
  EXPECT_EQ(xml, SavedXml(*pRead));
}

// Whole percent pick the words: each covers one step from its value up.
TEST_F(StereoExpanderDevice, WidthWordsCoverAStepAndParseInAnyCase) {
  const TFilterDeviceParameter& width = *mpDevice->mpStereoWidth;
  // Numbers are (value - 0.5) * 200, so 0.75 reads 50.000 and 0.4999 reads -0.020. A word replaces
  // the number for a whole step: 0.5099 would be 1.980 but still reads Normal.
  const std::vector<std::pair<float, const char*>> texts = {
      {0.0f, "Mono"},    {0.0099f, "Mono"},   {0.01f, "-98.000"},
      {0.5f, "Normal"},  {0.5099f, "Normal"}, {0.4999f, "-0.020"},
      {0.75f, "50.000"}, {1.0f, "Expanded"},  {0.999f, "99.800"}};
  for (const auto& [value, text] : texts) EXPECT_EQ(text, Utf8(width.FormatValue(value))) << value;

  TFilterDeviceParameter& expand = *mpDevice->mpStereoWidth;
  const std::vector<std::pair<const char*, float>> typed = {
      {"NORMAL", 0.5f}, {"mono", 0.0f}, {"Expanded!", 1.0f}, {"50", 0.75f}, {"-100", 0.0f}};
  for (const auto& [text, value] : typed) {
    // 0.3 is none of the expected values, so text that was accepted but not applied would show.
    expand.SetValue(0.3f);
    EXPECT_TRUE(expand.SetValueFromText(Text(text))) << text;
    EXPECT_FLOAT_EQ(value, expand.Value()) << text;
  }
  expand.SetValue(0.3f);
  EXPECT_FALSE(expand.SetValueFromText(Text("wide")));
  EXPECT_FLOAT_EQ(0.3f, expand.Value());
}

// The layout is one activity byte, then a four-byte float for Expand; Surround is not in it and
// keeps 0.2. A NaN leaves Expand at 0.6 while the activity byte still applies. Three bytes are too
// few and change nothing, not even activity from the leading 0.
TEST_F(StereoExpanderDevice, LegacyChunkOfFiveBytesSetsActivityAndExpand) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each starts at Expand 0.6, Surround 0.2, active.
  const std::vector<VelmoraTest::TLegacyChunkCase> cases = {
      {"inactive", TChunkBytes().Byte(0).Float(0.9f), 5, 0.9f, 0.2f, false, ""},
      {"active", TChunkBytes().Byte(7).Float(0.1f), 5, 0.1f, 0.2f, true, ""},
      {"not a number", TChunkBytes().Byte(0).Float(nan), 5, 0.6f, 0.2f, false, ""},
      {"short", TChunkBytes().Byte(0).Byte(1).Byte(2), 0, 0.6f, 0.2f, true,
       VelmoraTest::kUnexpectedEnd},
  };
  VelmoraTest::ExpectLegacyChunks(
      [] {
        TPtr<TStereoExpanderDevice> device(new TStereoExpanderDevice());
        device->mpStereoWidth->SetValue(0.6f);
        device->mpSurroundWidth->SetValue(0.2f);
        return TPtr<TFilterDevice>(device.Get());
      },
      cases);
}

}  // namespace

}  // namespace velmora
