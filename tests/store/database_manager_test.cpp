/*
 * Exercises DatabaseManager on real SQLite files in a temporary folder, so that opening, schema
 * setup, transactions and locking are judged by what ends up in the file. Each test opens a
 * manager with schema groups, writes through execute and reads back through query or query_value.
 * Where a test is about reopening, the first manager lives in its own block, because it has to be
 * closed before the same file is opened again.
 */
#include "store/database_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

#include "temp_dir.h"

namespace tabrix::store {
namespace {

using testing::TempDir;

// The lambda keeps its own copy of the SQL because the group runs later, while a manager opens,
// when this function's parameters are gone.
SchemaGroup group(std::string name, std::string sql) {
  return SchemaGroup{name, [sql](DatabaseManager& db) { db.execute_script(sql); }};
}

TEST(DatabaseManager, RunsSchemaGroupsInOrderAndReopensUnchanged) {
  TempDir dir;
  std::vector<std::string> ran;
  const std::vector<SchemaGroup> groups = {
      {"first", [&](DatabaseManager& db) { ran.push_back("first"); db.execute_script("CREATE TABLE IF NOT EXISTS a (x TEXT)"); }},
      {"second", [&](DatabaseManager& db) {
         ran.push_back("second");
         // Depends on the first group's table.
         db.execute_script("CREATE INDEX IF NOT EXISTS idx_a ON a (x)");
       }},
  };
  {
    DatabaseManager db(dir / "r.sqlite", groups);
    db.execute("INSERT INTO a (x) VALUES (?)", {"kept"});
  }
  DatabaseManager again(dir / "r.sqlite", groups);
  // Groups run on every opening and not just on the first, which is why their SQL has to be
  // repeatable with IF NOT EXISTS.
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "first", "second"}));
  EXPECT_EQ(again.query_value("SELECT x FROM a").as_text(), "kept");
  // In WAL mode a second connection can read the last committed state while a write transaction is
  // open; the plain reader test below depends on it.
  EXPECT_EQ(again.query_value("PRAGMA journal_mode").as_text(), "wal");
}

TEST(DatabaseManager, RowsComeBackAsStoredByColumnName) {
  TempDir dir;
  DatabaseManager db(dir / "r.sqlite", {group("t", "CREATE TABLE t (i INTEGER, r REAL, s TEXT, n TEXT)")});
  // Bound values are never parsed as SQL, so the quote and the DROP TABLE are stored as ordinary
  // characters, and nullptr is stored as NULL.
  db.execute("INSERT INTO t VALUES (?, ?, ?, ?)", {42, 2.5, "text '; DROP TABLE t; --", nullptr});
  const auto rows = db.query("SELECT * FROM t WHERE s = ?", {"text '; DROP TABLE t; --"});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["i"], DbValue(42));
  EXPECT_EQ(rows[0]["r"], DbValue(2.5));
  EXPECT_EQ(rows[0]["s"].as_text(), "text '; DROP TABLE t; --");
  EXPECT_TRUE(rows[0]["n"].is_null());
  // An unknown column name reads as null instead of throwing, so a misspelt name looks just like a
  // stored NULL; columns() tells the two apart.
  EXPECT_TRUE(rows[0]["missing"].is_null());
  EXPECT_EQ(rows[0].columns(), (std::vector<std::string>{"i", "r", "s", "n"}));
}

TEST(DatabaseManager, FailedTransactionLeavesNothingAndPassesTheError) {
  TempDir dir;
  DatabaseManager db(dir / "r.sqlite", {group("t", "CREATE TABLE t (k TEXT UNIQUE)")});
  db.execute("INSERT INTO t VALUES ('a')");
  try {
    // When the second insert fails, 'b' is already in the table, so the rollback has to take it
    // out again, while 'a' was inserted before the transaction and stays.
    db.transaction([&] {
      db.execute("INSERT INTO t VALUES ('b')");
      db.execute("INSERT INTO t VALUES ('a')");  // violates the key half way
    });
    FAIL() << "expected a constraint error";
  } catch (const DatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find("UNIQUE constraint failed"), std::string::npos) << error.what();
  }
  EXPECT_EQ(db.query_value("SELECT group_concat(k) FROM t").as_text(), "a");

  // An inner failure caught by the outer operation undoes only the inner part.
  db.transaction([&] {
    db.execute("INSERT INTO t VALUES ('c')");
    try {
      db.transaction([&] {
        db.execute("INSERT INTO t VALUES ('d')");
        throw std::runtime_error("inner");
      });
    } catch (const std::runtime_error&) {
    }
  });
  // 'c' is committed with the outer transaction although 'd' was undone inside it. The ordered
  // subquery keeps the concatenated text from depending on the order of storage.
  EXPECT_EQ(db.query_value("SELECT group_concat(k) FROM (SELECT k FROM t ORDER BY k)").as_text(), "a,c");
}

TEST(DatabaseManager, ForeignOrDamagedFileFailsAtOpeningAndStaysUntouched) {
  TempDir dir;
  {
    // The manager must be closed before the file is read: in WAL mode the last connection to close
    // moves the logged pages into the main file.
    DatabaseManager good(dir / "damaged.sqlite", {group("t", "CREATE TABLE t (x)")});
  }
  std::string damaged = testing::read_file(dir / "damaged.sqlite");
  // An SQLite file begins with a 16-byte signature. The replacement is also 16 bytes long, so
  // everything behind it keeps its offset and only the signature is wrong.
  damaged.replace(0, 16, "not a database!!");
  std::ofstream(dir / "damaged.sqlite", std::ios::binary | std::ios::trunc) << damaged;
  std::ofstream(dir / "foreign.sqlite", std::ios::binary) << "id,name\n1,这不是数据库\n";

  for (const char* name : {"damaged.sqlite", "foreign.sqlite"}) {
    const auto path = dir / name;
    const std::string before = testing::read_file(path);
    try {
      DatabaseManager db(path, {group("t", "CREATE TABLE IF NOT EXISTS t (x)")});
      ADD_FAILURE() << name << " opened";
    } catch (const DatabaseError& error) {
      EXPECT_STREQ(error.what(), "file is not a database") << name;
    }
    EXPECT_EQ(testing::read_file(path), before) << name;
  }
  // SQLite creates a missing file but not a missing folder.
  EXPECT_THROW(DatabaseManager(dir / "no-such-folder" / "r.sqlite"), DatabaseError);
}

TEST(DatabaseManager, UniqueIndexViolatedByExistingRowsFailsOpeningRolledBack) {
  TempDir dir;
  {
    DatabaseManager old(dir / "r.sqlite", {group("t", "CREATE TABLE t (k TEXT)")});
    old.execute("INSERT INTO t VALUES ('dup')");
    old.execute("INSERT INTO t VALUES ('dup')");
  }
  // The first group would succeed alone and the second fails on the two 'dup' rows. Both must run
  // in one transaction for the new table to disappear with the failure.
  const std::vector<SchemaGroup> upgraded = {
      group("new table", "CREATE TABLE IF NOT EXISTS added (x)"),
      {"unique", [](DatabaseManager& db) { db._ensure_unique_index("uniq_t_k", "t", {"k"}); }},
  };
  EXPECT_THROW(DatabaseManager(dir / "r.sqlite", upgraded), DatabaseError);
  // Opened without groups, so that this opening can neither create the table being looked for nor
  // fail on the duplicates.
  DatabaseManager plain(dir / "r.sqlite");
  EXPECT_FALSE(plain.table_exists("added"));  // the earlier group's work was rolled back
  EXPECT_EQ(plain.query_value("SELECT count(*) FROM t").as_integer(), 2);
}

TEST(DatabaseManager, APlainReaderOpensWhileAWriteTransactionIsOpen) {
  TempDir dir;
  const auto path = dir / "shared.sqlite";
  DatabaseManager writer(path, {group("rows", "CREATE TABLE IF NOT EXISTS rows (n INTEGER)")});
  writer.execute("INSERT INTO rows VALUES (1)");
  writer.transaction([&] {
    writer.execute("INSERT INTO rows VALUES (2)");
    // Without a schema to set up, opening takes no write lock: it neither waits for this
    // transaction nor fails with "database is locked".
    DatabaseManager reader(path);
    // The count is 1 because the reader sees the last commit and not the row still pending in the
    // writer.
    EXPECT_EQ(reader.query_value("SELECT COUNT(*) FROM rows").as_integer(), 1);
  });
}

TEST(DatabaseManager, LockIsReentrantAndSerialisesThreads) {
  TempDir dir;
  DatabaseManager db(dir / "r.sqlite", {group("t", "CREATE TABLE t (n INTEGER)")});
  db.execute("INSERT INTO t VALUES (0)");
  auto bump = [&] {
    for (int i = 0; i < 200; ++i) {
      // Reading and updating must share one transaction: if the other thread could step in
      // between, both would write the same n + 1 and the total would fall short of 2 * 200 = 400.
      // The calls inside take the lock again on the same thread, so it has to be reentrant.
      db.transaction([&] {
        const auto n = db.query_value("SELECT n FROM t").as_integer();
        db.execute("UPDATE t SET n = ?", {n + 1});
      });
    }
  };
  // A streamed read on a third thread meanwhile: the connection has no engine lock of its own,
  // so every step of it must run under the manager's lock too.
  long long streamed = 0;
  auto stream = [&] {
    for (int i = 0; i < 200; ++i) {
      db.for_each_row("SELECT n FROM t", {},
                      [&](const DbRow& row) { streamed = std::max(streamed, row.at(0).as_integer()); });
    }
  };
  // Only the third thread writes streamed, and it is read after join, so it needs no lock.
  std::thread a(bump), b(bump), c(stream);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(db.query_value("SELECT n FROM t").as_integer(), 400);
  EXPECT_LE(streamed, 400);
  db.close();
  EXPECT_THROW(db.query("SELECT 1"), DatabaseError);
}

}  // namespace
}  // namespace tabrix::store
