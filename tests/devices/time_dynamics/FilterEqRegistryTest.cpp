/*
 * Checks that six filter and equaliser devices can be found by name, saved and loaded. The fixture
 * fills the curve tables and provides the device classes; a test then registers the devices before
 * it reads rows or asks a factory for one. The round trip creates the devices in a chain, moves
 * some values off their defaults, writes the chain to memory and loads it into a second chain.
 * Classes, audio sides and texts are checked on the loaded devices, so a changed value that was
 * not saved shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devices/support/NativeDevicesScope.h"
#include "devices/time_dynamics/AnalogFilterDevice.h"
#include "devices/time_dynamics/AnalogFilterDspDevice.h"
#include "devices/time_dynamics/Comb2Device.h"
#include "devices/time_dynamics/Comb2DspDevice.h"
#include "devices/time_dynamics/DigitalFilterDevice.h"
#include "devices/time_dynamics/DigitalFilterDspDevice.h"
#include "devices/time_dynamics/MixerEqDevice.h"
#include "devices/time_dynamics/MixerEqDspDevice.h"
#include "devices/time_dynamics/MultiBandEqDevice.h"
#include "devices/time_dynamics/MultiBandEqDspDevice.h"
#include "devices/time_dynamics/TimeDynamicsDevices.h"
#include "document/xml/NodeRegistry.h"
#include "dsp/library/CurveTables.h"
#include "model/devices/TrackFilterDeviceChain.h"

namespace velmora {

namespace {

using TStrings = std::vector<std::string>;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

class TFilterEqClasses {
 public:
  TFilterEqClasses() {
    InitCurveLookupTables();
    ProvideTimeDynamicsDevices();
  }
};

class FilterEqRows : public ::testing::Test {
 protected:
  // Members are built in this order and torn down in reverse, so the device classes are provided
  // before the scope opens, and the scope closes first.
  TFilterEqClasses mClasses;
  TNativeDevicesScope mScope;
};

// Rows 26 to 31 register one after the other, under their families.
TEST_F(FilterEqRows, RegisterInTableOrderUnderTheirFamilies) {
  TVelmoraTrackDspsFactory::Instance()->RegisterDevices();
  const TStrings lines = VelmoraTest::NativeRecordLines();
  const TStrings expected = {
      "Analog Filter | Effects:Analog Filter | Analog Filter | Analog Filter | 2 | "
      "TAnalogFilterDevice",
      "Digital Filter | Effects:Digital Filter | Digital Filter | Digital Filter | 2 | "
      "TDigitalFilterDevice",
      "Comb Filter 2 | Effects:Comb Filter | Comb Filter | Comb Filter | 2 | TComb2Device",
      "EQ 5 | Effects:EQ 5 | EQ 5 | EQ 5 | 2 | TEq5Device",
      "EQ 10 | Effects:EQ 10 | EQ 10 | EQ 10 | 2 | TEq10Device",
      "Mixer EQ | Effects:Mixer EQ | Mixer EQ | Mixer EQ | 2 | TMixerEqDevice"};
  // Looks for the first row instead of a fixed position, so the number of rows ahead of these six
  // does not matter. The size check must come before the copy, which would otherwise read past the
  // end.
  const auto first = std::find(lines.begin(), lines.end(), expected[0]);
  ASSERT_NE(lines.end(), first);
  ASSERT_GE(lines.end() - first, 6);
  EXPECT_EQ(expected, TStrings(first, first + 6));
}

// Asks the player's factory for the audio side of a loaded device and checks that it has the right
// class and refers to that same device. A failed ASSERT leaves only this helper; the calling test
// goes on.
template <typename TModel, typename TDsp>
void ExpectFilterEqDevice(const TFilterDevice* device) {
  ASSERT_NE(nullptr, dynamic_cast<const TModel*>(device));
  const TPtr<TDspDevice> pDsp = TPlayerDspDeviceFactory::Instance()->CreateDspDevice(
      const_cast<TFilterDevice*>(device), TPlayerDspDeviceFactory::kChainDevice);
  auto* pSide = dynamic_cast<TDsp*>(pDsp.Get());
  ASSERT_NE(nullptr, pSide);
  EXPECT_EQ(device, pSide->Device());
}

// Made by name, set away from their defaults, saved in a device chain and
// read back by class name, each with its audio side and its texts.
TEST_F(FilterEqRows, DevicesRoundTripThroughASavedChain) {
  TVelmoraTrackDspsFactory::Instance()->RegisterDevices();
  TPtr<TTrackFilterDeviceChain> pChain(new TTrackFilterDeviceChain());
  auto create = [&](const char* name) {
    const TPtr<TFilterDevice> pDevice = TFilterDeviceFactory::Instance()->CreateDevice(
        Text("Audio/Effects/Native"), Text(name), false);
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // lambda that returns the device.
    EXPECT_NE(nullptr, pDevice.Get()) << name;
    pChain->AppendDevice(pDevice.Get());
    return pDevice;
  };
  const TPtr<TFilterDevice> pAnalog = create("Analog Filter");
  const TPtr<TFilterDevice> pDigital = create("Digital Filter");
  const TPtr<TFilterDevice> pComb = create("Comb Filter 2");
  const TPtr<TFilterDevice> pEq5 = create("EQ 5");
  const TPtr<TFilterDevice> pEq10 = create("EQ 10");
  const TPtr<TFilterDevice> pMixer = create("Mixer EQ");
  // A cast to a reference throws on a wrong class instead of giving null, so the test ends there
  // and sets no values.
  auto& analog = dynamic_cast<TAnalogFilterDevice&>(*pAnalog);
  analog.mpCutoff->SetValue(0.0f);
  analog.mModel.SetEnumValue(TAnalogFilterDevice::k4PoleDiode);
  analog.mOversamplingFactor.SetEnumValue(TOversampler::kFactor1x);
  analog.mpInertia->SetValue(1.0f / 16384.0f);
  auto& digital = dynamic_cast<TDigitalFilterDevice&>(*pDigital);
  digital.mModel.SetEnumValue(TDigitalFilterDevice::kButterworth4);
  digital.mOversamplingFactor.SetEnumValue(TOversampler::kFactor8x);
  dynamic_cast<TComb2Device&>(*pComb).mpNote->SetPatternValue(60);
  auto& eq5 = dynamic_cast<TEq5Device&>(*pEq5);
  // Bands count from 0 here and from 1 in the shown names: Frequency(2) moves the band that reads
  // "Gain 3 (1.50 kHz)" below.
  eq5.Frequency(2)->SetValue(1500.0f);
  eq5.mVisualizationMode.SetEnumValue(TMultiBandEqDevice::kFullDisplay);
  dynamic_cast<TEq10Device&>(*pEq10).Gain(6)->SetValue(-4.5f);
  auto& mixer = dynamic_cast<TMixerEqDevice&>(*pMixer);
  mixer.mpMidFreq->SetValue(0.5f);
  mixer.mInputMode.SetEnumValue(TMixerEqDevice::kLeft);

  TMemoryStream bytes;
  pChain->SaveToMemory(bytes);
  const std::string xml(reinterpret_cast<const char*>(bytes.Data()), size_t(bytes.Size()));
  // Options are saved by their text and not by number. Tags given without a closing bracket match
  // with or without attributes.
  VelmoraTest::ExpectElementsInOrder(
      xml, {"<AnalogFilterDevice", "<OversamplingFactor>1x<", "<Model>4P Diode<",
            "<DigitalFilterDevice", "<Model>Butterworth 4n<", "<Comb2Device", "<Eq5Device",
            "<VisualizationMode>Full Display<", "<Eq10Device", "<MixerEqDevice", "<InputMode>L<"});
  TPtr<TTrackFilterDeviceChain> pLoaded(new TTrackFilterDeviceChain());
  pLoaded->LoadFromMemory(bytes);
  ASSERT_EQ(pChain->DeviceCount(), pLoaded->DeviceCount());
  // Counts back from the end, so devices that a chain holds ahead of the six appended ones do not
  // shift the indices.
  const int first = pLoaded->DeviceCount() - 6;
  TFilterDevice* pDevices[6];
  for (int i = 0; i < 6; ++i) pDevices[i] = pLoaded->Device(first + i);
  ExpectFilterEqDevice<TAnalogFilterDevice, TAnalogFilterDspDevice>(pDevices[0]);
  ExpectFilterEqDevice<TDigitalFilterDevice, TDigitalFilterDspDevice>(pDevices[1]);
  ExpectFilterEqDevice<TComb2Device, TComb2DspDevice>(pDevices[2]);
  ExpectFilterEqDevice<TEq5Device, TEq5DspDevice>(pDevices[3]);
  ExpectFilterEqDevice<TEq10Device, TEq10DspDevice>(pDevices[4]);
  ExpectFilterEqDevice<TMixerEqDevice, TMixerEqDspDevice>(pDevices[5]);
  struct TText {
    int mDevice;
    const char* mParameter;
    const char* mShownName;
    const char* mText;
  };
  // Parameters are looked up by a fixed name, while the shown name can follow the settings: "4000
  // Hz" now reads "Gain 3 (1.50 kHz)", and under Butterworth 4n both Q and Ripple read "(void)"
  // though they keep their value texts. Cutoff 0 is the analog filter's lowest 40 Hz, shown as
  // 0.04 kHz.
  const TText texts[] = {{0, "Cutoff", "Cutoff", "0.04 kHz"},
                         {0, "Inertia", "Inertia", "Slow"},
                         {1, "Cutoff", "Cutoff", "20.00 kHz"},
                         {1, "Q", "(void)", "12.500 %"},
                         {1, "Ripple", "(void)", "0.010 dB"},
                         {2, "Note", "Note", "C-5"},
                         {3, "4000 Hz", "Gain 3 (1.50 kHz)", "0.000 dB"},
                         {4, "3000 Hz", "Gain 7 (3.00 kHz)", "-4.500 dB"},
                         {4, "Frequency 7", "Frequency 7", "3000 Hz"},
                         {5, "Mid Freq.", "Mid Freq.", "1900 Hz"}};
  for (const TText& text : texts) {
    SCOPED_TRACE(text.mParameter);
    TFilterDeviceParameter* pParameter =
        pDevices[text.mDevice]->ParameterByName(Text(text.mParameter));
    ASSERT_NE(nullptr, pParameter);
    EXPECT_EQ(text.mShownName, Utf8(pParameter->DisplayName()));
    EXPECT_EQ(text.mText, Utf8(pParameter->ValueText()));
  }
  // The texts above do not cover the options, so two of them are read straight from the loaded
  // devices.
  EXPECT_EQ(TOversampler::kFactor8x,
            dynamic_cast<TDigitalFilterDevice*>(pDevices[1])->mOversamplingFactor.EnumValue());
  EXPECT_EQ(TMultiBandEqDevice::kFullDisplay,
            dynamic_cast<TEq5Device*>(pDevices[3])->mVisualizationMode.EnumValue());
}

}  // namespace

}  // namespace velmora
