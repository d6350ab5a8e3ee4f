/*
 * Checks the document side of the compressor, bus compressor, gate and maximizer, with no audio
 * processed. For each device a table fixes the names, ranges, defaults and shown texts of its
 * parameters, and a set of values goes through a save and load round trip. Text conversion is
 * tested both ways through ExpectShown and ExpectTyped, which share one case type. The compressor
 * is also fed old binary chunks, including short ones and ones with values out of range or not a
 * number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "devices/support/EffectDeviceTestSupport.h"
#include "devices/time_dynamics/BusCompressorDevice.h"
#include "devices/time_dynamics/CompressorDevice.h"
#include "devices/time_dynamics/Gate2Device.h"
#include "devices/time_dynamics/MaximizerDevice.h"
#include "document/DocumentTestSupport.h"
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
using VelmoraTest::kStepped;
// For the parameters offered in the mixer as well as in the device: the two makeup gains and the
// maximizer's ceiling.
constexpr int kBoth = VelmoraTest::kMixerAndDevice;

// A value and its text, or a typed text and the value it stores (NaN:
// refused, the value stays).
struct TTextCase {
  // Not owned; it points into the fixture's device, which outlives the cases.
  TFilterDeviceParameter* mpParameter;
  float mValue;
  const char* mText;
};

// Formats the value handed in, so the parameter need not hold it and keeps its own.
void ExpectShown(const std::vector<TTextCase>& cases) {
  for (const TTextCase& test : cases) {
    EXPECT_EQ(test.mText, Utf8(test.mpParameter->FormatValue(test.mValue)))
        << Utf8(test.mpParameter->Name()) << " " << test.mValue;
  }
}

// Types each text into a parameter that first holds another value, so that both a refused text and
// an accepted one that stores nothing can be noticed.
void ExpectTyped(const std::vector<TTextCase>& cases) {
  for (const TTextCase& test : cases) {
    TFilterDeviceParameter& parameter = *test.mpParameter;
    SCOPED_TRACE(Utf8(parameter.Name()) + " \"" + test.mText + "\"");
    // Three quarters up the range, for example 12.25 for a ratio of 1 to 16. No case expects this
    // value, so a new expected value must not equal it.
    const float before =
        parameter.Range().mMin + 0.75f * (parameter.Range().mMax - parameter.Range().mMin);
    parameter.SetValue(before);
    // A NaN is unequal even to itself, so the marker for a refused text can't be found with a
    // comparison.
    if (std::isnan(test.mValue)) {
      EXPECT_FALSE(parameter.SetValueFromText(Text(test.mText)));
      // Exact, since a refused text must not touch the value. For a stepped parameter this also
      // needs SetValue to keep 0.75 unrounded.
      EXPECT_EQ(before, parameter.Value());
    } else {
      EXPECT_TRUE(parameter.SetValueFromText(Text(test.mText)));
      // Allows for single-precision conversion from text; near 15 this is only about two float
      // steps.
      EXPECT_NEAR(test.mValue, parameter.Value(), 2e-6f);
    }
  }
}

constexpr float kNotANumber = std::numeric_limits<float>::quiet_NaN();

using CompressorDevice = EffectDeviceTest<TCompressorDevice>;

TEST_F(CompressorDevice, ParametersAsTheTableGivesThem) {
  VelmoraTest::ExpectEffectNames(*mpDevice, TCompressorDevice::ClassDisplayName(),
                                 "CompressorDevice");
  // The threshold is stored as a power of two: 15 stands for 32768, shown as 0 dB, and 0 for 1,
  // which is 90.31 dB lower. Makeup is stored as a linear factor, so 1.4125376 is 10^(3/20), shown
  // as 3 dB.
  VelmoraTest::ExpectEffectParameters(
      *mpDevice,
      {{"Threshold", "LogThreshold", 0.0f, 15.0f, 11.678028f, kContinuous, 0, kDevice, "-20.00 dB"},
       {"Ratio", "Ratio", 1.0f, 16.0f, 2.0f, kContinuous, 0, kDevice, "2.000 :1"},
       {"Attack", "Attack", 0.001f, 10.0f, 0.1f, kContinuous, 0, kDevice, "0.100 ms"},
       {"Release", "Release", 0.001f, 100.0f, 10.0f, kContinuous, 0, kDevice, "10.000 ms"},
       {"Makeup", "Gain", 0.0f, 6.0f, 1.4125376f, kContinuous, 0, kBoth, "3.000 dB"}});
  // One value per parameter in the table's order, each different from its default, so a value lost
  // on the way can't pass as the default. Ratio, attack and release sit at an end of their range.
  VelmoraTest::ExpectParametersRoundTrip<TCompressorDevice>({3.5f, 16.0f, 0.001f, 100.0f, 0.5f});
}

TEST_F(CompressorDevice, ThresholdAndRatioTexts) {
  TFilterDeviceParameter* pThreshold = mpDevice->mpLogThreshold.Get();
  TFilterDeviceParameter* pRatio = mpDevice->mpRatio.Get();
  // The top ratio of 16 is shown as a word instead of a number.
  ExpectShown({{pThreshold, 11.678028f, "-20.00 dB"},
               {pThreshold, 0.0f, "-90.31 dB"},
               {pThreshold, 15.0f, "0.00 dB"},
               {pRatio, 16.0f, "LIMIT"},
               {pRatio, 2.0f, "2.000 :1"}});
  // The unit may be left out, and texts below the range are accepted and held at its lower end.
  // Typing 0 gives log2(32767), about 14.99996, and not the full 15; the tolerance is tight enough
  // to tell them apart.
  ExpectTyped({{pThreshold, 11.678028f, "-20"},
               {pThreshold, 11.678028f, "-20 dB"},
               {pThreshold, 0.0f, "-200"},
               {pThreshold, 0.0f, "-300 dB"},
               {pThreshold, std::log(32767.0f) * 1.442695f, "0"},
               {pThreshold, kNotANumber, "loud"},
               {pRatio, 16.0f, "limit"},
               {pRatio, 4.0f, "4"}});
}

// A chunk is two bytes and five floats, 2 + 5 * 4 = 22 bytes, and the first byte is the active
// state. Fields take effect one by one, so a chunk that ends early leaves the device partly
// changed: the short case stores its bypass and threshold of 7, then fails one byte into the
// ratio. The second byte varies between cases without changing what is expected.
TEST_F(CompressorDevice, LegacyChunkAppliesEachFieldAsRead) {
  const char* const kEnd = VelmoraTest::kUnexpectedEnd;
  // Each starts from Threshold 5 and Ratio 3, active.
  const std::vector<VelmoraTest::TLegacyChunkCase> cases = {
      {"bypassed",
       TChunkBytes().Byte(0).Byte(7).Float(9.0f).Float(4.0f).Float(1.0f).Float(20.0f).Float(1.0f),
       22, 9.0f, 4.0f, false, ""},
      {"active",
       TChunkBytes().Byte(1).Byte(0).Float(12.0f).Float(16.0f).Float(0.5f).Float(5.0f).Float(2.0f),
       22, 12.0f, 16.0f, true, ""},
      // Out of range at the ends, no numbers not applied.
      {"outside",
       TChunkBytes()
           .Byte(1)
           .Byte(0)
           .Float(-4.0f)
           .Float(kNotANumber)
           .Float(-1.0f)
           .Float(std::numeric_limits<float>::infinity())
           .Float(9.0f),
       22, 0.0f, 3.0f, true, ""},
      // Threshold is set before the file ends; Ratio stays.
      {"short", TChunkBytes().Byte(0).Byte(0).Float(7.0f).Byte(1), 0, 7.0f, 3.0f, false, kEnd},
  };
  VelmoraTest::ExpectLegacyChunks(
      [] {
        TPtr<TCompressorDevice> device(new TCompressorDevice());
        // Threshold 5 and ratio 3 are neither the defaults nor values in the chunks, so an
        // expected ratio of 3 proves that the field was not applied.
        device->mpLogThreshold->SetValue(5.0f);
        device->mpRatio->SetValue(3.0f);
        return TPtr<TFilterDevice>(device.Get());
      },
      cases);
}

// Covers the three fields that the chunk cases above leave unchecked.
TEST_F(CompressorDevice, LegacyAttackAndReleaseOutsideTheRangeStayUsable) {
  const std::string path = VelmoraTest::CurrentTestFolder("times-") + "chunk.bin";
  ASSERT_TRUE(VelmoraTest::WriteFileBytes(path, TChunkBytes()
                                                    .Byte(1)
                                                    .Byte(0)
                                                    .Float(10.0f)
                                                    .Float(2.0f)
                                                    .Float(-3.0f)
                                                    .Float(kNotANumber)
                                                    .Float(7.0f)
                                                    .mBytes));
  TFile file(Text(path));
  ASSERT_TRUE(file.Open(TFile::kRead));
  mpDevice->ReadLegacyChunk(file);
  // -3 is raised to the minimum, the NaN leaves the release at its default of 10, and the gain of
  // 7 is lowered to the maximum of 6.
  EXPECT_FLOAT_EQ(0.001f, mpDevice->mpAttack->Value());
  EXPECT_FLOAT_EQ(10.0f, mpDevice->mpRelease->Value());
  EXPECT_FLOAT_EQ(6.0f, mpDevice->mpGain->Value());
}

using BusCompressorDevice = EffectDeviceTest<TBusCompressorDevice>;

TEST_F(BusCompressorDevice, ParametersAsTheTableGivesThem) {
  EXPECT_EQ("Bus Compressor", Utf8(mpDevice->DeviceTypeName()));
  EXPECT_EQ("Bus Compressor", Utf8(mpDevice->DisplayName()));
  EXPECT_EQ("Bus Compr.", Utf8(mpDevice->ShortDisplayName()));
  EXPECT_EQ("BusCompressorDevice", Utf8(mpDevice->RootElementName()));
  // Ratio, attack and release are stored as 0 to 1 and only shown in their units. The ratio's
  // texts fit 1 / ratio = 1 - 0.95 * value: 4/19 gives 0.8, shown as 1.250 :1.
  VelmoraTest::ExpectEffectParameters(
      *mpDevice,
      {{"Threshold", "Threshold", -60.0f, 0.0f, -12.0f, kContinuous, 0, kDevice, "-12.00 dB"},
       {"Ratio", "Ratio", 0.0f, 1.0f, 4.0f / 19.0f, kContinuous, 0, kDevice, "1.250 :1"},
       {"Attack", "Attack", 0.0f, 1.0f, 0.0200100f, kContinuous, 0, kDevice, "0.50 ms"},
       {"Release", "Release", 0.0f, 1.0f, 0.1565639f, kContinuous, 0, kDevice, "50.00 ms"},
       {"Makeup", "MakeUp", 0.0f, 18.0f, 0.0f, kContinuous, 0, kBoth, "0.00 dB"},
       {"Knee", "Knee", 0.0f, 30.0f, 10.0f, kContinuous, 0, kDevice, "10.00 dB"}});
  VelmoraTest::ExpectParametersRoundTrip<TBusCompressorDevice>({-60.0f, 1.0f, 0.3f, 0.0f, 18.0f, 30.0f});
}

TEST_F(BusCompressorDevice, RatioAndTimeTexts) {
  TFilterDeviceParameter* pRatio = mpDevice->mpRatio.Get();
  TFilterDeviceParameter* pAttack = mpDevice->mpAttack.Get();
  TFilterDeviceParameter* pRelease = mpDevice->mpRelease.Get();
  ExpectShown({{pRatio, 0.0f, "1.000 :1"},
               {pRatio, 1.0f, "20.000 :1"},
               {pAttack, 1.0f, "1000.00 ms"},
               {pRelease, 0.0f, "1.00 ms"},
               {mpDevice->mpMakeUp.Get(), 18.0f, "18.00 dB"}});
  // The times grow with the square of the stored value: the release is 1 + 1999 * v * v ms and the
  // attack 0.1 + 999.9 * v * v ms. 50 ms therefore needs v = sqrt(49 / 1999), about 0.1566, the
  // release's default. A time below the curve's start, such as -5 ms, is accepted and stored as 0.
  ExpectTyped({{pRelease, float(std::sqrt(49.0 / 1999.0)), "50"},
               {pRelease, 0.0f, "1"},
               {pRelease, 0.0f, "-5 ms"},
               {pAttack, float(std::sqrt(0.4 / 999.9)), "0.5 ms"},
               {pAttack, 0.0f, "0.1"},
               {pRatio, 0.0f, "1"},
               {pRatio, 4.0f / 19.0f, "1.25"},
               {pRatio, 1.0f, "20 :1"},
               {pRatio, kNotANumber, "hard"},
               {pRelease, kNotANumber, "long"}});
}

using Gate2Device = EffectDeviceTest<TGate2Device>;

// The device goes by "Gate" while its class and type are named "Gate 2", so the names are checked
// one by one here.
TEST_F(Gate2Device, ParametersAsTheTableGivesThemWithListeningBetweenFloorAndHighPass) {
  EXPECT_EQ("Gate 2", Utf8(TGate2Device::ClassDisplayName()));
  EXPECT_EQ("Gate 2", Utf8(mpDevice->DeviceTypeName()));
  EXPECT_EQ("Gate", Utf8(mpDevice->DisplayName()));
  EXPECT_EQ("Gate2Device", Utf8(mpDevice->RootElementName()));
  VelmoraTest::ExpectEffectParameters(
      *mpDevice,
      {{"Threshold", "Threshold", -60.0f, 0.0f, -18.0f, kContinuous, 0, kDevice, "-18.000 dB"},
       {"Attack", "Attack", 0.01f, 200.0f, 1.0f, kContinuous, 0, kDevice, "1.00 ms"},
       {"Hold", "Hold", 0.0f, 250.0f, 20.0f, kContinuous, 0, kDevice, "20.00 ms"},
       {"Release", "Release", 5.0f, 1500.0f, 100.0f, kContinuous, 0, kDevice, "100.00 ms"},
       {"Floor", "Floor", 0.0f, 1.0f, 0.0f, kContinuous, 0, kDevice, "-INF dB"},
       {"HighPass", "SideChainHpFreq", 0.0f, 127.0f, 0.0f, kContinuous, 0, kDevice, "0.020 kHz"},
       {"LowPass", "SideChainLpFreq", 0.0f, 127.0f, 127.0f, kContinuous, 0, kDevice, "18.020 kHz"},
       {"Type", "Type", 0.0f, 1.0f, 0.0f, kStepped, 0, kDevice, "Gate"},
       {"MixMode", "MixMode", 0.0f, 1.0f, 1.0f, kStepped, 0, kDevice, "Stereo"}});
  // Listening is saved with the device but is no parameter and has no row in the table, so its
  // place between the parameters is checked in the XML.
  VelmoraTest::ExpectElementsInOrder(SavedXml(*mpDevice),
                                     {"<Floor>", "<ListenToSideChain>", "<SideChainHpFreq>"});
  // Set on the fixture's device for the save and load at the end; the round trip in between is
  // given parameter values only.
  mpDevice->mListenToSideChain = true;
  VelmoraTest::ExpectParametersRoundTrip<TGate2Device>(
      {-60.0f, 200.0f, 0.0f, 1500.0f, 0.5f, 64.0f, 100.0f, 1.0f, 0.0f});
  TPtr<TGate2Device> pRead(new TGate2Device());
  // Carries the flag over through the saved XML, the one link between the two devices.
  pRead->LoadFromMemory(ToBytes(SavedXml(*mpDevice)));
  EXPECT_TRUE(pRead->mListenToSideChain.Value());
}

// Names are matched without regard to case, so "mono" selects "Mono", and a name outside the list
// is refused instead of falling back to a choice.
TEST_F(Gate2Device, TypeAndMixModeNamesAreTyped) {
  ExpectShown({{mpDevice->mpType.Get(), 1.0f, "Duck"}, {mpDevice->mpMixMode.Get(), 0.0f, "Mono"}});
  ExpectTyped({{mpDevice->mpType.Get(), 1.0f, "Duck"},
               {mpDevice->mpMixMode.Get(), 0.0f, "mono"},
               {mpDevice->mpType.Get(), kNotANumber, "Expand"}});
}

using MaximizerDevice = EffectDeviceTest<TMaximizerDevice>;

TEST_F(MaximizerDevice, ParametersAsTheTableGivesThem) {
  VelmoraTest::ExpectEffectNames(*mpDevice, TMaximizerDevice::ClassDisplayName(),
                                 "MaximizerDevice");
  VelmoraTest::ExpectEffectParameters(
      *mpDevice,
      {{"Boost", "InputGain", 0.0f, 18.0f, 0.0f, kContinuous, 0, kDevice, "0.000 dB"},
       {"Threshold", "Threshold", -60.0f, 0.0f, -0.02f, kContinuous, 0, kDevice, "-0.020 dB"},
       {"Peak Rel.", "TransientRelease", 1.0f, 160.0f, 1.0f, kContinuous, 0, kDevice, "1.000 ms"},
       {"Slow Rel.", "LongTermRelease", 60.0f, 400.0f, 80.0f, kContinuous, 0, kDevice, "80.000 ms"},
       {"Ceiling", "Ceiling", -6.0f, 3.0f, 0.0f, kContinuous, 0, kBoth, "0.000 dB"}});
  // Each value is an end of its range and differs from the default.
  VelmoraTest::ExpectParametersRoundTrip<TMaximizerDevice>({18.0f, -60.0f, 160.0f, 60.0f, -6.0f});
  // Read from a device that has processed no audio, so these are the states it starts with.
  EXPECT_FALSE(mpDevice->TransientReleaseActive());
  EXPECT_EQ(32768.0f, mpDevice->GainMeterValue());
}

}  // namespace

}  // namespace velmora
