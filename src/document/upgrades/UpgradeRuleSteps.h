#pragma once

#include "document/upgrades/UpgradeCallbacks.h"

namespace velmora {

// Rule groups that several document kinds received alike, each for its own
// element paths. Each adds to the open step of the translator.

// Registers a kind whose root element was renamed: the old root's steps
// (the last of them renames the root), then the new root's own steps
// chained after them. Nothing when the new root is already registered:
// chaining again would repeat the steps.
void RegisterRenamedKindTranslators(const TString& oldRoot,
                                    void (*addOldSteps)(TDocumentTranslator&),
                                    const TString& newRoot,
                                    void (*addNewSteps)(TDocumentTranslator&));

void AddEmptyStep(TDocumentTranslator& t);
// A step with the one node callback and no XML rule.
void AddCallbackStep(TDocumentTranslator& t, TUpgradeNodeCallbackId callback);

// The plug-in device at `device` gets "PluginType" "VST", its "PluginName"
// becomes "PluginIdentifier" and a copy "PluginDisplayName", and the unique
// id goes.
void AddPluginIdentificationRules(TDocumentTranslator& t, const TString& device);

// Each device's "IsActive" flag becomes a parameter with a "Value" child.
void AddActiveParameterRules(TDocumentTranslator& t, const TString& devices);

// Modulation device elements named after their device type.
void AddModulationDeviceRenameRules(TDocumentTranslator& t, const TString& devices);

// A modulation set's input values, filter drive and pitch modulation range
// move into a mixer device placed first in its device list.
void AddModulationSetMixerRules(TDocumentTranslator& t, const TString& set);

// MIDI mappings, tracking scalings and the misspelt plug-in type.
void AddMidiMappingRules(TDocumentTranslator& t);

// Equaliser band values become parameters; `eq5` and `eq10` are the XPaths
// of the two device kinds.
void AddEqBandRules(TDocumentTranslator& t, const TString& eq5, const TString& eq10);

}  // namespace velmora
