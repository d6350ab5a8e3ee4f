#pragma once

#include <string>
#include <vector>

#include "model/devices/ChainTestSupport.h"
#include "model/devices/TrackTestSupport.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/SampleModulationSet.h"

namespace velmora {

// A modulation device of a kind, writing down the targets it was
// assigned.
class TModulationTestDevice : public TSampleModulationDevice {
 public:
  explicit TModulationTestDevice(const char16_t* typeName = u"AHDSR");
  void TargetAssigned(int target) override { mAssigned.push_back(target); }
  TScriptingHandle<TSampleModulationDevice>& ScriptingHandle() override { return mHandle; }
  std::vector<int> mAssigned;
  TDerivedScriptingHandle<TModulationTestDevice, TSampleModulationDevice> mHandle{this};
};
// The signal follower and the older combined device, as the set knows
// them: by their type names.
class TFollowerTestDevice : public TModulationTestDevice {
 public:
  TFollowerTestDevice() : TModulationTestDevice(u"Follower") { UpdateElementName(); }
};
class TCompatibilityTestDevice : public TModulationTestDevice {
 public:
  TCompatibilityTestDevice() : TModulationTestDevice(u"Modulation") { UpdateElementName(); }
};

// What the sample generator will be to its effect chains: the owner of an
// ordered list of them.
class TChainOwnerTestNode : public TDocumentNode, public TEffectChainOwner {
 public:
  TChainOwnerTestNode();

  int DeviceChainCount() const override { return mpChains->NodeCount(); }
  TFilterDeviceContainer* DeviceChain(int index) const override;
  TObservableBaseType<TString>* DeviceChainName(int index) override;
  TObservable& DeviceChainsChangedObservable() override {
    return mpChains->AddedRemovedOrSwappedObservable();
  }
  TObservable& DeviceChainNameChangedBang() override { return mNameChanged; }

  TSampleFilterDeviceChain& Chain(int index) const { return *mpChains->At(index); }

  TPtr<TDocumentList<TSampleFilterDeviceChain>> mpChains;
  TObservableBang mNameChanged;
};

// A song with a modulation set (its mixer first) and an owner of three
// sample effect chains (each with its mixer).
class TSampleChainTestSong : public TChainTestSong {
 public:
  TSampleChainTestSong();

  TPtr<TSampleModulationSet> mpSet;
  TPtr<TChainOwnerTestNode> mpOwner;
};

// A saved chain's XML with the mixer's element taken out, and with it
// moved behind the element of the device, as broken files hold them; empty
// texts when either element is missing.
struct TMixerlessXml {
  std::string mWithout;
  std::string mBehind;
};
TMixerlessXml MixerlessXml(const std::string& xml, const std::string& mixerElement,
                           const std::string& deviceElement);

// The track chains' scope, with the modulation test devices listed under
// "Modulation" and the instrument's chain classes registered.
class TSampleChainTestScope : public TTrackChainTestScope {
 public:
  TSampleChainTestScope();
};

}  // namespace velmora
