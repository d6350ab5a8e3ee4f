/*
 * Checks the parameter side of the two reverb effects without processing audio. Names, ranges,
 * defaults and display texts are compared with tables, and values are saved and reloaded, typed in
 * as text or read from the older binary chunk. Both fixtures come from the same template and hand
 * each test its device as mpDevice. Values go in through SetValue, SetValueFromText or
 * ReadLegacyChunk and are read back with Value and FormatValue.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "devices/support/EffectDeviceTestSupport.h"
#include "devices/time_dynamics/Reverb3Device.h"
#include "devices/time_dynamics/ReverbDevice.h"
#include "foundation/files/File.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using VelmoraTest::SavedXml;
using VelmoraTest::TChunkBytes;
using VelmoraTest::Text;
using VelmoraTest::ToBytes;
using VelmoraTest::Utf8;

using VelmoraTest::kContinuous;
using VelmoraTest::kDevice;

using ReverbDevice = EffectDeviceTest<TReverbDevice>;

// The rows are in parameter order, and the round trip further down gives its values in that same
// order. The wet gain is shown as "Wet Mix" but saved under the name "Send", so renaming the saved
// name would cut off stored songs.
TEST_F(ReverbDevice, ParametersAsTheTableGivesThemWithTheWetGainStoredAsSend) {
  VelmoraTest::ExpectEffectNames(*mpDevice, TReverbDevice::ClassDisplayName(), "ReverbDevice");
  VelmoraTest::ExpectEffectParameters(
      *mpDevice, {{"Wet Mix", "Send", 0.0f, 1.0f, 1.0f, kContinuous, 0, kDevice, "0.000 dB"},
                  {"Room Size", "RoomSize", 0.0f, 1.0f, 0.4f, kContinuous, 0, kDevice, "40.000 %"},
                  {"Width", "Width", 0.0f, 1.0f, 0.7f, kContinuous, 0, kDevice, "70.000 %"},
                  {"Damp", "Damp", 0.0f, 1.0f, 0.2f, kContinuous, 0, kDevice, "20.000 %"},
                  {"Dry Mix", "DryMix", 0.0f, 1.0f, 1.0f, kContinuous, 0, kDevice, "0.000 dB"}});
  // A gain of 1 reads 0.000 dB, and a gain of 0 has no finite decibel value, so it needs a text of
  // its own.
  EXPECT_EQ("-INF dB", Utf8(mpDevice->mpSend->FormatValue(0.0f)));
  // Each value differs from its parameter's default, so one that was not saved would come back as
  // the default and be noticed.
  VelmoraTest::ExpectParametersRoundTrip<TReverbDevice>({0.25f, 1.0f, 0.0f, 0.6f, 0.5f});
}

// A whole chunk is 21 bytes: one flag byte and five floats of four bytes. The "short" case holds
// only 17, and although its flag and Room Size were readable, the device stays active at 0.9.
// Fields must therefore be read completely before the first one is applied. A NaN leaves its
// parameter as it was, and a flag byte of 3 counts as active just as 1 does.
TEST_F(ReverbDevice, LegacyChunkAppliesAllSixFieldsOnlyOnceRead) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const char* const kEnd = VelmoraTest::kUnexpectedEnd;
  // Each starts from Wet Mix 0.3 and Room Size 0.9, active. The fields go
  // active, Room Size, Damp, Width, Dry Mix, Wet Mix.
  const std::vector<VelmoraTest::TLegacyChunkCase> cases = {
      {"defaults, inactive",
       TChunkBytes().Byte(0).Float(0.4f).Float(0.2f).Float(0.7f).Float(1.0f).Float(1.0f), 21, 1.0f,
       0.4f, false, ""},
      {"wet and room",
       TChunkBytes().Byte(1).Float(0.8f).Float(0.0f).Float(0.0f).Float(0.5f).Float(0.25f), 21,
       0.25f, 0.8f, true, ""},
      {"not numbers kept",
       TChunkBytes().Byte(3).Float(nan).Float(0.0f).Float(0.0f).Float(0.5f).Float(nan), 21, 0.3f,
       0.9f, true, ""},
      {"short", TChunkBytes().Byte(0).Float(0.1f).Float(0.1f).Float(0.1f).Float(0.1f), 0, 0.3f,
       0.9f, true, kEnd},
  };
  VelmoraTest::ExpectLegacyChunks(
      [] {
        // The starting values differ from the defaults of 1.0 and 0.4, so a value that was kept
        // can be told from one that was reset.
        TPtr<TReverbDevice> device(new TReverbDevice());
        device->mpSend->SetValue(0.3f);
        device->mpRoomSize->SetValue(0.9f);
        return TPtr<TFilterDevice>(device.Get());
      },
      cases);
  // All five land where the chunk says.
  TPtr<TReverbDevice> pDevice(new TReverbDevice());
  const std::string path = VelmoraTest::CurrentTestFolder("order-") + "chunk.bin";
  // Five different floats make a swap of two fields visible. The comparison lists them in
  // parameter order, not chunk order: the last float, 0.5, is Wet Mix and comes first, while
  // Damp's 0.2 comes after Width's 0.3.
  ASSERT_TRUE(VelmoraTest::WriteFileBytes(
      path,
      TChunkBytes().Byte(1).Float(0.1f).Float(0.2f).Float(0.3f).Float(0.4f).Float(0.5f).mBytes));
  TFile file(Text(path));
  ASSERT_TRUE(file.Open(TFile::kRead));
  pDevice->ReadLegacyChunk(file);
  EXPECT_EQ((std::vector<float>{0.5f, 0.1f, 0.3f, 0.2f, 0.4f}),
            (std::vector<float>{pDevice->mpSend->Value(), pDevice->mpRoomSize->Value(),
                                pDevice->mpWidth->Value(), pDevice->mpDamp->Value(),
                                pDevice->mpDryMix->Value()}));
}

using Reverb3Device = EffectDeviceTest<TReverb3Device>;

TEST_F(Reverb3Device, ParametersAsTheTableGivesThem) {
  EXPECT_EQ("mpReverb 2", Utf8(TReverb3Device::ClassDisplayName()));
  EXPECT_EQ("mpReverb", Utf8(TReverb3Device::ClassFamilyName()));
  EXPECT_EQ("mpReverb 2", Utf8(mpDevice->DeviceTypeName()));
  EXPECT_EQ("Reverb3Device", Utf8(mpDevice->RootElementName()));
  // Duration is stored as 1 to 99 but shown on a straight line from 100 to 10000 ms. The default
  // 30 gives 100 + 29 * 9900 / 98, which rounds to 3030 ms.
  VelmoraTest::ExpectEffectParameters(
      *mpDevice,
      {{"Duration", "ReverbTime", 1.0f, 99.0f, 30.0f, kContinuous, 0, kDevice, "3030 ms"},
       {"Predelay", "PreDelay", 0.0f, 249.0f, 10.0f, kContinuous, 0, kDevice, "10 ms"},
       {"Low Cut", "LPFilter", 10.0f, 4999.0f, 4000.0f, kContinuous, 0, kDevice, "4000 Hz"},
       {"Low Gain", "LPGain", -18.0f, 18.0f, 0.0f, kContinuous, 0, kDevice, "0.000 dB"},
       {"Color", "Color", 0.0f, 1.0f, 0.0f, kContinuous, 0, kDevice, "Off"},
       {"Width", "Width", 0.0f, 1.0f, 0.5f, kContinuous, 1, kDevice, "Normal"},
       {"Pan", "Pan", 0.0f, 1.0f, 0.5f, kContinuous, 1, kDevice, "Center"},
       {"Wet Mix", "WetMix", 0.0f, 1.0f, 0.4f, kContinuous, 0, kDevice, "40.000 %"},
       {"Dry Mix", "DryMix", 0.0f, 1.0f, 1.0f, kContinuous, 0, kDevice, "100.000 %"}});
  // These are all off their defaults, and all but Color's 0.5 lie at an end of the range, so the
  // limits themselves must survive saving.
  VelmoraTest::ExpectParametersRoundTrip<TReverb3Device>(
      {99.0f, 0.0f, 10.0f, -18.0f, 0.5f, 1.0f, 0.0f, 1.0f, 0.0f});
}

// Color is "Off" at 0 and otherwise shows 500 + 2500 * value in Hz, so 0.5 reads 1750 Hz. Typing
// reverses this: 2250 gives 1750 / 2500 = 0.7. A comma works as the decimal sign, the unit may be
// left out, and words match in either case.
TEST_F(Reverb3Device, TextsAndTypedValues) {
  const std::vector<std::pair<const TFilterDeviceParameter*, std::pair<float, const char*>>> shown =
      {{mpDevice->mpReverbTime.Get(), {1.0f, "100 ms"}},
       {mpDevice->mpReverbTime.Get(), {99.0f, "10000 ms"}},
       {mpDevice->mpPreDelay.Get(), {249.0f, "250 ms"}},
       {mpDevice->mpColor.Get(), {0.5f, "1750 Hz"}},
       {mpDevice->mpColor.Get(), {1.0f, "3000 Hz"}},
       {mpDevice->mpWidth.Get(), {0.0f, "Mono"}},
       {mpDevice->mpWidth.Get(), {1.0f, "Expanded"}}};
  for (const auto& [pParameter, row] : shown) {
    EXPECT_EQ(row.second, Utf8(pParameter->FormatValue(row.first))) << row.first;
  }
  struct TTyped {
    const char* mText;
    float mValue;
  };
  TFilterDeviceParameter& color = *mpDevice->mpColor;
  for (const TTyped& typed : {TTyped{"1000", 0.2f}, TTyped{"OFF", 0.0f}, TTyped{"2250,0 Hz", 0.7f},
                              TTyped{"off", 0.0f}}) {
    // None of the expected results is 0.9, so a call that returned true without changing anything
    // would fail.
    color.SetValue(0.9f);
    EXPECT_TRUE(color.SetValueFromText(Text(typed.mText))) << typed.mText;
    EXPECT_NEAR(typed.mValue, color.Value(), 1e-6f) << typed.mText;
  }
  // Text that cannot be read is refused and must leave the value alone.
  color.SetValue(0.9f);
  EXPECT_FALSE(color.SetValueFromText(Text("bright")));
  EXPECT_FLOAT_EQ(0.9f, color.Value());
  EXPECT_TRUE(mpDevice->mpWidth->SetValueFromText(Text("normal")));
  EXPECT_FLOAT_EQ(0.5f, mpDevice->mpWidth->Value());
}

}  // namespace

}  // namespace velmora
