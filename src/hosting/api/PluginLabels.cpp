/*
 * Builds the texts that mark a plug-in's architecture in labels and device paths, and takes such a
 * mark off a name again. The builders and the stripping share one name table, so a changed name
 * alters both together.
 */
#include "hosting/api/PluginLabels.h"

#include "hosting/api/AudioPlugin.h"

namespace velmora {

namespace {

// Indexed by TPluginArchitecture, so the order must follow that enum.
const char16_t* const kPluginArchitectureNames[kPluginArchitectureCount] = {u"AU", u"VST",
                                                                            u"LADSPA", u"DSSI"};

// Trims the front only, and returns the caller's own string, not a copy.
TString& TrimBlanksAndTabs(TString& text) {
  int count = 0;
  while (count < text.Length() && (text.CharAt(count) == u' ' || text.CharAt(count) == u'\t')) {
    ++count;
  }
  if (count > 0) {
    text.RemoveRange(0, count);
  }
  return text;
}

}  // namespace

TString PluginArchitectureName(int architecture) {
  // The range check keeps kPluginArchitectureNone (-1) from indexing the table.
  return architecture >= 0 && architecture < kPluginArchitectureCount
             ? TString(kPluginArchitectureNames[architecture])
             : TString();
}

TString PluginArchitectureLabelPrefix(int architecture) {
  // Outside 0 .. 3 the name is empty, and ": " alone remains.
  return PluginArchitectureName(architecture) + u": ";
}

TString PluginAliasLabelPrefix(int architecture) {
  return PluginArchitectureName(architecture) + u" alias: ";
}

TString PluginFxAliasLabelPrefix(int architecture) {
  return PluginArchitectureName(architecture) + u" FX alias: ";
}

TString PluginGeneratorDevicePath(int architecture) {
  return TString(u"Audio/Generators/") + PluginArchitectureName(architecture);
}

TString PluginEffectDevicePath(int architecture) {
  return TString(u"Audio/Effects/") + PluginArchitectureName(architecture);
}

TString BridgedPluginNameSuffix(bool runsIn64BitServer) {
  return TString(runsIn64BitServer ? u"(\u279C64bit)" : u"(\u279C32bit)");
}

TString PlainBridgedPluginNameSuffix(bool runsIn64BitServer) {
  return TString(runsIn64BitServer ? u"(->64bit)" : u"(->32bit)");
}

TString StripPluginIdentifierPrefix(const TString& name) {
  TString text = name;
  TrimBlanksAndTabs(text);
  for (int architecture = 0; architecture < kPluginArchitectureCount; ++architecture) {
    const TString architectureName = PluginArchitectureName(architecture);
    // The alias forms first: the plain form is a prefix of none of them,
    // but "VST" alone would match them all.
    for (const char16_t* kind : {u" alias", u" FX alias", u""}) {
      // The marks carry no blank, so "VST:Echo" and "VST: Echo" both match; the trim below removes
      // the blank.
      for (const char16_t* mark : {u":", u"_"}) {
        const TString prefix = architectureName + kind + mark;
        if (text.StartsWithNoCase(prefix)) {
          // The first occurrence is the one at the start, as just tested. "vst fx alias: Echo"
          // becomes " Echo", then "Echo".
          text.RemoveFirstNoCase(prefix);
          // Returns after one prefix, so "VST: AU: Echo" keeps "AU: Echo".
          return TrimBlanksAndTabs(text);
        }
      }
    }
  }
  return text;
}

}  // namespace velmora
