/*
 * Checks what happens when a document asks for a plug-in by identifier, from finding it in the
 * cache to loading it and correcting stale cache data. Each test puts a plug-in into the cache,
 * the list and the table, calls `CreatePluginInstance`, then compares the result with the load
 * counts, the log and the recorded messages. The cached entry and the table's setup are given
 * separately, so a test can make them disagree and watch the cache being updated.
 */
#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "foundation/files/File.h"
#include "hosting/HostTestSupport.h"
#include "hosting/api/PluginLabels.h"
#include "hosting/plugin/AudioPluginHostPrefs.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::KnownEntry;
using VelmoraTest::Text;
using VelmoraTest::TFakeAudioPlugin;
using VelmoraTest::TFakePluginSetup;
using VelmoraTest::TListBangCount;
using VelmoraTest::Utf8;

class PluginInstantiationTest : public VelmoraTest::THostedPluginsTest {
 protected:
  // A known plug-in whose file exists; the table loads it as the setup.
  std::string AddPlugin(const std::string& identifier, bool cachedSynth,
                        const TFakePluginSetup& setup) {
    const std::string path = MakePluginFile(identifier + ".so");
    TAudioPluginCacheEntry entry = KnownEntry(identifier, cachedSynth);
    // The entry's path and the table key must be the same string, since the load looks its row up
    // by the path it is given.
    entry.mDescription.mLocalFilePath = Text(path);
    AddKnown(entry);
    Table().mPlugins[path] = setup;
    return path;
  }

  static TFakePluginSetup Setup(const std::string& name, bool synth) {
    TFakePluginSetup setup;
    setup.mName = name;
    setup.mIsSynth = synth;
    return setup;
  }

  // Reads the cache itself, not the host's effect and instrument lists, so tests can check that
  // both were updated.
  TAudioPluginCacheEntry Stored(const std::string& identifier) {
    TAudioPluginCacheEntry entry;
    EXPECT_TRUE(Host().PluginCache(1)->FindByDocumentIdentifier(Text(identifier), entry));
    return entry;
  }

  int LogCount(const std::string& text) const {
    const std::string log = mLog.Written();
    int count = 0;
    // Each search restarts one character after the last hit, so overlapping matches would count as
    // well. The search is case-sensitive.
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
      ++count;
    }
    return count;
  }
};

TEST_F(PluginInstantiationTest, IdentifiersWithOrWithoutTheLabelFindThePlugin) {
  const std::string path = AddPlugin("Comp", false, Setup("Comp", false));
  for (const char* identifier : {"VST: Comp", "Comp", "vst: comp", "COMP"}) {
    SCOPED_TRACE(identifier);
    TPtr<TAudioPlugin> plugin = CreatePluginInstance(1, Text(identifier), 48000, 128);
    ASSERT_NE(nullptr, plugin.Get());
    EXPECT_TRUE(plugin->IsInstantiated());
    EXPECT_EQ(1, plugin->LoadMode());
    EXPECT_EQ(path, Utf8(plugin->LocalFilePath()));
  }
  // Each of the four spellings loads the file anew; no instance is shared between requests.
  EXPECT_EQ(4, Table().mLoads[path]);
  EXPECT_EQ(0, LogCount("Failed to open plug"));
  EXPECT_EQ(0, LogCount("Updating PlugCache"));
}

TEST_F(PluginInstantiationTest, UnknownOrUnloadablePluginsOnlyLog) {
  const std::string path = AddPlugin("Broken", false, Setup("Broken", false));
  // The file and cache entry stay in place, so the failure comes from the load itself and not from
  // a missing file.
  Table().mPlugins[path].mInstantiates = false;
  const struct {
    // An identifier without a label is logged with "VST: " put in front, while a given label keeps
    // its spelling. The two "Missing" rows therefore produce different lines, each counted once.
    const char* mIdentifier;
    const char* mLine;
  } cases[] = {{"Missing", "Failed to open plug VST: Missing"},
               {"vst: Missing", "Failed to open plug vst: Missing"},
               {"Broken", "Failed to open plug VST: Broken"}};
  for (const auto& row : cases) {
    EXPECT_EQ(nullptr, CreatePluginInstance(1, Text(row.mIdentifier), 44100, 256).Get());
    EXPECT_EQ(1, LogCount(row.mLine)) << row.mIdentifier;
  }
  EXPECT_EQ(1, Table().mLoads[path]);
  // The one message dates from the host's creation in the fixture, so none of the three failures
  // was shown to the user.
  EXPECT_EQ(std::vector<std::string>{"0: Reading the plugin caches..."}, mMessages.mShown);
}

TEST_F(PluginInstantiationTest, AGoneFileWarnsWithItsPath) {
  const std::string path = AddPlugin("Gone", false, Setup("Gone", false));
  TFile(Text(path)).Delete();
  // Listed, but its row is gone from the cache.
  TAudioPluginCacheEntry vanished = KnownEntry("Vanished", true);
  const TString vanishedPath = vanished.mDescription.mLocalFilePath;
  // Puts the entry in the list without adding it to the cache, unlike `AddKnown`. With no cache
  // row to take a path from, the expected warning has nothing between the quotes, while "Gone"
  // still reports its cached path.
  Host().RefreshCachedPluginLocation(1, vanishedPath, vanished);
  mMessages.mShown.clear();
  EXPECT_EQ(nullptr, CreatePluginInstance(1, Text("Gone"), 44100, 256).Get());
  EXPECT_EQ(nullptr, CreatePluginInstance(1, Text("Vanished"), 44100, 256).Get());
  const std::string tail =
      "' no longer exists. Please rescan plugins to remove plugins which no longer exist, and "
      "make sure that your plugin paths are correctly set.";
  const std::vector<std::string> expected = {"1: The audio plugin '" + path + tail,
                                             "1: The audio plugin '" + tail};
  EXPECT_EQ(expected, mMessages.mShown);
  // The check for the file comes before the load, so the table is never asked.
  EXPECT_TRUE(Table().mLoads.empty());
}

TEST_F(PluginInstantiationTest, AnEffectThatBecameASynthUpdatesTheCacheOnce) {
  // Cached as an effect while the loaded plug-in reports a synth; this mismatch is what triggers
  // the update.
  AddPlugin("Morph", false, Setup("Morph", true));
  TListBangCount instruments(*InstrumentPluginsChangedObservable(1));
  TListBangCount effects(*EffectPluginsChangedObservable(1));
  mMessages.mShown.clear();
  TPtr<TAudioPlugin> plugin = CreatePluginInstance(1, Text("VST: Morph"), 44100, 256);
  ASSERT_NE(nullptr, plugin.Get());
  const std::vector<std::string> expected = {
      "box Plugin-cache was updated: The plugin 'Morph' was cached as an effect but seems to be "
      "a synth.\nPlease rescan all plugins in the preferences dialog or restart Velmora Plexa to "
      "get the plugin correctly displayed..."};
  EXPECT_EQ(expected, mMessages.mShown);
  EXPECT_EQ(1, LogCount("Updating PlugCache for 'Morph'..."));
  EXPECT_TRUE(Stored("Morph").mOptions.mIsSynth);
  // Only the instrument list announces a change here; the effect observers hear nothing.
  EXPECT_EQ(1, instruments.mCount);
  EXPECT_EQ(0, effects.mCount);
  ASSERT_EQ(1, InstrumentPlugins(1).Count());
  EXPECT_TRUE(InstrumentPlugins(1)[0].mOptions.mIsSynth);
  // The synth now answers as cached: no second update.
  CreatePluginInstance(1, Text("Morph"), 44100, 256);
  EXPECT_EQ(1, LogCount("Updating PlugCache"));
  EXPECT_EQ(1u, mMessages.mShown.size());
}

TEST_F(PluginInstantiationTest, OptionsTheWrapperChangedAreStoredWithoutABox) {
  AddPlugin("Single", false, Setup("Single", false));
  // Runs after a successful load, so the option differs from the cached one while the synth flag
  // still agrees. Such a change is written to cache and list and logged, but raises no box.
  Table().mOnLoaded = [](TFakeAudioPlugin& plugin) { plugin.SetSupportsMultiProcessors(false); };
  mMessages.mShown.clear();
  ASSERT_NE(nullptr, CreatePluginInstance(1, Text("Single"), 44100, 256).Get());
  EXPECT_FALSE(Stored("Single").mOptions.mSupportsMultiProcessors);
  EXPECT_FALSE(EffectPlugins(1)[0].mOptions.mSupportsMultiProcessors);
  EXPECT_EQ(1, LogCount("Updating PlugCache for 'Single'..."));
  EXPECT_TRUE(mMessages.mShown.empty());
}

TEST_F(PluginInstantiationTest, BridgedFilesAndTheBridgeAllPreferenceTakeTheBridge) {
  TAudioPluginHostPrefs::Create(false);
  const std::string native = AddPlugin("Native", false, Setup("Native", false));
  const std::string old = AddPlugin("Old", false, Setup("Old", false));
  // The cache still says "Old" is not bridged. The host asks again at instantiation and stores the
  // new answer.
  Table().mBridged.push_back(old);
  TPtr<TAudioPlugin> plugin = CreatePluginInstance(1, Text("Old"), 44100, 256);
  ASSERT_NE(nullptr, plugin.Get());
  EXPECT_TRUE(plugin->IsBridged());
  EXPECT_TRUE(Stored("Old").mDescription.mIsBridged);
  EXPECT_EQ(1, Table().mBridgedMade);
  EXPECT_FALSE(CreatePluginInstance(1, Text("Native"), 44100, 256)->IsBridged());
  // The preference sends "Native" through the bridge although its file does not need it, which
  // raises the bridged count from 1 to 2.
  TAudioPluginHostPrefs::Instance()->mBridgePluginsWithSameArchitecture.SetValue(true);
  EXPECT_TRUE(CreatePluginInstance(1, Text("Native"), 44100, 256)->IsBridged());
  EXPECT_EQ(2, Table().mBridgedMade);
  // Without the bridge a bridged request fails.
  SetBridgedAudioPluginCreator(nullptr);
  EXPECT_EQ(nullptr, CreatePluginInstance(1, Text("Native"), 44100, 256).Get());
  EXPECT_EQ(1, LogCount("Failed to open plug VST: Native"));
  TAudioPluginHostPrefs::Destroy();
}

}  // namespace

}  // namespace velmora
