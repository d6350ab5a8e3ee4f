/*
 * Checks the Exciter device as a document object: the parameter table, the accessors that pick a
 * parameter by band and signal, and where the editor's visible band is stored. The table is built
 * in loops, since the three bands repeat the same mode, sharpness and amount parameters for three
 * signals. The second test follows the visible band through song XML, a reset and a preset file,
 * which treat it differently.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devices/modulation_character/ExciterDevice.h"
#include "devices/support/EffectDeviceTestSupport.h"
#include "document/xml/NodeRegistry.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using VelmoraTest::kContinuous;
using VelmoraTest::kDevice;
using VelmoraTest::SavedXml;
using VelmoraTest::Text;
using VelmoraTest::ToBytes;
using VelmoraTest::Utf8;

using ExciterDevice = EffectDeviceTest<TExciterDevice>;

TEST_F(ExciterDevice, NamesAndParametersAsTheTableGivesThem) {
  EXPECT_EQ("Exciter", Utf8(mpDevice->DeviceTypeName()));
  EXPECT_EQ("Exciter", Utf8(mpDevice->DisplayName()));
  EXPECT_EQ("Exciter", Utf8(mpDevice->ShortDisplayName()));
  EXPECT_EQ("ExciterDevice", Utf8(mpDevice->RootElementName()));
  std::vector<VelmoraTest::TEffectParameterRow> rows = {
      {"Low", "LowFrequency", 0.0f, 1.0f, mpDevice->mpLowFrequency->DefaultValue(), kContinuous, 0,
       kDevice, "0.40 kHz"},
      {"High", "HighFrequency", 0.0f, 1.0f, mpDevice->mpHighFrequency->DefaultValue(), kContinuous,
       0, kDevice, "6.00 kHz"}};
  // Kept alive for the rows' pointers.
  std::vector<std::string> texts;
  // The rows hold bare c_str() pointers into these strings, and a growing vector would move them
  // and leave the pointers dangling. The loops add 14 strings per band, 42 in all, so 64 is
  // enough; raise it if more texts are added.
  texts.reserve(64);
  auto text = [&](std::string value) { return texts.emplace_back(std::move(value)).c_str(); };
  const char* const letters[] = {"L", "M", "H"};
  const char* const signals[] = {"ST", "MD", "SD"};
  for (int band = 0; band < 3; ++band) {
    const std::string number = std::to_string(band + 1);
    rows.push_back({text(std::string(letters[band]) + " Mode"), text("Band" + number + "Mode"),
                    0.0f, 1.0f, 0.0f, TFilterDeviceParameter::kStepped, 0, kDevice, "Stereo"});
    for (int signal = 0; signal < 3; ++signal) {
      const std::string prefix = std::string(signals[signal]) + " " + letters[band];
      const std::string mode = std::to_string(signal + 1);
      // Display names use letters and XML names use numbers counted from 1: band 1 with signal 2
      // gives "SD M Sharp." and "Band2Sharpness3". The order of the push_back calls is the
      // expected registration order.
      rows.push_back({text(prefix + " Sharp."), text("Band" + number + "Sharpness" + mode), 0.0f,
                      1.0f, 0.3f, kContinuous, 0, kDevice, "30.000 %"});
      rows.push_back({text(prefix + " Amount"), text("Band" + number + "Amount" + mode), 0.0f, 1.0f,
                      1.0f, kContinuous, 0, kDevice, "100.000 %"});
    }
  }
  VelmoraTest::ExpectEffectParameters(*mpDevice, rows);
  // The defaults are the curve positions of 400 Hz and 6000 Hz.
  EXPECT_NEAR(std::log(1.0 + 99.0 * 400.0 / 22050.0) / std::log(100.0),
              mpDevice->mpLowFrequency->DefaultValue(), 1e-5);
  // This inverts f = 22050 * (100^p - 1) / 99, so 400 Hz lies at about p = 0.223 and 6000 Hz at
  // about 0.723.
  EXPECT_NEAR(std::log(1.0 + 99.0 * 6000.0 / 22050.0) / std::log(100.0),
              mpDevice->mpHighFrequency->DefaultValue(), 1e-5);
  EXPECT_EQ("Mid/Side", Utf8(mpDevice->BandModeParameter(2)->FormatValue(1.0f)));
  EXPECT_EQ(mpDevice->mpHighFrequency.Get(), mpDevice->CrossoverParameter(1));
  // An index beyond the two crossovers, 7 here, gives the low one.
  EXPECT_EQ(mpDevice->mpLowFrequency.Get(), mpDevice->CrossoverParameter(7));
  // The accessors take the band first, then the signal, both from 0: (2, 1) is the high band's mid
  // signal.
  EXPECT_EQ("MD H Amount", Utf8(mpDevice->AmountParameter(2, 1)->Name()));
  EXPECT_EQ("SD L Sharp.", Utf8(mpDevice->SharpnessParameter(0, 2)->Name()));
}

// The editor's band is saved with the song, reset by "Init Parameters",
// and left out of presets both ways.
TEST_F(ExciterDevice, VisibleBandStaysOutOfPresets) {
  EXPECT_EQ(TExciterDevice::kHigh, mpDevice->mVisibleBand.EnumValue());
  // Low is not the default, so finding it again after loading shows that it was read from the XML.
  mpDevice->mVisibleBand.SetEnumValue(TExciterDevice::kLow);
  const std::string xml = SavedXml(*mpDevice);
  EXPECT_NE(std::string::npos, xml.find("<VisibleBand>Low</VisibleBand>"));
  TPtr<TExciterDevice> pRead(new TExciterDevice());
  pRead->LoadFromMemory(ToBytes(xml));
  EXPECT_EQ(TExciterDevice::kLow, pRead->mVisibleBand.EnumValue());
  pRead->InitParameters();
  EXPECT_EQ(TExciterDevice::kHigh, pRead->mVisibleBand.EnumValue());

  // Presets copy through the class registry.
  RegisterDocumentNodeClass(TString(u"TExciterDevice"), &CreateDocumentNodeOfClass<TExciterDevice>);
  const std::string path = VelmoraTest::CurrentTestFolder("exciter-") + "Preset.xml";
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // Moved off its default of 1.0, so the receiver can only show 0.25 if the preset carried it;
  // [1][2] is saved as Band2Amount3.
  mpDevice->mpAmounts[1][2]->SetValue(0.25f);
  ASSERT_TRUE(mpDevice->SavePresetToFile(Text(path)));
  std::ifstream file(path);
  const std::string preset((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
  EXPECT_EQ(std::string::npos, preset.find("VisibleBand"));
  EXPECT_NE(std::string::npos, preset.find("<Band2Amount3>"));
  TPtr<TExciterDevice> pReceiver(new TExciterDevice());
  // Mid is neither the default High nor the Low held by the saving device, so a reset and a copied
  // value would both be noticed.
  pReceiver->mVisibleBand.SetEnumValue(TExciterDevice::kMid);
  ASSERT_TRUE(pReceiver->LoadPresetFile(Text(path)));
  EXPECT_FLOAT_EQ(0.25f, pReceiver->mpAmounts[1][2]->Value());
  EXPECT_EQ(TExciterDevice::kMid, pReceiver->mVisibleBand.EnumValue());
  // The device itself keeps saving it.
  EXPECT_NE(std::string::npos, SavedXml(*mpDevice).find("<VisibleBand>"));
}

}  // namespace

}  // namespace velmora
