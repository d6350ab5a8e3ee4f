/*
 * Walks the table of native devices and makes each one by both routes, through the device factory
 * and as a document node, then asks the player's factory for an audio side to each. The classes
 * must be provided before TNativeDevicesScope is set up, and RegisterDevices must run before the
 * first audio side is requested.
 */
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "devices/compatibility/CompatibilityDevices.h"
#include "devices/compatibility/CompatibilityTestSupport.h"
#include "devices/modulation_character/ModulationCharacterDevices.h"
#include "devices/registry/NativeDevices.h"
#include "devices/registry/routing/RoutingDevices.h"
#include "devices/support/NativeDevicesScope.h"
#include "devices/time_dynamics/TimeDynamicsDevices.h"
#include "document/observables/ElementNames.h"
#include "document/xml/NodeRegistry.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

std::string ClassOf(const TFilterDevice& device) {
  // On a reference typeid gives the object's actual class, so a factory that made some other
  // device is found out.
  return Utf8(ElementNameFromTypeName(typeid(device)));
}

// Every device library gives its classes, as the plug-in's process start
// does, before the instance's registry lists them.
class TAllDeviceClasses {
 public:
  TAllDeviceClasses() {
    VelmoraTest::InitFilterTables();
    ProvideModulationCharacterDevices();
    ProvideCompatibilityDevices();
    ProvideRoutingDevices();
    ProvideTimeDynamicsDevices();
  }
};

class EveryNativeDevice : public ::testing::Test {
 protected:
  // Declared above mScope because members are built in this order.
  TAllDeviceClasses mClasses;
  TNativeDevicesScope mScope;
};

// Each of the 61 rows is made by its name, as the device browser makes it,
// and by its class name, as documents load it; both get their audio side.
TEST_F(EveryNativeDevice, EachOfTheRowsIsMadeByNameAndLoadedByClassName) {
  TVelmoraTrackDspsFactory::Instance()->RegisterDevices();
  // Compared with a separate list of records, because the loop below cannot notice a row that is
  // missing from the table.
  EXPECT_EQ(NativeDeviceRows().size(), VelmoraTest::NativeRecordLines().size());
  const TPlayerDspDeviceFactory& dsps = *TPlayerDspDeviceFactory::Instance();
  for (const TNativeDeviceRow& row : NativeDeviceRows()) {
    const TString className(row.mModelClass);
    SCOPED_TRACE(std::to_string(row.mNumber) + " " + Utf8(className));
    const TNativeDeviceClasses* pClasses = NativeDeviceClassesOf(className);
    if (!pClasses) {
      ADD_FAILURE() << "no classes";
      // A row without classes is reported and skipped so the remaining rows still run, whereas a
      // failed ASSERT ends the test.
      continue;
    }
    EXPECT_TRUE(pClasses->mDspCreator);

    const TPtr<TFilterDevice> pMade = TFilterDeviceFactory::Instance()->CreateDevice(
        Text("Audio/Effects/Native"), pClasses->mName, false);
    ASSERT_NE(nullptr, pMade);
    EXPECT_EQ(Utf8(className), ClassOf(*pMade));
    const TPtr<TDspDevice> pMadeSide =
        dsps.CreateDspDevice(pMade.Get(), TPlayerDspDeviceFactory::kChainDevice);
    ASSERT_NE(nullptr, pMadeSide);
    EXPECT_EQ(pMade.Get(), pMadeSide->Device());

    const TPtr<TDocumentNode> pNode(CreateDocumentNodeByName(className));
    // Only borrowed: pNode keeps the object alive until the end of the pass.
    auto* pLoaded = dynamic_cast<TFilterDevice*>(pNode.Get());
    ASSERT_NE(nullptr, pLoaded);
    EXPECT_EQ(Utf8(className), ClassOf(*pLoaded));
    const TPtr<TDspDevice> pLoadedSide =
        dsps.CreateDspDevice(pLoaded, TPlayerDspDeviceFactory::kChainDevice);
    ASSERT_NE(nullptr, pLoadedSide);
    EXPECT_EQ(pLoaded, pLoadedSide->Device());
  }
}

}  // namespace

}  // namespace velmora
