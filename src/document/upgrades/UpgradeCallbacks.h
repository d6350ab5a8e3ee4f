#pragma once

#include "document/upgrades/DocumentTranslator.h"

namespace velmora {

// The node callbacks of the upgrade steps: changes that need the song,
// instrument and device models after an older document has read its
// members. The upgrade rules register the hooks below; each hook runs the
// model function that was plugged in under its name, and nothing while none
// is. The models plug theirs in from their start-up hooks:
//
//   SetUpgradeNodeCallback(kUpgradeLegacySplitMap, &UpgradeLegacySplitMapOf);
enum TUpgradeNodeCallbackId {
  // device chain node
  kRemapModulatorParameterIndices,
  kRemapEffectParameterIndices,  // nothing for a chain outside a song
  kRemapSendParameterIndices,
  kShiftChainParameterIndices,
  // instrument node
  kShiftInstrumentParameterIndices,
  kUpgradeLegacySplitMap,
  kUpgradeActiveGeneratorTab,
  kResetActiveGeneratorTab,
  kMergeModulationDevicesIntoCompatibilityDevices,
  kNameInstrumentMacros,
  kShowUsedPhraseColumns,
  kSetPhraseLoopEnds,
  // device preset node
  kShiftKovvelPresetParameterIndices,
  // phrase node
  kSetPhraseLoopEnd,

  kNumberOfUpgradeNodeCallbacks
};

// The name of the callback ("UpgradeLegacySplitMap").
const char16_t* UpgradeNodeCallbackName(TUpgradeNodeCallbackId id);

// Plugs in (or with null removes) the model's function. Done during start-up,
// before documents are read.
void SetUpgradeNodeCallback(TUpgradeNodeCallbackId id, TDocumentTranslator::TNodeCallback callback);
TDocumentTranslator::TNodeCallback UpgradeNodeCallback(TUpgradeNodeCallbackId id);

// The hook the rules register for the callback: calls what is plugged in at
// the time the document is read.
TDocumentTranslator::TNodeCallback UpgradeNodeHook(TUpgradeNodeCallbackId id);

// ---- the parameter index remappings of meta-device destinations

using TParameterIndexMapping = int (*)(int index);

// One remapping: destinations whose device (at the destination's device
// index minus the offset in its chain) shows the display name get their
// parameter index mapped.
struct TMetaDeviceRemap {
  const char16_t* mDeviceName;
  int mOffset;
  TParameterIndexMapping mMapping;
};

// The lists the remapping callbacks work through, in order: modulator
// devices ("*Hydra", "*LFO", "*Velocity Tracker", "*Key Tracker"), effects
// ("Delay", "Cabinet Simulator", "*Signal Follower") and "#Send".
const TMetaDeviceRemap* ModulatorParameterRemaps(int& count);
const TMetaDeviceRemap* EffectParameterRemaps(int& count);
const TMetaDeviceRemap* SendParameterRemaps(int& count);

}  // namespace velmora
