/*
 * Gives effect chains their preset places and carries out edits that span several devices:
 * appending or replacing from another chain and combining into one device. ReplaceAllDevicesWith
 * strips the chain down to its first device and leaves the rest to AppendDevicesFrom, which adds
 * clones and leaves the source devices in their chain. These edits hold the command queues until
 * they return. MIDI mappings that the song already uses are dropped from incoming devices.
 */
#include "model/devices/EffectDeviceChain.h"

#include "document/xml/NodeRegistry.h"
#include "model/devices/DeviceChainFiles.h"
#include "model/devices/Timeline.h"

namespace velmora {

namespace {

const char16_t kEffectChainsFolder[] = u"Effect Chains";

}  // namespace

TDeviceChainCombiner::~TDeviceChainCombiner() = default;

TEffectDeviceChain::TEffectDeviceChain() { UpdateElementName(); }

TEffectDeviceChain::~TEffectDeviceChain() = default;

TList<TPresetDocumentNode::TPresetLibrary> TEffectDeviceChain::PresetLibraries() const {
  return PresetLibrariesFor(TString(kEffectChainsFolder));
}

TDirectory TEffectDeviceChain::UserPresetFolder() const {
  TDirectory folder = UserPresetLibraryPath();
  folder.Descend(TString(kEffectChainsFolder));
  return folder;
}

TString TEffectDeviceChain::PresetFileWildcard() const {
  // The handler is asked on each call, so one installed later takes effect for chains that already
  // exist.
  return TDeviceChainFileHandler::Current().SaveWildcard();
}

TStringList TEffectDeviceChain::PresetFileWildcards() const {
  return TDeviceChainFileHandler::Current().LoadWildcards();
}

void TEffectDeviceChain::BeforeInsertDevice(TFilterDevice* device, int /*index*/) {
  DropConflictingMidiMappings(this, device);
}

void TEffectDeviceChain::BeforePasteDeviceSettings(TFilterDevice* source,
                                                   TFilterDevice* /*target*/) {
  // The mappings are taken off the source device itself; the target is not touched here.
  DropConflictingMidiMappings(this, source);
}

void TEffectDeviceChain::CombineIntoKovvel() {
  THoldCommandQueues hold(this);
  SetUndoActionName(TString(u"Combine devicechain into Kovvel"));
  const TPtr<TDocumentNode> pNode(CreateDocumentNodeByName(TString(u"TKovvelDevice")));
  // One node has to be both: a device to put into the chain and a combiner to take the others in.
  // If either cast fails, the chain keeps its devices.
  auto* pKovvel = dynamic_cast<TFilterDevice*>(pNode.Get());
  auto* pCombiner = dynamic_cast<TDeviceChainCombiner*>(pNode.Get());
  if (!pKovvel || !pCombiner) {
    return;
  }
  AppendDevice(pKovvel, true);
  // By now the new device is itself in the chain handed over, so the combiner meets it among the
  // devices to combine.
  pCombiner->CombineDevicesFrom(this);
  SelectDevice(pKovvel);
}

void TEffectDeviceChain::ReplaceAllDevicesWith(TFilterDeviceContainer* chain) {
  THoldCommandQueues hold(this);
  // Removing from the end keeps the remaining indices steady: of 4 devices, 3, 2 and 1 go in turn.
  // The first stays and only has its parameters reset below.
  while (DeviceCount() > 1) {
    RemoveDevice(Device(DeviceCount() - 1), true);
  }
  if (TFilterDevice* pMixer = Device(0)) {
    pMixer->InitParameters();
  }
  AppendDevicesFrom(chain);
}

void TEffectDeviceChain::AppendDevicesFrom(TFilterDeviceContainer* chain) {
  THoldCommandQueues hold(this);
  // How far the copies land behind their places in the other chain.
  int offset = DeviceCount() - 1;
  // Counted once before the loop, so copies added along the way don't extend it, even if both
  // chains are the same.
  const int sourceCount = chain->DeviceCount();
  for (int i = 0; i < sourceCount; ++i) {
    TFilterDevice* pSource = chain->Device(i);
    if (i == 0 && chain->HasFixedFirstDevice() && chain->IsFixedDeviceKind(pSource)) {
      continue;
    }
    const TPtr<TFilterDevice> pCopy = TFilterDevice::CloneDevice(pSource);
    // A failed clone ends the loop; copies appended before it stay.
    if (!pCopy) {
      break;
    }
    if (!AcceptsDevice(pCopy.Get())) {
      // A refused device leaves no gap, so those after it land one place earlier. With 3 devices
      // here the offset is 2, and source 1 would land at 3; if it is refused, source 2 lands there
      // instead, with offset 1.
      --offset;
      continue;
    }
    PrepareAppendedCopy(pCopy.Get());
    // The copy is told of the shift before it joins the chain. If this chain held just its first
    // device, the offset starts at 0, places match and nothing needs shifting.
    if (offset != 0) {
      pCopy->BroadcastDevicesShifted(TIndexRange{0, sourceCount}, offset);
    }
    AppendDevice(pCopy.Get(), true);
  }
}

void TEffectDeviceChain::DropConflictingMidiMappings(const TDocumentNode* chain, TFilterDevice* device) {
  // Outside a song there are no mappings to compare with, so the device keeps its own.
  const TTimelineSong* pSong = TTimelineSong::Of(chain);
  if (!pSong || !device) {
    return;
  }
  for (const TPtr<TFilterDeviceParameter>& pParameter : device->Parameters()) {
    // The first mapping decides for the whole parameter: when the song already has one with the
    // same mode, channel and number, the parameter's mappings are cleared.
    const TMidiMapping* pMapping = pParameter->FirstMidiMapping();
    if (!pMapping) {
      continue;
    }
    const TList<TWeakPtr<TMidiMapping>> mapped = pSong->FindMidiMappings(
        pMapping->MappingMode(), pMapping->Channel(), pMapping->CCNumberOrNote());
    if (!mapped.IsEmpty()) {
      pParameter->ClearMidiMappings();
    }
  }
}

}  // namespace velmora
