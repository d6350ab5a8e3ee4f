/*
 * Checks the passes that bring device links from older chain files up to the current parameter
 * order. Most tests build a chain with a known device at index 2 and a meta device behind it, set
 * the link's three indices, run a pass and compare the link as "track,effect,parameter" text. The
 * passes are called directly first, then through the legacy upgrade, then through the upgrade step
 * hooks, and last by loading XML with an older version number.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/upgrades/UpgradeRules.h"
#include "model/devices/ChainTestSupport.h"
#include "model/devices/DeviceChainUpgrades.h"
#include "model/devices/FilterDevicePreset.h"
#include "model/devices/SongTestSupport.h"

namespace velmora {

namespace {

using VelmoraTest::Indices;
using VelmoraTest::SetIndices;
using TStrings = std::vector<std::string>;

// Track 0's chain: the mixer, "A1", a device of the tested name at 2,
// "A3", then the meta device whose link is upgraded.
class ChainUpgrade : public SongDeviceTest {
 protected:
  // Fill tops the chain up to the given device count, so the named device lands at 2 and the meta
  // device at 4 in a song chain and in an empty plain chain alike. The returned reference belongs
  // to the appended meta device, so it must not be used after the chain drops that device.
  TMetaDeviceLink& LinkBehind(const char16_t* destinationName, TFilterDeviceContainer& chain) {
    Fill(chain, "A", 2);
    TPtr<TTestDevice> pNamed(new TTestDevice(destinationName));
    chain.InsertDevice(pNamed.Get(), 2);
    Fill(chain, "A", 4);
    TPtr<TTestMetaDevice> pMeta(new TTestMetaDevice());
    chain.AppendDevice(pMeta.Get());
    return pMeta->Link(0);
  }
};

using TChainPass = void (*)(TFilterDeviceContainer& chain, int offset);

TEST_F(ChainUpgrade, RemapsLinksWhoseDestinationShowsTheName) {
  // A row passes when only the parameter moves. The pass looks up the device at effect minus
  // offset: with 3 and offset 1 it finds "*Hydra" at 2 and turns 5 into 7, while with 3 and offset
  // 0 it finds "A3" and changes nothing. Parameter -1, an effect index beyond the chain, and a
  // name that the pass does not handle also leave the link as it was.
  const struct {
    const char16_t* mName;
    TChainPass mPass;
    float mEffect;
    float mParameter;
    int mOffset;
    const char* mExpected;
  } kCases[] = {
      // Chain files store the device one place further.
      {u"*Hydra", &RemapHydraAndTrackerParameters, 3, 5, 1, "-1,3,7"},
      {u"*Hydra", &RemapHydraAndTrackerParameters, 2, 5, 0, "-1,2,7"},
      {u"*Hydra", &RemapHydraAndTrackerParameters, 2, 9, 0, "-1,2,12"},
      {u"*Hydra", &RemapHydraAndTrackerParameters, 3, 5, 0, "-1,3,5"},
      {u"*LFO", &RemapHydraAndTrackerParameters, 2, 4, 0, "-1,2,5"},
      {u"*Key Tracker", &RemapHydraAndTrackerParameters, 2, 0, 0, "-1,2,1"},
      {u"*Hydra", &RemapHydraAndTrackerParameters, 2, -1, 0, "-1,2,-1"},
      {u"*Hydra", &RemapHydraAndTrackerParameters, 9, 5, 0, "-1,9,5"},
      {u"Delay", &RemapDelayCabinetFollowerParameters, 2, 0, 0, "-1,2,4"},
      {u"Cabinet Simulator", &RemapDelayCabinetFollowerParameters, 2, 1, 0, "-1,2,2"},
      {u"*Signal Follower", &RemapDelayCabinetFollowerParameters, 2, 12, 0, "-1,2,3"},
      {u"Delay", &RemapHydraAndTrackerParameters, 2, 0, 0, "-1,2,0"},
      {u"#Send", &RemapSendParameters, 2, 1, 0, "-1,2,2"},
      {u"#Send", &RemapSendParameters, 2, 0, 0, "-1,2,0"},
      {u"#Send", &RemapSendParameters, 2, 14, 0, "-1,2,15"},
  };
  TFilterDeviceContainer& chain = mSong.Chain(0);
  for (const auto& c : kCases) {
    // Emptying the chain ends the previous row's meta device, so the link has to be fetched anew
    // below.
    chain.RemoveAllDevices();
    TMetaDeviceLink& link = LinkBehind(c.mName, chain);
    SetIndices(link, -1, c.mEffect, c.mParameter);
    c.mPass(chain, c.mOffset);
    EXPECT_EQ(c.mExpected, Indices(link))
        << VelmoraTest::Utf8(TString(c.mName)) << " " << c.mEffect << "," << c.mParameter;
  }
}

// A chain outside a song keeps its effects' links: only songs stored them
// in the older order.
TEST_F(ChainUpgrade, LeavesEffectsOutsideASongAlone) {
  // This chain hangs below a test document and not a song. The same link, effect 2 and parameter 0
  // on a "Delay", becomes parameter 4 in a song chain, as the table above shows.
  TChainTestDocument document;
  TMetaDeviceLink& link = LinkBehind(u"Delay", *document.mpChain);
  SetIndices(link, -1, 2, 0);
  RemapDelayCabinetFollowerParameters(*document.mpChain, 0);
  EXPECT_EQ("-1,2,0", Indices(link));
  RemapSendParameters(*document.mpChain, 0);
  RemapHydraAndTrackerParameters(*document.mpChain, 0);
  EXPECT_EQ("-1,2,0", Indices(link));
}

TEST_F(ChainUpgrade, ShiftsLinkParametersAndTellsTheDevices) {
  TFilterDeviceContainer& chain = mSong.Chain(0);
  TMetaDeviceLink& link = LinkBehind(u"Other", chain);
  TTestHydraDevice& hydra = Put<TTestHydraDevice>(chain);
  // Parameters 4 and 0 each move up by one, whatever the destination is called, and -1 has to stay
  // -1 because it names no parameter.
  SetIndices(link, -1, 2, 4);
  SetIndices(hydra.Link(0), -1, 1, 0);
  SetIndices(hydra.Link(1), -1, 3, -1);
  auto* pNamed = static_cast<TTestDevice*>(chain.Device(2));
  // Clears what the device heard while the chain was built, since the comparison below expects
  // exactly one entry.
  pNamed->mHeard.clear();

  ShiftChainParameterIndicesOf(chain, 1);
  EXPECT_EQ("-1,2,5", Indices(link));
  EXPECT_EQ("-1,1,1", Indices(hydra.Link(0)));
  EXPECT_EQ("-1,3,-1", Indices(hydra.Link(1)));
  EXPECT_EQ((TStrings{"ShiftOwnParameterMappings"}), pNamed->mHeard);
}

// Older chain files: the remaps with offset 0, then the shift.
TEST_F(ChainUpgrade, UpgradesALegacyChainInOrder) {
  TFilterDeviceContainer& chain = mSong.Chain(1);
  TMetaDeviceLink& link = LinkBehind(u"*Hydra", chain);
  // With offset 0, effect 2 is the Hydra itself: the remap turns parameter 5 into 7 and the shift
  // then makes it 8.
  SetIndices(link, -1, 2, 5);
  UpgradeLegacyDeviceChain(&chain);
  EXPECT_EQ("-1,2,8", Indices(link));

  // Other nodes are ignored.
  UpgradeLegacyDeviceChain(chain.Device(0));
  UpgradeLegacyDeviceChain(nullptr);
  EXPECT_EQ("-1,2,8", Indices(link));
}

// The device model's start hook plugs the chain passes in: the upgrade
// steps call them with the chain files' offset.
TEST_F(ChainUpgrade, PlugsTheChainPassesIntoTheUpgradeSteps) {
  // Checked up front for all five ids, so a missing callback is reported by its id.
  for (TUpgradeNodeCallbackId id :
       {kRemapModulatorParameterIndices, kRemapEffectParameterIndices, kRemapSendParameterIndices,
        kShiftChainParameterIndices, kShiftKovvelPresetParameterIndices}) {
    EXPECT_NE(nullptr, UpgradeNodeCallback(id)) << id;
  }
  TFilterDeviceContainer& chain = mSong.Chain(2);
  TMetaDeviceLink& link = LinkBehind(u"*Hydra", chain);
  // Effect 3 means the device at 2 here, because the hooks use the chain files' offset of 1. The
  // modulator pass turns 5 into 7, the effect and send passes find a name that is not theirs, and
  // the shift ends at 8.
  SetIndices(link, -1, 3, 5);
  UpgradeNodeHook(kRemapModulatorParameterIndices)(&chain);
  EXPECT_EQ("-1,3,7", Indices(link));
  UpgradeNodeHook(kRemapEffectParameterIndices)(&chain);
  UpgradeNodeHook(kRemapSendParameterIndices)(&chain);
  EXPECT_EQ("-1,3,7", Indices(link));
  UpgradeNodeHook(kShiftChainParameterIndices)(&chain);
  EXPECT_EQ("-1,3,8", Indices(link));

  // A preset shifts the mappings of the device it holds.
  TPtr<TFilterDevicePreset> pPreset(new TFilterDevicePreset());
  TPtr<TTestDevice> pDevice(new TTestDevice());
  // The preset is given this very device, so its mHeard can be read directly after the hook has
  // run on the preset.
  pPreset->SetDevice(pDevice.Get());
  UpgradeNodeHook(kShiftKovvelPresetParameterIndices)(pPreset.Get());
  EXPECT_EQ((TStrings{"ShiftOwnParameterMappings"}), pDevice->mHeard);
}

// A chain file as older versions wrote it.
class TOlderChainFile : public TTestChain {
 public:
  // The root element has to match the one in the XML below for the chain to load from it.
  TOlderChainFile() { SetRootElementName(TString(u"VelmoraDeviceChain")); }
};

// Chain and preset files of older versions run the passes while they load;
// at the current version they are read as they are.
TEST_F(ChainUpgrade, OlderChainAndPresetFilesRunThePassesWhileTheyLoad) {
  RegisterDeviceChainTranslators();
  RegisterDevicePresetTranslators();
  // The version here is the chain's. Presets count their own versions, so the same loop pairs
  // chain 17 with preset 9 and chain 19 with preset 10.
  for (const char* version : {"17", "19"}) {
    SCOPED_TRACE(version);
    const bool older = std::string(version) == "17";
    TPtr<TOlderChainFile> pChain(new TOlderChainFile());
    pChain->LoadFromMemory(VelmoraTest::ToBytes(
        std::string("<VelmoraDeviceChain doc_version=\"") + version +
        "\"><Devices><TestMetaDevice type=\"TestMetaDevice\">"
        "<DestTrack><Value>-1</Value></DestTrack><DestEffect><Value>0</Value></DestEffect>"
        "<DestParameter><Value>5</Value></DestParameter>"
        "</TestMetaDevice></Devices></VelmoraDeviceChain>"));
    ASSERT_EQ(1, pChain->DeviceCount());
    auto* pMeta = dynamic_cast<TMetaDevice*>(pChain->Device(0));
    ASSERT_NE(nullptr, pMeta);
    // Effect 0 less the offset of 1 is no device, so no remap applies and only the shift from 5 to
    // 6 tells the older file from the newer one.
    EXPECT_EQ(older ? "-1,0,6" : "-1,0,5", Indices(pMeta->Link(0)));

    TPtr<TFilterDevicePreset> pPreset(new TFilterDevicePreset());
    pPreset->LoadFromMemory(VelmoraTest::ToBytes(
        std::string("<FilterDevicePreset doc_version=\"") + (older ? "9" : "10") +
        "\"><DeviceSlot type=\"TestDevice\"><IsMaximized>true</IsMaximized></DeviceSlot>"
        "</FilterDevicePreset>"));
    auto* pDevice = dynamic_cast<TTestDevice*>(pPreset->Device());
    ASSERT_NE(nullptr, pDevice);
    // Searches the list instead of comparing it whole, so other things the device hears while
    // loading do not matter.
    const bool shifted = std::find(pDevice->mHeard.begin(), pDevice->mHeard.end(),
                                   "ShiftOwnParameterMappings") != pDevice->mHeard.end();
    EXPECT_EQ(older, shifted);
  }
}

}  // namespace

}  // namespace velmora
