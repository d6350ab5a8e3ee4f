#pragma once

namespace velmora {

class TDocumentNode;

// The corrections of instruments, phrases and their parts saved by older
// versions. Each takes a document node and leaves nodes of another class
// alone; entries that point at missing devices, parameters or phrases stay
// as they are.

// ---- instrument passes
// The keyzones from the older per-note sample table, when the instrument
// was read with one.
void UpgradeLegacySplitMap(TDocumentNode* node);
// "Plugin" when a plug-in resolves, else "Ext Midi" with a MIDI output
// device, else "Samples" when any sample holds data; otherwise unchanged.
void UpgradeActiveGeneratorTab(TDocumentNode* node);
// "Samples" unless a plug-in resolves or a MIDI output device is named.
void ResetGeneratorTabWithoutSource(TDocumentNode* node);
// Each target's active envelope and LFOs (with the follower for the filter
// targets) become one compatibility "Modulation" device.
void UpgradeModulationSetsToCompatibilityDevice(TDocumentNode* node);
// "Macro 1" .. "Macro 8".
void UpgradeMacroNames(TDocumentNode* node);
// The macros' mapped parameter indices and the sample FX chains move up by
// one.
void UpgradeInstrumentParameterIndices(TDocumentNode* node);
// Every phrase shows the volume, panning and delay columns it uses.
void UpgradePhraseColumnVisibility(TDocumentNode* node);
// Every phrase, and every key map mapping of a phrase, loops to the
// phrase's end.
void UpgradePhraseLoopEnds(TDocumentNode* node);

// ---- others
// One phrase loops to its end.
void UpgradePhraseLoopEnd(TDocumentNode* node);
// An instrument of the older file format and importers: split map,
// generator tab, macro names and parameter indices, in this order.
void UpgradeLegacyInstrument(TDocumentNode* node);

// The instrument model's start hook plugs the instrument and phrase passes
// into the document upgrades.
void PlugInInstrumentUpgrades();

}  // namespace velmora
