/*
 * Builds devices, documents and the pretend clock for the plug-in device tests. A setup goes into
 * the fake host's table, and a device or a loaded document then finds its plug-in there by
 * identifier.
 */
#include "model/devices/AudioPluginDeviceTestSupport.h"

#include "document/xml/NodeRegistry.h"
#include "foundation/system/Log.h"
#include "support/TestEnvironment.h"

namespace velmora {

using VelmoraTest::FromBytes;
using VelmoraTest::SavedXml;
using VelmoraTest::Text;
using VelmoraTest::ToBytes;

TPluginDeviceDocument::TPluginDeviceDocument(TAudioPluginDevice* device) : mpDevice(device) {
  // Registered as a stored child, so the device is saved and loaded with the document.
  AddChildNode(mpDevice.Get(), u"Device", kMemberStored);
  UpdateElementName();
}

double PluginDeviceTest::sNow = 0.0;

PluginDeviceTest::PluginDeviceTest() {
  // Loading creates nodes by class name, so both classes must be registered first.
  RegisterDocumentNodeClass(u"TAudioPluginDevice", &CreateDocumentNodeOfClass<TAudioPluginDevice>);
  RegisterDocumentNodeClass(u"TAudioPluginDeviceParameter",
                            &CreateDocumentNodeOfClass<TAudioPluginDeviceParameter>);
  // Static, so it would otherwise carry over from the previous test.
  sNow = 0.0;
  TAudioPluginDevice::SetWaitClock(
      {[] { return sNow; }, [](int milliseconds) { sNow += milliseconds; }});
}

PluginDeviceTest::~PluginDeviceTest() { TAudioPluginDevice::ResetGlobals(); }

TPtr<TAudioPluginDevice> PluginDeviceTest::MakeDevice(const std::string& identifier,
                                                      const TFakePluginSetup& setup) {
  mHost.mSetups[identifier] = setup;
  TPtr<TAudioPluginDevice> pDevice(new TAudioPluginDevice());
  pDevice->PluginType().SetValue(setup.mArchitecture);
  // Setting the identifier creates the plug-in, so the setup and type must already be in place.
  pDevice->PluginIdentifier() = Text(identifier);
  return pDevice;
}

VelmoraTest::TFakeAudioPlugin& PluginDeviceTest::FakeOf(TAudioPluginDevice& device) const {
  // Unchecked: the device must have a plug-in.
  return *static_cast<VelmoraTest::TFakeAudioPlugin*>(device.Plugin());
}

TPtr<TPluginDeviceDocument> PluginDeviceTest::SavedAndLoaded(
    TPluginDeviceDocument& document) const {
  const std::string xml = SavedXml(document);
  TPtr<TPluginDeviceDocument> pRead(new TPluginDeviceDocument());
  pRead->LoadFromMemory(ToBytes(xml));
  return pRead;
}

}  // namespace velmora
