/*
 * Checks the document side of the delay effect, with no audio processed. One test compares a
 * device built without an engine against a table of ranges, defaults and shown texts. The next
 * builds devices while a fake engine exists, because the default delay times then come from its
 * tempo. The last feeds old binary chunks from files to the device, with delays in milliseconds
 * when tagged and in frames when not.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "devices/support/DspDeviceRig.h"
#include "devices/support/EffectDeviceTestSupport.h"
#include "devices/time_dynamics/DelayDevice.h"
#include "foundation/files/File.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using VelmoraTest::TChunkBytes;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

using VelmoraTest::kContinuous;
using VelmoraTest::kDevice;
constexpr int kSwitch = TFilterDeviceParameter::kSwitch;
using VelmoraTest::kStepped;
// Taken from a throwaway parameter, so the two command rows below follow the flags its constructor
// sets instead of a copied number.
const int kCommandFlags = TNonContinuesDeviceParameter(TString(u"-")).Flags();

using DelayDevice = EffectDeviceTest<TDelayDevice>;

TEST_F(DelayDevice, ParametersAsTheTableGivesThemWithoutAnEngine) {
  VelmoraTest::ExpectEffectNames(*mpDevice, TDelayDevice::ClassDisplayName(), "DelayDevice");
  // The commands' default of -1 lies below their range of 0 to 255, which keeps "none" apart from
  // a written 0.
  VelmoraTest::ExpectEffectParameters(
      *mpDevice, {{"L Delay", "LDelay", 1.0f, 2000.0f, 100.0f, kContinuous, 0, kDevice, "100 ms"},
                  {"R Delay", "RDelay", 1.0f, 2000.0f, 100.0f, kContinuous, 0, kDevice, "100 ms"},
                  {"L Feedb.", "LFeedback", 0.0f, 1.0f, 0.15f, kContinuous, 0, kDevice, "15.000 %"},
                  {"R Feedb.", "RFeedback", 0.0f, 1.0f, 0.3f, kContinuous, 0, kDevice, "30.000 %"},
                  {"Send", "TrackSend", 0.0f, 127.0f, 127.0f, kContinuous, 0, kDevice, "0.000 dB"},
                  {"Line Sync", "LineSync", 0.0f, 1.0f, 0.0f, kSwitch, 0, kDevice, "Off"},
                  // Commands rest at none, shown as 0, and save nothing.
                  {"Sync L DelayTime", nullptr, 0.0f, 255.0f, -1.0f, kStepped, 0, kDevice, "0",
                   nullptr, kCommandFlags},
                  {"Sync R DelayTime", nullptr, 0.0f, 255.0f, -1.0f, kStepped, 0, kDevice, "0",
                   nullptr, kCommandFlags},
                  {"L Output Pan", "LTapPan", 0.0f, 1.0f, 0.0f, kContinuous, 1, kDevice, "50 L"},
                  {"R Output Pan", "RTapPan", 0.0f, 1.0f, 1.0f, kContinuous, 1, kDevice, "50 R"},
                  {"Mute Dry", "MuteDrySignal", 0.0f, 1.0f, 0.0f, kSwitch, 0, kDevice, "Off"},
                  {"L Sync Time", "LSyncTime", 0.0f, 255.0f, 1.0f, kStepped, 0, kDevice, "1"},
                  {"R Sync Time", "RSyncTime", 0.0f, 255.0f, 3.0f, kStepped, 0, kDevice, "3"},
                  {"L Offset", "LSyncOffset", -1.0f, 1.0f, 0.0f, kContinuous, 1, kDevice, "0 %"},
                  {"R Offset", "RSyncOffset", -1.0f, 1.0f, 0.0f, kContinuous, 1, kDevice, "0 %"}});
  // The delays share one time converter, the offsets one offset converter.
  EXPECT_EQ(mpDevice->mpLDelay->ValueConverter(), mpDevice->mpRDelay->ValueConverter());
  EXPECT_EQ(mpDevice->mpLSyncOffset->ValueConverter(), mpDevice->mpRSyncOffset->ValueConverter());
  EXPECT_EQ("-INF dB", Utf8(mpDevice->mpTrackSend->FormatValue(0.0f)));
  EXPECT_EQ("25 %", Utf8(mpDevice->mpLSyncOffset->FormatValue(0.25f)));
  // Whole milliseconds are rounded for display, not cut: 1234.6 gives 1235.
  EXPECT_EQ("1235 ms", Utf8(mpDevice->mpLDelay->FormatValue(1234.6f)));
}

// With an engine a new delay is one line long, in single precision.
TEST_F(DelayDevice, DefaultDelayIsOneLineOfTheEnginesTempo) {
  // The engine has to exist before the device, whose constructor takes the tempo for its default
  // delays.
  DeviceRig::TFakeEngine engine;
  engine.StartSongTime(120.0f, 4);
  TPtr<TDelayDevice> pDevice(new TDelayDevice());
  // A line is 60000 / 120 / 4 = 125 ms; the float result falls just short of it, and the exact
  // comparison pins that.
  EXPECT_EQ(pDevice->mpLDelay->Value(), 124.99999f);
  EXPECT_EQ(pDevice->mpRDelay->Value(), 124.99999f);
  // At 1 BPM a line would last 15000 ms, so the default is held at the parameter's maximum of
  // 2000.
  engine.SetTempo(1.0f);
  TPtr<TDelayDevice> pSlow(new TDelayDevice());
  EXPECT_EQ(pSlow->mpLDelay->Value(), 2000.0f);
}

TEST_F(DelayDevice, LegacyChunksTaggedInMillisecondsUntaggedInFrames) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const char* const kEnd = VelmoraTest::kUnexpectedEnd;
  // The bytes come in by value, so a tag already written stays in front. The fields take 1 + 6 * 4
  // = 25 bytes, and the tag adds 8, hence the 33 and 25 expected below. Untagged delays count 44.1
  // frames per millisecond: 44100 becomes 1000 ms. A chunk that ends early changes nothing, not
  // even the active state or delays it did hold.
  auto chunk = [](TChunkBytes bytes, uint8_t active, float feedback, int32_t left, int32_t right) {
    return bytes.Byte(active).Float(feedback).Float(0.5f).Int(left).Int(right).Int(77).Int(64);
  };
  // Each starts from delays of 300 and 400 ms, active.
  const std::vector<VelmoraTest::TLegacyChunkCase> cases = {
      {"tagged", chunk(TChunkBytes().Tag("Delay01"), 0, 0.2f, 250, 1500), 33, 250.0f, 1500.0f,
       false, ""},
      {"untagged", chunk(TChunkBytes(), 1, 0.2f, 44100, 22050), 25, 1000.0f, 500.0f, true, ""},
      {"not a number kept", chunk(TChunkBytes().Tag("Delay01"), 1, nan, 250, 250), 33, 250.0f,
       250.0f, true, ""},
      {"tagged short", TChunkBytes().Tag("Delay01").Byte(0).Float(0.2f).Float(0.5f).Int(5).Int(6),
       0, 300.0f, 400.0f, true, kEnd},
      {"untagged short", TChunkBytes().Byte(0).Float(0.2f), 0, 300.0f, 400.0f, true, kEnd},
  };
  VelmoraTest::ExpectLegacyChunks(
      [] {
        TPtr<TDelayDevice> device(new TDelayDevice());
        // Neither the default of 100 ms nor a value in the chunks, so a delay that was left alone
        // can be told from one that was read.
        device->mpLDelay->SetValue(300.0f);
        device->mpRDelay->SetValue(400.0f);
        return TPtr<TFilterDevice>(device.Get());
      },
      cases);

  // The feedbacks and the send, and what no chunk holds keeps its default.
  const std::string path = VelmoraTest::CurrentTestFolder("whole-") + "chunk.bin";
  // Untagged, so 441 and 882 frames must arrive as 10 and 20 ms.
  ASSERT_TRUE(VelmoraTest::WriteFileBytes(path, chunk(TChunkBytes(), 1, 0.2f, 441, 882).mBytes));
  TFile file(Text(path));
  ASSERT_TRUE(file.Open(TFile::kRead));
  TPtr<TDelayDevice> pDevice(new TDelayDevice());
  pDevice->ReadLegacyChunk(file);
  EXPECT_FLOAT_EQ(pDevice->mpLFeedback->Value(), 0.2f);
  EXPECT_FLOAT_EQ(pDevice->mpRFeedback->Value(), 0.5f);
  // The send is the chunk's last integer, 64, and not the 77 before it; a read shifted by one
  // field would show here.
  EXPECT_FLOAT_EQ(pDevice->mpTrackSend->Value(), 64.0f);
  EXPECT_FLOAT_EQ(pDevice->mpLDelay->Value(), 10.0f);
  EXPECT_FLOAT_EQ(pDevice->mpRDelay->Value(), 20.0f);
  EXPECT_EQ(pDevice->mpLSyncTime->Value(), 1.0f);
  EXPECT_EQ(pDevice->mpLTapPan->Value(), 0.0f);
}

}  // namespace

}  // namespace velmora
