/*
 * Builds the song and the registrations that tests of modulation sets and sample effect chains run
 * on, and turns saved XML into broken forms of itself. The song creates its set and its chain
 * owner directly and gives the set and each chain a mixer, without asking the device factory. The
 * scope fills global registries instead: node classes under their type names, and device records
 * under a category. MixerlessXml stands apart and works on plain text.
 */
#include "model/instrument/SampleChainTestSupport.h"

#include "document/xml/NodeRegistry.h"
#include "model/devices/FilterDeviceFactory.h"
#include "model/devices/SampleMixerDevice.h"
#include "model/instrument/InstrumentModel.h"

namespace velmora {

TModulationTestDevice::TModulationTestDevice(const char16_t* typeName)
    : TSampleModulationDevice(TString(typeName), TString(typeName)) {
  UpdateElementName();
}

TChainOwnerTestNode::TChainOwnerTestNode()
    : mpChains(new TDocumentList<TSampleFilterDeviceChain>()) {
  AddChildNode(mpChains.Get(), TString(u"Chains"), kMemberStored);
  UpdateElementName();
}

TFilterDeviceContainer* TChainOwnerTestNode::DeviceChain(int index) const {
  // An index outside the list, such as -1 or 3 with three chains, gives null and never reaches the
  // list.
  return index >= 0 && index < DeviceChainCount() ? mpChains->At(index) : nullptr;
}

TObservableBaseType<TString>* TChainOwnerTestNode::DeviceChainName(int index) {
  return index >= 0 && index < DeviceChainCount() ? &mpChains->At(index)->NameObservable()
                                                  : nullptr;
}

TSampleChainTestSong::TSampleChainTestSong()
    : mpSet(new TSampleModulationSet()), mpOwner(new TChainOwnerTestNode()) {
  mpSet->Devices().Append(new TSampleMixerModulationDevice());
  AddChildNode(mpSet.Get(), TString(u"Set"), kMemberStored);
  for (int i = 0; i < 3; ++i) {
    TPtr<TSampleFilterDeviceChain> chain(new TSampleFilterDeviceChain());
    chain->Devices().Append(new TSampleMixerDevice());
    mpOwner->mpChains->Append(chain.Get());
  }
  AddChildNode(mpOwner.Get(), TString(u"Owner"), kMemberStored);
  UpdateElementName();
}

TMixerlessXml MixerlessXml(const std::string& xml, const std::string& mixerElement,
                           const std::string& deviceElement) {
  // The opening tag is matched without its closing bracket so that attributes may follow the name.
  // The name must therefore not be the start of an earlier element's name.
  const size_t begin = xml.find("<" + mixerElement);
  const std::string endTag = "</" + mixerElement + ">";
  const size_t end = xml.find(endTag);
  const std::string deviceEnd = "</" + deviceElement + ">";
  if (begin == std::string::npos || end == std::string::npos ||
      xml.find(deviceEnd) == std::string::npos) {
    return {};
  }
  // Runs from the opening bracket through the whole end tag: with begin 10, end 40 and an end tag
  // of 4 characters it takes 34.
  const std::string mixerXml = xml.substr(begin, end + endTag.size() - begin);
  TMixerlessXml result;
  result.mWithout = xml;
  result.mWithout.erase(begin, mixerXml.size());
  result.mBehind = result.mWithout;
  // The end tag is searched again because erasing the mixer may have shifted it.
  result.mBehind.insert(result.mBehind.find(deviceEnd) + deviceEnd.size(), mixerXml);
  return result;
}

TSampleChainTestScope::TSampleChainTestScope() {
  RegisterInstrumentModelClasses();
  RegisterDocumentNodeClass(u"TSampleMixerDevice", &CreateDocumentNodeOfClass<TSampleMixerDevice>);
  RegisterDocumentNodeClass(u"TModulationTestDevice",
                            &CreateDocumentNodeOfClass<TModulationTestDevice>);
  RegisterDocumentNodeClass(u"TFollowerTestDevice",
                            &CreateDocumentNodeOfClass<TFollowerTestDevice>);
  RegisterDocumentNodeClass(u"TCompatibilityTestDevice",
                            &CreateDocumentNodeOfClass<TCompatibilityTestDevice>);
  VelmoraTest::ListDevices({{u"AHDSR", u"TModulationTestDevice"},
                            {u"Follower", u"TFollowerTestDevice"},
                            {u"Modulation", u"TCompatibilityTestDevice"}},
                           u"Modulation");
  // The AHDSR is created by the factory too.
  TList<TFilterDeviceFactory::TDeviceInfo> records =
      TFilterDeviceFactory::Instance()->DeviceInfosOfCategory(TString(u"Modulation"));
  for (TFilterDeviceFactory::TDeviceInfo& record : records) {
    if (record.mDisplayName == TString(u"AHDSR")) {
      // Changes the AHDSR record alone. The others keep the creators they were listed with, and
      // the list has to be registered again for the change to count.
      record.mCreator = [] { return TPtr<TFilterDevice>(new TModulationTestDevice()); };
    }
  }
  TFilterDeviceFactory::Instance()->RegisterDevices(records, TString(u"Modulation"));
}

}  // namespace velmora
