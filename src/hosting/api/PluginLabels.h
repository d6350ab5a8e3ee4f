#pragma once

#include "foundation/text/String.h"

namespace velmora {

// The names under which plug-ins of an architecture (0 .. 3) show: "AU",
// "VST", "LADSPA", "DSSI"; empty outside.
TString PluginArchitectureName(int architecture);
// "VST: ", "VST alias: ", "VST FX alias: ".
TString PluginArchitectureLabelPrefix(int architecture);
TString PluginAliasLabelPrefix(int architecture);
TString PluginFxAliasLabelPrefix(int architecture);
// The device factory's categories: "Audio/Generators/VST", "Audio/Effects/VST".
TString PluginGeneratorDevicePath(int architecture);
TString PluginEffectDevicePath(int architecture);
// The mark of a plug-in that runs in a plug-in server: "(➜64bit)" or
// "(➜32bit)"; the plain form "(->64bit)" or "(->32bit)" names it in the
// crash-guard file and in messages.
TString BridgedPluginNameSuffix(bool runsIn64BitServer);
TString PlainBridgedPluginNameSuffix(bool runsIn64BitServer);
// A device or instrument name without its architecture prefix (plain,
// alias or FX alias, in any case, with or without the blank after the
// colon, or with "_" for the colon), and without leading blanks.
TString StripPluginIdentifierPrefix(const TString& name);

}  // namespace velmora
