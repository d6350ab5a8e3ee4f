#pragma once

#include "foundation/text/String.h"

struct sqlite3;
struct sqlite3_stmt;

namespace velmora {


// A thin layer over SQLite. Every failing call raises TReadableException
// with a text that names the database file, SQLite's message and the code.

// Answers the SQL function match(a, b): both arguments as UTF-16 texts
// (never null; an SQL NULL arrives as the empty text).
using TSqliteMatchFunction = bool (*)(const char16_t* first, const char16_t* second);

class TSqliteDatabase {
 public:
  // A closed connection; a non-empty name is opened at once (throwing).
  explicit TSqliteDatabase(const TString& fileName = TString());
  // Closes without throwing, also while statements are still prepared (the
  // connection then goes away with its last statement).
  ~TSqliteDatabase();

  TSqliteDatabase(const TSqliteDatabase&) = delete;
  TSqliteDatabase& operator=(const TSqliteDatabase&) = delete;

  bool IsOpen() const { return mpHandle != nullptr; }
  const TString& FileName() const { return mFileName; }
  sqlite3* Handle() const { return mpHandle; }

  // Opens the file; false (no exception) when that fails.
  bool TryOpen(const TString& fileName);
  // Opens the file and keeps its name. Returns SQLite's result code, or
  // throws when asked to.
  int Open(const TString& fileName, bool throwOnError);
  void Close();

  // Runs one or more statements that return no rows.
  void Execute(const TString& sql);
  // The integer in the first column of the first row.
  int ExecuteScalarInt(const TString& sql);

  // Registers match(a, b), also used by the SQL operator MATCH. Returns
  // SQLite's result code unchecked.
  int RegisterMatchFunction(TSqliteMatchFunction callback);

  // Points SQLite's temporary files at the folder (Open passes the
  // program's temporary folder). The path is quoted by SQLite itself, so no
  // character in it can change the statement; a folder SQLite cannot use
  // is ignored.
  void UseTemporaryFolder(const TString& folder);

  // Throws for any code other than 0, with SQLite's current message.
  void CheckResult(int resultCode) const;
  // The same with the given message.
  void CheckExecResult(int resultCode, const TString& message) const;
  // Throws the database error (code 21) when no connection is open.
  void CheckOpen() const;

 private:
  // Closes without throwing; see the destructor.
  void CloseQuietly();

  sqlite3* mpHandle = nullptr;
  TString mFileName;
  // SQLite's user data of match(): lives as long as the connection.
  TSqliteMatchFunction mMatchFunction = nullptr;
};

class TSqliteStatement {
 public:
  TSqliteStatement(TSqliteDatabase& database, const TString& sql);
  // The same from UTF-8 text.
  TSqliteStatement(TSqliteDatabase& database, const char* sqlUtf8);
  ~TSqliteStatement();

  TSqliteStatement(const TSqliteStatement&) = delete;
  TSqliteStatement& operator=(const TSqliteStatement&) = delete;

  // Parameter indices start at 1.
  void BindBool(int index, bool value);
  void BindText(int index, const TString& text);

  // True when a row is ready; false (statement reset) when done.
  bool Step();
  // Runs a statement that must produce no row.
  void ExecuteNoResult();
  void Reset();

  // Column indices start at 0.
  bool ColumnBool(int column) const;
  int ColumnInt0() const;
  TString ColumnText(int column) const;

 private:
  // Resets after a step that was not a row and checks both results.
  bool FinishStep(int stepResult);

  TSqliteDatabase* mpDatabase;
  sqlite3_stmt* mpStatement = nullptr;
};

// Begins a transaction; rolls it back when destroyed without Commit.
class TSqliteTransaction {
 public:
  explicit TSqliteTransaction(TSqliteDatabase& database);
  ~TSqliteTransaction();

  TSqliteTransaction(const TSqliteTransaction&) = delete;
  TSqliteTransaction& operator=(const TSqliteTransaction&) = delete;

  void Commit();

 private:
  TSqliteDatabase* mpDatabase;
  bool mCommitted = false;
};

}  // namespace velmora
