#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/support/NativeDevicesScope.h"
#include "devices/time_dynamics/ConvolverDevice.h"
#include "devices/time_dynamics/ConvolverDspDevice.h"
#include "devices/time_dynamics/Reverb3Device.h"
#include "devices/time_dynamics/Reverb3DspDevice.h"
#include "devices/time_dynamics/ReverbDevice.h"
#include "devices/time_dynamics/ReverbDspDevice.h"
#include "devices/time_dynamics/TimeDynamicsDevices.h"
#include "document/xml/NodeRegistry.h"
#include "dsp/library/CurveTables.h"

namespace velmora {

namespace {

using TStrings = std::vector<std::string>;
using VelmoraTest::Text;

class TTimeDynamicsClasses {
 public:
  TTimeDynamicsClasses() {
    InitCurveLookupTables();
    ProvideTimeDynamicsDevices();
  }
};

class TimeDynamicsRows : public ::testing::Test {
 protected:
  TTimeDynamicsClasses mClasses;
  TNativeDevicesScope mScope;
};

TEST_F(TimeDynamicsRows, RegisterInTableOrderUnderTheirFamilies) {
  TVelmoraTrackDspsFactory::Instance()->RegisterDevices();
  const TStrings lines = VelmoraTest::NativeRecordLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ("mpReverb 2 | Effects:mpReverb | mpReverb | mpReverb | 2 | TReverb3Device", lines[0]);
  EXPECT_EQ("Reverb | Effects:Reverb | Reverb | Reverb | 2 | TReverbDevice", lines[1]);
  EXPECT_EQ("Convolver | Effects:Convolver | Convolver | Convolver | 2 | TConvolverDevice",
            lines[2]);
}

// Made by name, loaded by class name, each gets its own audio side.
template <typename TModel, typename TDsp>
void ExpectMadeByNameAndClass(const char* name, const char* className) {
  SCOPED_TRACE(name);
  const TPlayerDspDeviceFactory& dsp = *TPlayerDspDeviceFactory::Instance();
  const TPtr<TFilterDevice> pByName = TFilterDeviceFactory::Instance()->CreateDevice(
      Text("Audio/Effects/Native"), Text(name), false);
  ASSERT_NE(nullptr, dynamic_cast<TModel*>(pByName.Get()));
  const TPtr<TDocumentNode> pNode(CreateDocumentNodeByName(Text(className)));
  auto* pModel = dynamic_cast<TModel*>(pNode.Get());
  ASSERT_NE(nullptr, pModel);
  const TPtr<TDspDevice> pDsp = dsp.CreateDspDevice(pModel, TPlayerDspDeviceFactory::kChainDevice);
  auto* pSide = dynamic_cast<TDsp*>(pDsp.Get());
  ASSERT_NE(nullptr, pSide);
  EXPECT_EQ(pModel, pSide->Device());
}

TEST_F(TimeDynamicsRows, EachDeviceIsMadeByNameLoadsByClassAndGetsItsAudioSide) {
  TVelmoraTrackDspsFactory::Instance()->RegisterDevices();
  ExpectMadeByNameAndClass<TReverb3Device, TReverb3DspDevice>("mpReverb 2", "TReverb3Device");
  ExpectMadeByNameAndClass<TReverbDevice, TReverbDspDevice>("Reverb", "TReverbDevice");
  ExpectMadeByNameAndClass<TConvolverDevice, TConvolverDspDevice>("Convolver", "TConvolverDevice");
}

}  // namespace

}  // namespace velmora
