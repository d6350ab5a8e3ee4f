#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/modulation_character/DcOffsetDevice.h"
#include "devices/modulation_character/DcOffsetDspDevice.h"
#include "devices/modulation_character/GainerDevice.h"
#include "devices/modulation_character/GainerDspDevice.h"
#include "devices/modulation_character/ModulationCharacterDevices.h"
#include "devices/support/NativeDevicesScope.h"
#include "document/xml/NodeRegistry.h"
#include "dsp/library/CurveTables.h"

namespace velmora {

namespace {

using TStrings = std::vector<std::string>;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

class TModulationCharacterClasses {
 public:
  TModulationCharacterClasses() {
    InitCurveLookupTables();
    ProvideModulationCharacterDevices();
  }
};

class ModulationCharacterRows : public ::testing::Test {
 protected:
  TModulationCharacterClasses mClasses;
  TNativeDevicesScope mScope;
};

// Rows 42 and 43 register before the Kovvel's 45, shown in "Effects".
TEST_F(ModulationCharacterRows, DcOffsetAndGainerRegisterInTableOrder) {
  TVelmoraTrackDspsFactory::Instance()->RegisterDevices();
  EXPECT_EQ((TStrings{"DC Offset | Effects:DC Offset | DC Offset | DC Offset | 2 | TDcOffsetDevice",
                      "Gainer | Effects:Gainer | Gainer | Gainer | 2 | TGainerDevice",
                      "Kovvel | Kovvels:Kovvel | Kovvel | Kovvel | 2 | TKovvelDevice"}),
            VelmoraTest::NativeRecordLines());
  const TStrings types = {"TDcOffsetDevice", "TGainerDevice", "TKovvelDevice"};
  EXPECT_EQ(types, VelmoraTest::DspTypeNames());
  EXPECT_EQ(types, VelmoraTest::ViewTypeNames());
}

// Made by name, loaded by class name, each gets its own audio side.
TEST_F(ModulationCharacterRows, EachDeviceIsMadeByNameLoadsByClassAndGetsItsAudioSide) {
  TVelmoraTrackDspsFactory::Instance()->RegisterDevices();
  const TPlayerDspDeviceFactory& dsp = *TPlayerDspDeviceFactory::Instance();

  const TPtr<TFilterDevice> pDcOffset = TFilterDeviceFactory::Instance()->CreateDevice(
      Text("Audio/Effects/Native"), Text("DC Offset"), false);
  ASSERT_NE(nullptr, dynamic_cast<TDcOffsetDevice*>(pDcOffset.Get()));
  const TPtr<TDspDevice> pDcOffsetDsp =
      dsp.CreateDspDevice(pDcOffset.Get(), TPlayerDspDeviceFactory::kChainDevice);
  EXPECT_NE(nullptr, dynamic_cast<TDcOffsetDspDevice*>(pDcOffsetDsp.Get()));

  const TPtr<TDocumentNode> pNode(CreateDocumentNodeByName(Text("TGainerDevice")));
  auto* pGainer = dynamic_cast<TGainerDevice*>(pNode.Get());
  ASSERT_NE(nullptr, pGainer);
  const TPtr<TDspDevice> pGainerDsp =
      dsp.CreateDspDevice(pGainer, TPlayerDspDeviceFactory::kChainDevice);
  auto* pGainerSide = dynamic_cast<TGainerDspDevice*>(pGainerDsp.Get());
  ASSERT_NE(nullptr, pGainerSide);
  EXPECT_EQ(pGainer, pGainerSide->Device());

  // The Kovvel's audio side is still to come: the player runs a stand-in.
  const TPtr<TDocumentNode> pKovvel(CreateDocumentNodeByName(Text("TKovvelDevice")));
  ASSERT_NE(nullptr, dynamic_cast<TFilterDevice*>(pKovvel.Get()));
  EXPECT_EQ(nullptr, dsp.CreateDspDevice(dynamic_cast<TFilterDevice*>(pKovvel.Get()),
                                         TPlayerDspDeviceFactory::kChainDevice));
}

}  // namespace

}  // namespace velmora
