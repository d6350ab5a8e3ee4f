/*
 * Corrects saved parameter indices, both in the links of meta devices and in mappings that devices
 * keep themselves. The remap passes run lists of device names and mapping functions over a chain's
 * links, and the shift pass adds one to the indices. The upgrade callbacks run one pass each with
 * the offsets stored in the list, while UpgradeLegacyDeviceChain runs them all in a row with
 * offset 0. Values are rewritten in place with no mark left behind, so a second shift would move
 * them again.
 */
#include "model/devices/DeviceChainUpgrades.h"

#include <cmath>

#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/FilterDevicePreset.h"
#include "model/devices/MetaDevice.h"
#include "model/devices/Timeline.h"

namespace velmora {

namespace {

// Indices are stored as float parameter values. Rounding keeps a value such as 2.9999 at 3, where
// a plain cast would give 2.
int NearestIndex(float value) { return int(std::lround(value)); }

// Visits the links of meta devices directly in this chain; it does not go down into chains that
// those devices may hold.
template <typename TFunction>
void ForEachMetaLink(const TFilterDeviceContainer& chain, TFunction function) {
  for (int d = 0; d < chain.DeviceCount(); ++d) {
    if (auto* pMeta = dynamic_cast<TMetaDevice*>(chain.Device(d))) {
      for (int l = 0; l < pMeta->LinkCount(); ++l) {
        function(pMeta->Link(l));
      }
    }
  }
}

using TRemapList = const TMetaDeviceRemap* (*)(int& count);

// Uses the caller's offset for the whole list and does not look at the mOffset of the entries.
void RemapWithList(TRemapList list, TFilterDeviceContainer& chain, int offset) {
  int count = 0;
  const TMetaDeviceRemap* pRemaps = list(count);
  RemapChainMetaLinks(offset, chain, pRemaps, count);
}

// The chain callbacks of the upgrade steps take each list's own offset.
void RemapListOfNode(TRemapList list, TDocumentNode* node) {
  auto* pChain = dynamic_cast<TFilterDeviceContainer*>(node);
  if (!pChain) {
    return;
  }
  int count = 0;
  const TMetaDeviceRemap* pRemaps = list(count);
  // The entries go in one at a time, with a count of 1, because RemapChainMetaLinks takes a single
  // offset for all it is given and each entry has its own here.
  for (int i = 0; i < count; ++i) {
    RemapChainMetaLinks(pRemaps[i].mOffset, *pChain, &pRemaps[i], 1);
  }
}

void RemapModulatorsOfNode(TDocumentNode* node) {
  RemapListOfNode(&ModulatorParameterRemaps, node);
}

void RemapEffectsOfNode(TDocumentNode* node) {
  auto* pChain = dynamic_cast<TFilterDeviceContainer*>(node);
  // This path does not pass through RemapDelayCabinetFollowerParameters, so it needs its own test
  // for a song.
  if (pChain && TTimelineSong::Of(pChain)) {
    RemapListOfNode(&EffectParameterRemaps, node);
  }
}

void RemapSendsOfNode(TDocumentNode* node) { RemapListOfNode(&SendParameterRemaps, node); }

void ShiftChainOfNode(TDocumentNode* node) {
  if (auto* pChain = dynamic_cast<TFilterDeviceContainer*>(node)) {
    ShiftChainParameterIndices(*pChain);
  }
}

}  // namespace

void RemapChainMetaLinkParameters(int offset, TFilterDeviceContainer& chain,
                                  const TString& deviceName, TParameterIndexMapping mapping) {
  ForEachMetaLink(chain, [&](TMetaDeviceLink& link) {
    const float device = link.EffectParameter().Value();
    const float parameter = link.ParameterParameter().Value();
    if (device < 0.0f || parameter < 0.0f) {
      return;
    }
    TFilterDeviceContainer* pDestination = link.DestinationChain();
    // With offset 1, a device value of 3 looks up device 2 of the destination chain. The offset
    // serves the lookup alone: the link's device value is left as it was.
    const TFilterDevice* pDevice =
        pDestination ? pDestination->Device(NearestIndex(device) - offset) : nullptr;
    if (pDevice && pDevice->BaseDisplayName() == deviceName) {
      link.ParameterParameter().SetValue(float(mapping(NearestIndex(parameter))));
    }
  });
}

void RemapChainMetaLinks(int offset, TFilterDeviceContainer& chain, const TMetaDeviceRemap* remaps,
                         int count) {
  // Later entries see what earlier ones wrote. If two entries name the same device and the first
  // maps 4 to 6, the second is given 6.
  for (int i = 0; i < count; ++i) {
    RemapChainMetaLinkParameters(offset, chain, TString(remaps[i].mDeviceName), remaps[i].mMapping);
  }
}

void RemapHydraAndTrackerParameters(TFilterDeviceContainer& chain, int offset) {
  RemapWithList(&ModulatorParameterRemaps, chain, offset);
}

void RemapDelayCabinetFollowerParameters(TFilterDeviceContainer& chain, int offset) {
  if (TTimelineSong::Of(&chain)) {
    RemapWithList(&EffectParameterRemaps, chain, offset);
  }
}

void RemapSendParameters(TFilterDeviceContainer& chain, int offset) {
  RemapWithList(&SendParameterRemaps, chain, offset);
}

void ShiftChainParameterIndices(TFilterDeviceContainer& chain) {
  ForEachMetaLink(chain, [](TMetaDeviceLink& link) {
    const float parameter = link.ParameterParameter().Value();
    // Index 0 becomes 1, while -1 stays -1; without the test it would turn into 0, a valid index.
    if (parameter >= 0.0f) {
      link.ParameterParameter().SetValue(float(NearestIndex(parameter) + 1));
    }
  });
  for (int d = 0; d < chain.DeviceCount(); ++d) {
    chain.Device(d)->ShiftOwnParameterMappings();
  }
}

void ShiftChainParameterIndicesOf(TFilterDeviceContainer& chain, int /*offset*/) {
  ShiftChainParameterIndices(chain);
}

void UpgradeLegacyDeviceChain(TDocumentNode* node) {
  if (auto* pChain = dynamic_cast<TFilterDeviceContainer*>(node)) {
    // The remaps must come before the shift, since they expect the indices as saved. After the
    // shift, a saved 4 would reach their mappings as 5.
    RemapHydraAndTrackerParameters(*pChain, 0);
    RemapDelayCabinetFollowerParameters(*pChain, 0);
    RemapSendParameters(*pChain, 0);
    ShiftChainParameterIndicesOf(*pChain, 0);
  }
}

void UpgradeKovvelPresetParameterIndices(TDocumentNode* node) {
  auto* pPreset = dynamic_cast<TFilterDevicePreset*>(node);
  // Another kind of node, or a preset without a device, is left as it is.
  if (TFilterDevice* pDevice = pPreset ? pPreset->Device() : nullptr) {
    pDevice->ShiftOwnParameterMappings();
  }
}

void PlugInDeviceChainUpgrades() {
  // Each step gets its own callback, so the order in which they run is decided by the document
  // upgrades and not by the order of these lines.
  SetUpgradeNodeCallback(kRemapModulatorParameterIndices, &RemapModulatorsOfNode);
  SetUpgradeNodeCallback(kRemapEffectParameterIndices, &RemapEffectsOfNode);
  SetUpgradeNodeCallback(kRemapSendParameterIndices, &RemapSendsOfNode);
  SetUpgradeNodeCallback(kShiftChainParameterIndices, &ShiftChainOfNode);
  SetUpgradeNodeCallback(kShiftKovvelPresetParameterIndices, &UpgradeKovvelPresetParameterIndices);
}

}  // namespace velmora
