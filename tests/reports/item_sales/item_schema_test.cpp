// Opening new and older report files: tables, indexes and the key rebuilds.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include "item_db_fixture.h"

namespace tabrix::reports::item_sales {
namespace {

using testing::ItemDatabaseTest;

// Lists only the indexes made by CREATE INDEX. SQLite names those it creates for UNIQUE and
// PRIMARY KEY constraints sqlite_autoindex..., and they are filtered out. Sorting by name lets
// callers compare against a fixed list.
std::vector<std::string> index_names(store::DatabaseManager& db, const std::string& table) {
  std::vector<std::string> names;
  for (const auto& row : db.query("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? "
                                  "AND name NOT LIKE 'sqlite_autoindex%' ORDER BY name",
                                  {table})) {
    names.push_back(row["name"].as_text());
  }
  return names;
}

TEST_F(ItemDatabaseTest, NewFileGetsEveryTableAndIndexAndReopensUnchanged) {
  // Joins every object's name and SQL into one text, so a table or index that reopening adds,
  // drops or redefines shows up as a difference.
  const auto schema = [&] {
    std::string text;
    for (const auto& row : db_->query("SELECT type, name, sql FROM sqlite_master ORDER BY name")) {
      text += row["name"].as_text() + ":" + row["sql"].as_text() + "\n";
    }
    return text;
  };
  // The unique keys are the tables' own constraints: no second index on the same columns.
  EXPECT_EQ(index_names(*db_, "item_sales_daily"), (std::vector<std::string>{"idx_item_sales_daily_date"}));
  EXPECT_EQ(index_names(*db_, "item_sales_monthly"), (std::vector<std::string>{"idx_item_sales_monthly_month"}));
  EXPECT_TRUE(index_names(*db_, "item_sales_daily_downloads").empty());
  EXPECT_TRUE(index_names(*db_, "vendors").empty());
  // Columns come back in table order, so this pins month_key as the fourth column, not merely as
  // present.
  EXPECT_EQ(db_->table_columns("item_sales_monthly")[3], "month_key");
  EXPECT_EQ(db_->table_columns("item_sales_daily").size(), 30u);
  const std::string before = schema();
  // Reopening runs the schema creation again on a file that is already current, where it must
  // change nothing.
  reopen();
  EXPECT_EQ(schema(), before);
}

// An older version keyed the item tables by item id alone, had no store name and allowed
// null item codes.
void write_older_file(const std::filesystem::path& path) {
  // Goes through the plain SQLite API because opening the file with DatabaseManager would already
  // create the current tables.
  sqlite3* raw = nullptr;
  // A failed ASSERT returns from this helper only; the calling test carries on with its next line.
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  // The old daily key includes sales_type, so the two I1 rows of January 2 can coexist, one with a
  // null code and one with an empty code. Once null becomes '' and the sale type no longer counts,
  // they share a key and one must go. The two monthly C9 rows collide in the same way. I2 and the
  // I1 row of January 3 have keys of their own and must survive.
  const char* script = R"sql(
    CREATE TABLE item_sales_daily (
      id INTEGER PRIMARY KEY AUTOINCREMENT, store_id TEXT NOT NULL, download_date TEXT NOT NULL,
      item_id TEXT, item_name TEXT, item_code TEXT, self_num TEXT, category_name TEXT, category_id TEXT,
      unit_name TEXT, vendor_name TEXT, vendor_id TEXT, brand_name TEXT, brand_id TEXT, qty REAL DEFAULT 0,
      sales_qty REAL DEFAULT 0, retail_price REAL DEFAULT 0, cost_price REAL DEFAULT 0, sales_price REAL DEFAULT 0,
      purchase_price REAL DEFAULT 0, gain REAL DEFAULT 0, sales_price_percent REAL DEFAULT 0,
      association_rate REAL DEFAULT 0, average_discount_rate REAL DEFAULT 0, ly_amt REAL DEFAULT 0,
      order_channel TEXT, sales_type TEXT, cashier_name TEXT, download_flag TEXT DEFAULT 'daily',
      UNIQUE(store_id, download_date, item_id, sales_type));
    CREATE UNIQUE INDEX uniq_item_sales_daily_store_date_item ON item_sales_daily (store_id, download_date, item_id, sales_type);
    CREATE INDEX idx_item_sales_daily_date ON item_sales_daily (store_id, download_date);
    CREATE TABLE item_sales_monthly (
      id INTEGER PRIMARY KEY AUTOINCREMENT, store_id TEXT NOT NULL, month_key TEXT NOT NULL,
      item_id TEXT, item_name TEXT, item_code TEXT, sales_price REAL DEFAULT 0, sales_type TEXT,
      UNIQUE(store_id, month_key, item_code, sales_type));
    CREATE UNIQUE INDEX uniq_item_sales_monthly_store_month_code ON item_sales_monthly (store_id, month_key, item_code, sales_type);
    CREATE TABLE item_sales_daily_downloads (
      id INTEGER PRIMARY KEY AUTOINCREMENT, store_id TEXT NOT NULL, download_date TEXT NOT NULL,
      downloaded_at TEXT NOT NULL, UNIQUE(store_id, download_date));
    INSERT INTO item_sales_daily (store_id, download_date, item_id, item_code, item_name, sales_price, sales_type)
      VALUES ('S', '2024-01-02', 'I1', NULL, 'old', 1, '销售'),
             ('S', '2024-01-02', 'I1', '', 'new', 2, '赠送'),
             ('S', '2024-01-02', 'I2', 'C2', 'only', 3, '销售'),
             ('S', '2024-01-03', 'I1', NULL, 'other day', 4, '销售');
    INSERT INTO item_sales_monthly (store_id, month_key, item_id, item_code, item_name, sales_price, sales_type)
      VALUES ('S', '2024-01', NULL, 'C9', 'old', 1, '销售'), ('S', '2024-01', '', 'C9', 'new', 2, '赠送');
    INSERT INTO item_sales_daily_downloads (store_id, download_date, downloaded_at) VALUES ('S', '2024-01-02', 'x');
  )sql";
  char* error = nullptr;
  // The message pointer stays null unless SQLite reports an error, and streaming a null char
  // pointer is not allowed, hence the fallback to "".
  ASSERT_EQ(sqlite3_exec(raw, script, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  // Closes this connection so that the manager opens the file with no other handle on it.
  sqlite3_close(raw);
}

TEST_F(ItemDatabaseTest, OlderFileIsRebuiltKeepingTheNewestRowPerKey) {
  // The manager has to let go of the file before it is deleted, and the file must be gone because
  // the script's CREATE TABLE statements fail on tables that exist.
  db_.reset();
  std::filesystem::remove(path());
  write_older_file(path());
  // The rebuild happens here, as opening the file runs the schema groups over the old tables.
  reopen();

  const auto daily = db_->query("SELECT download_date, item_id, item_code, item_name, store_name FROM item_sales_daily "
                                "ORDER BY download_date, item_id");
  // Four rows went in and three remain: the I1 pair of January 2 is merged, while I2 and the
  // January 3 row are untouched.
  ASSERT_EQ(daily.size(), 3u);
  // "new" was inserted after "old" and so has the higher id, which decides which row of a shared
  // key is kept.
  EXPECT_EQ(daily[0]["item_name"].as_text(), "new");
  EXPECT_EQ(daily[0]["item_code"].as_text(), "");
  // Checks the stored type as well, so that the code is a real empty string and not a null read as
  // one.
  EXPECT_TRUE(daily[0]["item_code"].is_text());
  EXPECT_EQ(daily[1]["item_name"].as_text(), "only");
  EXPECT_EQ(daily[2]["item_name"].as_text(), "other day");
  EXPECT_TRUE(daily[2]["store_name"].is_null());  // added column, old rows keep null

  const auto monthly = db_->query("SELECT item_id, item_name FROM item_sales_monthly");
  ASSERT_EQ(monthly.size(), 1u);
  EXPECT_EQ(monthly[0]["item_name"].as_text(), "new");
  // The kept row had an empty item id, which must not turn into null in the rebuild.
  EXPECT_EQ(monthly[0]["item_id"].as_text(), "");

  // The older file's named unique indexes are gone, as the rebuilt tables carry their keys as
  // constraints, and the plain lookup indexes are in place.
  EXPECT_EQ(index_names(*db_, "item_sales_daily"), (std::vector<std::string>{"idx_item_sales_daily_date"}));
  EXPECT_EQ(index_names(*db_, "item_sales_monthly"), (std::vector<std::string>{"idx_item_sales_monthly_month"}));
  const std::string create =
      db_->query_value("SELECT sql FROM sqlite_master WHERE name = 'item_sales_daily'").as_text();
  // Reads the table's stored definition to show that the table itself was replaced. Converting the
  // values alone would leave item_id nullable.
  EXPECT_NE(create.find("item_id TEXT NOT NULL DEFAULT ''"), std::string::npos);
  // The download marks must outlive the rebuild, or days already stored would count as not
  // downloaded.
  EXPECT_EQ(db_->query_value("SELECT COUNT(*) FROM item_sales_daily_downloads").as_integer(), 1);
  // store_name is the last column here, where a column added to an existing table ends up.
  EXPECT_TRUE(db_->table_columns("item_sales_daily_downloads").back() == "store_name");
}

}  // namespace
}  // namespace tabrix::reports::item_sales
