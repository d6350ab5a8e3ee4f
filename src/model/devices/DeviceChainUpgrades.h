#pragma once

#include "document/upgrades/UpgradeCallbacks.h"
#include "foundation/text/String.h"

namespace velmora {

class TDocumentNode;
class TFilterDeviceContainer;

// The corrections of device chains saved by older versions: meta device
// links whose destination devices gained or reordered parameters, and
// parameter indices that moved up by one when "IsActive" came first. The
// offset is what older chain files add to a link's device value.

// Meta devices' links whose device value and parameter value are not
// negative, and whose destination device (in the link's destination chain,
// at the device value minus the offset) shows the name, get their
// parameter value mapped. Links into missing devices stay.
void RemapChainMetaLinkParameters(int offset, TFilterDeviceContainer& chain,
                                  const TString& deviceName, TParameterIndexMapping mapping);
// Each remapping of the list in order.
void RemapChainMetaLinks(int offset, TFilterDeviceContainer& chain, const TMetaDeviceRemap* remaps,
                         int count);

// The lists of UpgradeCallbacks.h on one chain; the effects only for a
// chain inside a song.
void RemapHydraAndTrackerParameters(TFilterDeviceContainer& chain, int offset);
void RemapDelayCabinetFollowerParameters(TFilterDeviceContainer& chain, int offset);
void RemapSendParameters(TFilterDeviceContainer& chain, int offset);

// Every link's parameter value that is not negative grows by one; devices
// that map parameters of their own (the Kovvel) shift theirs.
void ShiftChainParameterIndices(TFilterDeviceContainer& chain);
// The same; the offset is not used.
void ShiftChainParameterIndicesOf(TFilterDeviceContainer& chain, int offset);

// The chain of an older chain file: the four passes above with offset 0.
// Nodes that are no chain are ignored.
void UpgradeLegacyDeviceChain(TDocumentNode* node);
// The device of a device preset shifts its own mappings.
void UpgradeKovvelPresetParameterIndices(TDocumentNode* node);

// The device model's start hook plugs the chain and preset passes into the
// document upgrades.
void PlugInDeviceChainUpgrades();

}  // namespace velmora
