/*
 * Checks that compatibility devices can be reached in the ways a program needs them: listed in the
 * registry, made by name, loaded by class name, and paired with their audio side. Each test first
 * registers the devices, then compares the record lines or hands model and audio types to one
 * shared template that walks both routes. The fixture prepares the classes and opens the device
 * scope before a test body runs. Names and class names are separate keys, so a device can pass one
 * route and fail the other.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devices/compatibility/ChorusDevice.h"
#include "devices/compatibility/ChorusDspDevice.h"
#include "devices/compatibility/CombDevice.h"
#include "devices/compatibility/CombDspDevice.h"
#include "devices/compatibility/CompatibilityDevices.h"
#include "devices/compatibility/CompatibilityTestSupport.h"
#include "devices/compatibility/DistortionDevice.h"
#include "devices/compatibility/DistortionDspDevice.h"
#include "devices/compatibility/Filter1Device.h"
#include "devices/compatibility/Filter1DspDevice.h"
#include "devices/compatibility/Filter2Device.h"
#include "devices/compatibility/Filter2DspDevice.h"
#include "devices/compatibility/Filter3Device.h"
#include "devices/compatibility/Filter3DspDevice.h"
#include "devices/compatibility/FlangerDevice.h"
#include "devices/compatibility/FlangerDspDevice.h"
#include "devices/compatibility/GateDevice.h"
#include "devices/compatibility/GateDspDevice.h"
#include "devices/compatibility/LofiDevice.h"
#include "devices/compatibility/LofiDspDevice.h"
#include "devices/compatibility/MidiCCDevice.h"
#include "devices/compatibility/MidiCCDspDevice.h"
#include "devices/compatibility/PhaserDevice.h"
#include "devices/compatibility/PhaserDspDevice.h"
#include "devices/compatibility/Reverb2Device.h"
#include "devices/compatibility/Reverb2DspDevice.h"
#include "devices/compatibility/RingModDevice.h"
#include "devices/compatibility/RingModDspDevice.h"
#include "devices/compatibility/ShaperDevice.h"
#include "devices/compatibility/ShaperDspDevice.h"
#include "devices/compatibility/StutterDevice.h"
#include "devices/compatibility/StutterDspDevice.h"
#include "devices/support/NativeDevicesScope.h"
#include "document/xml/NodeRegistry.h"

namespace velmora {

namespace {

using TStrings = std::vector<std::string>;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// Does its work in the constructor so that it can be a fixture member. GoogleTest builds a new
// fixture for each test, so these calls are repeated within one process and have to bear that.
class TCompatibilityClasses {
 public:
  TCompatibilityClasses() {
    VelmoraTest::InitFilterTables();
    ProvideCompatibilityDevices();
  }
};

class CompatibilityRows : public ::testing::Test {
 protected:
  // Members are built in the order of their declaration, so the classes are provided before the
  // scope opens; on the way out the scope closes first. Keep this order when adding members.
  TCompatibilityClasses mClasses;
  TNativeDevicesScope mScope;
};

// Rows 1 to 3 register first, hidden in "Compatibility".
TEST_F(CompatibilityRows, TheThreeFiltersRegisterFirst) {
  TVelmoraTrackDspsFactory::Instance()->RegisterDevices();
  const TStrings lines = VelmoraTest::NativeRecordLines();
  // Stops the test before the fixed indexes below could read past the end. More lines may follow;
  // only the first three are pinned.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ("Filter | Compatibility:Filter | Filter | Filter | 1 | TFilter1Device", lines[0]);
  // The middle texts are the same for the three filters, so only the first field, the name, and
  // the last, the model class, tell them apart.
  EXPECT_EQ("Filter 2 | Compatibility:Filter | Filter | Filter | 1 | TFilter2Device", lines[1]);
  EXPECT_EQ("Filter 3 | Compatibility:Filter | Filter | Filter | 1 | TFilter3Device", lines[2]);
}

// Takes one device through both routes, by name and by class name, and asks for the audio side
// each time. A failed ASSERT leaves only this function, so the calling test still goes on to its
// next device.
template <typename TModel, typename TDsp>
void ExpectMadeByNameAndLoadedByClass(const char* name, const char* className) {
  SCOPED_TRACE(name);
  const TPlayerDspDeviceFactory& dsp = *TPlayerDspDeviceFactory::Instance();
  const TPtr<TFilterDevice> made = TFilterDeviceFactory::Instance()->CreateDevice(
      Text("Audio/Effects/Native"), Text(name), false);
  // The cast of a null pointer is null again, so this one check catches both a device that was not
  // made and one of the wrong type.
  ASSERT_NE(nullptr, dynamic_cast<TModel*>(made.Get()));
  const TPtr<TDspDevice> madeSide =
      dsp.CreateDspDevice(made.Get(), TPlayerDspDeviceFactory::kChainDevice);
  EXPECT_NE(nullptr, dynamic_cast<TDsp*>(madeSide.Get()));

  const TPtr<TDocumentNode> node(CreateDocumentNodeByName(Text(className)));
  // A plain pointer into the object that `node` holds, so `node` has to stay in scope until the
  // last check.
  auto* pLoaded = dynamic_cast<TModel*>(node.Get());
  ASSERT_NE(nullptr, pLoaded);
  const TPtr<TDspDevice> loadedSide =
      dsp.CreateDspDevice(pLoaded, TPlayerDspDeviceFactory::kChainDevice);
  // An ASSERT, unlike the check for the device made by name, because the next line goes through
  // this pointer.
  ASSERT_NE(nullptr, dynamic_cast<TDsp*>(loadedSide.Get()));
  // The audio side must refer to the very model that was loaded, not to a copy or a fresh one.
  EXPECT_EQ(pLoaded, loadedSide->Device());
}

TEST_F(CompatibilityRows, EachFilterIsMadeByNameLoadsByClassAndGetsItsAudioSide) {
  TVelmoraTrackDspsFactory::Instance()->RegisterDevices();
  ExpectMadeByNameAndLoadedByClass<TFilter1Device, TFilter1DspDevice>("Filter", "TFilter1Device");
  ExpectMadeByNameAndLoadedByClass<TFilter2Device, TFilter2DspDevice>("Filter 2", "TFilter2Device");
  ExpectMadeByNameAndLoadedByClass<TFilter3Device, TFilter3DspDevice>("Filter 3", "TFilter3Device");
}

// Rows 8 and 10 to 14: registered in the rows' order, made by name and
// loaded by class name, each with its audio side.
TEST_F(CompatibilityRows, TheCharacterAndModulationEffectsAreMadeAndLoaded) {
  TVelmoraTrackDspsFactory::Instance()->RegisterDevices();
  const TStrings lines = VelmoraTest::NativeRecordLines();
  size_t previous = 0;
  for (const char* name : {"Distortion", "LofiMat", "Chorus", "Flanger", "Phaser", "RingMod"}) {
    // LofiMat is the one name here that differs from its class: its line reads "LofiMat |
    // Compatibility:LofiMat | LofiMat | LofiMat | 1 | TLofiDevice". The name is wrapped in a
    // string so that the text is compared and not the pointer.
    const std::string line = std::string(name) + " | Compatibility:" + name + " | " + name + " | " +
                             name + " | 1 | T" + (std::string(name) == "LofiMat" ? "Lofi" : name) +
                             "Device";
    const auto found = std::find(lines.begin(), lines.end(), line);
    // Has to stop here: a missing line would give the end position, which passes the order check
    // and spoils it for the names after it.
    ASSERT_NE(lines.end(), found) << line;
    // Asks only for rising positions, so lines of other devices may stand in between.
    EXPECT_LT(previous, size_t(found - lines.begin())) << line;
    previous = size_t(found - lines.begin());
  }
  ExpectMadeByNameAndLoadedByClass<TDistortionDevice, TDistortionDspDevice>("Distortion",
                                                                            "TDistortionDevice");
  ExpectMadeByNameAndLoadedByClass<TLofiDevice, TLofiDspDevice>("LofiMat", "TLofiDevice");
  ExpectMadeByNameAndLoadedByClass<TChorusDevice, TChorusDspDevice>("Chorus", "TChorusDevice");
  ExpectMadeByNameAndLoadedByClass<TFlangerDevice, TFlangerDspDevice>("Flanger", "TFlangerDevice");
  ExpectMadeByNameAndLoadedByClass<TPhaserDevice, TPhaserDspDevice>("Phaser", "TPhaserDevice");
  ExpectMadeByNameAndLoadedByClass<TRingModDevice, TRingModDspDevice>("RingMod", "TRingModDevice");
}

TEST_F(CompatibilityRows, TimeAndDynamicsDevicesAreMadeByNameAndLoadByClass) {
  TVelmoraTrackDspsFactory::Instance()->RegisterDevices();
  ExpectMadeByNameAndLoadedByClass<TReverb2Device, TReverb2DspDevice>("mpReverb", "TReverb2Device");
  ExpectMadeByNameAndLoadedByClass<TShaperDevice, TShaperDspDevice>("Shaper", "TShaperDevice");
  ExpectMadeByNameAndLoadedByClass<TStutterDevice, TStutterDspDevice>("Stutter", "TStutterDevice");
  ExpectMadeByNameAndLoadedByClass<TCombDevice, TCombDspDevice>("Comb Filter", "TCombDevice");
  ExpectMadeByNameAndLoadedByClass<TGateDevice, TGateDspDevice>("Gate", "TGateDevice");
  const TStrings lines = VelmoraTest::NativeRecordLines();
  // Whole lines are checked for the two devices whose name is not simply the class name without
  // "T" and "Device"; their place in the list is left open.
  for (const char* line :
       {"mpReverb | Compatibility:mpReverb | mpReverb | mpReverb | 1 | "
        "TReverb2Device",
        "Comb Filter | Compatibility:Comb Filter | Comb Filter | Comb Filter | 1 | "
        "TCombDevice"}) {
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), std::string(line))) << line;
  }
}

// Row 15: hidden in "Compatibility" like the others, made by name and
// loaded by class name.
TEST_F(CompatibilityRows, TheInstrumentControllerDeviceIsMadeAndLoaded) {
  TVelmoraTrackDspsFactory::Instance()->RegisterDevices();
  const TStrings lines = VelmoraTest::NativeRecordLines();
  // The asterisk belongs to the name and has to appear in every text field as well as in the
  // lookup by name below, while the class name goes without it.
  const std::string line =
      "*Instr. MIDI-CC | Compatibility:*Instr. MIDI-CC | *Instr. MIDI-CC | *Instr. MIDI-CC | 1 | "
      "TMidiCCDevice";
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), line)) << line;
  ExpectMadeByNameAndLoadedByClass<TMidiCCDevice, TMidiCCDspDevice>("*Instr. MIDI-CC",
                                                                    "TMidiCCDevice");
}

}  // namespace

}  // namespace velmora
