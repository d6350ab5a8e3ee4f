/*
 * Runs the folder scan against real files in a temporary folder whose plug-in behaviour comes from
 * the table. A test adds files, scans, and then compares the load counts, the stored cache rows,
 * the effect and instrument lists and the messages. Because the table outlives the host, a test
 * can destroy and recreate the host to act out a restart and still see the loads from before. The
 * crash-guard file in the preferences folder is followed through successful, failing and
 * process-ending probes.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "document/DocumentTestSupport.h"
#include "foundation/files/Directory.h"
#include "hosting/HostTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::CrashGuardBytes;
using VelmoraTest::KnownEntry;
using VelmoraTest::PreferencesPath;
using VelmoraTest::ReadFileBytes;
using VelmoraTest::Text;
using VelmoraTest::TFakePluginSetup;
using VelmoraTest::THostingOn;
using VelmoraTest::Utf8;

class PluginScanTest : public VelmoraTest::THostedPluginsTest {
 protected:
  // A plug-in file in the table under the name.
  std::string AddFile(const std::string& relative, const std::string& name, bool synth = false,
                      uint32_t modified = 0) {
    const std::string path = MakePluginFile(relative, modified);
    TFakePluginSetup setup;
    setup.mName = name;
    setup.mIsSynth = synth;
    Table().mPlugins[path] = setup;
    return path;
  }

  void Scan(const std::vector<std::string>& folders) {
    // Replaces the folders of an earlier scan instead of adding to them. Their order matters to
    // tests in which equal files compete.
    Table().mFolders = folders;
    Table().ScanForPlugins();
  }

  std::string StoredPath(const std::string& identifier) {
    TAudioPluginCacheEntry entry;
    return Host().PluginCache(1)->FindByDocumentIdentifier(Text(identifier), entry)
               ? Utf8(entry.mDescription.mLocalFilePath)
               : std::string("<none>");
  }

  static std::vector<std::string> Identifiers(const TList<TAudioPluginCacheEntry>& entries) {
    std::vector<std::string> identifiers;
    for (const TAudioPluginCacheEntry& entry : entries) {
      identifiers.push_back(Utf8(entry.mDocumentIdentifier));
    }
    return identifiers;
  }

  // Starts over with empty caches and no plug-in files.
  void StartOver() {
    // The host goes before its files are removed and returns only afterwards, so the new one
    // starts without cached rows. The table is emptied as well, or load counts would carry over. A
    // new numbered folder, "scan-1/" and then "scan-2/", keeps the files of earlier rounds out of
    // the next scan.
    TAudioPluginHost::Destroy();
    THostingOn::RemoveHostFiles();
    Table().mPlugins.clear();
    Table().mLoads.clear();
    Table().mBridged.clear();
    TAudioPluginHost::Create(false);
    mFolder = VelmoraTest::MakeTempFolder("scan-" + std::to_string(++mRound)) + "/";
  }

  int mRound = 0;
};

TEST_F(PluginScanTest, FindsSharedLibrariesInAnyCaseBelowTheFolders) {
  AddFile("a/One.so", "One");
  AddFile("a/sub/deeper/Two.SO", "Two", true);
  AddFile("a/Three.dll", "Three");
  AddFile("a/notes.txt", "Notes");
  // The second folder does not exist: the scan must log that and carry on. In the first,
  // "Three.dll" and "Notes" have table rows but fail the "*.so" filter, so they are never loaded.
  Scan({mFolder + "a/", mFolder + "missing/"});
  const std::string log = mLog.Written();
  EXPECT_NE(std::string::npos, log.find("Searching for VST plugins in '" + mFolder + "a/'"));
  EXPECT_NE(std::string::npos, log.find("Skipping VST plugin path '" + mFolder +
                                        "missing/' (Directory does not exist)..."));
  EXPECT_EQ(
      (std::map<std::string, int>{{mFolder + "a/One.so", 1}, {mFolder + "a/sub/deeper/Two.SO", 1}}),
      Table().mLoads);
  EXPECT_EQ(std::vector<std::string>{"One"}, Identifiers(EffectPlugins(1)));
  EXPECT_EQ(std::vector<std::string>{"Two"}, Identifiers(InstrumentPlugins(1)));
  TAudioPluginCacheEntry stored;
  // Asks for "Two.so" although the file is "Two.SO", which shows that the cache matches file names
  // without regard to case.
  ASSERT_TRUE(Host().PluginCache(1)->FindByFileIdentifier(Text("Two.so"), TString(), stored));
  EXPECT_EQ("Two", Utf8(stored.mDocumentIdentifier));
  EXPECT_TRUE(stored.mOptions.mIsSynth);
  EXPECT_TRUE(stored.mOptions.mIsVisible);
  EXPECT_FALSE(stored.mDescription.mIsBridged);
  EXPECT_EQ("Two", Utf8(stored.mOptions.mFavoriteDisplayName));
  const std::vector<std::string> expected = {
      "0: Reading the plugin caches...", "0: Searching for new VST plugins - scanning 'One.so'...",
      "0: Searching for new VST plugins - scanning 'Two.SO'..."};
  EXPECT_EQ(expected, mMessages.mShown);
  // A finished scan leaves no crash guard behind; otherwise the next start would take the last
  // plug-in for one that crashed.
  EXPECT_FALSE(FileExists(Text(PreferencesPath("LastLoadedPlug.txt"))));
}

TEST_F(PluginScanTest, NativeNewestAndFirstFoundFilesWin) {
  struct TScanFile {
    const char* mPath;
    uint32_t mModified;
    bool mBridged;
  };
  const struct {
    const char* mCase;
    std::vector<TScanFile> mFiles;
    const char* mWinner;
  } cases[] = {
      {"native before bridged", {{"a/X.so", 2000, true}, {"b/X.so", 1000, false}}, "b/X.so"},
      {"bridged after native", {{"a/X.so", 1000, false}, {"b/X.so", 2000, true}}, "a/X.so"},
      {"newest first", {{"a/X.so", 1000, false}, {"b/x.so", 3000, false}}, "b/x.so"},
      {"equal times as found", {{"a/X.so", 1000, false}, {"b/X.so", 1000, false}}, "a/X.so"},
      {"sub-folders first", {{"a/X.so", 1000, false}, {"a/sub/X.so", 1000, false}}, "a/sub/X.so"},
      {"newest bridged without native", {{"a/X.so", 1000, true}, {"b/X.so", 5000, true}}, "b/X.so"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mCase);
    StartOver();
    for (const TScanFile& file : row.mFiles) {
      const std::string path = AddFile(file.mPath, "X", false, file.mModified);
      if (file.mBridged) {
        Table().mBridged.push_back(path);
      }
    }
    Scan({mFolder + "a/", mFolder + "b/"});
    EXPECT_EQ(mFolder + row.mWinner, StoredPath("X"));
    ASSERT_EQ(1, EffectPlugins(1).Count());
    EXPECT_EQ(mFolder + row.mWinner, Utf8(EffectPlugins(1)[0].mDescription.mLocalFilePath));
    // One probe; the other file of the name costs a lookup.
    int loads = 0;
    // The sum covers all paths, so a probe of the losing file would also raise it above 1.
    for (const auto& [key, count] : Table().mLoads) {
      loads += count;
    }
    EXPECT_EQ(1, loads);
  }
}

TEST_F(PluginScanTest, KnownAndFailedFilesAreNotLoadedAgain) {
  AddFile("Good.so", "Good");
  const std::string bad = AddFile("Bad.so", "Bad");
  // The file exists and has a row but refuses to load, which puts it in the failed cache rather
  // than the plug-in cache.
  Table().mPlugins[bad].mInstantiates = false;
  const std::string old = AddFile("Old.so", "Old");
  Table().mBridged.push_back(old);
  Scan({mFolder});
  EXPECT_EQ(3u, Table().mLoads.size());
  EXPECT_TRUE(Host().FailedPluginCache(1)->Contains(Text(bad)));
  EXPECT_EQ(1, Table().mBridgedMade);
  EXPECT_EQ(1, mMessages.Count("scanning 'Old.so (->32bit)'"));
  TAudioPluginCacheEntry stored;
  ASSERT_TRUE(Host().PluginCache(1)->FindByDocumentIdentifier(Text("Old"), stored));
  EXPECT_TRUE(stored.mDescription.mIsBridged);
  mMessages.mShown.clear();
  Scan({mFolder});
  // The counts add up over both scans, so a 1 means the second scan loaded nothing, not even the
  // file that had failed.
  for (const auto& [key, count] : Table().mLoads) {
    EXPECT_EQ(1, count) << key;
  }
  EXPECT_TRUE(mMessages.mShown.empty());
  // The next instance's host knows them from the caches alone.
  TAudioPluginHost::Destroy();
  TAudioPluginHost::Create(false);
  Scan({mFolder});
  EXPECT_EQ((std::vector<std::string>{"Good", "Old"}), Identifiers(EffectPlugins(1)));
  for (const auto& [key, count] : Table().mLoads) {
    EXPECT_EQ(1, count) << key;
  }
}

TEST_F(PluginScanTest, AShellRecordsEachSubPluginUnderItsOwnKey) {
  const std::string shell = AddFile("Shell.so", "Shell");
  Table().mPlugins[shell].mShellPluginIds = {"A", "B", "C"};
  // "B" is named by the shell but gets no row, so its load fails while its neighbours succeed.
  for (const char* sub : {"A", "C"}) {
    TFakePluginSetup setup;
    setup.mName = std::string("Shell ") + sub;
    setup.mIsSynth = *sub == 'C';
    Table().mPlugins[shell + "(" + sub + ")"] = setup;
  }
  std::vector<std::vector<uint8_t>> guards;
  Table().mOnLoad = [&guards](const std::string&) {
    // Reads the guard file in the middle of each probe, when it must already name the plug-in
    // being loaded. Reading it after the scan would find nothing, since the file is gone by then.
    guards.push_back(ReadFileBytes(PreferencesPath("LastLoadedPlug.txt")));
  };
  Scan({mFolder});
  const std::vector<std::vector<uint8_t>> expected = {
      CrashGuardBytes(1, shell, "Shell.so"), CrashGuardBytes(1, shell + "(A)", "A"),
      CrashGuardBytes(1, shell + "(B)", "B"), CrashGuardBytes(1, shell + "(C)", "C")};
  EXPECT_EQ(expected, guards);
  EXPECT_FALSE(FileExists(Text(PreferencesPath("LastLoadedPlug.txt"))));
  // Only the sub-plug-in's own key is marked as failed. Marking the shell's path would cost "A"
  // and "C" as well.
  EXPECT_TRUE(Host().FailedPluginCache(1)->Contains(Text(shell + "(B)")));
  EXPECT_FALSE(Host().FailedPluginCache(1)->Contains(Text(shell)));
  for (const char* sub : {"A", "C"}) {
    TAudioPluginCacheEntry entry;
    ASSERT_TRUE(
        Host().PluginCache(1)->FindByDocumentIdentifier(Text(std::string("Shell ") + sub), entry));
    EXPECT_EQ("Shell.so", Utf8(entry.mFileName));
    EXPECT_EQ(sub, Utf8(entry.mSubPluginName));
    EXPECT_EQ(shell, Utf8(entry.mDescription.mLocalFilePath));
  }
  EXPECT_EQ(std::vector<std::string>{"Shell A"}, Identifiers(EffectPlugins(1)));
  EXPECT_EQ(std::vector<std::string>{"Shell C"}, Identifiers(InstrumentPlugins(1)));
  // Again: the shell is probed for its names, the sub-plug-ins are not.
  guards.clear();
  Scan({mFolder});
  // The shell has to be loaded again to list its sub-plug-ins, hence 2. "A" is known from the
  // plug-in cache and "B" from the failed cache, so both stay at 1.
  EXPECT_EQ(2, Table().mLoads[shell]);
  EXPECT_EQ(1, Table().mLoads[shell + "(A)"]);
  EXPECT_EQ(1, Table().mLoads[shell + "(B)"]);
}

TEST_F(PluginScanTest, FailingWritesAreShownAndTheScanGoesOn) {
  AddFile("One.so", "One");
  AddFile("Two.so", "Two");
  const std::string bad = AddFile("Bad.so", "Bad");
  Table().mPlugins[bad].mInstantiates = false;
  // Another connection holds the write lock of both caches.
  TSqliteDatabase plugins;
  TSqliteDatabase failed;
  ASSERT_TRUE(plugins.TryOpen(TAudioPluginHost::PluginCacheFilePath(1)));
  ASSERT_TRUE(failed.TryOpen(TAudioPluginHost::FailedPluginCacheFilePath(1)));
  for (TSqliteDatabase* database : {&plugins, &failed}) {
    // An immediate transaction takes SQLite's write lock at once: the host's connection can still
    // read the caches, but its writes fail.
    database->Execute(Text("BEGIN IMMEDIATE TRANSACTION"));
  }
  Scan({mFolder});
  EXPECT_EQ(3u, Table().mLoads.size());
  EXPECT_EQ((std::vector<std::string>{"One", "Two"}), Identifiers(EffectPlugins(1)));
  int errors = 0;
  for (const std::string& shown : mMessages.mShown) {
    // `rfind` from position 0 matches only at the start of a line, so this counts messages of kind
    // 2. Three are expected: one for each of the two plug-ins and one for the failed file.
    errors += shown.rfind("2: ", 0) == 0;
  }
  EXPECT_EQ(3, errors);
  for (TSqliteDatabase* database : {&plugins, &failed}) {
    database->Execute(Text("ROLLBACK TRANSACTION"));
  }
  // The lists showed "One" and "Two" from memory, but nothing reached the files, and releasing the
  // locks does not bring the lost writes back.
  EXPECT_EQ("<none>", StoredPath("One"));
  EXPECT_FALSE(Host().FailedPluginCache(1)->Contains(Text(bad)));
}

TEST_F(PluginScanTest, AMovedFileGetsItsNewLocation) {
  TAudioPluginCacheEntry moved = KnownEntry("Moved", false);
  moved.mOptions.mDisplayName = Text("Moved by Maker");
  // Added to the cache only, with a path in "/p/" where no file was made. The scan finds
  // "Moved.so" elsewhere, matches it by file name and corrects the path without loading it. The
  // message uses the display name, not the identifier.
  Host().PluginCache(1)->AddPlugin(moved);
  const std::string path = AddFile("new/Moved.so", "Moved");
  Scan({mFolder + "new/"});
  EXPECT_TRUE(Table().mLoads.empty());
  EXPECT_EQ(path, StoredPath("Moved"));
  EXPECT_EQ(path, Utf8(EffectPlugins(1)[0].mDescription.mLocalFilePath));
  EXPECT_EQ(1, mMessages.Count(
                   "0: Searching for new VST plugins (updating cache for 'Moved by Maker')..."));
}

TEST_F(PluginScanTest, AProbeThatKillsTheProcessIsSkippedFromTheNextStartOn) {
  const std::string crash = AddFile("Crash.so", "Crash");
  AddFile("Fine.so", "Fine");
  Table().mOnLoad = [&crash](const std::string& key) {
    if (key == crash) {
      std::abort();
    }
  };
  // The scan runs in a child process, so its abort leaves this one alive. Changes the child makes
  // in memory are lost, but the guard file it wrote stays on disk, as after a real crash.
  EXPECT_DEATH(Scan({mFolder}), "");
  EXPECT_EQ(CrashGuardBytes(1, crash, "Crash.so"),
            ReadFileBytes(PreferencesPath("LastLoadedPlug.txt")));
  TAudioPluginHost::Destroy();
  mMessages.mShown.clear();
  // The new host reads the guard file left behind, reports the plug-in by name and path, and
  // excludes it from later scans.
  TAudioPluginHost::Create(false);
  EXPECT_EQ(1, mMessages.Count("'Crash.so' ('" + crash + "')!"));
  Table().mLoads.clear();
  // `mOnLoad` is still set, so loading "Crash.so" now would abort the test process itself.
  Scan({mFolder});
  EXPECT_EQ((std::map<std::string, int>{{mFolder + "Fine.so", 1}}), Table().mLoads);
  EXPECT_EQ(std::vector<std::string>{"Fine"}, Identifiers(EffectPlugins(1)));
}

}  // namespace

}  // namespace velmora
