/*
 * Corrects instruments and phrases read from older documents, one pass for each kind of change.
 * Each pass casts the node it gets and does nothing when the node is of another class.
 * PlugInInstrumentUpgrades registers the passes under ids for the document upgrades, while
 * UpgradeLegacyInstrument calls four of them directly. The passes change the model in place, and
 * shifting the parameter indices is not repeatable: a second run would shift them again.
 */
#include "model/instrument/InstrumentUpgradePasses.h"

#include "document/upgrades/UpgradeCallbacks.h"
#include "foundation/text/ValueText.h"
#include "model/devices/DeviceChainUpgrades.h"
#include "model/instrument/SampleCompatibilityModulationDevice.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/PatternLineUsage.h"

namespace velmora {

namespace {

using TActiveGenerator = TVelmoraInstrument::TActiveGenerator;

TVelmoraInstrument* InstrumentOf(TDocumentNode* node) {
  return dynamic_cast<TVelmoraInstrument*>(node);
}

// Stops at the first sample with data; an instrument without samples gives false.
bool AnySampleHoldsData(const TVelmoraInstrument& instrument) {
  for (int s = 0; s < instrument.SampleCount(); ++s) {
    if (instrument.SampleHoldsData(s)) {
      return true;
    }
  }
  return false;
}

// Samples do not count as a source here, which lets ResetGeneratorTabWithoutSource fall back on
// the samples tab whenever this is false.
bool HasSoundSource(const TVelmoraInstrument& instrument) {
  return instrument.PluginGenerator().ResolvesToPlugin() ||
         instrument.MidiGenerator().HasDeviceName();
}

// A null device or one that is no modulation device fails the cast and counts as kNoTarget, so
// callers can pass whatever the set holds.
int ModulationTargetOf(const TFilterDevice* device) {
  const auto* pDevice = dynamic_cast<const TSampleModulationDevice*>(device);
  return pDevice ? pDevice->Target() : TInstrumentTypes::kNoTarget;
}

// The devices of the class on the target, in chain order.
template <typename TDevice>
TList<TDevice*> DevicesOfTarget(const TSampleModulationSet& set, int target) {
  // The matches are gathered into a list of their own, so the caller can remove devices from the
  // set without disturbing the search.
  TList<TDevice*> devices;
  for (int d = 0; d < set.DeviceCount(); ++d) {
    auto* pDevice = dynamic_cast<TDevice*>(set.Device(d));
    if (pDevice && ModulationTargetOf(pDevice) == target) {
      devices.Append(pDevice);
    }
  }
  return devices;
}

// Null for an empty list, which the merge reads as nothing to take.
template <typename TDevice>
TDevice* LastOf(const TList<TDevice*>& devices) {
  return devices.IsEmpty() ? nullptr : devices.Last();
}

void RemoveFromSet(TSampleModulationSet& set, TFilterDevice* device) {
  if (device) {
    set.RemoveDevice(device);
  }
}

// Picks the devices of one target that the compatibility device takes over. Cutoff and resonance
// give their last envelope, last LFO and last follower. The other targets give their last envelope
// and their first and last LFO: of three LFOs, the first and the third.
void MergeTargetIntoCompatibilityDevice(TSampleModulationSet& set, int target) {
  const TList<TSampleEnvelopeModulationDevice*> envelopes =
      DevicesOfTarget<TSampleEnvelopeModulationDevice>(set, target);
  const TList<TSampleLfoModulationDevice*> lfos =
      DevicesOfTarget<TSampleLfoModulationDevice>(set, target);
  // Keep the taken devices alive while they leave the set.
  TPtr<TSampleEnvelopeModulationDevice> pEnvelope(LastOf(envelopes));
  TPtr<TSampleLfoModulationDevice> pLfo1;
  TPtr<TSampleLfoModulationDevice> pLfo2;
  TPtr<TSampleAutoAmpModulationDevice> pFollower;
  const bool filter = target == TInstrumentTypes::kCutoff || target == TInstrumentTypes::kResonance;
  if (filter) {
    pLfo1 = LastOf(lfos);
    pFollower = LastOf(DevicesOfTarget<TSampleAutoAmpModulationDevice>(set, target));
  } else {
    pLfo1 = lfos.IsEmpty() ? nullptr : lfos.First();
    // With a single LFO, first and last are the same device; the count check keeps it from being
    // taken twice.
    pLfo2 = lfos.Count() > 1 ? lfos.Last() : nullptr;
  }
  auto* pMerged = dynamic_cast<TSampleCompatibilityModulationDevice*>(
      TSampleModulationSet::CreateSampleModulationDevice(&set, TString(u"Modulation"), target));
  // Nothing has left the set yet, so when no compatibility device comes back the target keeps its
  // old devices.
  if (!pMerged) {
    return;
  }
  if (filter) {
    pMerged->TakeEnvelopeLfoAndFollower(pEnvelope.Get(), pLfo1.Get(), pFollower.Get());
  } else {
    pMerged->TakeEnvelopeAndLfos(pEnvelope.Get(), pLfo1.Get(), pLfo2.Get());
  }
  // The old devices go only after the merged device has taken from them. Those that were not found
  // are null and are skipped.
  RemoveFromSet(set, pEnvelope.Get());
  RemoveFromSet(set, pLfo1.Get());
  RemoveFromSet(set, pLfo2.Get());
  RemoveFromSet(set, pFollower.Get());
}

void RemoveDevicesOfTarget(TSampleModulationSet& set, int target) {
  // Runs from the end, so that a removal does not move the devices still to be visited.
  for (int d = set.DeviceCount() - 1; d >= 0; --d) {
    if (ModulationTargetOf(set.Device(d)) == target) {
      set.RemoveDevice(set.Device(d));
    }
  }
}

// First notes which targets have an active device, then merges those targets and clears the
// others. The marking has to be finished before the first merge, since merging changes the set's
// devices.
void UpgradeModulationSet(TSampleModulationSet& set) {
  bool active[TInstrumentTypes::kModulationTargetCount] = {};
  bool anyActive = false;
  for (int d = 0; d < set.DeviceCount(); ++d) {
    const int target = ModulationTargetOf(set.Device(d));
    // The range check keeps devices without a target, at -1, from writing in front of the array.
    if (target >= 0 && target < TInstrumentTypes::kModulationTargetCount &&
        set.Device(d)->IsActive()) {
      active[target] = true;
      anyActive = true;
    }
  }
  if (!anyActive) {
    set.RemoveAllDevices();
    set.FilterTypeObservable() = 0;
    return;
  }
  for (int target = 0; target < TInstrumentTypes::kModulationTargetCount; ++target) {
    if (active[target]) {
      MergeTargetIntoCompatibilityDevice(set, target);
    } else {
      RemoveDevicesOfTarget(set, target);
    }
  }
  // Cutoff and resonance share the set's one filter type, so a single active one of the two is
  // enough to keep it.
  if (!active[TInstrumentTypes::kCutoff] && !active[TInstrumentTypes::kResonance]) {
    set.FilterTypeObservable() = 0;
  }
}

// The loop end is the line count itself, not the index of the last line: a phrase of 64 lines gets
// 64.
void SetLoopEndToLength(TInstrumentPhraseTriggerOptions& options, const TInstrumentPhrase& phrase) {
  options.LoopEnd() = phrase.NumberOfLines();
}

}  // namespace

void UpgradeLegacySplitMap(TDocumentNode* node) {
  TVelmoraInstrument* pInstrument = InstrumentOf(node);
  // Without a table of its own the keyzones it was read with stay.
  if (pInstrument && pInstrument->HasLegacySplitMap()) {
    // Starts zeroed and is filled from the instrument before the split map is built from it.
    int table[TVelmoraInstrument::kLegacySplitMapSize] = {};
    pInstrument->LegacySplitMap(table);
    pInstrument->SampleGenerator().SplitMap().CreateFromLegacySplitMap(table);
  }
}

void UpgradeActiveGeneratorTab(TDocumentNode* node) {
  TVelmoraInstrument* pInstrument = InstrumentOf(node);
  if (!pInstrument) {
    return;
  }
  // The first match wins: an instrument with both a plug-in and sample data gets kPlugin. One with
  // no source and no sample data keeps the tab it was read with.
  if (pInstrument->PluginGenerator().ResolvesToPlugin()) {
    pInstrument->ActiveGeneratorTab().SetEnumValue(TActiveGenerator::kPlugin);
  } else if (pInstrument->MidiGenerator().HasDeviceName()) {
    pInstrument->ActiveGeneratorTab().SetEnumValue(TActiveGenerator::kExtMidi);
  } else if (AnySampleHoldsData(*pInstrument)) {
    pInstrument->ActiveGeneratorTab().SetEnumValue(TActiveGenerator::kSamples);
  }
}

// Only ever sets kSamples, and does so whether or not a sample holds data. With a plug-in or a
// named MIDI device the tab stays as it was, even if it shows something else.
void ResetGeneratorTabWithoutSource(TDocumentNode* node) {
  TVelmoraInstrument* pInstrument = InstrumentOf(node);
  if (pInstrument && !HasSoundSource(*pInstrument)) {
    pInstrument->ActiveGeneratorTab().SetEnumValue(TActiveGenerator::kSamples);
  }
}

void UpgradeModulationSetsToCompatibilityDevice(TDocumentNode* node) {
  if (TVelmoraInstrument* pInstrument = InstrumentOf(node)) {
    const TInstrumentSampleGenerator& generator = pInstrument->SampleGenerator();
    for (int s = 0; s < generator.ModulationSetCount(); ++s) {
      UpgradeModulationSet(*generator.ModulationSet(s));
    }
  }
}

void UpgradeMacroNames(TDocumentNode* node) {
  if (TVelmoraInstrument* pInstrument = InstrumentOf(node)) {
    for (int m = 0; m < TInstrumentGlobalProperties::kMacroCount; ++m) {
      // Replaces whatever name the macro had. Numbers count from one, so index 0 becomes "Macro
      // 1".
      pInstrument->GlobalProperties().Macro(m)->DisplayNameObservable() =
          TString(u"Macro ") + IntToString(m + 1);
    }
  }
}

// Must run once per instrument: a mapping to parameter 3 becomes 4, and a second run would make it
// 5.
void UpgradeInstrumentParameterIndices(TDocumentNode* node) {
  TVelmoraInstrument* pInstrument = InstrumentOf(node);
  if (!pInstrument) {
    return;
  }
  for (int m = 0; m < TInstrumentGlobalProperties::kMacroCount; ++m) {
    const TInstrumentMacroParameter& macro = *pInstrument->GlobalProperties().Macro(m);
    for (int i = 0; i < macro.MappingCount(); ++i) {
      TObservableBaseType<int>& index = macro.Mapping(i)->mDestParameterIndex;
      index = index.Value() + 1;
    }
  }
  for (int c = 0; c < pInstrument->SampleChainCount(); ++c) {
    ShiftChainParameterIndicesOf(*pInstrument->SampleChain(c), 0);
  }
}

void UpgradePhraseColumnVisibility(TDocumentNode* node) {
  if (TVelmoraInstrument* pInstrument = InstrumentOf(node)) {
    const TInstrumentPhraseGenerator& phrases = pInstrument->PhraseGenerator();
    for (int p = 0; p < phrases.PhraseCount(); ++p) {
      // Made anew for each phrase, so that columns used in one phrase are not shown in the next.
      TUsedNoteColumnFields used;
      FindUsedNoteColumnFields(*phrases.PhraseAt(p), used);
      ShowUsedNoteColumnFields(*phrases.PhraseAt(p), used);
    }
  }
}

void UpgradePhraseLoopEnds(TDocumentNode* node) {
  TVelmoraInstrument* pInstrument = InstrumentOf(node);
  if (!pInstrument) {
    return;
  }
  const TInstrumentPhraseGenerator& phrases = pInstrument->PhraseGenerator();
  for (int p = 0; p < phrases.PhraseCount(); ++p) {
    // The same pass that is registered for single phrases, so both ways give a phrase the same
    // loop end.
    UpgradePhraseLoopEnd(phrases.PhraseAt(p));
  }
  const TInstrumentPhraseMap& map = phrases.PhraseMap();
  for (int m = 0; m < map.MappingCount(); ++m) {
    // Mappings carry trigger options of their own, so setting the phrase's is not enough: a phrase
    // of 32 lines with two mappings gets three loop ends of 32. A mapping without a phrase has no
    // length to take and is left alone.
    TInstrumentPhraseMapping& mapping = *map.MappingAt(m);
    if (const TInstrumentPhrase* pPhrase = mapping.Phrase()) {
      SetLoopEndToLength(mapping.TriggerOptions(), *pPhrase);
    }
  }
}

// For a node that is itself a phrase, rather than an instrument that holds phrases.
void UpgradePhraseLoopEnd(TDocumentNode* node) {
  if (auto* pPhrase = dynamic_cast<TInstrumentPhrase*>(node)) {
    SetLoopEndToLength(pPhrase->TriggerOptions(), *pPhrase);
  }
}

// Includes the index shift, so an instrument that went through here must not get
// kShiftInstrumentParameterIndices as well. The modulation and phrase passes are not part of it.
void UpgradeLegacyInstrument(TDocumentNode* node) {
  UpgradeLegacySplitMap(node);
  UpgradeActiveGeneratorTab(node);
  UpgradeMacroNames(node);
  UpgradeInstrumentParameterIndices(node);
}

// Ties each upgrade id to its pass. A new pass needs its line here to be reached by id;
// UpgradeLegacyInstrument has none and is called by name.
void PlugInInstrumentUpgrades() {
  SetUpgradeNodeCallback(kShiftInstrumentParameterIndices, &UpgradeInstrumentParameterIndices);
  SetUpgradeNodeCallback(kUpgradeLegacySplitMap, &UpgradeLegacySplitMap);
  SetUpgradeNodeCallback(kUpgradeActiveGeneratorTab, &UpgradeActiveGeneratorTab);
  SetUpgradeNodeCallback(kResetActiveGeneratorTab, &ResetGeneratorTabWithoutSource);
  SetUpgradeNodeCallback(kMergeModulationDevicesIntoCompatibilityDevices,
                         &UpgradeModulationSetsToCompatibilityDevice);
  SetUpgradeNodeCallback(kNameInstrumentMacros, &UpgradeMacroNames);
  SetUpgradeNodeCallback(kShowUsedPhraseColumns, &UpgradePhraseColumnVisibility);
  SetUpgradeNodeCallback(kSetPhraseLoopEnds, &UpgradePhraseLoopEnds);
  SetUpgradeNodeCallback(kSetPhraseLoopEnd, &UpgradePhraseLoopEnd);
}

}  // namespace velmora
