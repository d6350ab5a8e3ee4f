#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/compatibility/CompatibilityDevices.h"
#include "devices/compatibility/CompatibilityTestSupport.h"
#include "devices/compatibility/Filter1Device.h"
#include "devices/compatibility/Filter1DspDevice.h"
#include "devices/compatibility/Filter2Device.h"
#include "devices/compatibility/Filter2DspDevice.h"
#include "devices/compatibility/Filter3Device.h"
#include "devices/compatibility/Filter3DspDevice.h"
#include "devices/support/NativeDevicesScope.h"
#include "document/xml/NodeRegistry.h"

namespace velmora {

namespace {

using TStrings = std::vector<std::string>;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

class TCompatibilityClasses {
 public:
  TCompatibilityClasses() {
    VelmoraTest::InitFilterTables();
    ProvideCompatibilityDevices();
  }
};

class CompatibilityRows : public ::testing::Test {
 protected:
  TCompatibilityClasses mClasses;
  TNativeDevicesScope mScope;
};

// Rows 1 to 3 register first, hidden in "Compatibility".
TEST_F(CompatibilityRows, TheThreeFiltersRegisterFirst) {
  TVelmoraTrackDspsFactory::Instance()->RegisterDevices();
  const TStrings lines = VelmoraTest::NativeRecordLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ("Filter | Compatibility:Filter | Filter | Filter | 1 | TFilter1Device", lines[0]);
  EXPECT_EQ("Filter 2 | Compatibility:Filter | Filter | Filter | 1 | TFilter2Device", lines[1]);
  EXPECT_EQ("Filter 3 | Compatibility:Filter | Filter | Filter | 1 | TFilter3Device", lines[2]);
}

template <typename TModel, typename TDsp>
void ExpectMadeByNameAndLoadedByClass(const char* name, const char* className) {
  SCOPED_TRACE(name);
  const TPlayerDspDeviceFactory& dsp = *TPlayerDspDeviceFactory::Instance();
  const TPtr<TFilterDevice> made = TFilterDeviceFactory::Instance()->CreateDevice(
      Text("Audio/Effects/Native"), Text(name), false);
  ASSERT_NE(nullptr, dynamic_cast<TModel*>(made.Get()));
  const TPtr<TDspDevice> madeSide =
      dsp.CreateDspDevice(made.Get(), TPlayerDspDeviceFactory::kChainDevice);
  EXPECT_NE(nullptr, dynamic_cast<TDsp*>(madeSide.Get()));

  const TPtr<TDocumentNode> node(CreateDocumentNodeByName(Text(className)));
  auto* pLoaded = dynamic_cast<TModel*>(node.Get());
  ASSERT_NE(nullptr, pLoaded);
  const TPtr<TDspDevice> loadedSide =
      dsp.CreateDspDevice(pLoaded, TPlayerDspDeviceFactory::kChainDevice);
  ASSERT_NE(nullptr, dynamic_cast<TDsp*>(loadedSide.Get()));
  EXPECT_EQ(pLoaded, loadedSide->Device());
}

TEST_F(CompatibilityRows, EachFilterIsMadeByNameLoadsByClassAndGetsItsAudioSide) {
  TVelmoraTrackDspsFactory::Instance()->RegisterDevices();
  ExpectMadeByNameAndLoadedByClass<TFilter1Device, TFilter1DspDevice>("Filter", "TFilter1Device");
  ExpectMadeByNameAndLoadedByClass<TFilter2Device, TFilter2DspDevice>("Filter 2", "TFilter2Device");
  ExpectMadeByNameAndLoadedByClass<TFilter3Device, TFilter3DspDevice>("Filter 3", "TFilter3Device");
}

}  // namespace

}  // namespace velmora
