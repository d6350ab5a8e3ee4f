/*
 * Registers the native effect devices and checks the result from the outside: the order of the
 * records, the types known to the audio and view factories, and the three ways a device comes into
 * being, which are by display name, by class name and from a saved chain. The fixture provides the
 * device classes and opens a registry scope; each test then calls RegisterDevices itself before it
 * asks a factory for anything. Wherever a model device is made, the audio factory is asked for its
 * counterpart, so a class registered on one side only shows up as a null pointer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/modulation_character/DcOffsetDevice.h"
#include "devices/modulation_character/DcOffsetDspDevice.h"
#include "devices/modulation_character/FaustDevice.h"
#include "devices/modulation_character/FaustDspDevice.h"
#include "devices/modulation_character/GainerDevice.h"
#include "devices/modulation_character/GainerDspDevice.h"
#include "devices/modulation_character/ModulationCharacterDevices.h"
#include "devices/modulation_character/PdcTestDelayDevice.h"
#include "devices/modulation_character/PdcTestDelayDspDevice.h"
#include "devices/modulation_character/StereoExpanderDevice.h"
#include "devices/modulation_character/StereoExpanderDspDevice.h"
#include "devices/registry/meta/KovvelDspDevice.h"
#include "devices/support/NativeDevicesScope.h"
#include "document/xml/NodeRegistry.h"
#include "dsp/library/CurveTables.h"
#include "model/devices/TrackFilterDeviceChain.h"

namespace velmora {

namespace {

using TStrings = std::vector<std::string>;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// Does its work in the constructor so that it can be a fixture member: the curve tables and the
// device classes are then ready before the next member is constructed, which a call in the
// fixture's constructor body would be too late for.
class TModulationCharacterClasses {
 public:
  TModulationCharacterClasses() {
    InitCurveLookupTables();
    ProvideModulationCharacterDevices();
  }
};

class ModulationCharacterRows : public ::testing::Test {
 protected:
  // Members are constructed in the order of their declaration, so the classes are provided before
  // the scope opens. Swapping these two lines would turn that order round.
  TModulationCharacterClasses mClasses;
  TNativeDevicesScope mScope;
};

// Rows 32 to 44 register before the Kovvel's 45, shown in "Effects" under
// their families; the testing devices come last, hidden.
TEST_F(ModulationCharacterRows, TheDevicesRegisterInTableOrder) {
  TVelmoraTrackDspsFactory::Instance()->RegisterDevices();
  // Each line joins six fields with bars, beginning with the display name and ending with the
  // class name. The whole list is compared at once, so a missing, extra or moved device fails the
  // test, and a new device needs its line here at the right place as well as its class in the list
  // of types below.
  EXPECT_EQ((TStrings{"Chorus 2 | Effects:Chorus | Chorus | Chorus | 2 | TChorus2Device",
                      "Flanger 2 | Effects:Flanger | Flanger | Flanger | 2 | TFlanger2Device",
                      "Phaser 2 | Effects:Phaser | Phaser | Phaser | 2 | TPhaser2Device",
                      "RingMod 2 | Effects:RingMod | RingMod | RingMod | 2 | TRingMod2Device",
                      "LofiMat 2 | Effects:LofiMat | LofiMat | LofiMat | 2 | TLofi2Device",
                      "Scream Filter | Effects:Scream Filter | Scream Filter | Scream Filter | 2 | "
                      "TFilterDistortionDevice",
                      "Distortion 2 | Effects:Distortion | Distortion | Distortion | 2 | "
                      "TDistortion2Device",
                      "Cabinet Simulator | Effects:Cabinet Simulator | Cabinet Simulator | "
                      "Cabinet Simulator | 2 | TCabinetSimulatorDevice",
                      "Exciter | Effects:Exciter | Exciter | Exciter | 2 | TExciterDevice",
                      "Stereo Expander | Effects:Stereo Expander | Stereo Expander | Stereo "
                      "Expander | 2 | TStereoExpanderDevice",
                      "DC Offset | Effects:DC Offset | DC Offset | DC Offset | 2 | TDcOffsetDevice",
                      "Gainer | Effects:Gainer | Gainer | Gainer | 2 | TGainerDevice",
                      "Repeater | Effects:Repeater | Repeater | Repeater | 2 | TRepeaterDevice",
                      "Kovvel | Kovvels:Kovvel | Kovvel | Kovvel | 2 | TKovvelDevice",
                      "*Instr. Macros | Meta:*Instr. Macros | *Instr. Macros | *Instr. "
                      "Macros | 2 | TInstrumentMacroDevice",
                      "*Instr. Automation | Meta:*Instr. Automation | *Instr. Automation | "
                      "*Instr. Automation | 2 | TInstrumentAutomationDevice",
                      "*Instr. MIDI Control | Meta:*Instr. MIDI Control | *Instr. MIDI "
                      "Control | *Instr. MIDI Control | 2 | TMidiControlDevice",
                      "*Hydra | Meta:*Hydra | *Hydra | *Hydra | 2 | THydraDevice",
                      "*Meta Mixer | Meta:*Meta Mixer | *Meta Mixer | *Meta Mixer | 2 | "
                      "TMetaMixerDevice",
                      "*XY Pad | Meta:*XY Pad | *XY Pad | *XY Pad | 2 | TXYPadDevice",
                      "*LFO | Meta:*LFO | *LFO | *LFO | 2 | TLfoDevice",
                      "*Key Tracker | Meta:*Key Tracker | *Key Tracker | *Key Tracker | 2 | "
                      "TKeyTrackingDevice",
                      "*Velocity Tracker | Meta:*Velocity Tracker | *Velocity Tracker | "
                      "*Velocity Tracker | 2 | TVelocityDevice",
                      "*Signal Follower | Meta:*Signal Follower | *Signal Follower | "
                      "*Signal Follower | 2 | TSignalFollowerDevice",
                      "PDC Test Delay | Testing:PDC Test Delay | PDC Test Delay | PDC Test Delay | "
                      "1 | TPdcTestDelayDevice",
                      "Faust TestBench | Testing:Faust TestBench | Faust TestBench | Faust "
                      "TestBench | 1 | TFaustDevice"}),
            VelmoraTest::NativeRecordLines());
  // The script devices' creators come first, from the start hook.
  const TStrings types = {"TAudioScriptDevice",
                          "TAudioScriptMetaDevice",
                          "TChorus2Device",
                          "TFlanger2Device",
                          "TPhaser2Device",
                          "TRingMod2Device",
                          "TLofi2Device",
                          "TFilterDistortionDevice",
                          "TDistortion2Device",
                          "TCabinetSimulatorDevice",
                          "TExciterDevice",
                          "TStereoExpanderDevice",
                          "TDcOffsetDevice",
                          "TGainerDevice",
                          "TRepeaterDevice",
                          "TKovvelDevice",
                          "TInstrumentMacroDevice",
                          "TInstrumentAutomationDevice",
                          "TMidiControlDevice",
                          "THydraDevice",
                          "TMetaMixerDevice",
                          "TXYPadDevice",
                          "TLfoDevice",
                          "TKeyTrackingDevice",
                          "TVelocityDevice",
                          "TSignalFollowerDevice",
                          "TPdcTestDelayDevice",
                          "TFaustDevice"};
  // Both factories must know the same 28 types in the same order: the 26 devices of the records
  // above and, ahead of them, the two script devices, which have no record line.
  EXPECT_EQ(types, VelmoraTest::DspTypeNames());
  EXPECT_EQ(types, VelmoraTest::ViewTypeNames());
}

// Made by name, loaded by class name, each gets its own audio side.
TEST_F(ModulationCharacterRows, EachDeviceIsMadeByNameLoadsByClassAndGetsItsAudioSide) {
  TVelmoraTrackDspsFactory::Instance()->RegisterDevices();
  const TPlayerDspDeviceFactory& dsp = *TPlayerDspDeviceFactory::Instance();

  // Creation by name takes the category path and the display name, not the class name. The cast
  // then proves which class was made, and the assertion stops the test before a null device
  // reaches the audio factory.
  const TPtr<TFilterDevice> pDcOffset = TFilterDeviceFactory::Instance()->CreateDevice(
      Text("Audio/Effects/Native"), Text("DC Offset"), false);
  ASSERT_NE(nullptr, dynamic_cast<TDcOffsetDevice*>(pDcOffset.Get()));
  const TPtr<TDspDevice> pDcOffsetDsp =
      dsp.CreateDspDevice(pDcOffset.Get(), TPlayerDspDeviceFactory::kChainDevice);
  EXPECT_NE(nullptr, dynamic_cast<TDcOffsetDspDevice*>(pDcOffsetDsp.Get()));

  // The node pointer keeps the device alive; pGainer is only a second, typed view of the same
  // object, so pNode has to stay in scope for as long as pGainer and the audio side made from it
  // are used.
  const TPtr<TDocumentNode> pNode(CreateDocumentNodeByName(Text("TGainerDevice")));
  auto* pGainer = dynamic_cast<TGainerDevice*>(pNode.Get());
  ASSERT_NE(nullptr, pGainer);
  const TPtr<TDspDevice> pGainerDsp =
      dsp.CreateDspDevice(pGainer, TPlayerDspDeviceFactory::kChainDevice);
  auto* pGainerSide = dynamic_cast<TGainerDspDevice*>(pGainerDsp.Get());
  ASSERT_NE(nullptr, pGainerSide);
  // A cast to the right class would not show which model the audio side reads, so the address is
  // compared too: it must be this very device and not another of its class.
  EXPECT_EQ(pGainer, pGainerSide->Device());

  const TPtr<TDocumentNode> pExpanderNode(CreateDocumentNodeByName(Text("TStereoExpanderDevice")));
  auto* pExpander = dynamic_cast<TStereoExpanderDevice*>(pExpanderNode.Get());
  ASSERT_NE(nullptr, pExpander);
  // The audio device is a temporary here and lives until the end of the full expression, long
  // enough for the cast and the comparison with null. Keeping the raw pointer for later would need
  // a named owner, as with the gainer.
  EXPECT_NE(nullptr,
            dynamic_cast<TStereoExpanderDspDevice*>(
                dsp.CreateDspDevice(pExpander, TPlayerDspDeviceFactory::kChainDevice).Get()));

  const TPtr<TDocumentNode> pKovvel(CreateDocumentNodeByName(Text("TKovvelDevice")));
  // The model is only required to be a filter device, the type the audio factory is given; the
  // exact class is checked on the audio side.
  ASSERT_NE(nullptr, dynamic_cast<TFilterDevice*>(pKovvel.Get()));
  const TPtr<TDspDevice> pKovvelDsp = dsp.CreateDspDevice(
      dynamic_cast<TFilterDevice*>(pKovvel.Get()), TPlayerDspDeviceFactory::kChainDevice);
  EXPECT_NE(nullptr, dynamic_cast<TKovvelDspDevice*>(pKovvelDsp.Get()));

  // The testing devices, made by name in "Testing" and loaded by class.
  for (const char* name : {"PDC Test Delay", "Faust TestBench"}) {
    const TPtr<TFilterDevice> pByName = TFilterDeviceFactory::Instance()->CreateDevice(
        Text("Audio/Effects/Native"), Text(name), false);
    ASSERT_NE(nullptr, pByName.Get()) << name;
    EXPECT_EQ(name, Utf8(pByName->DeviceTypeName()));
  }
  const TPtr<TDocumentNode> pPdcNode(CreateDocumentNodeByName(Text("TPdcTestDelayDevice")));
  auto* pPdc = dynamic_cast<TPdcTestDelayDevice*>(pPdcNode.Get());
  ASSERT_NE(nullptr, pPdc);
  EXPECT_NE(nullptr, dynamic_cast<TPdcTestDelayDspDevice*>(
                         dsp.CreateDspDevice(pPdc, TPlayerDspDeviceFactory::kChainDevice).Get()));
  const TPtr<TDocumentNode> pFaustNode(CreateDocumentNodeByName(Text("TFaustDevice")));
  auto* pFaust = dynamic_cast<TFaustDevice*>(pFaustNode.Get());
  ASSERT_NE(nullptr, pFaust);
  EXPECT_NE(nullptr, dynamic_cast<TFaustDspDevice*>(
                         dsp.CreateDspDevice(pFaust, TPlayerDspDeviceFactory::kChainDevice).Get()));
}

// Made by name, saved in a device chain with values off their defaults and
// read back by class name, each with its audio side; the older spellings
// of two members stay in the saved form.
TEST_F(ModulationCharacterRows, ModulationDevicesRoundTripThroughASavedChain) {
  TVelmoraTrackDspsFactory::Instance()->RegisterDevices();
  struct TCase {
    const char* mName;
    const char* mClass;
    // A parameter set to a value away from its default.
    const char* mParameter;
    // mValue is what SetValue gets, and mText is how the parameter must read after loading. The
    // two need not look alike: a "Tone" of 0.75 reads as 50 %, and a "Note" of 69 as A-5.
    float mValue;
    const char* mText;
  };
  const TCase cases[] = {
      {"Chorus 2", "TChorus2Device", "Delay", 0.5f, "25.00 ms"},
      {"Flanger 2", "TFlanger2Device", "Feedback", -0.5f, "-50.000 %"},
      {"Phaser 2", "TPhaser2Device", "Ceiling", 0.5f, "1.84 kHz"},
      {"RingMod 2", "TRingMod2Device", "Note", 69.0f, "A-5"},
      {"LofiMat 2", "TLofi2Device", "Rate", 1.0f, "22050 Hz"},
      {"Scream Filter", "TFilterDistortionDevice", "Cutoff", 0.5f, "2.00 kHz"},
      {"Distortion 2", "TDistortion2Device", "Tone", 0.75f, "50.000 %"},
      {"Cabinet Simulator", "TCabinetSimulatorDevice", "Cabinet", 15.0f, "Rand Clean"},
      {"Exciter", "TExciterDevice", "High", 0.5f, "2.00 kHz"},
  };
  TPtr<TTrackFilterDeviceChain> pChain(new TTrackFilterDeviceChain());
  for (const TCase& test : cases) {
    const TPtr<TFilterDevice> pDevice = TFilterDeviceFactory::Instance()->CreateDevice(
        Text("Audio/Effects/Native"), Text(test.mName), false);
    ASSERT_NE(nullptr, pDevice.Get()) << test.mName;
    // The parameter is used without a check, so mParameter has to be a name the device knows. It
    // is the name from the parameter list, not the element name of the saved form.
    pDevice->ParameterByName(Text(test.mParameter))->SetValue(test.mValue);
    pChain->AppendDevice(pDevice.Get());
  }
  TMemoryStream bytes;
  pChain->SaveToMemory(bytes);
  const std::string xml(reinterpret_cast<const char*>(bytes.Data()), size_t(bytes.Size()));
  // "Feedback" is saved as FeedBack and "Ceiling" as Ceilling; putting the spelling right in the
  // saved form would change the format of stored chains. The device elements are searched without
  // their closing bracket, which leaves room for attributes.
  VelmoraTest::ExpectElementsInOrder(xml, {"<Chorus2Device", "<Flanger2Device", "<FeedBack>",
                                           "<Phaser2Device", "<Ceilling>", "<RingMod2Device"});
  TPtr<TTrackFilterDeviceChain> pLoaded(new TTrackFilterDeviceChain());
  pLoaded->LoadFromMemory(bytes);
  ASSERT_EQ(pChain->DeviceCount(), pLoaded->DeviceCount());
  // Counts back from the end, so devices that a chain may hold in front of the appended ones do
  // not shift the cases. With 10 devices in the chain and 9 cases, the first case would be at
  // index 1.
  const int first = pLoaded->DeviceCount() - int(std::size(cases));
  for (int i = 0; i < int(std::size(cases)); ++i) {
    const TCase& test = cases[i];
    SCOPED_TRACE(test.mName);
    TFilterDevice* pDevice = pLoaded->Device(first + i);
    EXPECT_EQ(test.mClass, Utf8(TFilterDevice::ClassNameOf(pDevice)));
    // Comparing the text covers two things at once: the value came back from the saved form, and
    // the loaded parameter still formats it in its own unit.
    EXPECT_EQ(test.mText, Utf8(pDevice->ParameterByName(Text(test.mParameter))->ValueText()));
    EXPECT_NE(nullptr, TPlayerDspDeviceFactory::Instance()
                           ->CreateDspDevice(pDevice, TPlayerDspDeviceFactory::kChainDevice)
                           .Get());
  }
}

}  // namespace

}  // namespace velmora
