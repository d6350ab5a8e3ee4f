/*
 * Checks a freshly made sample mixer device without any song: its names and parameter table, how
 * typed text becomes a volume or pan value, and the order of its elements in the saved XML. Each
 * test builds its own mixer, so no value set in one reaches another.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/devices/DeviceTestSupport.h"
#include "model/devices/SampleMixerDevice.h"

namespace velmora {

namespace {

using VelmoraTest::SavedXml;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

TEST(SampleMixerDevice, FiveParametersAsTheMixerShowsThem) {
  TPtr<TSampleMixerDevice> mixer(new TSampleMixerDevice());
  EXPECT_EQ("Mixer", Utf8(mixer->DisplayName()));
  EXPECT_EQ("InstrumentVolPan", Utf8(mixer->DeviceTypeName()));
  EXPECT_EQ("SampleMixerDevice", Utf8(mixer->RootElementName()));
  // The linear gain of +3 dB: 10^(3/20) = 1.4125375. A gain of 1.0 reads "0.000 dB".
  const float maximum = 1.4125375f;
  VelmoraTest::ExpectMixerParameters(*mixer, {
                                                 {"IsActive", 1.0f, 1.0f, 0, 0, "On"},
                                                 {"Panning", 1.0f, 0.5f, 1, 15, "Center"},
                                                 {"Volume", maximum, 1.0f, 0, 15, "0.000 dB"},
                                                 {"Post Panning", 1.0f, 0.5f, 1, 0, "Center"},
                                                 {"Post Volume", maximum, 1.0f, 0, 0, "0.000 dB"},
                                             });
  EXPECT_EQ(mixer->mpPanning.Get(), mixer->Parameter(1));
  EXPECT_EQ(mixer->mpPostVolume.Get(), mixer->Parameter(4));
  EXPECT_EQ(-1, mixer->mpPostPanning->CommandIndex());
  EXPECT_EQ(-1, mixer->mpPostVolume->CommandIndex());
}

TEST(SampleMixerDevice, VolumeStaysBetweenSilenceAndPlusThreeDecibels) {
  TPtr<TSampleMixerDevice> mixer(new TSampleMixerDevice());
  TFilterDeviceParameter& volume = *mixer->mpVolume;
  EXPECT_TRUE(volume.SetValueFromText(Text("+12 dB")));
  // +12 dB would be a gain of about 3.98, so the text is accepted but the value is held at the
  // maximum.
  EXPECT_FLOAT_EQ(1.4125375f, volume.Value());
  EXPECT_TRUE(volume.SetValueFromText(Text("-INF")));
  EXPECT_FLOAT_EQ(0.0f, volume.Value());
  EXPECT_EQ("-INF dB", Utf8(volume.ValueText()));
  EXPECT_FALSE(volume.SetValueFromText(Text("loud")));
  // Text that can't be read as a volume is refused and leaves the value where "-INF" had put it.
  EXPECT_FLOAT_EQ(0.0f, volume.Value());
  TFilterDeviceParameter& panning = *mixer->mpPostPanning;
  EXPECT_TRUE(panning.SetValueFromText(Text("20 R")));
  // Center is 0.5, and "20 R" lies 0.20 to the right of it: 0.5 + 0.20 = 0.7.
  EXPECT_FLOAT_EQ(0.7f, panning.Value());
}

TEST(SampleMixerDevice, StoresItsParametersUnderTheirMemberNames) {
  TPtr<TSampleMixerDevice> mixer(new TSampleMixerDevice());
  VelmoraTest::ExpectElementsInOrder(
      SavedXml(*mixer), {"<CustomDeviceName>Mixer</CustomDeviceName>", "<IsActive>", "<Panning>",
                         "<Volume>", "<PostPanning>", "<PostVolume>"});
}

}  // namespace

}  // namespace velmora
