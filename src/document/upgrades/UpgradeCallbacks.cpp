/*
 * Connects upgrade rules to node callbacks that are supplied separately, and holds the tables that
 * renumber device parameters. Rules store a hook, a fixed function per id, and the hook looks up
 * the current callback when it runs. The accessors at the end hand out the remap tables with their
 * lengths.
 */
#include "document/upgrades/UpgradeCallbacks.h"

#include <array>
#include <utility>

namespace velmora {

namespace {

// Indexed by callback id, so the order here has to follow the ids.
const char16_t* const kCallbackNames[kNumberOfUpgradeNodeCallbacks] = {
    u"RemapModulatorParameterIndices",
    u"RemapEffectParameterIndices",
    u"RemapSendParameterIndices",
    u"ShiftChainParameterIndices",
    u"ShiftInstrumentParameterIndices",
    u"UpgradeLegacySplitMap",
    u"UpgradeActiveGeneratorTab",
    u"ResetActiveGeneratorTab",
    u"MergeModulationDevicesIntoCompatibilityDevices",
    u"NameInstrumentMacros",
    u"ShowUsedPhraseColumns",
    u"SetPhraseLoopEnds",
    u"ShiftKovvelPresetParameterIndices",
    u"SetPhraseLoopEnd",
};

// Process-wide like the translators that call them; filled at start-up.
TDocumentTranslator::TNodeCallback gCallbacks[kNumberOfUpgradeNodeCallbacks] = {};

// One instance per id gives each hook a plain function pointer that needs no extra argument. While
// no callback is set, the hook does nothing.
template <int kId>
void RunPluggedIn(TDocumentNode* node) {
  if (TDocumentTranslator::TNodeCallback callback = gCallbacks[kId]) {
    callback(node);
  }
}

// Expands to one RunPluggedIn address per id, in id order, so kHooks can be indexed by id.
template <int... kIds>
constexpr auto MakeHooks(std::integer_sequence<int, kIds...>) {
  return std::array<TDocumentTranslator::TNodeCallback, sizeof...(kIds)>{&RunPluggedIn<kIds>...};
}

const auto kHooks = MakeHooks(std::make_integer_sequence<int, kNumberOfUpgradeNodeCallbacks>());

bool IsValid(TUpgradeNodeCallbackId id) { return id >= 0 && id < kNumberOfUpgradeNodeCallbacks; }

// ---- index mappings

int PlusOne(int p) { return p + 1; }

// Four parameters per Hydra output became five.
int MapHydraIndex(int p) {
  if (p <= 0) {
    return p;
  }
  const int k = p - 1;
  // Old 1 to 4 become 2 to 5, and old 5 (k = 4) becomes 0 + 5 + 2 = 7. Indices 1, 6, 11 and so on
  // are left free as the first slot of each group of five.
  return k % 4 + 5 * (k / 4) + 2;
}

// `table[p]` for the indices it covers; others unchanged.
template <size_t kCount>
int MapByTable(const int (&table)[kCount], int p) {
  return p >= 0 && size_t(p) < kCount ? table[p] : p;
}

// Old index 7 becomes 10 and 10 becomes 5; 11 is past the table and stays 11.
int MapDelayIndex(int p) {
  static const int kTable[] = {4, 0, 1, 2, 3, 6, 7, 10, 8, 9, 5};
  return MapByTable(kTable, p);
}

int MapCabinetSimulatorIndex(int p) {
  static const int kTable[] = {0, 2, 1};
  return MapByTable(kTable, p);
}

// A pure reordering of 0 to 13: each new index occurs once, so no two parameters collide.
int MapSignalFollowerIndex(int p) {
  static const int kTable[] = {4, 5, 6, 7, 8, 9, 0, 1, 2, 10, 12, 11, 3, 13};
  return MapByTable(kTable, p);
}

// Index 0 stays and the rest move up, which leaves index 1 free.
int MapSendIndex(int p) { return p == 0 ? 0 : p + 1; }

const TMetaDeviceRemap kModulatorRemaps[] = {
    {u"*Hydra", 1, MapHydraIndex},
    {u"*LFO", 1, PlusOne},
    {u"*Velocity Tracker", 1, PlusOne},
    {u"*Key Tracker", 1, PlusOne},
};

const TMetaDeviceRemap kEffectRemaps[] = {
    {u"Delay", 1, MapDelayIndex},
    {u"Cabinet Simulator", 1, MapCabinetSimulatorIndex},
    {u"*Signal Follower", 1, MapSignalFollowerIndex},
};

const TMetaDeviceRemap kSendRemaps[] = {
    {u"#Send", 1, MapSendIndex},
};

template <size_t kCount>
const TMetaDeviceRemap* ListOf(const TMetaDeviceRemap (&list)[kCount], int& count) {
  // The length comes from the array type, so a new table entry needs no count to be updated.
  count = int(kCount);
  return list;
}

}  // namespace

const char16_t* UpgradeNodeCallbackName(TUpgradeNodeCallbackId id) {
  return IsValid(id) ? kCallbackNames[id] : u"";
}

// Setting null turns the hook for this id back into a no-op; an invalid id is ignored.
void SetUpgradeNodeCallback(TUpgradeNodeCallbackId id,
                            TDocumentTranslator::TNodeCallback callback) {
  if (IsValid(id)) {
    gCallbacks[id] = callback;
  }
}

TDocumentTranslator::TNodeCallback UpgradeNodeCallback(TUpgradeNodeCallbackId id) {
  return IsValid(id) ? gCallbacks[id] : nullptr;
}

// Returns the same function whether or not a callback is set yet, unlike UpgradeNodeCallback,
// which returns the current one.
TDocumentTranslator::TNodeCallback UpgradeNodeHook(TUpgradeNodeCallbackId id) {
  return IsValid(id) ? kHooks[size_t(id)] : nullptr;
}

const TMetaDeviceRemap* ModulatorParameterRemaps(int& count) {
  return ListOf(kModulatorRemaps, count);
}

const TMetaDeviceRemap* EffectParameterRemaps(int& count) { return ListOf(kEffectRemaps, count); }

const TMetaDeviceRemap* SendParameterRemaps(int& count) { return ListOf(kSendRemaps, count); }

}  // namespace velmora
