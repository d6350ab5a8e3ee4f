/*
 * Exercises the plug-in cache and the failed plug-in cache against real SQLite files in the
 * current test's folder. Results are judged from two sides: through the caches' own lookups, and
 * through short-lived direct connections that read the schema, the version number and the rows
 * from the file. Several tests put a cache or a raw connection in its own block, so that it is
 * closed before the next reader opens the same file. The messages captured by the fixture tell
 * quiet paths, such as creation and upgrade, from the recovery paths that have to warn.
 */
#include <gtest/gtest.h>

#include "foundation/files/Directory.h"
#include "hosting/AudioPluginCache.h"
#include "hosting/HostTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"
#include "support/ThrownText.h"

namespace velmora {

namespace {

using VelmoraTest::CurrentTestFolder;
using VelmoraTest::Text;
using VelmoraTest::THostMessages;
using VelmoraTest::ThrownText;
using VelmoraTest::Utf8;

class PluginCacheTest : public ::testing::Test {
 protected:
  TString File(const std::string& name) const { return Text(mFolder + name); }

  // The first column of the first row, as text.
  static std::string Query(const TString& path, const char* sql) {
    // Each call opens a connection of its own, so the answer comes from what has reached the file
    // and not from the state of a cache object that may still be open.
    TSqliteDatabase database;
    // A fatal assertion needs a function that returns void, so this helper can only record the
    // failure and go on.
    EXPECT_TRUE(database.TryOpen(path));
    TSqliteStatement statement(database, sql);
    // The marker keeps "no row" apart from a row whose first column is empty text.
    return statement.Step() ? Utf8(statement.ColumnText(0)) : std::string("<none>");
  }

  // The statements run in the given order on one connection. A failed open leaves this helper but
  // not the calling test, which carries on with its next line.
  static void Execute(const TString& path, std::initializer_list<const char*> statements) {
    TSqliteDatabase database;
    ASSERT_TRUE(database.TryOpen(path));
    for (const char* sql : statements) {
      database.Execute(TString(sql));
    }
  }

  // Builds an entry with recognisable values: ("shell.so", "Sub/One", "Shell One") gives the path
  // "/plugins/shell.so", the display name "Shell One by Maker" and the favorite name "Fav Shell
  // One". The export test relies on the bridged, favorite and hidden flags and on the filled
  // paths, because a cleaned copy has to reset them.
  static TAudioPluginCacheEntry Entry(const char* fileName, const char* subName,
                                      const char* identifier) {
    TAudioPluginCacheEntry entry;
    entry.mFileName = Text(fileName);
    entry.mSubPluginName = Text(subName);
    entry.mDocumentIdentifier = Text(identifier);
    entry.mDescription.mLocalFilePath = Text(std::string("/plugins/") + fileName);
    entry.mDescription.mIsBridged = true;
    entry.mDescription.mPresetPath = TDirectory(TString(u"/presets/"));
    entry.mDescription.mBankPath = TDirectory(TString(u"/banks/"));
    entry.mOptions.mIsSynth = true;
    entry.mOptions.mIsFavorite = true;
    entry.mOptions.mIsVisible = false;
    entry.mOptions.mDisplayName = Text(std::string(identifier) + " by Maker");
    entry.mOptions.mShortDisplayName = Text(identifier);
    entry.mOptions.mFavoriteDisplayName = Text(std::string("Fav ") + identifier);
    entry.mOptions.mNeedsStaticProcessingBuffer = true;
    entry.mOptions.mEnableAutoSuspending = false;
    entry.mOptions.mSupportsMultiProcessors = false;
    return entry;
  }

  std::string mFolder = CurrentTestFolder();
  // Tests compare mShown with an exact list or count, so an extra message fails them just as a
  // missing one does.
  THostMessages mMessages;
};

// SQLite keeps the text of a CREATE TABLE statement in sqlite_master, and the tests compare that
// text literally. A change of column order, type or even spacing in the cache's own statement
// therefore has to be repeated here.
const char* const kCurrentSchema =
    "CREATE TABLE CachedPlugins(FileIdentifier TEXT PRIMARY KEY ASC,DocumentIdentifier "
    "TEXT,LocalFilePath TEXT,IsBridged BOOL,PresetPath TEXT,BankPath TEXT,IsSynth BOOL,IsVisible "
    "BOOL,IsFavorite BOOL,DisplayName TEXT,ShortDisplayName TEXT,FavoriteDisplayName "
    "TEXT,NeedsStaticProcessingBuffer BOOL,EnableAutoSuspending BOOL,SupportsMultiProcessors BOOL)";

TEST_F(PluginCacheTest, NewFilesGetTheCurrentTablesAndVersions) {
  {
    TAudioPluginCache cache(File("plugins.db"), false);
    TFailedAudioPluginCache failed(File("failed.db"), false);
    EXPECT_TRUE(cache.IsOpen());
    EXPECT_TRUE(failed.IsOpen());
    // Creating the tables does not count as a modification; adding a plug-in does, as the next
    // test shows.
    EXPECT_FALSE(cache.IsModified());
  }
  EXPECT_EQ("5", Query(File("plugins.db"), "PRAGMA user_version"));
  EXPECT_EQ(kCurrentSchema,
            Query(File("plugins.db"), "SELECT sql FROM sqlite_master WHERE name='CachedPlugins'"));
  // The two databases are versioned independently: 5 for the plug-in cache, 1 for the failed
  // plug-ins. Raising one must not touch the other.
  EXPECT_EQ("1", Query(File("failed.db"), "PRAGMA user_version"));
  EXPECT_EQ(
      "CREATE TABLE CachedFailedPlugins(LocalFilePath TEXT PRIMARY KEY ASC,CausedCrash BOOL)",
      Query(File("failed.db"), "SELECT sql FROM sqlite_master WHERE name='CachedFailedPlugins'"));
  // Opening again changes nothing.
  TAudioPluginCache again(File("plugins.db"), false);
  EXPECT_TRUE(again.IsOpen());
  // Neither the first creation nor the second opening may show a message.
  EXPECT_TRUE(mMessages.mShown.empty());
}

TEST_F(PluginCacheTest, RowsRoundTripAndAreFoundByEitherIdentifier) {
  TAudioPluginCache cache(File("plugins.db"), false);
  const TAudioPluginCacheEntry stored = Entry("shell.so", "Sub/One", "Shell One");
  cache.AddPlugin(stored);
  EXPECT_TRUE(cache.IsModified());
  // Both lookups must deliver the same complete row, so the checks run once for each key.
  for (const bool byFile : {true, false}) {
    SCOPED_TRACE(byFile);
    TAudioPluginCacheEntry found;
    // Fatal, because the field checks below say nothing when no row was found.
    ASSERT_TRUE(byFile ? cache.FindByFileIdentifier(stored.mFileName, stored.mSubPluginName, found)
                       : cache.FindByDocumentIdentifier(stored.mDocumentIdentifier, found));
    // "shell.so/Sub/One" splits at its first "/".
    EXPECT_EQ("shell.so", Utf8(found.mFileName));
    EXPECT_EQ("Sub/One", Utf8(found.mSubPluginName));
    EXPECT_EQ("Shell One", Utf8(found.mDocumentIdentifier));
    EXPECT_EQ("/plugins/shell.so", Utf8(found.mDescription.mLocalFilePath));
    EXPECT_TRUE(found.mDescription.mIsBridged);
    EXPECT_EQ("/presets/", Utf8(found.mDescription.mPresetPath.Path()));
    EXPECT_EQ("/banks/", Utf8(found.mDescription.mBankPath.Path()));
    EXPECT_TRUE(found.mOptions.mIsSynth);
    EXPECT_FALSE(found.mOptions.mIsVisible);
    EXPECT_TRUE(found.mOptions.mIsFavorite);
    EXPECT_EQ("Shell One by Maker", Utf8(found.mOptions.mDisplayName));
    EXPECT_EQ("Fav Shell One", Utf8(found.mOptions.mFavoriteDisplayName));
    EXPECT_TRUE(found.mOptions.mNeedsStaticProcessingBuffer);
    EXPECT_FALSE(found.mOptions.mEnableAutoSuspending);
    EXPECT_FALSE(found.mOptions.mSupportsMultiProcessors);
  }
  // A failed lookup must leave the caller's entry as it was. The stored key is "shell.so/Sub/One",
  // and searching for "shell.so" with an empty sub-plug-in name must not match it as a mere
  // prefix.
  TAudioPluginCacheEntry untouched;
  untouched.mDocumentIdentifier = TString(u"kept");
  EXPECT_FALSE(cache.FindByFileIdentifier(TString(u"shell.so"), TString(), untouched));
  EXPECT_EQ("kept", Utf8(untouched.mDocumentIdentifier));
  // The file identifier is the primary key.
  EXPECT_NE("", ThrownText([&] { cache.AddPlugin(stored); }));
}

TEST_F(PluginCacheTest, FileIdentifiersSplitAtTheFirstSlash) {
  // Everything after the first slash belongs to the sub-plug-in, further slashes included: "a/b/c"
  // gives "a" and "b/c". Without a slash, or with nothing behind it, the sub-plug-in name is
  // empty.
  const struct {
    const char* mIdentifier;
    const char* mFile;
    const char* mSub;
  } cases[] = {{"a/b/c", "a", "b/c"}, {"plain.so", "plain.so", ""}, {"x.so/", "x.so", ""}};
  for (const auto& row : cases) {
    TString file;
    TString sub;
    TAudioPluginCache::SplitFileIdentifier(Text(row.mIdentifier), file, sub);
    EXPECT_EQ(row.mFile, Utf8(file)) << row.mIdentifier;
    EXPECT_EQ(row.mSub, Utf8(sub)) << row.mIdentifier;
  }
  // Joining is the reverse of splitting as long as the file name itself holds no slash.
  EXPECT_EQ("a/b/c", Utf8(TAudioPluginCache::MakeFileIdentifier(Text("a"), Text("b/c"))));
  // An empty sub-plug-in name adds no slash, so "x.so/" from the table above would come back as
  // "x.so" after a split and a join.
  EXPECT_EQ("a", Utf8(TAudioPluginCache::MakeFileIdentifier(Text("a"), TString())));
}

TEST_F(PluginCacheTest, MatchComparesByTheCacheRule) {
  // The second constructor argument selects the comparison: false ignores case, true demands the
  // same spelling. Both lookups and the failed plug-in cache must follow it.
  for (const bool exact : {false, true}) {
    SCOPED_TRACE(exact);
    // Each mode gets its own file, so the second round does not meet the rows and tables of the
    // first.
    const TString path = File(exact ? "exact.db" : "nocase.db");
    TAudioPluginCache cache(path, exact);
    cache.AddPlugin(Entry("SYNTH.so", "", "Synth"));
    TAudioPluginCacheEntry found;
    // With exact off, "synth.so" finds the stored "SYNTH.so"; with exact on, it finds nothing.
    EXPECT_EQ(!exact, cache.FindByFileIdentifier(Text("synth.so"), TString(), found));
    EXPECT_EQ(!exact, cache.FindByDocumentIdentifier(Text("SYNTH"), found));
    // The stored spelling must be found in both modes, which shows that a miss above comes from
    // the comparison and not from a lost row.
    EXPECT_TRUE(cache.FindByFileIdentifier(Text("SYNTH.so"), TString(), found));
    TFailedAudioPluginCache failed(path + u".failed", exact);
    failed.AddFailedPlugin(Text("/p/Crash.so"), false);
    EXPECT_EQ(!exact, failed.Contains(Text("/P/CRASH.SO")));
    EXPECT_TRUE(failed.Contains(Text("/p/Crash.so")));
  }
}

TEST_F(PluginCacheTest, OlderVersionsUpgradeToTheCurrentOne) {
  // The oldest layout has one DisplayInBrowsers column where later ones have IsVisible, and it
  // lacks preset path, bank path, favorite and bridged columns.
  const char* const version1 =
      "CREATE TABLE CachedPlugins(FileIdentifier TEXT PRIMARY KEY ASC,DocumentIdentifier "
      "TEXT,LocalFilePath TEXT,IsSynth BOOL,DisplayInBrowsers BOOL,DisplayName "
      "TEXT,ShortDisplayName TEXT,NeedsStaticProcessingBuffer BOOL,EnableAutoSuspending "
      "BOOL,SupportsMultiProcessors BOOL)";
  // Each case holds the statements that build a file of that version with one row, then the flags
  // expected after the upgrade. The version 2 table is made with ALTER TABLE, which appends
  // columns, so its preset path, bank path and IsFavourite come last in the VALUES list. Flags
  // without a column in the old layout are expected to be false: favorite for version 1, bridged
  // for versions 1 to 3.
  const struct {
    int mVersion;
    std::vector<const char*> mStatements;
    bool mVisible;
    bool mFavorite;
    bool mBridged;
  } cases[] = {
      {1,
       {version1,
        "INSERT INTO CachedPlugins VALUES('a.so','A','/p/a.so',1,0,'Long A','Short A',1,0,1)"},
       false,
       false,
       false},
      {2,
       {version1, "ALTER TABLE CachedPlugins ADD PresetPath TEXT",
        "ALTER TABLE CachedPlugins ADD BankPath TEXT",
        "ALTER TABLE CachedPlugins ADD IsFavourite BOOL",
        "INSERT INTO CachedPlugins "
        "VALUES('a.so','A','/p/a.so',1,1,'Long A','Short A',1,0,1,'/pre/','/bank/',1)"},
       true,
       true,
       false},
      {3,
       {"CREATE TABLE CachedPlugins(FileIdentifier TEXT PRIMARY KEY ASC,DocumentIdentifier "
        "TEXT,LocalFilePath TEXT,PresetPath TEXT,BankPath TEXT,IsSynth BOOL,IsVisible "
        "BOOL,IsFavorite BOOL,DisplayName TEXT,ShortDisplayName TEXT,NeedsStaticProcessingBuffer "
        "BOOL,EnableAutoSuspending BOOL,SupportsMultiProcessors BOOL)",
        "INSERT INTO CachedPlugins "
        "VALUES('a.so','A','/p/a.so','/pre/','/bank/',1,0,1,'Long A','Short A',1,0,1)"},
       false,
       true,
       false},
      {4,
       {"CREATE TABLE CachedPlugins(FileIdentifier TEXT PRIMARY KEY ASC,DocumentIdentifier "
        "TEXT,LocalFilePath TEXT,IsBridged BOOL,PresetPath TEXT,BankPath TEXT,IsSynth "
        "BOOL,IsVisible BOOL,IsFavorite BOOL,DisplayName TEXT,ShortDisplayName "
        "TEXT,NeedsStaticProcessingBuffer BOOL,EnableAutoSuspending BOOL,SupportsMultiProcessors "
        "BOOL)",
        "INSERT INTO CachedPlugins "
        "VALUES('a.so','A','/p/a.so',1,'/pre/','/bank/',1,1,0,'Long A','Short A',1,0,1)"},
       true,
       false,
       true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mVersion);
    const TString path = File("v" + std::to_string(row.mVersion) + ".db");
    {
      // The block closes this connection before the cache opens the same file and rewrites its
      // table.
      TSqliteDatabase database;
      ASSERT_TRUE(database.TryOpen(path));
      for (const char* sql : row.mStatements) {
        database.Execute(TString(sql));
      }
      // The stored number tells the cache which layout it meets; without it the file would not
      // pass as the version under test.
      database.Execute(Text("PRAGMA user_version=" + std::to_string(row.mVersion)));
    }
    {
      TAudioPluginCache cache(path, false);
      ASSERT_TRUE(cache.IsOpen());
      TAudioPluginCacheEntry found;
      ASSERT_TRUE(cache.FindByFileIdentifier(Text("a.so"), TString(), found));
      EXPECT_EQ("A", Utf8(found.mDocumentIdentifier));
      EXPECT_EQ("/p/a.so", Utf8(found.mDescription.mLocalFilePath));
      EXPECT_EQ(row.mBridged, found.mDescription.mIsBridged);
      // Versions 1 and 2 must carry DisplayInBrowsers over into this flag: 0 in the first row
      // becomes hidden, 1 in the second becomes visible.
      EXPECT_EQ(row.mVisible, found.mOptions.mIsVisible);
      EXPECT_EQ(row.mFavorite, found.mOptions.mIsFavorite);
      EXPECT_TRUE(found.mOptions.mIsSynth);
      EXPECT_EQ("Long A", Utf8(found.mOptions.mDisplayName));
      // None of the four old layouts has a favorite name column, so the upgrade has to fill it
      // from the short display name.
      EXPECT_EQ("Short A", Utf8(found.mOptions.mFavoriteDisplayName));
      EXPECT_TRUE(found.mOptions.mNeedsStaticProcessingBuffer);
      EXPECT_FALSE(found.mOptions.mEnableAutoSuspending);
      EXPECT_TRUE(found.mOptions.mSupportsMultiProcessors);
    }
    EXPECT_EQ("5", Query(path, "PRAGMA user_version"));
    // An upgraded file must end with the same table text as a new one, whichever version it
    // started from.
    EXPECT_EQ(kCurrentSchema,
              Query(path, "SELECT sql FROM sqlite_master WHERE name='CachedPlugins'"));
    // No table of this name may remain in the file once the upgrade is done.
    EXPECT_EQ("0", Query(path, "SELECT count(*) FROM sqlite_master WHERE name='CachedPluginsOld'"));
  }
  EXPECT_TRUE(mMessages.mShown.empty());
}

TEST_F(PluginCacheTest, NewerOrDamagedFilesAreRecreatedEmpty) {
  const TString newer = File("newer.db");
  // Version 6 is one above the current 5. The table itself has the current layout, so the number
  // alone must cause the recreation, and the row is there to prove that old content is dropped.
  Execute(newer, {kCurrentSchema, "INSERT INTO CachedPlugins(FileIdentifier) VALUES('a.so')",
                  "PRAGMA user_version=6"});
  const TString newerFailed = File("newer-failed.db");
  // For the failed plug-ins the current version is 1, so 2 already counts as newer.
  Execute(newerFailed,
          {"CREATE TABLE CachedFailedPlugins(LocalFilePath TEXT)", "PRAGMA user_version=2"});
  const TString damaged = File("damaged.db");
  const TString damagedFailed = File("damaged-failed.db");
  for (const TString& path : {damaged, damagedFailed}) {
    // A run of 2048 "x" characters lacks the header that an SQLite file starts with, so it cannot
    // be read as a database.
    ASSERT_TRUE(VelmoraTest::WriteFileText(Utf8(path), std::string(2048, 'x')));
  }
  {
    // The order of these four constructors decides the order of the expected messages below.
    TAudioPluginCache fromNewer(newer, false);
    TAudioPluginCache fromDamaged(damaged, false);
    TFailedAudioPluginCache failedFromNewer(newerFailed, false);
    TFailedAudioPluginCache failedFromDamaged(damagedFailed, false);
    for (TAudioPluginCache* cache : {&fromNewer, &fromDamaged}) {
      ASSERT_TRUE(cache->IsOpen());
      TAudioPluginCacheEntry found;
      EXPECT_FALSE(cache->FindByFileIdentifier(Text("a.so"), TString(), found));
      // Adding and finding a row shows that the recreated file has working tables and is not just
      // open.
      cache->AddPlugin(Entry("a.so", "", "A"));
      EXPECT_TRUE(cache->FindByFileIdentifier(Text("a.so"), TString(), found));
    }
    for (TFailedAudioPluginCache* cache : {&failedFromNewer, &failedFromDamaged}) {
      ASSERT_TRUE(cache->IsOpen());
      cache->AddFailedPlugin(Text("/p/x.so"), true);
      EXPECT_TRUE(cache->Contains(Text("/p/x.so")));
    }
  }
  for (const TString& path : {newer, damaged}) {
    // The recreated file carries the current number again, so the next start will not take it for
    // a newer one.
    EXPECT_EQ("5", Query(path, "PRAGMA user_version"));
  }
  for (const TString& path : {newerFailed, damagedFailed}) {
    EXPECT_EQ("1", Query(path, "PRAGMA user_version"));
  }
  // Each recreation shows exactly one message. The leading number is part of the compared text,
  // and it is 1 for the damaged plug-in cache but 2 for the other three.
  const std::vector<std::string> expected = {
      "2: Failed to load the plugin database '" + Utf8(newer) +
          "'. The database was saved with an incompatible, newer version of Velmora Plexa! Will "
          "try to recreate the database now...",
      "1: Failed to open the plugin cache database '" + Utf8(damaged) +
          "'. Will try to create a new one...",
      "2: Failed to load the failed plugin database '" + Utf8(newerFailed) +
          "'. The database was saved with an incompatible, newer version of Velmora Plexa! Will "
          "try to recreate the database now...",
      "2: Failed to open the failed plugin cache database '" + Utf8(damagedFailed) +
          "'. Will try to create a new one..."};
  EXPECT_EQ(expected, mMessages.mShown);
}

TEST_F(PluginCacheTest, AFileThatCannotBeMadeStaysClosedAndFindsNothing) {
  // SQLite creates a missing file but not a missing folder, so both opening and recreating must
  // fail here.
  const TString path = File("missing-folder/plugins.db");
  TAudioPluginCache cache(path, false);
  TFailedAudioPluginCache failed(path, false);
  EXPECT_FALSE(cache.IsOpen());
  EXPECT_FALSE(failed.IsOpen());
  TAudioPluginCacheEntry entry = Entry("a.so", "", "A");
  // Adding and updating on a closed cache must be harmless calls without effect, since callers
  // here do not check IsOpen first.
  cache.AddPlugin(entry);
  cache.UpdatePluginOptions(entry);
  cache.UpdatePluginLocation(entry);
  failed.AddFailedPlugin(Text("/p/a.so"), true);
  EXPECT_FALSE(cache.FindByFileIdentifier(Text("a.so"), TString(), entry));
  EXPECT_FALSE(cache.FindByDocumentIdentifier(Text("A"), entry));
  EXPECT_FALSE(failed.Contains(Text("/p/a.so")));
  // An entry that could not be stored must not mark the cache as modified.
  EXPECT_FALSE(cache.IsModified());
  // Four messages in total for the two caches; the second one is the recreation warning, which
  // tells the user which file to delete.
  ASSERT_EQ(4u, mMessages.mShown.size());
  EXPECT_EQ("2: Database recreation failed! Please try to manually delete the database file '" +
                Utf8(path) +
                "', then restart Velmora Plexa...\n\nPlease delete the database file if you get "
                "this error over and over again...",
            mMessages.mShown[1]);
}

TEST_F(PluginCacheTest, FailedKeysKeepOneRowWithTheLaterCrashFlag) {
  const TString path = File("failed.db");
  {
    TFailedAudioPluginCache failed(path, false);
    // The key is compared as a whole, so recording "/p/shell.so(Two)" must not block the bare file
    // "/p/shell.so".
    failed.AddFailedPlugin(Text("/p/shell.so(Two)"), true);
    failed.AddFailedPlugin(Text("/p/shell.so(Two)"), false);
    EXPECT_TRUE(failed.Contains(Text("/p/shell.so(Two)")));
    EXPECT_FALSE(failed.Contains(Text("/p/shell.so")));
  }
  EXPECT_EQ("1", Query(path, "SELECT count(*) FROM CachedFailedPlugins"));
  // The flag was first true and then false; the stored 0 shows that the later call wins.
  EXPECT_EQ("0", Query(path, "SELECT CausedCrash FROM CachedFailedPlugins"));
}

TEST_F(PluginCacheTest, UpdatesChangeTheirColumnsAndOnlyOptionsMarkTheCacheModified) {
  const TString path = File("plugins.db");
  { TAudioPluginCache(path, false).AddPlugin(Entry("a.so", "", "A")); }
  // A fresh object over the stored row starts unmodified, which the object that added the row no
  // longer was.
  TAudioPluginCache cache(path, false);
  TAudioPluginCacheEntry entry;
  ASSERT_TRUE(cache.FindByDocumentIdentifier(Text("A"), entry));
  entry.mDescription.mLocalFilePath = Text("/moved/a.so");
  entry.mDescription.mIsBridged = false;
  // Changed before the location update on purpose: that update must not write it, so the lookup
  // below still gives "A by Maker".
  entry.mOptions.mDisplayName = Text("Renamed");
  cache.UpdatePluginLocation(entry);
  // Moving a plug-in does not count as a modification, while changing its options further down
  // does.
  EXPECT_FALSE(cache.IsModified());
  TAudioPluginCacheEntry found;
  ASSERT_TRUE(cache.FindByFileIdentifier(Text("A.SO"), TString(), found));
  EXPECT_EQ("/moved/a.so", Utf8(found.mDescription.mLocalFilePath));
  EXPECT_FALSE(found.mDescription.mIsBridged);
  EXPECT_EQ("A by Maker", Utf8(found.mOptions.mDisplayName));
  // The stored value was true, so the toggled value is false and the file has to show 0
  // afterwards.
  entry.mOptions.mNeedsStaticProcessingBuffer = !entry.mOptions.mNeedsStaticProcessingBuffer;
  cache.UpdatePluginOptions(entry);
  EXPECT_TRUE(cache.IsModified());
  ASSERT_TRUE(cache.FindByDocumentIdentifier(Text("a"), found));
  EXPECT_EQ("Renamed", Utf8(found.mOptions.mDisplayName));
  // The row on disk, as another reader finds it.
  EXPECT_EQ(entry.mOptions.mNeedsStaticProcessingBuffer ? "1" : "0",
            Query(path,
                  "SELECT NeedsStaticProcessingBuffer FROM CachedPlugins WHERE "
                  "DisplayName='Renamed'"));
  // Both updates changed the existing row; neither added a second one.
  EXPECT_EQ("1", Query(path, "SELECT count(*) FROM CachedPlugins"));
}

TEST_F(PluginCacheTest, AnExportedTemplateCarriesNoUserChoices) {
  const TString path = File("plugins.db");
  const TString target = File("CachedVSTs_Win_x64.db.in");
  TAudioPluginCache cache(path, false);
  cache.AddPlugin(Entry("a.so", "", "A"));
  cache.AddPlugin(Entry("shell.so", "One", "Shell One"));
  cache.ExportCleanedCopy(target);
  // The two additions had set this flag, and the export has to leave it cleared.
  EXPECT_FALSE(cache.IsModified());
  // Counts rows that still carry something personal. Both entries went in with paths, bridged,
  // hidden and favorite, so each of these columns has to be reset for the count to be 0.
  EXPECT_EQ("0", Query(target,
                       "SELECT count(*) FROM CachedPlugins WHERE LocalFilePath<>'' OR "
                       "PresetPath<>'' OR BankPath<>'' OR IsBridged<>0 OR IsVisible<>1 OR "
                       "IsFavorite<>0"));
  // What describes the plug-in itself must survive the cleaning, so both rows keep their
  // processing flags and display names.
  EXPECT_EQ("2", Query(target,
                       "SELECT count(*) FROM CachedPlugins WHERE IsSynth=1 AND "
                       "NeedsStaticProcessingBuffer=1 AND EnableAutoSuspending=0 AND "
                       "SupportsMultiProcessors=0 AND DisplayName LIKE '% by Maker'"));
  EXPECT_EQ("Shell One", Query(target,
                               "SELECT DocumentIdentifier FROM CachedPlugins WHERE "
                               "FileIdentifier='shell.so/One'"));
  // The cache itself keeps its rows and answers again.
  TAudioPluginCacheEntry found;
  // The cleaning may touch the copy only: the cache still finds its row and the path it was given.
  ASSERT_TRUE(cache.FindByFileIdentifier(Text("A.so"), TString(), found));
  EXPECT_EQ("/plugins/a.so", Utf8(found.mDescription.mLocalFilePath));
}

}  // namespace

}  // namespace velmora
