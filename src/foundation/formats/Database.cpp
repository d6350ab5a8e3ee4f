/*
 * Wraps an SQLite connection, its prepared statements and its transactions, and turns SQLite's
 * result codes into TReadableException. Statements and transactions keep a pointer to the database
 * object and report their errors through its CheckResult or Execute, so it must outlive their use.
 * CheckResult asks the connection for its current message, so it has to follow the failing call
 * directly. Destructors don't throw: a statement is finalised, an uncommitted transaction is
 * rolled back and the connection is closed.
 */
#include "foundation/formats/Database.h"

#include <sqlite3.h>

#include "foundation/files/Directory.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"

namespace velmora {

namespace {

// SQLite hands out a null pointer for an SQL NULL, so a NULL column and an empty one both give the
// empty text.
TString Utf16Text(const void* units) {
  return units ? TString(static_cast<const char16_t*>(units)) : TString();
}

// For example: Database Error (File: 'a.db'): 'no such table: t' (Code:1).
TString ErrorText(const TString& fileName, const TString& message, int resultCode) {
  return TString::Format(u"Database Error (File: '%s'): '%s' (Code:%s)", fileName, message,
                         IntToString(resultCode));
}

void MatchFunction(sqlite3_context* context, int argumentCount, sqlite3_value** arguments) {
  // The user data is the address of the database's mMatchFunction, so the callback is looked up at
  // each call.
  const auto callback = *static_cast<const TSqliteMatchFunction*>(sqlite3_user_data(context));
  const void* first = sqlite3_value_text16(arguments[0]);
  const void* second = sqlite3_value_text16(arguments[1]);
  const bool matches = callback(first ? static_cast<const char16_t*>(first) : u"",
                                second ? static_cast<const char16_t*>(second) : u"");
  sqlite3_result_int(context, matches ? 1 : 0);
}

}  // namespace

// ---- TSqliteDatabase

TSqliteDatabase::TSqliteDatabase(const TString& fileName) {
  if (!fileName.IsEmpty()) Open(fileName, true);
}

TSqliteDatabase::~TSqliteDatabase() { CloseQuietly(); }

void TSqliteDatabase::CloseQuietly() {
  if (!mpHandle) return;
  if (sqlite3_close(mpHandle) != SQLITE_OK) {
    // Statements are still prepared: stop what runs and let the connection
    // close itself once the last statement is finalised, instead of
    // leaking it.
    sqlite3_interrupt(mpHandle);
    sqlite3_close_v2(mpHandle);
  }
  mpHandle = nullptr;
}

bool TSqliteDatabase::TryOpen(const TString& fileName) { return Open(fileName, false) == SQLITE_OK; }

int TSqliteDatabase::Open(const TString& fileName, bool throwOnError) {
  CloseQuietly();  // reopening must not leak the previous connection
  // Set before the attempt, so that a failure message names this file; the name stays even when
  // the open fails.
  mFileName = fileName;
  sqlite3* handle = nullptr;
  const int result = sqlite3_open16(mFileName.Chars(), &handle);
  if (result != SQLITE_OK) {
    // The failed connection only serves to carry the error message.
    const TString message = handle ? Utf16Text(sqlite3_errmsg16(handle))
                                   : TString().FromMultiByte(sqlite3_errstr(result));
    // The message has to be taken before this, as its buffer belongs to the connection. Closing a
    // null handle does nothing.
    sqlite3_close(handle);
    mpHandle = nullptr;
    if (throwOnError) CheckExecResult(result, message);
    return result;
  }
  mpHandle = handle;
  // Needs mpHandle, so it comes after the assignment above.
  UseTemporaryFolder(TDirectory::Temp().Path());
  return SQLITE_OK;
}

void TSqliteDatabase::UseTemporaryFolder(const TString& folder) {
  // %Q quotes the text as one SQL string literal, whatever it holds.
  char* sql = sqlite3_mprintf("PRAGMA temp_store_directory=%Q", folder.CString(kStringEncodingUtf8));
  // Null means that SQLite ran out of memory; the setting is then left alone.
  if (!sql) return;
  const int result = sqlite3_exec(mpHandle, sql, nullptr, nullptr, nullptr);
  sqlite3_free(sql);
  // A folder SQLite cannot use never fails the open.
  (void)result;
}

void TSqliteDatabase::Close() {
  if (!mpHandle) return;
  // When statements are still prepared the connection stays open (and is
  // closed by the destructor), so a failed close loses nothing.
  CheckResult(sqlite3_close(mpHandle));
  // Cleared only after the check: CheckResult reads the message from this handle, and after a
  // failed close the connection must stay reachable.
  mpHandle = nullptr;
  mFileName.Clear();
}

void TSqliteDatabase::CheckOpen() const {
  // SQLite's own handling of a null connection is undefined.
  if (!mpHandle) CheckExecResult(SQLITE_MISUSE, TString(u"The database is not open."));
}

void TSqliteDatabase::Execute(const TString& sql) {
  CheckOpen();
  char* errorMessage = nullptr;
  const int result =
      sqlite3_exec(mpHandle, sql.CString(kStringEncodingUtf8), nullptr, nullptr, &errorMessage);
  TString message;
  if (errorMessage) {
    // SQLite allocated this text. It is taken over and freed before the check below, which may
    // throw and would otherwise leak it.
    message.FromMultiByte(errorMessage, kStringEncodingUtf8);
    sqlite3_free(errorMessage);
  }
  CheckExecResult(result, message);
}

int TSqliteDatabase::ExecuteScalarInt(const TString& sql) {
  TSqliteStatement statement(*this, sql);
  if (!statement.Step()) {
    throw TReadableException(
        TString::Format(u"Database Error: ExecuteScalarInt - Query didn't return any results."));
  }
  // Read before the reset, which ends the row. Further rows are ignored, and an SQL NULL gives 0.
  const int value = statement.ColumnInt0();
  statement.Reset();
  return value;
}

int TSqliteDatabase::RegisterMatchFunction(TSqliteMatchFunction callback) {
  if (!mpHandle) return SQLITE_MISUSE;
  // SQLite gets the address of this member, not the callback itself. The registration belongs to
  // the connection, so it must be repeated after each Open.
  mMatchFunction = callback;
  return sqlite3_create_function(mpHandle, "match", 2, SQLITE_UTF16, &mMatchFunction,
                                 MatchFunction, nullptr, nullptr);
}

void TSqliteDatabase::CheckResult(int resultCode) const {
  // Everything but SQLITE_OK throws, even the codes for "row" and "done"; that is why step results
  // go through FinishStep first.
  if (resultCode == SQLITE_OK) return;
  const TString message =
      mpHandle ? Utf16Text(sqlite3_errmsg16(mpHandle)) : TString().FromMultiByte(sqlite3_errstr(resultCode));
  CheckExecResult(resultCode, message);
}

void TSqliteDatabase::CheckExecResult(int resultCode, const TString& message) const {
  if (resultCode == SQLITE_OK) return;
  throw TReadableException(ErrorText(mFileName, message, resultCode));
}

// ---- TSqliteStatement

TSqliteStatement::TSqliteStatement(TSqliteDatabase& database, const TString& sql)
    : mpDatabase(&database) {
  mpDatabase->CheckOpen();
  // When this throws, the destructor doesn't run, but nothing leaks: SQLite leaves the statement
  // null after a failed prepare. Only the first SQL statement of the text is compiled.
  mpDatabase->CheckResult(
      sqlite3_prepare16_v2(mpDatabase->Handle(), sql.Chars(), -1, &mpStatement, nullptr));
}

TSqliteStatement::TSqliteStatement(TSqliteDatabase& database, const char* sqlUtf8)
    : mpDatabase(&database) {
  mpDatabase->CheckOpen();
  mpDatabase->CheckResult(
      sqlite3_prepare_v2(mpDatabase->Handle(), sqlUtf8, -1, &mpStatement, nullptr));
}

TSqliteStatement::~TSqliteStatement() {
  if (mpStatement) sqlite3_finalize(mpStatement);
}

void TSqliteStatement::BindBool(int index, bool value) {
  mpDatabase->CheckResult(sqlite3_bind_int(mpStatement, index, value ? 1 : 0));
}

void TSqliteStatement::BindText(int index, const TString& text) {
  // The length counts bytes, so "abc" passes 6. SQLITE_TRANSIENT makes SQLite copy the text at
  // once, so it need not outlive this call.
  mpDatabase->CheckResult(sqlite3_bind_text16(mpStatement, index, text.Chars(),
                                              text.Length() * (int)sizeof(char16_t),
                                              SQLITE_TRANSIENT));
}

bool TSqliteStatement::FinishStep(int stepResult) {
  if (stepResult == SQLITE_DONE) {
    mpDatabase->CheckResult(sqlite3_reset(mpStatement));
    return false;
  }
  // Reset first so that the statement can be stepped again after the error.
  sqlite3_reset(mpStatement);
  // The reset keeps the step's error as the connection's current message, so this still reports
  // the real cause.
  mpDatabase->CheckResult(stepResult);
  return false;
}

bool TSqliteStatement::Step() {
  const int result = sqlite3_step(mpStatement);
  if (result == SQLITE_ROW) return true;
  // After the last row the statement is reset with its bindings kept, so another Step runs the
  // query again from the start.
  return FinishStep(result);
}

void TSqliteStatement::ExecuteNoResult() {
  const int result = sqlite3_step(mpStatement);
  if (result == SQLITE_ROW) {
    throw TReadableException(TString::Format(
        u"Database Error (File: %s): 'Expected no result entries'", mpDatabase->FileName()));
  }
  FinishStep(result);
}

void TSqliteStatement::Reset() { mpDatabase->CheckResult(sqlite3_reset(mpStatement)); }

bool TSqliteStatement::ColumnBool(int column) const {
  return sqlite3_column_int(mpStatement, column) != 0;
}

int TSqliteStatement::ColumnInt0() const { return sqlite3_column_int(mpStatement, 0); }

TString TSqliteStatement::ColumnText(int column) const {
  return Utf16Text(sqlite3_column_text16(mpStatement, column));
}

// ---- TSqliteTransaction

TSqliteTransaction::TSqliteTransaction(TSqliteDatabase& database) : mpDatabase(&database) {
  // SQLite refuses a BEGIN inside a transaction, so a connection can have one such object at a
  // time. If this throws, the destructor doesn't run and nothing is rolled back.
  mpDatabase->Execute(u"BEGIN TRANSACTION");
}

TSqliteTransaction::~TSqliteTransaction() {
  if (mCommitted) return;
  try {
    mpDatabase->Execute(u"ROLLBACK TRANSACTION");
  } catch (const TReadableException&) {
    // Already logged when made; a destructor must not throw, and this one
    // often runs while another exception is on its way.
  }
}

void TSqliteTransaction::Commit() {
  mpDatabase->Execute(u"COMMIT TRANSACTION");
  // Reached only when the commit succeeded; after a failed one the destructor still rolls back.
  mCommitted = true;
}

}  // namespace velmora
