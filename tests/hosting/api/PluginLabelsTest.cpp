/*
 * Checks the label functions against fixed tables: the architecture numbers 0 to 3 have their own
 * prefixes and device paths, and stripping takes such a prefix off a plug-in name again.
 */
#include <gtest/gtest.h>

#include "hosting/api/AudioPlugin.h"
#include "hosting/api/PluginLabels.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

TEST(PluginLabels, EachArchitectureNamesItsPrefixesAndPaths) {
  struct TCase {
    int mArchitecture;
    const char* mPlain;
    const char* mAlias;
    const char* mFxAlias;
    const char* mGenerators;
    const char* mEffects;
  };
  const TCase cases[] = {
      {0, "AU: ", "AU alias: ", "AU FX alias: ", "Audio/Generators/AU", "Audio/Effects/AU"},
      {1, "VST: ", "VST alias: ", "VST FX alias: ", "Audio/Generators/VST", "Audio/Effects/VST"},
      {2, "LADSPA: ", "LADSPA alias: ", "LADSPA FX alias: ", "Audio/Generators/LADSPA",
       "Audio/Effects/LADSPA"},
      {3, "DSSI: ", "DSSI alias: ", "DSSI FX alias: ", "Audio/Generators/DSSI",
       "Audio/Effects/DSSI"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mArchitecture);
    EXPECT_EQ(test.mPlain, Utf8(PluginArchitectureLabelPrefix(test.mArchitecture)));
    EXPECT_EQ(test.mAlias, Utf8(PluginAliasLabelPrefix(test.mArchitecture)));
    EXPECT_EQ(test.mFxAlias, Utf8(PluginFxAliasLabelPrefix(test.mArchitecture)));
    EXPECT_EQ(test.mGenerators, Utf8(PluginGeneratorDevicePath(test.mArchitecture)));
    EXPECT_EQ(test.mEffects, Utf8(PluginEffectDevicePath(test.mArchitecture)));
  }
  // Numbers just outside 0 to 3 on either side must give an empty name.
  EXPECT_EQ("", Utf8(PluginArchitectureName(4)));
  EXPECT_EQ("", Utf8(PluginArchitectureName(-1)));
}

TEST(PluginLabels, StrippingRemovesEveryFormOfThePrefix) {
  struct TCase {
    const char* mName;
    const char* mStripped;
  };
  // Letter case is ignored, the separator may be ':' or '_', and blanks before the prefix and
  // after the separator go too. "VSTX:" stays whole because VST must be followed by a separator or
  // an alias word. " Plain: name" loses its leading blank although no prefix matches.
  const TCase cases[] = {
      {"VST: Synth", "Synth"},
      {"  vst alias: Synth (Instr. 0A)", "Synth (Instr. 0A)"},
      {"VST FX alias:Delay", "Delay"},
      {"DSSI_ Organ", "Organ"},
      {"au fx alias_\tPad", "Pad"},
      {"LADSPA:  Comb", "Comb"},
      {" Plain: name", "Plain: name"},
      {"VSTX: Synth", "VSTX: Synth"},
      {"", ""},
  };
  for (const TCase& test : cases) {
    EXPECT_EQ(test.mStripped, Utf8(StripPluginIdentifierPrefix(Text(test.mName)))) << test.mName;
  }
}

}  // namespace

}  // namespace velmora
