/*
 * Checks the plug-in host from creation to shutdown: the hooks it registers, its cache files, the
 * lookups and edits made for device paths, the running plug-ins and the crash guard. Two tests
 * build the global state by hand, while those on the shared fixture start with a host that has a
 * VST table installed. Host, hooks, option flag and event queue are shared state, so the order of
 * creating and destroying them matters, and tests that replace them have to clean up. Many checks
 * look at the same change twice, in the host's lists and in the database. The last test covers the
 * name helpers on their own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "document/DocumentTestSupport.h"
#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/files/Directory.h"
#include "foundation/threads/InstanceGlobals.h"
#include "hosting/HostTestSupport.h"
#include "hosting/RemoteAudioPluginProcessWatchDog.h"
#include "hosting/api/PluginLabels.h"
#include "hosting/plugin/AudioPluginHostPrefs.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::CrashGuardBytes;
using VelmoraTest::KnownEntry;
using VelmoraTest::PreferencesPath;
using VelmoraTest::Text;
using VelmoraTest::TFakeAudioPlugin;
using VelmoraTest::TFakePluginSetup;
using VelmoraTest::THostingOn;
using VelmoraTest::THostMessages;
using VelmoraTest::TListBangCount;
using VelmoraTest::TLogCapture;
using VelmoraTest::Utf8;

// The device paths the host registered its hooks for.
std::vector<std::string> sRegisteredPaths;
// Installed as a plain function pointer, which cannot capture anything, so the paths go to a
// vector at namespace level that the test clears first.
void RecordRegistration(const TString& devicePath) { sRegisteredPaths.push_back(Utf8(devicePath)); }

// A running plug-in that asks to be idled.
class TIdlingPlugin : public TFakeAudioPlugin {
 public:
  explicit TIdlingPlugin(bool wantsIdle)
      : TFakeAudioPlugin(TFakePluginSetup()), mWants(wantsIdle) {}
  bool WantsIdle() const override { return mWants; }
  void Idle() override { ++mIdles; }
  // Set once in the constructor, so a test can mix plug-ins that want idle calls with others that
  // do not.
  bool mWants;
  int mIdles = 0;
};

bool Exists(const TString& path) { return FileExists(path); }

TEST(PluginHostSwitchedOff, RegistersHooksAndFindsNothing) {
  THostMessages messages;
  TLogCapture log;
  // Leftover cache files would spoil the checks below that no file gets created.
  THostingOn::RemoveHostFiles();
  ClearPluginHostOptionFlag();
  sRegisteredPaths.clear();
  // Has to be in place before Create, which reports the device paths while it builds the host.
  SetPluginDeviceHookRegistrar(&RecordRegistration);
  TAudioPluginHost::Create(false);
  TAudioPluginHost& host = *TAudioPluginHost::Instance();
  EXPECT_EQ(&host, InstalledAudioPluginHost());
  // Each architecture registers its generator path before its effect path, in the order AU, VST,
  // LADSPA, DSSI. The hooks are registered even though no architecture can be used.
  const std::vector<std::string> paths = {"Audio/Generators/AU",     "Audio/Effects/AU",
                                          "Audio/Generators/VST",    "Audio/Effects/VST",
                                          "Audio/Generators/LADSPA", "Audio/Effects/LADSPA",
                                          "Audio/Generators/DSSI",   "Audio/Effects/DSSI"};
  EXPECT_EQ(paths, sRegisteredPaths);
  EXPECT_EQ(std::vector<std::string>{"0: Reading the plugin caches..."}, messages.mShown);
  EXPECT_FALSE(Exists(TAudioPluginHost::PluginCacheFilePath(kPluginArchitectureVst)));
  EXPECT_FALSE(Exists(TAudioPluginHost::FailedPluginCacheFilePath(kPluginArchitectureVst)));
  TAudioPluginCacheEntry entry;
  // With hosting switched off, lists are empty, lookups and edits return false, and no call may
  // depend on an architecture table being there.
  for (int architecture = 0; architecture < kPluginArchitectureCount; ++architecture) {
    EXPECT_EQ(nullptr, host.ArchitectureHost(architecture));
    EXPECT_TRUE(EffectPlugins(architecture).IsEmpty());
    EXPECT_TRUE(InstrumentPlugins(architecture).IsEmpty());
    EXPECT_FALSE(
        LookupPluginByDeviceName(PluginEffectDevicePath(architecture), Text("VST: Comp"), entry));
    EXPECT_FALSE(SetPluginVisibility(PluginGeneratorDevicePath(architecture), Text("Comp"), 2));
  }
  // Starts as true so that the check below proves the failing call writes false.
  bool instrument = true;
  EXPECT_EQ(-1, host.ArchitectureOfDevicePath(Text("Audio/Generators/VST"), instrument));
  EXPECT_FALSE(instrument);
  // A plug-in that cannot be created gives a null pointer, and the reason goes to the log instead
  // of a message box.
  EXPECT_EQ(nullptr, CreatePluginInstance(1, Text("Comp"), 44100, 256).Get());
  EXPECT_NE(std::string::npos,
            log.Written().find("Failed to open plug VSTComp (Plugin Architecture VST not "
                               "available on this platform)"));
  TAudioPluginHost::Destroy();
  EXPECT_EQ(nullptr, InstalledAudioPluginHost());
  // The registrar and the option flag outlive the host, so both are set again here for the tests
  // that follow.
  SetPluginDeviceHookRegistrar(nullptr);
  SetPluginHostOptionFlag(true);
}

TEST(PluginHostModule, EveryInstanceGetsItsOwnPreferencesAndHost) {
  THostMessages messages;
  ClearPluginHostOptionFlag();
  PluginHostingModuleInit();
  const TAudioPluginHost* pFirst = TAudioPluginHost::Instance();
  const TAudioPluginHostPrefs* pFirstPrefs = TAudioPluginHostPrefs::Instance();
  ASSERT_NE(nullptr, pFirst);
  ASSERT_NE(nullptr, pFirstPrefs);
  EXPECT_EQ(pFirst, InstalledAudioPluginHost());
  const TRemoteAudioPluginProcessWatchDog* pFirstWatchDog =
      TRemoteAudioPluginProcessWatchDog::Instance();
  ASSERT_NE(nullptr, pFirstWatchDog);
  // A second set of instance globals must bring its own host, preferences and watchdog, created
  // without another call of the module init.
  const int32_t second = CreateInstanceGlobals();
  {
    // While this object lives, Instance() answers for the second set. Leaving the block switches
    // back, which has to happen before that set is destroyed.
    TScopedInstanceContext context(second);
    EXPECT_NE(nullptr, TAudioPluginHost::Instance());
    EXPECT_NE(pFirst, TAudioPluginHost::Instance());
    EXPECT_EQ(TAudioPluginHost::Instance(), InstalledAudioPluginHost());
    EXPECT_NE(nullptr, TAudioPluginHostPrefs::Instance());
    EXPECT_NE(pFirstPrefs, TAudioPluginHostPrefs::Instance());
    EXPECT_NE(nullptr, TRemoteAudioPluginProcessWatchDog::Instance());
    EXPECT_NE(pFirstWatchDog, TRemoteAudioPluginProcessWatchDog::Instance());
  }
  DestroyInstanceGlobals(second);
  // Destroying the second set must leave the first host in place at the same address.
  EXPECT_EQ(pFirst, TAudioPluginHost::Instance());
  // After the module exit, all four access paths have to return null instead of a stale pointer.
  PluginHostingModuleExit();
  EXPECT_EQ(nullptr, TAudioPluginHost::Instance());
  EXPECT_EQ(nullptr, TAudioPluginHostPrefs::Instance());
  EXPECT_EQ(nullptr, InstalledAudioPluginHost());
  EXPECT_EQ(nullptr, TRemoteAudioPluginProcessWatchDog::Instance());
  TApplicationEventQueue::DestroyInstance();
  ResetGlobalSlotTables();
  SetPluginHostOptionFlag(true);
}

class PluginHostTest : public VelmoraTest::THostedPluginsTest {};

TEST_F(PluginHostTest, OpensItsCachesFromTheTemplateAndMakesThemWritable) {
  // The fixture installs a table for VST alone, which is why the AU cache below is null.
  EXPECT_EQ(mHosting.mpTable.Get(), Host().ArchitectureHost(kPluginArchitectureVst));
  EXPECT_TRUE(Host().PluginCache(kPluginArchitectureVst)->IsOpen());
  EXPECT_TRUE(Host().FailedPluginCache(kPluginArchitectureVst)->IsOpen());
  EXPECT_EQ(nullptr, Host().PluginCache(kPluginArchitectureAu));
  EXPECT_EQ(PreferencesPath("CachedVSTs_x64.db"),
            Utf8(Host().PluginCache(kPluginArchitectureVst)->Path()));
  EXPECT_EQ(PreferencesPath("CachedFailedVSTs_x64.db"),
            Utf8(Host().FailedPluginCache(kPluginArchitectureVst)->Path()));
  EXPECT_EQ("CachedVSTs_Win_x64.db.in", Utf8(TAudioPluginHost::PluginCacheTemplateName(1)));
  // The host keeps its databases open, so it goes before their files are removed.
  TAudioPluginHost::Destroy();

  // A template of a known plug-in, and both caches read-only.
  THostingOn::RemoveHostFiles();
  {
    // The template is written by the cache class itself, so it has the current layout, and the
    // block closes it before the host reads it.
    TAudioPluginCache made(Text(mHosting.mTemplateFolder + "CachedVSTs_Win_x64.db.in"), false);
    made.AddPlugin(KnownEntry("Templated", false));
  }
  { TFailedAudioPluginCache made(TAudioPluginHost::FailedPluginCacheFilePath(1), false); }
  // With the write permission taken away, the AddFailedPlugin call below can work only if Create
  // gives it back.
  chmod(PreferencesPath("CachedFailedVSTs_x64.db").c_str(), 0444);
  TAudioPluginHost::Create(false);
  TAudioPluginCacheEntry found;
  // The cache files were removed above, so this entry can have come only from the template.
  EXPECT_TRUE(Host().PluginCache(1)->FindByDocumentIdentifier(Text("Templated"), found));
  EXPECT_TRUE(Host().AddFailedPlugin(1, Text("/p/x.so"), false));
  EXPECT_TRUE(Host().FailedPluginCache(1)->Contains(Text("/p/x.so")));
}

TEST_F(PluginHostTest, DevicePathsFindTheArchitectureAndItsKind) {
  // Shortened paths and deeper paths count as well: "Audio" and "Audio/Generators" lead to VST as
  // instruments, and "Audio/Effects/VST/Sub" to VST as effects. Architectures without a table give
  // -1 and false.
  const struct {
    const char* mPath;
    int mArchitecture;
    bool mInstrument;
  } cases[] = {{"Audio/Generators/VST", 1, true},
               {"Audio/Effects/VST", 1, false},
               {"Audio/Generators", 1, true},
               {"Audio/Effects/VST/Sub", 1, false},
               {"Audio", 1, true},
               {"Audio/Generators/AU", -1, false},
               {"Audio/Effects/DSSI", -1, false}};
  for (const auto& row : cases) {
    // Primed with the opposite of the expected value, so a call that leaves it unwritten fails the
    // check.
    bool instrument = !row.mInstrument;
    EXPECT_EQ(row.mArchitecture, Host().ArchitectureOfDevicePath(Text(row.mPath), instrument))
        << row.mPath;
    EXPECT_EQ(row.mInstrument, instrument) << row.mPath;
  }
}

TEST_F(PluginHostTest, BrowserHooksChangeStoreAndAnnounceTheEntry) {
  AddKnown(KnownEntry("Comp", false));
  AddKnown(KnownEntry("Synth", true));
  // The counters must exist before the edits, because they count only the changes announced from
  // now on.
  TListBangCount effects(*EffectPluginsChangedObservable(1));
  TListBangCount instruments(*InstrumentPluginsChangedObservable(1));
  const TString effectPath = PluginEffectDevicePath(1);
  const TString generatorPath = PluginGeneratorDevicePath(1);

  // Of the states tried here, 2 alone makes the plug-in visible; 0, 1 and 3 hide it.
  const struct {
    int mState;
    bool mVisible;
  } visibility[] = {{1, false}, {2, true}, {0, false}, {2, true}, {3, false}};
  for (const auto& row : visibility) {
    EXPECT_TRUE(SetPluginVisibility(effectPath, Text("VST: Comp"), row.mState));
    EXPECT_EQ(row.mVisible, EffectPlugins(1)[0].mOptions.mIsVisible) << row.mState;
    TAudioPluginCacheEntry stored;
    // The list in memory and the row in the cache have to agree after each change.
    ASSERT_TRUE(Host().PluginCache(1)->FindByDocumentIdentifier(Text("Comp"), stored));
    EXPECT_EQ(row.mVisible, stored.mOptions.mIsVisible) << row.mState;
  }
  // Five calls give five announcements for effects. The instrument list did not change, so its
  // observers must hear nothing.
  EXPECT_EQ(5, effects.mCount);
  EXPECT_EQ(0, instruments.mCount);

  const char* const names[] = {"Long", "Short", "Fav"};
  // Kinds 0, 1 and 2 set the long, short and favorite names. Kind 3 is accepted and returns true,
  // but its text must not appear in any of the three.
  for (int kind = 0; kind < 4; ++kind) {
    EXPECT_TRUE(SetPluginDisplayName(generatorPath, Text("synth"), kind,
                                     Text(kind < 3 ? names[kind] : "Ignored")));
  }
  // Marking a favorite also stores its name, so "Star" replaces the "Fav" set by kind 2. The name
  // is found with an alias prefix here, and with leading spaces and a lower case prefix in the
  // next lookup.
  EXPECT_TRUE(SetPluginFavorite(generatorPath, Text("VST alias: Synth"), true, Text("Star")));
  TAudioPluginCacheEntry stored;
  ASSERT_TRUE(LookupPluginByDeviceName(generatorPath, Text("  vst: Synth"), stored));
  EXPECT_EQ("Long", Utf8(stored.mOptions.mDisplayName));
  EXPECT_EQ("Short", Utf8(stored.mOptions.mShortDisplayName));
  EXPECT_EQ("Star", Utf8(stored.mOptions.mFavoriteDisplayName));
  EXPECT_TRUE(stored.mOptions.mIsFavorite);
  EXPECT_EQ("Star", Utf8(InstrumentPlugins(1)[0].mOptions.mFavoriteDisplayName));
  // Four name calls and one favorite call make five, so the ignored kind 3 is announced too.
  EXPECT_EQ(5, instruments.mCount);

  // Devices the cache does not hold change nothing.
  EXPECT_FALSE(SetPluginVisibility(effectPath, Text("VST: Missing"), 2));
  EXPECT_FALSE(SetPluginFavorite(PluginEffectDevicePath(0), Text("AU: Comp"), true, Text("x")));
  EXPECT_FALSE(SetPluginDisplayName(Text("Audio/Effects/Native"), Text("Comp"), 0, Text("x")));
  // "Comp" is a known VST effect, yet the shortened path does not find it, although
  // ArchitectureOfDevicePath resolves the equally short "Audio/Generators".
  EXPECT_FALSE(LookupPluginByDeviceName(Text("Audio/Effects"), Text("Comp"), stored));
  EXPECT_EQ(5, effects.mCount);
  EXPECT_EQ(5, instruments.mCount);
  EXPECT_EQ(1, EffectPlugins(1).Count());
  EXPECT_EQ(1, InstrumentPlugins(1).Count());
}

TEST_F(PluginHostTest, LocationUpdatesReachTheCacheAndTheList) {
  AddKnown(KnownEntry("Comp", false));
  TAudioPluginCacheEntry entry;
  ASSERT_TRUE(LookupPluginByDeviceName(PluginEffectDevicePath(1), Text("VST: Comp"), entry));
  // The entry is a copy, so nothing changes until UpdateCachedPlugin hands it back.
  entry.mDescription.mPresetPath = TDirectory(Text("/presets/comp/"));
  UpdateCachedPlugin(PluginEffectDevicePath(1), Text("VST: Comp"), entry);
  TAudioPluginCacheEntry stored;
  ASSERT_TRUE(Host().PluginCache(1)->FindByFileIdentifier(Text("Comp.so"), TString(), stored));
  EXPECT_EQ("/presets/comp/", Utf8(stored.mDescription.mPresetPath.Path()));
  // The list in memory needs the new path as well, or it would show the old folder while the
  // database has the new one.
  EXPECT_EQ("/presets/comp/", Utf8(EffectPlugins(1)[0].mDescription.mPresetPath.Path()));
}

TEST_F(PluginHostTest, RunningPluginsAreResetAndIdledByFrameEvents) {
  // The fixture's host is destroyed and created again once the queue exists, because the new host
  // has to receive the events sent through it.
  TApplicationEventQueue::CreateInstance(false);
  TAudioPluginHost::Destroy();
  TAudioPluginHost::Create(false);
  TPtr<TIdlingPlugin> idling(new TIdlingPlugin(true));
  TPtr<TIdlingPlugin> quiet(new TIdlingPlugin(false));
  TPtr<TIdlingPlugin> other(new TIdlingPlugin(true));
  Host().RegisterRunningPlugin(kPluginArchitectureVst, idling.Get());
  Host().RegisterRunningPlugin(kPluginArchitectureVst, quiet.Get());
  // DSSI has no table here, but its running plug-ins are still kept and idled; they just do not
  // count among the VST ones.
  Host().RegisterRunningPlugin(kPluginArchitectureDssi, other.Get());
  EXPECT_EQ(2, Host().RunningVstPlugins().Count());

  TApplicationEventQueue& queue = *TApplicationEventQueue::Instance();
  queue.SendEvent(new TGuiIdleEvent());
  queue.SendEvent(new TBeginOfNewFrameEvent());
  queue.SendEvent(new TEndOfFrameEvent());
  // The plain event is the control: four events are sent, and only the first three may lead to an
  // idle call, hence the 3 below.
  queue.SendEvent(new TApplicationEvent());
  EXPECT_EQ(3, idling->mIdles);
  // A plug-in that answers false to WantsIdle is skipped, though it stays registered and is reset
  // like the others.
  EXPECT_EQ(0, quiet->mIdles);
  EXPECT_EQ(3, other->mIdles);

  RestartAllPlugins();
  for (TIdlingPlugin* plugin : {idling.Get(), quiet.Get(), other.Get()}) {
    EXPECT_EQ(std::vector<std::string>{"Reset"}, plugin->mCalls);
  }
  Host().UnregisterRunningPlugin(kPluginArchitectureVst, idling.Get());
  // Two VST plug-ins were registered and one is gone, so "quiet" remains.
  EXPECT_EQ(1, Host().RunningVstPlugins().Count());
  queue.SendEvent(new TGuiIdleEvent());
  // The count stays at 3, which shows that a plug-in is no longer called after it has been
  // unregistered.
  EXPECT_EQ(3, idling->mIdles);
  // The host goes before the queue that delivers its events, the reverse of the order in which
  // they were created.
  TAudioPluginHost::Destroy();
  TApplicationEventQueue::DestroyInstance();
}

TEST_F(PluginHostTest, NeedsBridgeReadsTheExecutableHeaderOncePerPath) {
  const std::string folder = VelmoraTest::CurrentTestFolder();
  // Builds the start of a little-endian ELF file. Byte 4 is the class, 1 for 32 bit and 2 for 64
  // bit, and bytes 18 and 19 hold the machine with the low byte first: 62 becomes 0x3E, 0x00.
  // Machine 3 is x86 and 62 is x86-64.
  const auto elf = [](uint8_t fileClass, uint16_t machine) {
    std::vector<uint8_t> header(64, 0);
    header[0] = 0x7F;
    header[1] = 'E';
    header[2] = 'L';
    header[3] = 'F';
    header[4] = fileClass;
    header[5] = 1;
    header[18] = uint8_t(machine & 0xFF);
    header[19] = uint8_t(machine >> 8);
    return header;
  };
  // Same 32 bit x86 marks, but cut to 40 bytes, less than the 52 of a complete 32 bit ELF header.
  // Such a file must not ask for a bridge.
  std::vector<uint8_t> shortHeader = elf(1, 3);
  shortHeader.resize(40);
  const struct {
    const char* mName;
    std::vector<uint8_t> mBytes;
    bool mNeedsBridge;
  } cases[] = {{"x86.so", elf(1, 3), true},
               {"x64.so", elf(2, 62), false},
               {"short.so", shortHeader, false},
               {"text.so", std::vector<uint8_t>(100, 'a'), false}};
  TAudioPluginHostImpl& table = *Host().ArchitectureHost(1);
  for (const auto& row : cases) {
    const std::string path = folder + row.mName;
    ASSERT_TRUE(VelmoraTest::WriteFileBytes(path, row.mBytes));
    // The class name in the call bypasses virtual dispatch, so the base implementation runs even
    // if the installed table overrides it.
    EXPECT_EQ(row.mNeedsBridge, table.TAudioPluginHostImpl::NeedsBridge(Text(path))) << row.mName;
    EXPECT_EQ(row.mNeedsBridge, Host().ArchitectureHostQuery(1, Text(path))) << row.mName;
  }
  EXPECT_FALSE(table.TAudioPluginHostImpl::NeedsBridge(Text(folder + "missing.so")));
  // The same file needs a bridge for VST, but AU has no table to ask, so the answer is false.
  EXPECT_FALSE(Host().ArchitectureHostQuery(0, Text(folder + "x86.so")));
  // Remembered: the file changed, the answer did not.
  ASSERT_TRUE(VelmoraTest::WriteFileBytes(folder + "x86.so", elf(2, 62)));
  // The file is now a 64 bit one, which would give false if it were read again. The remembered
  // true shows that the path alone selects the answer.
  EXPECT_TRUE(table.TAudioPluginHostImpl::NeedsBridge(Text(folder + "x86.so")));
}

TEST_F(PluginHostTest, TheCrashGuardRecordsTheCrashedPluginOnce) {
  TAudioPluginHost::Destroy();
  const std::string guard = PreferencesPath("LastLoadedPlug.txt");
  // Plays the file that a crashed start leaves behind: architecture 1, then the path and the name
  // of the plug-in being loaded.
  ASSERT_TRUE(VelmoraTest::WriteFileBytes(guard, CrashGuardBytes(1, "/p/Crash.so", "Crash.so")));
  // Drops what the fixture's own host has shown, so the count below covers the second start alone.
  mMessages.mShown.clear();
  TAudioPluginHost::Create(false);
  ASSERT_EQ(2u, mMessages.mShown.size());
  EXPECT_EQ(
      "box Velmora Plexa: Velmora Plexa crashed during the last startup while trying to "
      "initialize the Audio plugin:\n'Crash.so' ('/p/Crash.so')!\n\nTo prevent further "
      "crashes, the plugin will no longer be instantiated until you delete the failed plugs "
      "cache file:\n'" +
          PreferencesPath("CachedFailedVSTs_x64.db") + "'.",
      mMessages.mShown[1]);
  // The file must be gone after the report, or the next start would blame the same plug-in again.
  EXPECT_FALSE(Exists(Text(guard)));
  // Found with a small "c" although the guard file said "Crash.so", so this cache ignores case.
  EXPECT_TRUE(Host().FailedPluginCache(1)->Contains(Text("/p/crash.so")));
  TAudioPluginHost::Destroy();
  // Read directly after the host is gone, because Contains tells only that the plug-in is recorded
  // and not that a crash was the cause.
  TSqliteDatabase database;
  ASSERT_TRUE(database.TryOpen(TAudioPluginHost::FailedPluginCacheFilePath(1)));
  EXPECT_EQ(1, database.ExecuteScalarInt(Text("SELECT CausedCrash FROM CachedFailedPlugins")));
}

TEST_F(PluginHostTest, DamagedOrForeignCrashGuardFilesOnlyWarn) {
  TAudioPluginHost::Destroy();
  const std::string guard = PreferencesPath("LastLoadedPlug.txt");
  std::vector<uint8_t> pastEnd = CrashGuardBytes(1, "/p/a.so", "a.so");
  // Bytes 4 to 7 become FF FF FF 7F, which read low byte first is 2147483647, a text length far
  // beyond the end of the small file. The reader has to stop with an error instead of trusting it.
  pastEnd[4] = 0xFF;
  pastEnd[5] = 0xFF;
  pastEnd[6] = 0xFF;
  pastEnd[7] = 0x7F;
  const std::vector<uint8_t> whole = CrashGuardBytes(1, "/p/a.so", "a.so");
  // A file that reads well but carries index 7 is reported under the DSSI cache name and then
  // removed. The three damaged ones cause a warning and stay on disk, as mKept says.
  const struct {
    const char* mCase;
    std::vector<uint8_t> mBytes;
    std::string mWarning;
    bool mKept;
  } cases[] = {
      {"index 7", CrashGuardBytes(7, "/p/d.so", "d.so"),
       "'d.so' ('/p/d.so')!\n\nTo prevent further crashes, the plugin will no longer be "
       "instantiated until you delete the failed plugs cache file:\n'" +
           PreferencesPath("CachedFailedDSSIs_x64.db") + "'.",
       false},
      {"truncated", std::vector<uint8_t>(whole.begin(), whole.end() - 3),
       "box Velmora Plexa: Unexpected end of file!", true},
      {"length past the end", pastEnd, "box Velmora Plexa: Unexpected end of file!", true},
      {"negative index", CrashGuardBytes(-1, "/p/a.so", "a.so"),
       "box Velmora Plexa: The plugin crash guard file '" + guard + "' is damaged!", true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mCase);
    ASSERT_TRUE(VelmoraTest::WriteFileBytes(guard, row.mBytes));
    mMessages.mShown.clear();
    TAudioPluginHost::Create(false);
    ASSERT_EQ(2u, mMessages.mShown.size());
    // Searched as a part of the message, since the first case lists only the end of the long crash
    // text.
    EXPECT_NE(std::string::npos, mMessages.mShown[1].find(row.mWarning)) << mMessages.mShown[1];
    EXPECT_EQ(row.mKept, Exists(Text(guard)));
    // A damaged guard file must not put its plug-in on the failed list.
    EXPECT_FALSE(Host().FailedPluginCache(1)->Contains(Text("/p/a.so")));
    // The guard file is read when a host is created, so each round needs a new host.
    TAudioPluginHost::Destroy();
  }
}

TEST(PluginLabels, BridgedSuffixesAndPrefixesAsTables) {
  // The usual suffix contains the arrow character U+279C, while the plain one writes it as "->" in
  // ASCII.
  EXPECT_EQ("(\u279C64bit)", Utf8(BridgedPluginNameSuffix(true)));
  EXPECT_EQ("(\u279C32bit)", Utf8(BridgedPluginNameSuffix(false)));
  EXPECT_EQ("(->64bit)", Utf8(PlainBridgedPluginNameSuffix(true)));
  EXPECT_EQ("(->32bit)", Utf8(PlainBridgedPluginNameSuffix(false)));
  // Prefixes are removed regardless of case and of blanks around them, and may end in a colon or
  // an underscore. Only one is taken off, so "VST:Foo: Bar" keeps "Foo: Bar", and an unknown
  // prefix such as "Foo:" stays. The entry "\tau:Foo" is a tab followed by "au:Foo".
  const struct {
    const char* mName;
    const char* mBare;
  } cases[] = {{"  vst alias:  Foo", "Foo"}, {"DSSI_Foo", "Foo"}, {"Foo: Bar", "Foo: Bar"},
               {"VST FX alias: Foo", "Foo"}, {"\tau:Foo", "Foo"}, {"VST:Foo: Bar", "Foo: Bar"}};
  for (const auto& row : cases) {
    EXPECT_EQ(row.mBare, Utf8(StripPluginIdentifierPrefix(Text(row.mName)))) << row.mName;
  }
}

}  // namespace

}  // namespace velmora
