/*
 * Runs the SQLite wrapper against real database files: statements, error texts, transactions, the
 * match callback and the lifetime of connections. The fixture opens a database with one table, and
 * the tests prepare statements on that connection or open further ones. Statements depend on the
 * connection they were prepared on, so the order in which the two are released matters, and two
 * tests cover the unusual orders. Errors are mostly compared as whole texts, which fixes the file
 * name, SQLite's message and the result code in them.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "foundation/files/Directory.h"
#include "foundation/formats/Database.h"
#include "foundation/text/Exceptions.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"
#include "support/ThrownText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

using VelmoraTest::ThrownText;

class DatabaseTest : public ::testing::Test {
 protected:
  // Passing true makes a failed open throw, so no test body runs on a closed database. UNIQUE on
  // the name gives the error and transaction tests a constraint to break.
  void SetUp() override {
    mPath = VelmoraTest::CurrentTestFolder("db-") + "cache.db";
    mDatabase.Open(Text(mPath), true);
    mDatabase.Execute(u"CREATE TABLE items (name TEXT UNIQUE, flag INTEGER, size INTEGER)");
  }

  // Doubles as a check that the table exists and the connection works, as the query throws
  // otherwise.
  int Count() { return mDatabase.ExecuteScalarInt(u"SELECT COUNT(*) FROM items"); }

  std::string mPath;
  TSqliteDatabase mDatabase;
};

TEST_F(DatabaseTest, PreparesBindsStepsAndReadsColumns) {
  {
    // The size is fixed at 7, while the two parameters are bound again for each row. Only the
    // middle row gets a false flag.
    TSqliteStatement insert(mDatabase, u"INSERT INTO items (name, flag, size) VALUES (?1, ?2, 7)");
    const char16_t* names[] = {u"Bass", u"Kl\u00e4nge \u266b", u""};
    for (int i = 0; i < 3; ++i) {
      insert.BindText(1, TString(names[i]));
      insert.BindBool(2, i != 1);
      // Running the statement must also reset it, because SQLite refuses new bindings on one that
      // is still in progress.
      insert.ExecuteNoResult();
    }
  }
  // Ordering by rowid returns the rows as they were inserted, which the checks below depend on.
  TSqliteStatement select(mDatabase, "SELECT name, flag, size FROM items ORDER BY rowid");
  ASSERT_TRUE(select.Step());
  EXPECT_EQ(select.ColumnText(0), TString(u"Bass"));
  EXPECT_TRUE(select.ColumnBool(1));
  ASSERT_TRUE(select.Step());
  EXPECT_EQ(select.ColumnText(0), TString(u"Kl\u00e4nge \u266b"));
  EXPECT_FALSE(select.ColumnBool(1));
  ASSERT_TRUE(select.Step());
  EXPECT_EQ(select.ColumnText(0), TString());
  EXPECT_FALSE(select.Step());
  // Done resets the statement, so it runs again from the start.
  ASSERT_TRUE(select.Step());
  EXPECT_EQ(select.ColumnText(0), TString(u"Bass"));

  EXPECT_EQ(mDatabase.ExecuteScalarInt(u"SELECT size FROM items WHERE name = 'Bass'"), 7);
  // SQLite hands out a null pointer for the text of a NULL column; the wrapper has to turn that
  // into an empty text.
  TSqliteStatement nullText(mDatabase, u"SELECT NULL");
  ASSERT_TRUE(nullText.Step());
  EXPECT_EQ(nullText.ColumnText(0), TString());
}

TEST_F(DatabaseTest, ErrorsCarryTheFileMessageAndCode) {
  const std::string file = "Database Error (File: '" + mPath + "'): ";
  EXPECT_EQ(ThrownText([&] { mDatabase.Execute(u"SELEC nonsense"); }),
            file + "'near \"SELEC\": syntax error' (Code:1)");
  EXPECT_EQ(ThrownText([&] { TSqliteStatement(mDatabase, u"SELECT * FROM missing"); }),
            file + "'no such table: missing' (Code:1)");
  // The table is still empty here, so there is no first row to take a number from. This test must
  // run before the insert below.
  EXPECT_EQ(ThrownText([&] { mDatabase.ExecuteScalarInt(u"SELECT size FROM items"); }),
            "Database Error: ExecuteScalarInt - Query didn't return any results.");
  EXPECT_EQ(ThrownText([&] { mDatabase.CheckResult(SQLITE_OK); }), "");

  // With one row present, a SELECT breaks the rule that ExecuteNoResult accepts only statements
  // that yield no rows.
  mDatabase.Execute(u"INSERT INTO items VALUES ('a', 1, 1)");
  TSqliteStatement select(mDatabase, u"SELECT * FROM items");
  EXPECT_EQ(ThrownText([&] { select.ExecuteNoResult(); }),
            "Database Error (File: " + mPath + "): 'Expected no result entries'");

  // A failing step resets the statement before throwing, so it can run again.
  TSqliteStatement insert(mDatabase, u"INSERT INTO items (name) VALUES (?1)");
  insert.BindText(1, TString(u"a"));
  EXPECT_EQ(ThrownText([&] { insert.Step(); }),
            file + "'UNIQUE constraint failed: items.name' (Code:19)");
  insert.BindText(1, TString(u"b"));
  EXPECT_FALSE(insert.Step());
  // The rows are the first 'a' and the 'b' from the retry; the rejected duplicate added nothing.
  EXPECT_EQ(Count(), 2);

  // The statement has one parameter, so index 5 is out of range. Only the fact that it throws is
  // fixed, not the text.
  EXPECT_NE(ThrownText([&] { insert.BindText(5, TString(u"x")); }), "");
}

TEST_F(DatabaseTest, TransactionsCommitOrRollBack) {
  {
    TSqliteTransaction transaction(mDatabase);
    mDatabase.Execute(u"INSERT INTO items VALUES ('kept', 1, 1)");
    transaction.Commit();
  }
  EXPECT_EQ(Count(), 1);
  {
    // Leaving the block without Commit rolls back, so the count stays at 1.
    TSqliteTransaction transaction(mDatabase);
    mDatabase.Execute(u"INSERT INTO items VALUES ('dropped', 1, 1)");
  }
  EXPECT_EQ(Count(), 1);

  // The typical use: an exception on the way leaves the transaction
  // uncommitted and its guard rolls back.
  TSqliteStatement insert(mDatabase, u"INSERT INTO items (name) VALUES (?1)");
  // 'first' goes in, then 'kept' collides with the row committed above and throws. Unwinding
  // destroys the guard, which takes 'first' out again: the count is 1, not 2.
  EXPECT_NE(ThrownText([&] {
              TSqliteTransaction transaction(mDatabase);
              insert.BindText(1, TString(u"first"));
              insert.ExecuteNoResult();
              insert.BindText(1, TString(u"kept"));
              insert.ExecuteNoResult();
              transaction.Commit();
            }),
            "");
  EXPECT_EQ(Count(), 1);

  // A guard whose rollback fails (no transaction open any more) does not
  // throw from its destructor.
  EXPECT_EQ(ThrownText([&] {
              TSqliteTransaction transaction(mDatabase);
              // Ends the transaction behind the guard's back, so its rollback has nothing to undo
              // and fails. An exception leaving a destructor would normally end the program.
              mDatabase.Execute(u"COMMIT TRANSACTION");
            }),
            "");
}

// Globals, because the callback is a free function with no object to record into. They hold the
// arguments of the latest call only.
bool gMatchCalled = false;
std::string gFirst, gSecond;

bool MatchPrefix(const char16_t* first, const char16_t* second) {
  gMatchCalled = true;
  gFirst = Utf8(TString(first));
  gSecond = Utf8(TString(second));
  return TString(first).StartsWith(TString(second));
}

TEST_F(DatabaseTest, MatchFunctionCallsTheCallbackInArgumentOrder) {
  EXPECT_EQ(mDatabase.RegisterMatchFunction(MatchPrefix), SQLITE_OK);
  mDatabase.Execute(u"INSERT INTO items (name) VALUES ('Grand Piano'), ('Organ'), ('Grand Harp')");
  // Two of the three names start with "Grand". Which row is visited last does not matter, since
  // the second argument is the same for each.
  EXPECT_EQ(mDatabase.ExecuteScalarInt(u"SELECT COUNT(*) FROM items WHERE match(name, 'Grand')"), 2);
  EXPECT_EQ(gSecond, "Grand");
  EXPECT_EQ(mDatabase.ExecuteScalarInt(u"SELECT match('Organ', 'Or')"), 1);
  EXPECT_EQ(gFirst, "Organ");
  EXPECT_EQ(gSecond, "Or");
  // SQL's "x MATCH y" is match(y, x).
  EXPECT_EQ(mDatabase.ExecuteScalarInt(u"SELECT 'Or' MATCH 'Organ'"), 1);
  EXPECT_EQ(gFirst, "Organ");
  // NULL arrives as the empty text.
  gMatchCalled = false;
  EXPECT_EQ(mDatabase.ExecuteScalarInt(u"SELECT match(NULL, 'x')"), 0);
  EXPECT_TRUE(gMatchCalled);
  EXPECT_EQ(gFirst, "");
}

TEST_F(DatabaseTest, DataSurvivesReopening) {
  // Runs outside a transaction, so SQLite commits it at once and closing has nothing left to save.
  mDatabase.Execute(u"INSERT INTO items VALUES ('x', 0, 3)");
  mDatabase.Close();
  EXPECT_FALSE(mDatabase.IsOpen());
  EXPECT_EQ(mDatabase.FileName(), TString());
  mDatabase.Close();  // closing twice does nothing

  TSqliteDatabase reopened(Text(mPath));
  EXPECT_EQ(reopened.ExecuteScalarInt(u"SELECT size FROM items"), 3);
}

TEST_F(DatabaseTest, DestroyingWithPreparedStatementsDoesNotThrow) {
  // Heap objects let the connection go before its statement. As locals they would be destroyed in
  // reverse order, statement first.
  auto* database = new TSqliteDatabase(Text(mPath));
  auto* statement = new TSqliteStatement(*database, u"SELECT * FROM items");
  EXPECT_NO_THROW(delete database);
  delete statement;  // finalising afterwards releases the connection
}

TEST_F(DatabaseTest, CloseWithPreparedStatementsThrowsAndKeepsTheConnection) {
  TSqliteStatement statement(mDatabase, u"SELECT * FROM items");
  // Unlike the destructor, an explicit Close reports the open statement: code 5 is SQLITE_BUSY.
  // The connection must stay usable, which the count at the end proves.
  const std::string message = ThrownText([&] { mDatabase.Close(); });
  EXPECT_NE(message.find("(Code:5)"), std::string::npos) << message;
  EXPECT_TRUE(mDatabase.IsOpen());
  EXPECT_EQ(Count(), 0);
}

TEST(DatabaseOpenTest, FailuresAreReportedAsTheCallerAsks) {
  const std::string folder = VelmoraTest::MakeTempFolder("db-open");
  // SQLite creates a missing file but not missing folders, so this path cannot be opened.
  const TString missing = Text(folder + "/no/such/folder/x.db");

  TSqliteDatabase database;
  // One failure, seen in four ways: TryOpen returns false, Open returns the code or throws
  // depending on its flag, and the constructor throws.
  EXPECT_FALSE(database.TryOpen(missing));
  EXPECT_FALSE(database.IsOpen());
  EXPECT_EQ(database.Open(missing, false), SQLITE_CANTOPEN);
  EXPECT_EQ(ThrownText([&] { database.Open(missing, true); }),
            "Database Error (File: '" + folder +
                "/no/such/folder/x.db'): 'unable to open database file' (Code:14)");
  // 16 is the length of "Database Error (", so only the start of the message is compared.
  EXPECT_EQ(ThrownText([&] { TSqliteDatabase constructed(missing); }).substr(0, 16),
            "Database Error (");

  EXPECT_TRUE(database.TryOpen(Text(folder + "/ok.db")));
  EXPECT_TRUE(database.IsOpen());
  // Opening again replaces the connection (the leak checker sees the old one go).
  EXPECT_TRUE(database.TryOpen(Text(folder + "/other.db")));
  EXPECT_EQ(database.FileName(), Text(folder + "/other.db"));
}

TEST(DatabaseOpenTest, AClosedConnectionRefusesWork) {
  TSqliteDatabase closed;
  EXPECT_EQ(ThrownText([&] { closed.Execute(u"SELECT 1"); }),
            "Database Error (File: ''): 'The database is not open.' (Code:21)");
  EXPECT_NE(ThrownText([&] { TSqliteStatement(closed, u"SELECT 1"); }), "");
  // Registration answers with a result code even on a closed connection, where the calls above
  // throw.
  EXPECT_NE(closed.RegisterMatchFunction(nullptr), SQLITE_OK);
}

// Reads SQLite's folder for temporary files.
std::string TemporaryFolderOf(TSqliteDatabase& database) {
  TSqliteStatement pragma(database, u"PRAGMA temp_store_directory");
  return pragma.Step() ? Utf8(pragma.ColumnText(0)) : std::string();
}

TEST(DatabaseOpenTest, UsesTheProgramsTemporaryFolder) {
  const std::string folder = VelmoraTest::MakeTempFolder("db-temp");
  TSqliteDatabase database(Text(folder + "/t.db"));
  EXPECT_EQ(TemporaryFolderOf(database), Utf8(TDirectory::Temp().Path()));
}

TEST_F(DatabaseTest, QuotesInTheTemporaryFolderCannotRunStatements) {
  const std::string parent = VelmoraTest::MakeTempFolder("db-quotes");
  const char* names[] = {"it's", "say \"hi\"", "x'; DROP TABLE items; --", "a\"; DROP TABLE items; --"};
  for (const char* name : names) {
    const std::string folder = parent + "/" + name;
    // The folder has to exist, because SQLite rejects a temporary folder it cannot write to.
    ASSERT_TRUE(std::filesystem::create_directory(folder)) << folder;
    mDatabase.UseTemporaryFolder(Text(folder));
    // Reading back the exact name shows that quotes are escaped, not removed.
    EXPECT_EQ(TemporaryFolderOf(mDatabase), folder);
    EXPECT_EQ(Count(), 0);  // the table is still there
  }
  // A folder SQLite cannot use is ignored.
  mDatabase.UseTemporaryFolder(Text(parent + "/missing"));
  EXPECT_EQ(Count(), 0);
}

}  // namespace

}  // namespace velmora
