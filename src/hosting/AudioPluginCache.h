#pragma once

#include <initializer_list>
#include <memory>
#include <span>

#include "foundation/formats/Database.h"
#include "foundation/system/Messages.h"
#include "hosting/api/AudioPluginCacheEntry.h"

namespace velmora {

// One SQLite file of the plug-in host: opened (created when missing) at
// construction, recreated when it is damaged or of a newer version, and
// kept closed when even that fails, in which case every find answers false
// and every write does nothing. Rows are compared through match(), exactly
// or without regard to case. Writes run in their own transaction and throw
// TReadableException. Each instance has its own connection.
class TPluginCacheDatabase {
 public:
  TPluginCacheDatabase(const TPluginCacheDatabase&) = delete;
  TPluginCacheDatabase& operator=(const TPluginCacheDatabase&) = delete;

  bool IsOpen() const { return mDatabase.IsOpen(); }
  const TString& Path() const { return mPath; }

 protected:
  // The texts of one kind of cache; "%s" is the file's path.
  struct TOpenTexts {
    const char16_t* mOpenFailed;
    TMessageKind mOpenFailedKind;
    const char16_t* mNewerVersion;
  };

  explicit TPluginCacheDatabase(bool exactMatch) : mExactMatch(exactMatch) {}
  virtual ~TPluginCacheDatabase();

  // Opens, recovers and brings the schema to `version`; never throws.
  void Open(const TString& path, const TOpenTexts& texts, int version);
  // A new database: the tables and the version, in one transaction.
  virtual void CreateTables() = 0;
  // From an older version to the current one.
  virtual void Upgrade(int fromVersion) = 0;
  virtual void FinalizeStatements() = 0;

  void RegisterMatch();
  // Prepared on first use, kept until finalised.
  TSqliteStatement& Prepared(std::unique_ptr<TSqliteStatement>& statement, const char* sql);
  // Runs the bound statement, which must give no row, in a transaction.
  void ExecuteWrite(TSqliteStatement& statement);
  void ExecuteInTransaction(std::initializer_list<const char*> statements);
  void ExecuteInTransaction(std::span<const char* const> statements);

  TSqliteDatabase mDatabase;
  TString mPath;
  bool mExactMatch;

 private:
  // Deletes the file and opens it anew; throws the recreation text.
  void Recreate();
};

// The plug-ins that earlier scans found, one row each.
class TAudioPluginCache : public TPluginCacheDatabase {
 public:
  static constexpr int kVersion = 5;

  TAudioPluginCache(const TString& path, bool exactMatch);
  ~TAudioPluginCache() override;

  // "file" or "file/sub-plug-in"; split again at the first "/".
  static TString MakeFileIdentifier(const TString& fileName, const TString& subPluginName);
  static void SplitFileIdentifier(const TString& fileIdentifier, TString& fileName,
                                  TString& subPluginName);

  // A found row fills the entry (the given names kept); else it is untouched.
  bool FindByFileIdentifier(const TString& fileName, const TString& subPluginName,
                            TAudioPluginCacheEntry& entry);
  bool FindByDocumentIdentifier(const TString& documentIdentifier, TAudioPluginCacheEntry& entry);
  void AddPlugin(const TAudioPluginCacheEntry& entry);
  // The options, by document identifier.
  void UpdatePluginOptions(const TAudioPluginCacheEntry& entry);
  // The location, by file identifier; leaves the modified flag alone.
  void UpdatePluginLocation(const TAudioPluginCacheEntry& entry);
  // A row was added or its options changed since the cache was opened or
  // last exported.
  bool IsModified() const { return mModified; }
  // A copy at the target without paths and user choices, as the first
  // cache of a new installation.
  void ExportCleanedCopy(const TString& target);

 private:
  void CreateTables() override;
  void Upgrade(int fromVersion) override;
  void FinalizeStatements() override;
  void ReadRow(TSqliteStatement& statement, TAudioPluginCacheEntry& entry);

  bool mModified = false;
  std::unique_ptr<TSqliteStatement> mpFindByFile;
  std::unique_ptr<TSqliteStatement> mpFindByDocument;
  std::unique_ptr<TSqliteStatement> mpInsert;
  std::unique_ptr<TSqliteStatement> mpUpdateOptions;
  std::unique_ptr<TSqliteStatement> mpUpdateLocation;
};

// The plug-in files and shell sub-plug-ins that failed or crashed, which
// scans never probe again.
class TFailedAudioPluginCache : public TPluginCacheDatabase {
 public:
  static constexpr int kVersion = 1;

  TFailedAudioPluginCache(const TString& path, bool exactMatch);
  ~TFailedAudioPluginCache() override;

  bool Contains(const TString& key);
  // Adds the key or replaces its row.
  void AddFailedPlugin(const TString& key, bool causedCrash);

 private:
  void CreateTables() override;
  void Upgrade(int) override {}
  void FinalizeStatements() override;

  std::unique_ptr<TSqliteStatement> mpFind;
  std::unique_ptr<TSqliteStatement> mpInsert;
};

}  // namespace velmora
