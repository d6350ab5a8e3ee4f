/*
 * Checks the repeater's model without an audio side: its parameter list, the texts of its divisor
 * and what a saved chain keeps. The divisor's value v stands for the note value 1 / 2^(8v),
 * limited to 1/128, and the mode decides whether it reads in whole steps or with decimals. Only
 * the last test needs the device registry, because loading makes the device anew from its class
 * name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/modulation_character/ModulationCharacterDevices.h"
#include "devices/modulation_character/RepeaterDevice.h"
#include "devices/support/EffectDeviceTestSupport.h"
#include "devices/support/NativeDevicesScope.h"
#include "dsp/library/CurveTables.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

using VelmoraTest::kContinuous;
using VelmoraTest::kDevice;

using RepeaterDevice = EffectDeviceTest<TRepeaterDevice>;

TEST_F(RepeaterDevice, ParametersAsTheTableGivesThemWithTriggersThatSaveNothing) {
  VelmoraTest::ExpectEffectNames(*mpDevice, TRepeaterDevice::ClassDisplayName(), "RepeaterDevice");
  const int kStepped = TFilterDeviceParameter::kStepped;
  std::vector<std::string> names;
  const char* const values[] = {"1", "2", "4", "8", "16", "32", "64", "128"};
  // The kind is the outer loop, so a trigger's index is 8 times the kind plus the place of its
  // note value: 12 = 8 + 4 is "1/16 triplet".
  for (const char* kind : {"", " triplet", " dotted"}) {
    for (const char* value : values) names.push_back(std::string("1/") + value + kind);
  }
  std::vector<VelmoraTest::TEffectParameterRow> rows = {
      {"Mode", "Mode", 0.0f, 4.0f, 0.0f, kStepped, 0, kDevice, "Off"},
      {"Divisor", "Divisor", 0.0f, 1.0f, 0.5f, kContinuous, 0, kDevice, "1 / 16.00"},
      {"Sync", "SyncMode", 0.0f, 1.0f, 0.0f, kStepped, 0, kDevice, "Repeats"}};
  // The rows keep pointers into these strings, so names must be complete before the first row is
  // added and must outlive the rows.
  for (const std::string& name : names) {
    rows.push_back({name.c_str(), nullptr, 0.0f, 1.0f, 0.0f, kStepped, 0, kDevice, "0", nullptr,
                    TFilterDeviceParameter::kMidiMappable});
  }
  VelmoraTest::ExpectEffectParameters(*mpDevice, rows);
  EXPECT_EQ("1/16 triplet", Utf8(mpDevice->MidiTriggerParameter(12)->Name()));
  EXPECT_EQ(mpDevice->MidiTriggerParameter(23), mpDevice->Parameter(27));
  const std::string xml = VelmoraTest::SavedXml(*mpDevice);
  VelmoraTest::ExpectElementsInOrder(xml,
                                     {"<Mode>", "<Divisor>", "<Hold>true</Hold>", "<SyncMode>"});
  EXPECT_EQ(std::string::npos, xml.find("<MidiTrigger"));
  EXPECT_TRUE(mpDevice->mHold.Value());
  EXPECT_FALSE(mpDevice->IsPlaying());
}

// The divisor reads as a note value: whole steps in the note modes, the
// continuous power otherwise; texts parse with or without the "1".
TEST_F(RepeaterDevice, DivisorTextsFollowTheModeAndParseNoteValues) {
  TFilterDeviceParameter& divisor = *mpDevice->mpDivisor;
  struct TShown {
    float mMode;
    float mValue;
    const char* mText;
  };
  // The exponent is 8 times the value: 0.5625 gives 2^4.5 = 22.63 in a continuous mode, while 0.55
  // gives 4.4 and reads as step 4, 1 / 16, in a note mode. Modes 2.4 and 2.5 must both read as
  // note modes.
  for (const TShown& test : {TShown{2.0f, 0.5f, "1 / 16"}, TShown{3.0f, 0.5f, "1 / 16"},
                             TShown{4.0f, 0.55f, "1 / 16"}, TShown{0.0f, 0.5f, "1 / 16.00"},
                             TShown{1.0f, 0.5f, "1 / 16.00"}, TShown{1.0f, 0.5625f, "1 / 22.63"},
                             TShown{2.0f, 1.0f, "1 / 128"}, TShown{1.0f, 1.0f, "1 / 128.00"},
                             TShown{2.4f, 0.0f, "1 / 1"}, TShown{2.5f, 0.0f, "1 / 1"}}) {
    mpDevice->mpMode->SetValue(test.mMode);
    EXPECT_EQ(test.mText, Utf8(divisor.FormatValue(test.mValue))) << test.mMode;
  }
  struct TTyped {
    const char* mText;
    bool mParses;
    float mValue;
  };
  for (const TTyped& test :
       {TTyped{"1/8", true, 0.375f}, TTyped{"1 / 16", true, 0.5f}, TTyped{"/16", true, 0.5f},
        TTyped{"16", true, 0.5f}, TTyped{"1/2,0", true, 0.125f}, TTyped{"0", false, 0.0f},
        TTyped{"1/0", false, 0.0f}, TTyped{"fast", false, 0.0f}, TTyped{"1/", false, 0.0f}}) {
    SCOPED_TRACE(test.mText);
    // Starts from a value that no text in the table stands for, so a parse that does nothing is
    // noticed and a refused text must leave 0.75 in place.
    divisor.SetValue(0.75f);
    EXPECT_EQ(test.mParses, divisor.SetValueFromText(Text(test.mText)));
    EXPECT_FLOAT_EQ(test.mParses ? test.mValue : 0.75f, divisor.Value());
  }
  // Pattern values 0, 32, .. 224 select 1/1 .. 1/128.
  divisor.SetPatternValue(0x80);
  EXPECT_EQ(0.5f, divisor.Value());
  divisor.SetPatternValue(224);
  EXPECT_EQ(0.875f, divisor.Value());
  EXPECT_EQ(255, divisor.ToPatternValue(1.0f));
  EXPECT_EQ(0, divisor.ToPatternValue(-1.0f));
}

// Saved in a device chain and read back: the settings and "Hold" return,
// the triggers do not.
TEST_F(RepeaterDevice, SettingsRoundTripThroughASavedChainAndTriggersStayMomentary) {
  mpDevice->mpMode->SetValue(3.0f);
  mpDevice->mpDivisor->SetValue(0.25f);
  mpDevice->mpSyncMode->SetValue(1.0f);
  mpDevice->mHold = false;
  mpDevice->MidiTriggerParameter(5)->SetValue(1.0f);
  // The classes are provided before the scope opens, and registered before the chain is loaded.
  InitCurveLookupTables();
  ProvideModulationCharacterDevices();
  TNativeDevicesScope registry;
  TVelmoraTrackDspsFactory::Instance()->RegisterDevices();
  TPtr<TTrackFilterDeviceChain> pChain(new TTrackFilterDeviceChain());
  pChain->AppendDevice(mpDevice.Get());
  TMemoryStream bytes;
  pChain->SaveToMemory(bytes);
  TPtr<TTrackFilterDeviceChain> pLoaded(new TTrackFilterDeviceChain());
  pLoaded->LoadFromMemory(bytes);
  auto* pRead = dynamic_cast<TRepeaterDevice*>(pLoaded->Device(pLoaded->DeviceCount() - 1));
  ASSERT_NE(nullptr, pRead);
  // The settings were moved off their defaults, so these values can only come from the saved form.
  EXPECT_EQ(3.0f, pRead->mpMode->Value());
  EXPECT_EQ(0.25f, pRead->mpDivisor->Value());
  EXPECT_EQ("1 / 4", Utf8(pRead->mpDivisor->ValueText()));
  EXPECT_EQ("Lines", Utf8(pRead->mpSyncMode->ValueText()));
  EXPECT_FALSE(pRead->mHold.Value());
  EXPECT_EQ(0.0f, pRead->MidiTriggerParameter(5)->Value());
}

}  // namespace

}  // namespace velmora
