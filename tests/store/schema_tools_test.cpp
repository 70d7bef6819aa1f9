/*
 * Checks the DatabaseManager calls that bring an existing SQLite table up to a newer schema:
 * adding columns, finding a UNIQUE clause, keeping one unique index per key and rebuilding a table
 * around another key. Each test makes its tables in a database file of its own, runs the call,
 * then looks at columns, rows or sqlite_master. Adding columns and rebuilding are each run twice,
 * because the second run must leave the table as it is.
 */
#include <gtest/gtest.h>

#include "store/database_manager.h"
#include "temp_dir.h"

namespace tabrix::store {
namespace {

using testing::TempDir;

// New columns go behind the existing ones in the order given, and store_id, already there, is
// passed over: three columns become five. The row inserted earlier reads NULL in them.
TEST(SchemaTools, EnsureColumnsAddsOnlyMissingColumnsAndKeepsRows) {
  TempDir dir;
  DatabaseManager db(dir / "r.sqlite");
  db.execute_script("CREATE TABLE sales_category_daily (id INTEGER PRIMARY KEY, store_id TEXT, sales_amt REAL)");
  db.execute("INSERT INTO sales_category_daily (store_id, sales_amt) VALUES ('S1', 12.5)");
  db._ensure_columns("sales_category_daily",
                     {{"store_id", "TEXT"}, {"brand_name", "TEXT"}, {"vendor_name", "TEXT"}});
  db._ensure_columns("sales_category_daily", {{"brand_name", "TEXT"}});  // second run changes nothing
  EXPECT_EQ(db.table_columns("sales_category_daily"),
            (std::vector<std::string>{"id", "store_id", "sales_amt", "brand_name", "vendor_name"}));
  const auto row = db.query_one("SELECT * FROM sales_category_daily");
  EXPECT_EQ(row->operator[]("sales_amt"), DbValue(12.5));
  EXPECT_TRUE(row->operator[]("brand_name").is_null());
  EXPECT_THROW(db._ensure_columns("t; DROP TABLE x", {{"a", "TEXT"}}), std::invalid_argument);
}

TEST(SchemaTools, HasUniqueIgnoresWhiteSpace) {
  TempDir dir;
  DatabaseManager db(dir / "r.sqlite");
  // The line break, spaces and tab belong to the stored CREATE statement, while the lookups below
  // spell the clause without any.
  db.execute_script("CREATE TABLE t (a TEXT, b TEXT,\n  UNIQUE ( a ,\tb ))");
  EXPECT_TRUE(db._item_sales_table_has_unique("t", "UNIQUE(a,b)"));
  EXPECT_FALSE(db._item_sales_table_has_unique("t", "UNIQUE(a,b,c)"));
  EXPECT_FALSE(db._item_sales_table_has_unique("missing", "UNIQUE(a,b)"));
}

// One index per key: a unique index on exactly the columns of the table's own UNIQUE
// constraint is dropped (older files have them); a table without that constraint gets it.
TEST(SchemaTools, EnsureUniqueIndexKeepsOneIndexPerKey) {
  TempDir dir;
  DatabaseManager db(dir / "r.sqlite");
  db.execute_script(
      "CREATE TABLE constrained (a TEXT, b TEXT, UNIQUE (a, b));"
      "CREATE UNIQUE INDEX uniq_constrained_ab ON constrained (a, b);"
      "CREATE TABLE plain (a TEXT, b TEXT);"
      "INSERT INTO constrained VALUES ('x', 'y');");
  // The index SQLite makes itself for a UNIQUE constraint carries a name of its own, so this
  // lookup does not mistake it for the one asked about.
  const auto index_exists = [&](const char* name) {
    return !db.query_value("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?", {name}).is_null();
  };
  db._ensure_unique_index("uniq_constrained_ab", "constrained", {"a", "b"});
  EXPECT_FALSE(index_exists("uniq_constrained_ab"));
  EXPECT_THROW(db.execute("INSERT INTO constrained VALUES ('x', 'y')"), DatabaseError);  // still unique

  // The same two columns in the other order are a different key, so the constraint on (a, b) does
  // not stand in for this index.
  db._ensure_unique_index("uniq_constrained_ba", "constrained", {"b", "a"});  // another key: created
  EXPECT_TRUE(index_exists("uniq_constrained_ba"));
  db._ensure_unique_index("uniq_plain_ab", "plain", {"a", "b"});
  EXPECT_TRUE(index_exists("uniq_plain_ab"));
  db.execute("INSERT INTO plain VALUES ('x', 'y')");
  EXPECT_THROW(db.execute("INSERT INTO plain VALUES ('x', 'y')"), DatabaseError);
}

// The key columns are NOT NULL because SQLite treats NULLs in a UNIQUE key as different from each
// other: two rows with a NULL item_id would never clash.
std::string item_table(const std::string& name) {
  return "CREATE TABLE " + name +
         " (id INTEGER PRIMARY KEY AUTOINCREMENT, store_id TEXT NOT NULL DEFAULT '', download_date TEXT NOT NULL, "
         "item_id TEXT NOT NULL DEFAULT '', item_code TEXT NOT NULL DEFAULT '', qty REAL, "
         "UNIQUE (store_id, download_date, item_id, item_code))";
}

// Filled by position, so the values must follow the field order of UniqueKeyRebuild, and the four
// key columns must match the UNIQUE clause in item_table. The date index is both listed by name
// and given a CREATE statement, and exists after the rebuild; uniq_old_key is only listed and is
// gone.
UniqueKeyRebuild item_rebuild() {
  return UniqueKeyRebuild{"item_sales_daily", item_table, {"store_id", "download_date", "item_id", "item_code"},
                          {"uniq_old_key", "idx_item_sales_daily_date"},
                          "CREATE INDEX IF NOT EXISTS idx_item_sales_daily_date ON item_sales_daily (store_id, download_date)",
                          false, "id", {}};
}

TEST(SchemaTools, RebuildKeepsNewestRowPerNewKeyWithNullKeysAsEmptyText) {
  TempDir dir;
  DatabaseManager db(dir / "r.sqlite");
  // The old key includes qty, which is why the first and last rows below can both be inserted.
  db.execute_script(
      "CREATE TABLE item_sales_daily (id INTEGER PRIMARY KEY AUTOINCREMENT, store_id TEXT, download_date TEXT, "
      "item_id TEXT, item_code TEXT, qty REAL, UNIQUE (store_id, download_date, item_code, qty));"
      "CREATE UNIQUE INDEX uniq_old_key ON item_sales_daily (store_id, download_date, item_code, qty);"
      "CREATE INDEX idx_item_sales_daily_date ON item_sales_daily (store_id, download_date);");
  db.execute_script(
      "INSERT INTO item_sales_daily (store_id, download_date, item_id, item_code, qty) VALUES "
      "('S1', '2025-06-01', 'I1', 'C1', 1),"
      "('S1', '2025-06-02', NULL, 'C2', 2),"
      "('S1', '2025-06-02', '', 'C3', 3),"
      "('S2', '2025-06-01', 'I9', NULL, 4),"
      "('S1', '2025-06-01', 'I1', 'C1', 10);");  // same new key as the first row, newer: wins

  db._rebuild_unique_key(item_rebuild());
  EXPECT_TRUE(db._item_sales_table_has_unique("item_sales_daily", "UNIQUE(store_id,download_date,item_id,item_code)"));
  // Five rows become four, since qty 1 gives way to qty 10. In id order the quantities are 2, 3,
  // 4, 10, so rows[0] is the row that had a NULL item_id and rows[2] the one that had a NULL
  // item_code.
  const auto rows = db.query("SELECT store_id, download_date, item_id, item_code, qty FROM item_sales_daily ORDER BY id");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0]["qty"], DbValue(2.0));
  EXPECT_EQ(rows[0]["item_id"], DbValue(""));
  EXPECT_EQ(rows[2]["item_code"], DbValue(""));
  EXPECT_EQ(rows[3]["qty"], DbValue(10.0));
  EXPECT_FALSE(db.query("SELECT 1 FROM sqlite_master WHERE name = 'idx_item_sales_daily_date'").empty());
  EXPECT_TRUE(db.query("SELECT 1 FROM sqlite_master WHERE name = 'uniq_old_key'").empty());

  // Already rebuilt (any spacing): nothing happens, ids stay.
  const auto ids_before = db.query("SELECT id FROM item_sales_daily");
  db._rebuild_unique_key(item_rebuild());
  EXPECT_EQ(db.query("SELECT id FROM item_sales_daily").size(), ids_before.size());
  EXPECT_EQ(db.query("SELECT id FROM item_sales_daily")[0]["id"], ids_before[0]["id"]);
}

}  // namespace
}  // namespace tabrix::store
