/*
 * Keeps the host's scan results in SQLite files: one class stores a row per known plug-in, the
 * other the files that failed or crashed. A derived constructor calls the shared Open, which
 * recovers or upgrades the file and calls back into the virtual schema methods. Later each find or
 * write fetches its statement from a lazily filled slot, binds it and steps it, and writes go
 * through ExecuteWrite. The statements, the registered match() function and the connection belong
 * together: statements are finalised before the connection closes, and match() is registered again
 * after every reopening.
 */
#include "hosting/AudioPluginCache.h"

#include <string_view>

#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "hosting/PluginHostTexts.h"

namespace velmora {

namespace {

// Compares the text through views, since comparing the two pointers with == would only compare
// addresses.
bool MatchesExactly(const char16_t* first, const char16_t* second) {
  return std::u16string_view(first) == std::u16string_view(second);
}

// Has the same signature as MatchesExactly, so that RegisterMatch can pass either one as the
// function behind SQL's MATCH.
bool MatchesWithoutCase(const char16_t* first, const char16_t* second) {
  return EqualsNoCase(first, second);
}

// The column order is a contract: AddPlugin inserts by position and ReadRow reads "SELECT *" by
// index. The upgrade from version 4 runs this text too, so a later layout needs a text of its own
// and that step must keep this one.
const char* const kCreatePluginTable =
    "CREATE TABLE CachedPlugins(FileIdentifier TEXT PRIMARY KEY ASC,DocumentIdentifier "
    "TEXT,LocalFilePath TEXT,IsBridged BOOL,PresetPath TEXT,BankPath TEXT,IsSynth BOOL,IsVisible "
    "BOOL,IsFavorite BOOL,DisplayName TEXT,ShortDisplayName TEXT,FavoriteDisplayName "
    "TEXT,NeedsStaticProcessingBuffer BOOL,EnableAutoSuspending BOOL,SupportsMultiProcessors BOOL)";

// The steps from each older version, in order; each runs in a transaction.
const char* const kUpgradeFromVersion1[] = {"ALTER TABLE CachedPlugins ADD PresetPath TEXT",
                                            "ALTER TABLE CachedPlugins ADD BankPath TEXT",
                                            "ALTER TABLE CachedPlugins ADD IsFavourite BOOL"};
// The table is rebuilt because two columns change their names: DisplayInBrowsers becomes IsVisible
// and IsFavourite, which the step from version 1 adds, becomes IsFavorite. The INSERT pairs both
// column lists by position, so they must stay in the same order.
const char* const kUpgradeFromVersion2[] = {
    "ALTER TABLE CachedPlugins RENAME TO CachedPluginsOld",
    "CREATE TABLE CachedPlugins(FileIdentifier TEXT PRIMARY KEY ASC,DocumentIdentifier "
    "TEXT,LocalFilePath TEXT,PresetPath TEXT,BankPath TEXT,IsSynth BOOL,IsVisible BOOL,IsFavorite "
    "BOOL,DisplayName TEXT,ShortDisplayName TEXT,NeedsStaticProcessingBuffer "
    "BOOL,EnableAutoSuspending BOOL,SupportsMultiProcessors BOOL)",
    "INSERT INTO "
    "CachedPlugins(FileIdentifier,DocumentIdentifier,LocalFilePath,PresetPath,BankPath,IsSynth,"
    "IsVisible,IsFavorite,DisplayName,ShortDisplayName,NeedsStaticProcessingBuffer,"
    "EnableAutoSuspending,SupportsMultiProcessors) SELECT "
    "FileIdentifier,DocumentIdentifier,LocalFilePath,PresetPath,BankPath,IsSynth,"
    "DisplayInBrowsers,IsFavourite,DisplayName,ShortDisplayName,NeedsStaticProcessingBuffer,"
    "EnableAutoSuspending,SupportsMultiProcessors FROM CachedPluginsOld;",
    "DROP TABLE CachedPluginsOld"};
// ALTER TABLE ADD could only append IsBridged at the end, while the reading code expects it right
// after LocalFilePath, hence the rebuild. The INSERT leaves the new column NULL, and the UPDATE
// then sets it to 0 in each copied row.
const char* const kUpgradeFromVersion3[] = {
    "ALTER TABLE CachedPlugins RENAME TO CachedPluginsOld",
    "CREATE TABLE CachedPlugins(FileIdentifier TEXT PRIMARY KEY ASC,DocumentIdentifier "
    "TEXT,LocalFilePath TEXT,IsBridged BOOL,PresetPath TEXT,BankPath TEXT,IsSynth BOOL,IsVisible "
    "BOOL,IsFavorite BOOL,DisplayName TEXT,ShortDisplayName TEXT,NeedsStaticProcessingBuffer "
    "BOOL,EnableAutoSuspending BOOL,SupportsMultiProcessors BOOL)",
    "INSERT INTO "
    "CachedPlugins(FileIdentifier,DocumentIdentifier,LocalFilePath,PresetPath,BankPath,IsSynth,"
    "IsVisible,IsFavorite,DisplayName,ShortDisplayName,NeedsStaticProcessingBuffer,"
    "EnableAutoSuspending,SupportsMultiProcessors) SELECT "
    "FileIdentifier,DocumentIdentifier,LocalFilePath,PresetPath,BankPath,IsSynth,IsVisible,"
    "IsFavorite,DisplayName,ShortDisplayName,NeedsStaticProcessingBuffer,EnableAutoSuspending,"
    "SupportsMultiProcessors FROM CachedPluginsOld;",
    "UPDATE CachedPlugins SET IsBridged='0';", "DROP TABLE CachedPluginsOld"};
// ShortDisplayName stands twice in the SELECT list: its second use fills the new
// FavoriteDisplayName, so older rows start with their short name as the favorite name.
const char* const kUpgradeFromVersion4[] = {
    "ALTER TABLE CachedPlugins RENAME TO CachedPluginsOld", kCreatePluginTable,
    "INSERT INTO "
    "CachedPlugins(FileIdentifier,DocumentIdentifier,LocalFilePath,IsBridged,PresetPath,BankPath,"
    "IsSynth,IsVisible,IsFavorite,DisplayName,ShortDisplayName,FavoriteDisplayName,"
    "NeedsStaticProcessingBuffer,EnableAutoSuspending,SupportsMultiProcessors) SELECT "
    "FileIdentifier,DocumentIdentifier,LocalFilePath,IsBridged,PresetPath,BankPath,IsSynth,"
    "IsVisible,IsFavorite,DisplayName,ShortDisplayName,ShortDisplayName,"
    "NeedsStaticProcessingBuffer,EnableAutoSuspending,SupportsMultiProcessors FROM "
    "CachedPluginsOld;",
    "DROP TABLE CachedPluginsOld"};

TString FolderText(const TDirectory& folder) { return folder.Path(); }

// The reverse of FolderText for the two path columns; an empty text becomes a default-constructed
// directory instead of one built from an empty path.
TDirectory TextFolder(const TString& text) {
  return text.IsEmpty() ? TDirectory() : TDirectory(text);
}

}  // namespace

// ---- the shared opening

TPluginCacheDatabase::~TPluginCacheDatabase() = default;

// Has to be called from the derived constructor's body: only there do the virtual CreateTables,
// Upgrade and FinalizeStatements reach the derived class, with its statement slots already
// constructed. A TReadableException from any step ends in a closed database and a message.
void TPluginCacheDatabase::Open(const TString& path, const TOpenTexts& texts, int version) {
  mPath = path;
  try {
    // SQLite opens a damaged file without complaint and fails only at the
    // first read, so a failing version read counts as a failed open.
    int found = 0;
    bool opened = mDatabase.TryOpen(path);
    if (opened) {
      try {
        found = mDatabase.ExecuteScalarInt(TString("PRAGMA user_version"));
      } catch (const TReadableException&) {
        opened = false;
      }
    }
    // Reached both when the file could not be opened and when its version could not be read. A
    // recreated file reports version 0, SQLite's default, and so gets its tables below.
    if (!opened) {
      ShowMessage(FormatPluginText(texts.mOpenFailed, path), texts.mOpenFailedKind);
      Recreate();
      found = mDatabase.ExecuteScalarInt(TString("PRAGMA user_version"));
    }
    // SQLite has no built-in match(), so a statement using MATCH cannot be prepared before this.
    // The function belongs to the connection, which is why it follows a possible Recreate and is
    // repeated after the next one.
    RegisterMatch();
    if (found > version) {
      ShowMessage(FormatPluginText(texts.mNewerVersion, path), kErrorMessage);
      Recreate();
      RegisterMatch();
      // The recreated file is empty, so it must take the CreateTables branch; the old number, say
      // 6 against a current 5, would lead to Upgrade without any table.
      found = 0;
    }
    if (found == 0) {
      CreateTables();
    } else {
      // Also runs when the version is already current; then no step applies and just the same
      // version number is written again.
      Upgrade(found);
    }
  } catch (const TReadableException& exception) {
    // Statements belong to their connection, so they go before it closes. From here IsOpen() is
    // false, which turns the later finds and writes into no-ops.
    FinalizeStatements();
    mDatabase.Close();
    ShowMessage(exception.Message() + u"\n\n" +
                    ExpandProductMacros(TString(
                        u"Please delete the database file if you get this error over and over "
                        u"again...")),
                kErrorMessage);
  }
}

// The connection is closed before the deletion so that the file is no longer in use. The new
// connection has no match() yet; registering it is left to the caller.
void TPluginCacheDatabase::Recreate() {
  mDatabase.Close();
  TFile(mPath).Delete();
  if (!mDatabase.TryOpen(mPath)) {
    throw TReadableException(
        FormatPluginText(u"Database recreation failed! Please try to manually delete the database "
                         u"file '%s', then restart $MProductString...",
                         mPath));
  }
}

// The choice is fixed at construction, so each reopening of the same cache compares in the same
// way.
void TPluginCacheDatabase::RegisterMatch() {
  mDatabase.RegisterMatchFunction(mExactMatch ? &MatchesExactly : &MatchesWithoutCase);
}

// The SQL text counts only on the first call for a slot; later calls return the existing statement
// whatever text they pass. Each slot must therefore stay tied to one text. Bound values survive
// from the previous use, so callers bind every parameter anew.
TSqliteStatement& TPluginCacheDatabase::Prepared(std::unique_ptr<TSqliteStatement>& statement,
                                                 const char* sql) {
  if (!statement) {
    statement = std::make_unique<TSqliteStatement>(mDatabase, sql);
  }
  return *statement;
}

// Commit is reached only if the statement did not throw. The callers set their flags after this
// call, so a failed write leaves the flags as they were.
void TPluginCacheDatabase::ExecuteWrite(TSqliteStatement& statement) {
  TSqliteTransaction transaction(mDatabase);
  statement.ExecuteNoResult();
  transaction.Commit();
}

void TPluginCacheDatabase::ExecuteInTransaction(std::initializer_list<const char*> statements) {
  // Naming the span type selects the other overload; passing the list itself on would call this
  // one again.
  ExecuteInTransaction(std::span<const char* const>(statements.begin(), statements.size()));
}

// All the texts share one transaction, so a failing one keeps the Commit from being reached for
// those before it as well.
void TPluginCacheDatabase::ExecuteInTransaction(std::span<const char* const> statements) {
  TSqliteTransaction transaction(mDatabase);
  for (const char* sql : statements) {
    mDatabase.Execute(TString(sql));
  }
  transaction.Commit();
}

// ---- the plug-in cache

TAudioPluginCache::TAudioPluginCache(const TString& path, bool exactMatch)
    : TPluginCacheDatabase(exactMatch) {
  Open(path,
       {u"Failed to open the plugin cache database '%s'. Will try to create a new one...",
        kWarningMessage,
        u"Failed to load the plugin database '%s'. The database was saved with an "
        u"incompatible, newer version of $MProductString! Will try to recreate the database "
        u"now..."},
       kVersion);
}

// Done here and not in the base class: by the time the base destructor runs, the derived part is
// gone and a virtual call would no longer reach this FinalizeStatements.
TAudioPluginCache::~TAudioPluginCache() {
  FinalizeStatements();
  mDatabase.Close();
}

// Resetting the slots to null also lets Prepared build the statements anew on the next connection,
// which ExportCleanedCopy relies on. A new statement slot must be added here.
void TAudioPluginCache::FinalizeStatements() {
  mpFindByFile.reset();
  mpFindByDocument.reset();
  mpInsert.reset();
  mpUpdateOptions.reset();
  mpUpdateLocation.reset();
}

void TAudioPluginCache::CreateTables() {
  // The version number is written in the same transaction as the table, so a file never carries
  // version 5 without it. The 5 repeats kVersion and must change with it, here and in Upgrade.
  ExecuteInTransaction({kCreatePluginTable, "PRAGMA user_version=5"});
}

void TAudioPluginCache::Upgrade(int fromVersion) {
  const std::span<const char* const> steps[] = {kUpgradeFromVersion1, kUpgradeFromVersion2,
                                                kUpgradeFromVersion3, kUpgradeFromVersion4};
  // The entry at index n - 1 leads from version n to n + 1. A file of version 3 thus runs steps[2]
  // and steps[3] and arrives at 5. A new version needs one more entry, or the loop would run past
  // the array.
  for (int step = fromVersion; step < kVersion; ++step) {
    ExecuteInTransaction(steps[step - 1]);
  }
  mDatabase.Execute(TString("PRAGMA user_version=5"));
}

// The result is the primary key of a row. The file name itself must hold no "/", since
// SplitFileIdentifier cuts at the first one.
TString TAudioPluginCache::MakeFileIdentifier(const TString& fileName,
                                              const TString& subPluginName) {
  return subPluginName.IsEmpty() ? fileName : fileName + u"/" + subPluginName;
}

void TAudioPluginCache::SplitFileIdentifier(const TString& fileIdentifier, TString& fileName,
                                            TString& subPluginName) {
  // For "shell.dll/Echo" the slash is at index 9, giving "shell.dll" and "Echo". Further slashes
  // stay in the sub-plug-in name: "a/b/c" gives "a" and "b/c".
  const int slash = fileIdentifier.Find(TString(u"/"));
  if (slash < 0) {
    fileName = fileIdentifier;
    subPluginName = TString();
    return;
  }
  fileName = fileIdentifier.SubString(0, slash);
  subPluginName = fileIdentifier.SubString(slash + 1);
}

// Expects a statement whose Step has just delivered a row. Columns count from 0 in table order;
// column 0, the file identifier, is left to the caller, who knows or splits the names.
void TAudioPluginCache::ReadRow(TSqliteStatement& statement, TAudioPluginCacheEntry& entry) {
  entry.mDocumentIdentifier = statement.ColumnText(1);
  entry.mDescription.mLocalFilePath = statement.ColumnText(2);
  entry.mDescription.mIsBridged = statement.ColumnBool(3);
  entry.mDescription.mPresetPath = TextFolder(statement.ColumnText(4));
  entry.mDescription.mBankPath = TextFolder(statement.ColumnText(5));
  TAudioPluginOptions& options = entry.mOptions;
  options.mIsSynth = statement.ColumnBool(6);
  options.mIsVisible = statement.ColumnBool(7);
  options.mIsFavorite = statement.ColumnBool(8);
  options.mDisplayName = statement.ColumnText(9);
  options.mShortDisplayName = statement.ColumnText(10);
  options.mFavoriteDisplayName = statement.ColumnText(11);
  options.mNeedsStaticProcessingBuffer = statement.ColumnBool(12);
  options.mEnableAutoSuspending = statement.ColumnBool(13);
  options.mSupportsMultiProcessors = statement.ColumnBool(14);
  // Ends the SELECT, which would otherwise stay active and hold its read on the database. After
  // this no column may be read any more.
  statement.Reset();
}

bool TAudioPluginCache::FindByFileIdentifier(const TString& fileName, const TString& subPluginName,
                                             TAudioPluginCacheEntry& entry) {
  if (!IsOpen()) {
    return false;
  }
  TSqliteStatement& statement =
      Prepared(mpFindByFile,
               "SELECT * FROM CachedPlugins WHERE FileIdentifier MATCH :FileIdentifier LIMIT 1;");
  // MATCH calls the registered function, so the comparison follows mExactMatch and not the key's
  // own collation.
  statement.BindText(1, MakeFileIdentifier(fileName, subPluginName));
  if (!statement.Step()) {
    return false;
  }
  // The caller's spelling goes into the entry, not the stored one: without case, a search for
  // "echo.dll" that finds "Echo.dll" still reports "echo.dll".
  entry.mFileName = fileName;
  entry.mSubPluginName = subPluginName;
  ReadRow(statement, entry);
  return true;
}

bool TAudioPluginCache::FindByDocumentIdentifier(const TString& documentIdentifier,
                                                 TAudioPluginCacheEntry& entry) {
  if (!IsOpen()) {
    return false;
  }
  TSqliteStatement& statement =
      Prepared(mpFindByDocument,
               "SELECT * FROM CachedPlugins WHERE DocumentIdentifier MATCH :DocumentIdentifier "
               "LIMIT 1;");
  statement.BindText(1, documentIdentifier);
  if (!statement.Step()) {
    return false;
  }
  // Must come before ReadRow, whose Reset ends access to column 0.
  SplitFileIdentifier(statement.ColumnText(0), entry.mFileName, entry.mSubPluginName);
  ReadRow(statement, entry);
  return true;
}

// A plain INSERT: a file identifier that is already in the table violates the primary key, so the
// write fails and mModified stays as it was. Existing rows are changed through the two update
// methods instead.
void TAudioPluginCache::AddPlugin(const TAudioPluginCacheEntry& entry) {
  if (!IsOpen()) {
    return;
  }
  TSqliteStatement& statement = Prepared(
      mpInsert,
      "INSERT INTO CachedPlugins "
      "VALUES(:FileIdentifier,:DocumentIdentifier,:LocalFilePath,:IsBridged,:PresetPath,:BankPath,"
      ":IsSynth,:IsVisible,:IsFavorite,:DisplayName,:ShortDisplayName,:FavoriteDisplayName,"
      ":NeedsStaticProcessingBuffer,:EnableAutoSuspending,:SupportsMultiProcessors);");
  const TAudioPluginDescription& description = entry.mDescription;
  const TAudioPluginOptions& options = entry.mOptions;
  // Parameters count from 1 but result columns from 0, so each number here is one higher than in
  // ReadRow: the favorite name is bound as 12 and read as 11.
  statement.BindText(1, MakeFileIdentifier(entry.mFileName, entry.mSubPluginName));
  statement.BindText(2, entry.mDocumentIdentifier);
  statement.BindText(3, description.mLocalFilePath);
  statement.BindBool(4, description.mIsBridged);
  statement.BindText(5, FolderText(description.mPresetPath));
  statement.BindText(6, FolderText(description.mBankPath));
  statement.BindBool(7, options.mIsSynth);
  statement.BindBool(8, options.mIsVisible);
  statement.BindBool(9, options.mIsFavorite);
  statement.BindText(10, options.mDisplayName);
  statement.BindText(11, options.mShortDisplayName);
  statement.BindText(12, options.mFavoriteDisplayName);
  statement.BindBool(13, options.mNeedsStaticProcessingBuffer);
  statement.BindBool(14, options.mEnableAutoSuspending);
  statement.BindBool(15, options.mSupportsMultiProcessors);
  ExecuteWrite(statement);
  mModified = true;
}

// Named parameters are numbered by their first appearance in the text, so the identifier in the
// WHERE clause comes last, as 10. There is no LIMIT: the options go to every row with a matching
// document identifier, and no match is no error.
void TAudioPluginCache::UpdatePluginOptions(const TAudioPluginCacheEntry& entry) {
  if (!IsOpen()) {
    return;
  }
  TSqliteStatement& statement = Prepared(
      mpUpdateOptions,
      "UPDATE CachedPlugins SET "
      "IsSynth=:IsSynth,IsVisible=:IsVisible,IsFavorite=:IsFavorite,DisplayName=:DisplayName,"
      "ShortDisplayName=:ShortDisplayName,FavoriteDisplayName=:FavoriteDisplayName,"
      "NeedsStaticProcessingBuffer=:NeedsStaticProcessingBuffer,EnableAutoSuspending=:"
      "EnableAutoSuspending,SupportsMultiProcessors=:SupportsMultiProcessors WHERE "
      "DocumentIdentifier MATCH :DocumentIdentifier;");
  const TAudioPluginOptions& options = entry.mOptions;
  statement.BindBool(1, options.mIsSynth);
  statement.BindBool(2, options.mIsVisible);
  statement.BindBool(3, options.mIsFavorite);
  statement.BindText(4, options.mDisplayName);
  statement.BindText(5, options.mShortDisplayName);
  statement.BindText(6, options.mFavoriteDisplayName);
  statement.BindBool(7, options.mNeedsStaticProcessingBuffer);
  statement.BindBool(8, options.mEnableAutoSuspending);
  statement.BindBool(9, options.mSupportsMultiProcessors);
  statement.BindText(10, entry.mDocumentIdentifier);
  ExecuteWrite(statement);
  mModified = true;
}

void TAudioPluginCache::UpdatePluginLocation(const TAudioPluginCacheEntry& entry) {
  if (!IsOpen()) {
    return;
  }
  TSqliteStatement& statement =
      Prepared(mpUpdateLocation,
               "UPDATE CachedPlugins SET "
               "LocalFilePath=:LocalFilePath,IsBridged=:IsBridged,PresetPath=:PresetPath,"
               "BankPath=:BankPath WHERE FileIdentifier MATCH :FileIdentifier;");
  const TAudioPluginDescription& description = entry.mDescription;
  statement.BindText(1, description.mLocalFilePath);
  statement.BindBool(2, description.mIsBridged);
  statement.BindText(3, FolderText(description.mPresetPath));
  statement.BindText(4, FolderText(description.mBankPath));
  statement.BindText(5, MakeFileIdentifier(entry.mFileName, entry.mSubPluginName));
  ExecuteWrite(statement);
}

// The database is closed while its file is copied, then the copy is opened as a cache of its own,
// cleaned and closed again by its destructor before this one reopens.
void TAudioPluginCache::ExportCleanedCopy(const TString& target) {
  if (!IsOpen()) {
    return;
  }
  try {
    FinalizeStatements();
    mDatabase.Close();
    if (CopyFileOrDirectory(mPath, target)) {
      // Opening the copy runs the usual version check and registers match() on its own connection;
      // this cache's statements and connection are not involved.
      TAudioPluginCache copy(target, mExactMatch);
      if (copy.IsOpen()) {
        copy.ExecuteInTransaction(
            {"UPDATE CachedPlugins SET "
             "LocalFilePath='',IsBridged='0',PresetPath='',BankPath='',IsVisible=1,IsFavorite=0;"});
      }
      mModified = false;
    }
    // The new connection needs match() registered again; the statements follow by themselves, as
    // their slots are empty. If the file cannot be opened, the cache stays closed and its methods
    // do nothing.
    if (mDatabase.TryOpen(mPath)) {
      RegisterMatch();
    }
  } catch (const TReadableException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
  }
}

// ---- the failed-plug-in cache

TFailedAudioPluginCache::TFailedAudioPluginCache(const TString& path, bool exactMatch)
    : TPluginCacheDatabase(exactMatch) {
  Open(path,
       {u"Failed to open the failed plugin cache database '%s'. Will try to create a new one...",
        kErrorMessage,
        u"Failed to load the failed plugin database '%s'. The database was saved with an "
        u"incompatible, newer version of $MProductString! Will try to recreate the database "
        u"now..."},
       kVersion);
}

TFailedAudioPluginCache::~TFailedAudioPluginCache() {
  FinalizeStatements();
  mDatabase.Close();
}

void TFailedAudioPluginCache::FinalizeStatements() {
  mpFind.reset();
  mpInsert.reset();
}

// Version 1 is the first layout, so the inherited Upgrade has nothing to do and is empty in this
// class.
void TFailedAudioPluginCache::CreateTables() {
  ExecuteInTransaction(
      {"CREATE TABLE CachedFailedPlugins(LocalFilePath TEXT PRIMARY KEY "
       "ASC,CausedCrash BOOL)",
       "PRAGMA user_version=1"});
}

// The presence of a row is enough; the CausedCrash column is not looked at, so plug-ins that
// merely failed count as well.
bool TFailedAudioPluginCache::Contains(const TString& key) {
  if (!IsOpen()) {
    return false;
  }
  TSqliteStatement& statement = Prepared(
      mpFind,
      "SELECT * FROM CachedFailedPlugins WHERE LocalFilePath MATCH :LocalFilePath LIMIT 1;");
  statement.BindText(1, key);
  if (!statement.Step()) {
    return false;
  }
  statement.Reset();
  return true;
}

void TFailedAudioPluginCache::AddFailedPlugin(const TString& key, bool causedCrash) {
  if (!IsOpen()) {
    return;
  }
  // REPLACE goes by the primary key, which SQLite compares byte for byte, while Contains goes by
  // match(). Without case, two spellings of a path can thus have a row each, and Contains finds
  // either.
  TSqliteStatement& statement = Prepared(
      mpInsert, "INSERT OR REPLACE INTO CachedFailedPlugins VALUES(:LocalFilePath, :CausedCrash);");
  statement.BindText(1, key);
  statement.BindBool(2, causedCrash);
  ExecuteWrite(statement);
}

}  // namespace velmora
