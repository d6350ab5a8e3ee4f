// The song's operations on devices across its chains: copies and moves
// between chains, and the meta-link marks.

#include <algorithm>

#include "foundation/system/Messages.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/MetaDevice.h"
#include "model/devices/Timeline.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// A link of another meta device that drove the moved device, with the name
// of the parameter it drove.
struct TMovedDeviceLink {
  // Held weakly because the link belongs to another meta device and may be gone by the time
  // MoveDeviceInSong aims it at the clone; Get() is tested there before use.
  TWeakPtr<TMetaDeviceLink> mLink;
  TString mParameterName;
};

// The first MIDI mapping of one of the moved device's parameters, copied.
struct TMovedMidiMapping {
  // A clone with its own reference, so it doesn't depend on the old device once that has left its
  // chain.
  TPtr<TDocumentNode> mpMapping;
  TString mParameterName;
};

// Visits chain after chain, each from its first device on. The chain pointers are not tested, so
// the lists passed in must hold no null. A return inside the function only ends the visit of that
// one device.
template <typename TFunction>
void ForEachDeviceOfChains(const TList<TFilterDeviceContainer*>& chains, TFunction function) {
  for (TFilterDeviceContainer* pChain : chains) {
    for (int i = 0; i < pChain->DeviceCount(); ++i) {
      function(*pChain->Device(i));
    }
  }
}

// Every device of the chains 0; with a selected device, 2 on the meta
// devices that drive it and, when it is a meta device, 1 on what it drives.
void MarkMetaDeviceLinks(const TFilterDevice* selected,
                         const TList<TFilterDeviceContainer*>& chains) {
  // All marks are cleared first, so those of an earlier selection vanish, also when nothing is
  // selected now.
  ForEachDeviceOfChains(chains, [](TFilterDevice& device) {
    device.LinkTypeObservable().SetEnumValue(TFilterDevice::kLinkNone);
  });
  if (!selected) {
    return;
  }
  ForEachDeviceOfChains(chains, [selected](TFilterDevice& device) {
    const auto* pMeta = dynamic_cast<const TMetaDevice*>(&device);
    for (int i = 0; pMeta && i < pMeta->LinkCount(); ++i) {
      const TFilterDeviceParameter* pParameter = pMeta->Link(i).DestinationParameter();
      if (pParameter && pParameter->FindOwnerFilterDevice() == selected) {
        // One hit is enough: the return leaves the lambda for this device, and the walk goes on
        // with the next one.
        device.LinkTypeObservable().SetEnumValue(TFilterDevice::kLinkOutgoing);
        return;
      }
    }
  });
  // Runs last, so it wins where both directions apply: a device that drives the selected meta
  // device and is also driven by it ends up as kLinkIncoming.
  if (const auto* pSelectedMeta = dynamic_cast<const TMetaDevice*>(selected)) {
    for (int i = 0; i < pSelectedMeta->LinkCount(); ++i) {
      const TFilterDeviceParameter* pParameter = pSelectedMeta->Link(i).DestinationParameter();
      if (TFilterDevice* pOwner = pParameter ? pParameter->FindOwnerFilterDevice() : nullptr) {
        pOwner->LinkTypeObservable().SetEnumValue(TFilterDevice::kLinkIncoming);
      }
    }
  }
}

// The instrument whose sample FX chain holds the device, or null.
TSongInstrument* SampleChainInstrumentOf(const TFilterDevice* device) {
  // The device must not be null. A chain without an effect chain owner is turned down at once;
  // otherwise the instrument is the nearest one found going up from the chain's parent.
  const TFilterDeviceContainer* pChain = device->ParentContainer();
  if (!pChain || !TEffectChainOwner::Of(pChain)) {
    return nullptr;
  }
  for (TDocumentNode* pNode = pChain->Parent(); pNode; pNode = pNode->Parent()) {
    if (auto* pInstrument = dynamic_cast<TSongInstrument*>(pNode)) {
      return pInstrument;
    }
  }
  return nullptr;
}

// Inserts the device into the chain at the index (kept behind a fixed first
// device and inside the chain) and selects it.
void InsertAndSelectDevice(TFilterDeviceContainer& chain, TFilterDevice* device, int index) {
  // The inner min keeps the lower bound at or below the upper one, as std::clamp requires, even
  // when the chain is still empty. With a fixed first device and three devices in all, index 0
  // becomes 1 and index 9 becomes 3.
  const int first = chain.HasFixedFirstDevice() ? 1 : 0;
  chain.InsertDevice(device, std::clamp(index, std::min(first, chain.DeviceCount()),
                                        chain.DeviceCount()));
  chain.SelectDevice(device);
}

TList<TFilterDeviceContainer*> EffectChainsOf(const TEffectChainOwner& owner) {
  TList<TFilterDeviceContainer*> chains;
  for (int c = 0; c < owner.DeviceChainCount(); ++c) {
    // Null chains are left out here, because ForEachDeviceOfChains dereferences each entry.
    if (TFilterDeviceContainer* pChain = owner.DeviceChain(c)) {
      chains.Append(pChain);
    }
  }
  return chains;
}

TList<TFilterDeviceContainer*> TrackChainsOf(const TVelmoraSong& song) {
  TList<TFilterDeviceContainer*> chains;
  for (int t = 0; t < song.TrackCount(); ++t) {
    chains.Append(song.SequencerTrack(t)->TrackDeviceChain());
  }
  return chains;
}

}  // namespace

// The chains whose meta devices are looked through for links onto the device: for a device in a
// track chain those of all tracks, for one in an effect chain those of the same owner. A null
// device, or one in no such chain, gives an empty list.
TList<TFilterDeviceContainer*> TVelmoraSong::ChainsInScopeOf(const TFilterDevice* device) const {
  const TFilterDeviceContainer* pChain = device ? device->ParentContainer() : nullptr;
  if (dynamic_cast<const TTrackFilterDeviceChain*>(pChain)) {
    return TrackChainsOf(*this);
  }
  const TEffectChainOwner* pOwner = pChain ? TEffectChainOwner::Of(pChain) : nullptr;
  return pOwner ? EffectChainsOf(*pOwner) : TList<TFilterDeviceContainer*>();
}

// Leaves the original and everything that points at it alone: links and mappings onto the device
// are not re-aimed at the copy, unlike in MoveDeviceInSong.
TFilterDevice* TVelmoraSong::CopyDeviceInSong(TFilterDevice* device, TFilterDeviceContainer* chain,
                                              int index) {
  if (!device || !chain) {
    return nullptr;
  }
  NameUndoStep(u"Copy DSP Device in Song");
  THoldCommandQueues hold(this);
  const TPtr<TFilterDevice> pCopy = TFilterDevice::CloneDevice(device);
  if (!pCopy) {
    ShowErrorMessage(TString(u"Unknown error while copying a Track DSP device."),
                     TString(u"Copy Track DSP failed"));
    return nullptr;
  }
  InsertAndSelectDevice(*chain, pCopy.Get(), index);
  return pCopy.Get();
}

// Within one chain the device itself is shifted; into another chain a clone takes its place and
// the old device is removed. Callers must therefore go on with the returned pointer, not the one
// they passed. Null means that nothing was moved.
TFilterDevice* TVelmoraSong::MoveDeviceInSong(TFilterDevice* device, TFilterDeviceContainer* chain,
                                              int index) {
  TFilterDeviceContainer* pOwnChain = device ? device->ParentContainer() : nullptr;
  if (!pOwnChain || !chain) {
    return nullptr;
  }
  NameUndoStep(u"Move DSP Device in Song");
  THoldCommandQueues hold(this);
  // The index is an insertion point counted with the device still in place. In A B C D, moving D
  // to 1 gives A D B C, and moving A to 3 gives B C A D, since A then stands before the old fourth
  // device. Swapping neighbours keeps the device object, so links and mappings onto it need no
  // repair.
  if (pOwnChain == chain) {
    const int first = chain->HasFixedFirstDevice() ? 1 : 0;
    int at = chain->IndexOfDevice(device);
    while (at > index && at > first) {
      chain->SwapDevices(chain->Device(at - 1), device);
      --at;
    }
    while (at < index - 1 && at + 1 < chain->DeviceCount()) {
      chain->SwapDevices(device, chain->Device(at + 1));
      ++at;
    }
    return device;
  }
  // Cloned before any chain is touched, so a failure leaves both chains as they were.
  const TPtr<TFilterDevice> pClone = TFilterDevice::CloneDevice(device);
  if (!pClone) {
    ShowErrorMessage(TString(u"Unknown error while copying a DSP device."),
                     TString(u"Copy DSP device failed"));
    return nullptr;
  }

  // What points at the device, by parameter name.
  TList<TMovedDeviceLink> links;
  // Collected while the device is still in its chain, as ChainsInScopeOf starts from its parent
  // container. The device's own links are left out; they are carried over to the clone separately.
  ForEachDeviceOfChains(ChainsInScopeOf(device), [&](TFilterDevice& other) {
    const auto* pMeta = &other != device ? dynamic_cast<const TMetaDevice*>(&other) : nullptr;
    for (int i = 0; pMeta && i < pMeta->LinkCount(); ++i) {
      const TFilterDeviceParameter* pParameter = pMeta->Link(i).DestinationParameter();
      if (pParameter && pParameter->FindOwnerFilterDevice() == device) {
        // The name is kept, not the parameter, because the parameter belongs to the device being
        // removed; the clone's counterpart is found by that name.
        links.Append({TWeakPtr<TMetaDeviceLink>(&pMeta->Link(i)), pParameter->Name()});
      }
    }
  });
  TList<TMovedMidiMapping> midiMappings;
  for (int i = 0; i < device->ParameterCount(); ++i) {
    const TFilterDeviceParameter* pParameter = device->Parameter(i);
    if (const TMidiMapping* pMapping = pParameter->FirstMidiMapping()) {
      midiMappings.Append({pMapping->Clone(), pParameter->Name()});
    }
  }
  TList<TSongInstrument::TMacroMappingCopy> macroMappings;
  if (const TSongInstrument* pInstrument = SampleChainInstrumentOf(device)) {
    macroMappings = pInstrument->MacroMappingsOnto(device);
  }

  // The clone goes in before the old device comes out, so the old links can still be read while
  // the clone's are set.
  InsertAndSelectDevice(*chain, pClone.Get(), index);
  if (const auto* pMeta = dynamic_cast<const TMetaDevice*>(device)) {
    auto& clone = static_cast<TMetaDevice&>(*pClone);
    for (int i = 0; i < pMeta->LinkCount() && i < clone.LinkCount(); ++i) {
      const TMetaDeviceLink& link = pMeta->Link(i);
      // A link of the device onto itself stays as CloneDevice left it; copying its destination
      // would aim the clone at the device about to be removed.
      if (link.DestinationDevice() == device) {
        continue;
      }
      if (TFilterDeviceParameter* pParameter = link.DestinationParameter()) {
        clone.Link(i).SetDestination(pParameter);
      } else {
        // With no parameter to point at, the destination is taken over from the old link as it is
        // recorded there.
        clone.Link(i).CopyDestinationFrom(link);
      }
    }
  }
  // Everything needed from the device has been read by now; the steps below use only the clone and
  // the collected lists.
  pOwnChain->RemoveDevice(device);

  for (const TMovedDeviceLink& moved : links) {
    if (TMetaDeviceLink* pLink = moved.mLink.Get()) {
      if (TFilterDeviceParameter* pParameter = pClone->ParameterByName(moved.mParameterName)) {
        pLink->SetDestination(pParameter);
      } else {
        // The clone has no parameter of that name, so the link is cleared and doesn't stay on the
        // removed device.
        pLink->ClearDestination();
      }
    }
  }
  for (const TMovedMidiMapping& moved : midiMappings) {
    TFilterDeviceParameter* pParameter = pClone->ParameterByName(moved.mParameterName);
    auto* pMapping = dynamic_cast<TMidiMapping*>(moved.mpMapping.Get());
    // A mapping the clone already has is kept, so the parameter doesn't end up mapped twice.
    if (pParameter && pMapping && !pParameter->FirstMidiMapping()) {
      pParameter->AddMidiMapping(pMapping);
    }
  }
  // Looked up again from the clone, since the target chain may belong to another instrument. If it
  // belongs to none, as with a track chain, the macro mappings are dropped.
  if (TSongInstrument* pInstrument = SampleChainInstrumentOf(pClone.Get())) {
    for (const TSongInstrument::TMacroMappingCopy& moved : macroMappings) {
      if (const TFilterDeviceParameter* pParameter = pClone->ParameterByName(moved.mParameterName)) {
        pInstrument->AppendMacroMapping(moved, pParameter);
      }
    }
  }
  return pClone.Get();
}

// ---- meta-link marks

void TVelmoraSong::UpdateMetaLinkMarks(TFilterDevice* device) {
  const TFilterDeviceContainer* pChain = device ? device->ParentContainer() : nullptr;
  if (dynamic_cast<const TTrackFilterDeviceChain*>(pChain)) {
    UpdateTrackMetaLinkMarks();
  } else if (pChain && TEffectChainOwner::Of(pChain)) {
    UpdateSampleChainMetaLinkMarks();
  }
}

void TVelmoraSong::UpdateTrackMetaLinkMarks() {
  MarkMetaDeviceLinks(SelectedTrackDevice(), TrackChainsOf(*this));
}

void TVelmoraSong::UpdateSampleChainMetaLinkMarks() {
  // Without a selected chain that has an owner, the marks stay as they are and are not cleared.
  const auto* pChain = dynamic_cast<const TFilterDeviceContainer*>(SelectedSampleDeviceChain());
  const TEffectChainOwner* pOwner = pChain ? TEffectChainOwner::Of(pChain) : nullptr;
  if (!pOwner) {
    return;
  }
  MarkMetaDeviceLinks(pChain->SelectedDevice(), EffectChainsOf(*pOwner));
}

void TVelmoraSong::SelectDeviceChainOfDevice(TFilterDevice* device) { UpdateMetaLinkMarks(device); }

}  // namespace velmora
