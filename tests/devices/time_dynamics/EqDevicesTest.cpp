/*
 * Checks the models of three equalizers: parameter tables, derived names, saved XML, presets, old
 * binary chunks and the reset to initial values. No audio is processed. The tests change a model
 * through its parameters and options, then read it back directly, through its saved XML or in a
 * second device that loads what the first one saved. The shown name of a gain depends on its
 * band's frequency, so it is checked after each way in which a frequency can change.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "devices/support/EffectDeviceTestSupport.h"
#include "devices/time_dynamics/MixerEqDevice.h"
#include "devices/time_dynamics/MultiBandEqDevice.h"
#include "document/xml/NodeRegistry.h"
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
// Marks the parameters that belong to the mixer as well as to the device; among the equalizers
// tested here only the gains of the mixer EQ carry it.
constexpr int kMixer = TFilterDeviceParameter::kMixerAndDevice;

using Eq5Device = EffectDeviceTest<TEq5Device>;
using Eq10Device = EffectDeviceTest<TEq10Device>;
using MixerEqDevice = EffectDeviceTest<TMixerEqDevice>;

// The order of the table is part of the check: all gains first, then all frequencies, then all
// bandwidths. The two outer bands allow a bandwidth of up to 1, the three inner ones up to 4.
TEST_F(Eq5Device, ParametersAsTheTablesGiveThemInBandGroups) {
  VelmoraTest::ExpectEffectNames(*mpDevice, TEq5Device::ClassDisplayName(), "Eq5Device");
  VelmoraTest::ExpectEffectParameters(
      *mpDevice,
      {{"100 Hz", "Gain0", -20.0f, 20.0f, 0.0f, kContinuous, 1, kDevice, "0.000 dB",
        "Gain 1 (100 Hz)"},
       {"1000 Hz", "Gain1", -20.0f, 20.0f, 0.0f, kContinuous, 1, kDevice, "0.000 dB",
        "Gain 2 (1.00 kHz)"},
       {"4000 Hz", "Gain2", -20.0f, 20.0f, 0.0f, kContinuous, 1, kDevice, "0.000 dB",
        "Gain 3 (4.00 kHz)"},
       {"8000 Hz", "Gain3", -20.0f, 20.0f, 0.0f, kContinuous, 1, kDevice, "0.000 dB",
        "Gain 4 (8.00 kHz)"},
       {"12000 Hz", "Gain4", -20.0f, 20.0f, 0.0f, kContinuous, 1, kDevice, "0.000 dB",
        "Gain 5 (12.00 kHz)"},
       {"Frequency 1", "Frequency0", 20.0f, 20000.0f, 100.0f, kContinuous, 0, kDevice, "100 Hz"},
       {"Frequency 2", "Frequency1", 20.0f, 20000.0f, 1000.0f, kContinuous, 0, kDevice, "1000 Hz"},
       {"Frequency 3", "Frequency2", 20.0f, 20000.0f, 4000.0f, kContinuous, 0, kDevice, "4000 Hz"},
       {"Frequency 4", "Frequency3", 20.0f, 20000.0f, 8000.0f, kContinuous, 0, kDevice, "8000 Hz"},
       {"Frequency 5", "Frequency4", 20.0f, 20000.0f, 12000.0f, kContinuous, 0, kDevice,
        "12000 Hz"},
       {"Bandwidth 1", "BandWidth0", 0.0001f, 1.0f, 1.0f, kContinuous, 0, kDevice, "1.00"},
       {"Bandwidth 2", "BandWidth1", 0.0001f, 4.0f, 4.0f, kContinuous, 0, kDevice, "4.00"},
       {"Bandwidth 3", "BandWidth2", 0.0001f, 4.0f, 4.0f, kContinuous, 0, kDevice, "4.00"},
       {"Bandwidth 4", "BandWidth3", 0.0001f, 4.0f, 4.0f, kContinuous, 0, kDevice, "4.00"},
       {"Bandwidth 5", "BandWidth4", 0.0001f, 1.0f, 1.0f, kContinuous, 0, kDevice, "1.00"}});
  // The options frame the parameters in the saved XML: input mode and graph range come before
  // them, the visualization mode after them.
  VelmoraTest::ExpectElementsInOrder(
      SavedXml(*mpDevice), {"<InputMode>L+R<", "<MaxVisualizedGain>18<", "<Gain0>", "<BandWidth4>",
                            "<VisualizationMode>Graph Only<"});
  EXPECT_EQ("-20.000 dB", Utf8(mpDevice->Gain(0)->FormatValue(-20.0f)));
  EXPECT_FLOAT_EQ(4.0f, mpDevice->BandWidthRange(2).mMax);
  EXPECT_FLOAT_EQ(1.0f, mpDevice->BandWidthRange(4).mMax);
}

TEST_F(Eq10Device, TenBandsAsTheirTableGivesThem) {
  VelmoraTest::ExpectEffectNames(*mpDevice, TEq10Device::ClassDisplayName(), "Eq10Device");
  // Three groups of ten and one parameter at index 0 before them. Gains therefore start at index
  // 1, frequencies at 11 and bandwidths at 21.
  ASSERT_EQ(31, mpDevice->ParameterCount());
  struct TBand {
    const char* mName;
    const char* mShown;
    float mFrequency;
    const char* mFrequencyText;
    float mBandwidth;
    float mWidest;
  };
  // The seventh band is at 3000.25 Hz but shows as 3000 Hz and 3.00 kHz, so its value has to be
  // compared as a number and not by its text.
  const TBand bands[] = {{"50 Hz", "Gain 1 (50 Hz)", 50.0f, "50 Hz", 1.0f, 1.0f},
                         {"100 Hz", "Gain 2 (100 Hz)", 100.0f, "100 Hz", 2.0f, 4.0f},
                         {"300 Hz", "Gain 3 (300 Hz)", 300.0f, "300 Hz", 2.0f, 4.0f},
                         {"600 Hz", "Gain 4 (600 Hz)", 600.0f, "600 Hz", 2.0f, 4.0f},
                         {"1200 Hz", "Gain 5 (1.20 kHz)", 1200.0f, "1200 Hz", 2.0f, 4.0f},
                         {"2000 Hz", "Gain 6 (2.00 kHz)", 2000.0f, "2000 Hz", 2.0f, 4.0f},
                         {"3000 Hz", "Gain 7 (3.00 kHz)", 3000.25f, "3000 Hz", 2.0f, 4.0f},
                         {"5000 Hz", "Gain 8 (5.00 kHz)", 5000.0f, "5000 Hz", 2.0f, 4.0f},
                         {"10000 Hz", "Gain 9 (10.00 kHz)", 10000.0f, "10000 Hz", 2.0f, 4.0f},
                         {"15000 Hz", "Gain 10 (15.00 kHz)", 15000.0f, "15000 Hz", 1.0f, 1.0f}};
  for (int band = 0; band < 10; ++band) {
    const TBand& expected = bands[band];
    SCOPED_TRACE(expected.mName);
    EXPECT_EQ(expected.mName, Utf8(mpDevice->Gain(band)->Name()));
    EXPECT_EQ(expected.mShown, Utf8(mpDevice->Gain(band)->DisplayName()));
    EXPECT_EQ(mpDevice->Gain(band), mpDevice->Parameter(1 + band));
    EXPECT_EQ(mpDevice->Frequency(band), mpDevice->Parameter(11 + band));
    EXPECT_EQ(mpDevice->BandWidth(band), mpDevice->Parameter(21 + band));
    EXPECT_FLOAT_EQ(expected.mFrequency, mpDevice->Frequency(band)->Value());
    EXPECT_EQ(expected.mFrequencyText, Utf8(mpDevice->Frequency(band)->ValueText()));
    EXPECT_FLOAT_EQ(expected.mBandwidth, mpDevice->BandWidth(band)->Value());
    EXPECT_FLOAT_EQ(expected.mWidest, mpDevice->BandWidthRange(band).mMax);
  }
  VelmoraTest::ExpectElementsInOrder(
      SavedXml(*mpDevice), {"<InputMode>L+R<", "<MaxVisualizedGain>18<", "<Gain9>", "<Frequency0>",
                            "<BandWidth9>", "<VisualizationMode>Graph Only<"});
}

// The shown name follows the frequency, also when a document sets it; the
// fixed name does not.
TEST_F(Eq5Device, GainNamesFollowTheirBandsFrequency) {
  // From 1000 Hz on the name shows kHz with two decimals, below that whole Hz. The cases 999 and
  // 1000 test both sides of this limit.
  const std::vector<std::pair<float, const char*>> cases = {{1500.0f, "Gain 3 (1.50 kHz)"},
                                                            {999.0f, "Gain 3 (999 Hz)"},
                                                            {1000.0f, "Gain 3 (1.00 kHz)"},
                                                            {20000.0f, "Gain 3 (20.00 kHz)"}};
  for (const auto& [frequency, shown] : cases) {
    mpDevice->Frequency(2)->SetValue(frequency);
    EXPECT_EQ(shown, Utf8(mpDevice->Gain(2)->DisplayName())) << frequency;
    EXPECT_EQ("4000 Hz", Utf8(mpDevice->Gain(2)->Name()));
  }
  // A second band is changed while the third still has 20000 Hz from the last case, so the loaded
  // device has to derive two names anew.
  mpDevice->Frequency(0)->SetValue(250.0f);
  TPtr<TEq5Device> pRead(new TEq5Device());
  pRead->LoadFromMemory(ToBytes(SavedXml(*mpDevice)));
  EXPECT_EQ("Gain 1 (250 Hz)", Utf8(pRead->Gain(0)->DisplayName()));
  EXPECT_EQ("Gain 3 (20.00 kHz)", Utf8(pRead->Gain(2)->DisplayName()));
  EXPECT_EQ(SavedXml(*mpDevice), SavedXml(*pRead));
}

// Gains apply as read: a chunk cut short keeps what came before; a value
// that is no number is left out; the tag comes with the activity.
TEST_F(Eq5Device, LegacyChunksWithAndWithoutTheirTag) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const char* const kEnd = VelmoraTest::kUnexpectedEnd;
  // Takes the chunk by value, appends the gains as floats and returns it, so each case starts from
  // its own bytes. The tag and the byte after it are optional and come from the caller.
  auto gains = [](TChunkBytes bytes, std::vector<float> values) {
    for (float value : values) bytes.Float(value);
    return bytes;
  };
  // Five gains take 20 bytes, and the tag with its activity byte adds 8, which gives 28. The
  // activity byte of 0 switches the device off, while untagged chunks leave it on. Gains beyond
  // the range are limited, so 40 becomes 20 and -40 becomes -20.
  VelmoraTest::ExpectLegacyChunks(
      [] { return TPtr<TFilterDevice>(new TEq5Device()); },
      {{"eq5 tagged", gains(TChunkBytes().Tag("EQ5_00").Byte(0), {3, -6, 1, 2, 4}), 28, 3.0f, -6.0f,
        false, ""},
       {"eq5 untagged", gains(TChunkBytes(), {-2, 5, 1, 2, 4}), 20, -2.0f, 5.0f, true, ""},
       {"eq5 short", gains(TChunkBytes().Tag("EQ5_00").Byte(0), {7}), 0, 7.0f, 0.0f, false, kEnd},
       {"eq5 not numbers", gains(TChunkBytes(), {nan, inf, 1, 2, 4}), 20, 0.0f, 0.0f, true, ""},
       {"eq5 beyond the range", gains(TChunkBytes(), {40, -40, 1, 2, 4}), 20, 20.0f, -20.0f, true,
        ""}});
  // The same rules for ten gains: 40 bytes untagged and 49 with this longer tag. The chunk with
  // three gains still applies the first two that are checked, though it ends in an error.
  VelmoraTest::ExpectLegacyChunks(
      [] { return TPtr<TFilterDevice>(new TEq10Device()); },
      {{"eq10 tagged", gains(TChunkBytes().Tag("EQ10_00").Byte(0), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
        49, 1.0f, 2.0f, false, ""},
       {"eq10 untagged", gains(TChunkBytes(), {-1, -2, 3, 4, 5, 6, 7, 8, 9, 10}), 40, -1.0f, -2.0f,
        true, ""},
       {"eq10 short", gains(TChunkBytes(), {1, 2, 3}), 0, 1.0f, 2.0f, true, kEnd},
       {"eq10 with the other's tag", gains(TChunkBytes().Tag("EQ5_00"), {}), 0, 0.0f, 0.0f, true,
        kEnd}});
}

// "Init Parameters" resets bands and options but the visualisation mode;
// a preset file neither holds nor changes that mode.
TEST_F(Eq10Device, InitAndPresetsLeaveTheVisualisationMode) {
  // Presets copy the device by its class.
  RegisterDocumentNodeClass(u"TEq10Device", &CreateDocumentNodeOfClass<TEq10Device>);
  // All values of one band and all options are moved away from their initial values, so that both
  // the preset and the later reset have something to show.
  mpDevice->Gain(6)->SetValue(5.0f);
  mpDevice->Frequency(6)->SetValue(4000.0f);
  mpDevice->BandWidth(6)->SetValue(0.5f);
  mpDevice->mInputMode.SetEnumValue(TMultiBandEqDevice::kLeftMinusRight);
  mpDevice->mMaxVisualizedGain = 6.0f;
  mpDevice->mVisualizationMode.SetEnumValue(TMultiBandEqDevice::kFullDisplay);

  const std::string path = VelmoraTest::CurrentTestFolder("eq10-") + "Preset.xvdp";
  // The folder has to exist before the preset can be written into it.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ASSERT_TRUE(mpDevice->SavePresetToFile(Text(path)));
  std::ifstream file(path);
  const std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(std::string::npos, xml.find("VisualizationMode"));
  EXPECT_NE(std::string::npos, xml.find("<InputMode>L-R<"));
  TPtr<TEq10Device> pOther(new TEq10Device());
  // A mode that differs both from the saved device's mode and from the initial one, so that
  // neither copying nor resetting it could go unnoticed.
  pOther->mVisualizationMode.SetEnumValue(TMultiBandEqDevice::kSlidersOnly);
  ASSERT_TRUE(pOther->LoadPresetFile(Text(path)));
  EXPECT_EQ(TMultiBandEqDevice::kSlidersOnly, pOther->mVisualizationMode.EnumValue());
  EXPECT_FLOAT_EQ(5.0f, pOther->Gain(6)->Value());
  EXPECT_EQ(TMultiBandEqDevice::kLeftMinusRight, pOther->mInputMode.EnumValue());
  // Loading a preset has to renew the derived name too: 4000 Hz was stored, and the name follows
  // it.
  EXPECT_EQ("Gain 7 (4.00 kHz)", Utf8(pOther->Gain(6)->DisplayName()));

  // Runs after the preset was saved and loaded, because it discards the values those checks need.
  mpDevice->InitParameters();
  EXPECT_FLOAT_EQ(0.0f, mpDevice->Gain(6)->Value());
  EXPECT_FLOAT_EQ(3000.25f, mpDevice->Frequency(6)->Value());
  EXPECT_FLOAT_EQ(2.0f, mpDevice->BandWidth(6)->Value());
  EXPECT_EQ(TMultiBandEqDevice::kLeftPlusRight, mpDevice->mInputMode.EnumValue());
  EXPECT_FLOAT_EQ(18.0f, mpDevice->mMaxVisualizedGain.Value());
  // Still the mode set at the start of the test, while the input mode and the graph range have
  // returned to their initial values.
  EXPECT_EQ(TMultiBandEqDevice::kFullDisplay, mpDevice->mVisualizationMode.EnumValue());
  EXPECT_EQ("Gain 7 (3.00 kHz)", Utf8(mpDevice->Gain(6)->DisplayName()));
}

TEST_F(MixerEqDevice, ParametersAndOptionsAsTheTablesGiveThem) {
  VelmoraTest::ExpectEffectNames(*mpDevice, TMixerEqDevice::ClassDisplayName(), "MixerEqDevice");
  // Only the three gains are shared with the mixer; frequency and Q belong to the device alone.
  // Both are stored as 0 to 1, and the frequency is converted to Hz for its text.
  VelmoraTest::ExpectEffectParameters(
      *mpDevice, {{"Low Gain", "LowGain", -18.0f, 18.0f, 0.0f, kContinuous, 1, kMixer, "0.000 dB"},
                  {"Mid Gain", "MidGain", -18.0f, 18.0f, 0.0f, kContinuous, 1, kMixer, "0.000 dB"},
                  {"Mid Freq.", "MidFreq", 0.0f, 1.0f, 0.6f, kContinuous, 0, kDevice, "2200 Hz"},
                  {"Mid Q", "MidQ", 0.0f, 1.0f, 0.5f, kContinuous, 0, kDevice, "0.500"},
                  {"Hi Gain", "HiGain", -18.0f, 18.0f, 0.0f, kContinuous, 1, kMixer, "0.000 dB"}});
  VelmoraTest::ExpectElementsInOrder(SavedXml(*mpDevice),
                                     {"<InputMode>L+R<", "<MaxVisualizedGain>18<", "<LowGain>"});
  // The mapping is linear, 400 + 3000 * value. The initial value of 0.6 therefore shows as 2200
  // Hz.
  const std::vector<std::pair<float, const char*>> frequencies = {
      {0.0f, "400 Hz"}, {0.5f, "1900 Hz"}, {1.0f, "3400 Hz"}};
  for (const auto& [value, text] : frequencies) {
    EXPECT_EQ(text, Utf8(mpDevice->mpMidFreq->FormatValue(value))) << value;
  }
  // The way back from text: (1900 - 400) / 3000 is 0.5.
  EXPECT_TRUE(mpDevice->mpMidFreq->SetValueFromText(Text("1900")));
  EXPECT_FLOAT_EQ(0.5f, mpDevice->mpMidFreq->Value());
  // Text without a number is refused and must leave the value from the line before in place.
  EXPECT_FALSE(mpDevice->mpMidFreq->SetValueFromText(Text("mid")));
  EXPECT_FLOAT_EQ(0.5f, mpDevice->mpMidFreq->Value());
}

// A new input mode changes the sound as a parameter edit does; the graph's
// range does not.
TEST_F(MixerEqDevice, InputModeMarksThePresetModifiedTheGraphRangeDoesNot) {
  TPtr<TEq5Device> pEq5(new TEq5Device());
  TPtr<TEq10Device> pEq10(new TEq10Device());
  // Base class pointers let one loop treat three device classes, each of which has its own option
  // members.
  struct TCase {
    TFilterDevice* mpDevice;
    TObservableEnumBase* mpInputMode;
    TObservableBaseType<float>* mpGraphRange;
  };
  const TCase cases[] = {{mpDevice.Get(), &mpDevice->mInputMode, &mpDevice->mMaxVisualizedGain},
                         {pEq5.Get(), &pEq5->mInputMode, &pEq5->mMaxVisualizedGain},
                         {pEq10.Get(), &pEq10->mInputMode, &pEq10->mMaxVisualizedGain}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(Utf8(test.mpDevice->DeviceTypeName()));
    *test.mpGraphRange = 9.0f;
    // The graph range has to be checked first: once the input mode has marked the preset as
    // modified, the flag could no longer show that the range leaves it alone.
    EXPECT_FALSE(test.mpDevice->SelectedPresetIsModified());
    test.mpInputMode->SetValue(0);
    EXPECT_TRUE(test.mpDevice->SelectedPresetIsModified());
  }
}

TEST_F(MixerEqDevice, InitResetsParametersAndOptions) {
  // Every value differs from its initial one, so each expectation after the reset can fail by
  // itself.
  mpDevice->mpLowGain->SetValue(6.0f);
  mpDevice->mpMidFreq->SetValue(0.1f);
  mpDevice->mpMidQ->SetValue(0.9f);
  mpDevice->mInputMode.SetEnumValue(TMixerEqDevice::kRight);
  mpDevice->mMaxVisualizedGain = 12.0f;
  const std::string xml = SavedXml(*mpDevice);
  EXPECT_NE(std::string::npos, xml.find("<InputMode>R<"));
  TPtr<TMixerEqDevice> pRead(new TMixerEqDevice());
  pRead->LoadFromMemory(ToBytes(xml));
  // Comparing the XML of both devices covers all that is saved, without naming each parameter.
  EXPECT_EQ(xml, SavedXml(*pRead));
  // Comes after the XML was taken, so the round trip is tested with the changed values and not
  // with the initial ones.
  mpDevice->InitParameters();
  EXPECT_FLOAT_EQ(0.0f, mpDevice->mpLowGain->Value());
  EXPECT_FLOAT_EQ(0.6f, mpDevice->mpMidFreq->Value());
  EXPECT_FLOAT_EQ(0.5f, mpDevice->mpMidQ->Value());
  EXPECT_EQ(TMixerEqDevice::kLeftPlusRight, mpDevice->mInputMode.EnumValue());
  EXPECT_FLOAT_EQ(18.0f, mpDevice->mMaxVisualizedGain.Value());
}

}  // namespace

}  // namespace velmora
