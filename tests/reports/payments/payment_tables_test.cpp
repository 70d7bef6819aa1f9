// Storing payment lines: keys, stand-in ids, replaced days, derived statistics, older files.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include "payment_db_fixture.h"
#include "reports/shared/record_fields.h"

namespace tabrix::reports::payments {
namespace {

using testing::PaymentDatabaseTest;

Json line(const char* id, const char* sales_no, const char* pay_name, Json amount, const char* type_name = "销售") {
  Json r = {{"salesNo", sales_no},     {"createdTime", "2024-05-01 09:00:00"}, {"payName", pay_name},
            {"payAmt", amount},        {"payActAmt", amount},                 {"posid", "01"},
            {"cashierName", "收银员张敏"}, {"salesType", "1"},                   {"salesTypeName", type_name}};
  if (id != nullptr) r["id"] = id;
  return r;
}

TEST_F(PaymentDatabaseTest, LinesWithoutIdAreKeptApartAndFoundAgainOnTheNextDownload) {
  // Two identical lines without an id (a sale paid twice the same way), one with a null id,
  // and the same on the next day: the first version could store none of these days.
  std::vector<Json> day = {line(nullptr, "XS1", "现金", 5), line(nullptr, "XS1", "现金", 5),
                           line("", "XS2", "微信支付", "7.50"), line("A1", "XS3", "支付宝", 1)};
  day[2]["id"] = nullptr;
  tables_->upsert_payment_flow_daily_records("S1", "一店", "2024-05-01", day);
  tables_->upsert_payment_flow_daily_records("S1", "一店", "2024-05-02", day);
  EXPECT_EQ(count("SELECT COUNT(*) FROM payment_flow"), 8);
  const auto ids = db_->query("SELECT id FROM payment_flow WHERE download_date = '2024-05-01' ORDER BY id");
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(ids[0]["id"].as_text(), "A1");
  EXPECT_NE(ids[1]["id"].as_text(), ids[2]["id"].as_text());

  // Downloading the day again finds the same rows: same ids, no additions.
  const auto before = db_->query("SELECT id, pay_amt FROM payment_flow ORDER BY download_date, id");
  tables_->upsert_payment_flow_daily_records("S1", "一店", "2024-05-01", day);
  const auto after = db_->query("SELECT id, pay_amt FROM payment_flow ORDER BY download_date, id");
  ASSERT_EQ(before.size(), after.size());
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i].values(), after[i].values());
}

TEST_F(PaymentDatabaseTest, AStoredDayReplacesItsLinesAndStatistics) {
  // One sales type under two names on one day: one statistics row with every line counted.
  tables_->upsert_payment_flow_daily_records(
      "S1", "一店", "2024-05-01",
      {line("1", "XS1", "现金", 5), line("2", "XS2", "现金", "2.25", "销售单"), line("3", "XS3", "现金", 0.1),
       line("4", "XS4", "微信支付", 0.2)});
  auto stats = db_->query(
      "SELECT pay_name, pay_count, total_pay_amt, sales_type_name FROM payment_statistics_daily ORDER BY pay_name");
  ASSERT_EQ(stats.size(), 2u);
  EXPECT_EQ(stats[0]["pay_name"].as_text(), "微信支付");
  EXPECT_EQ(stats[1]["pay_count"].as_integer(), 3);
  EXPECT_EQ(stats[1]["total_pay_amt"].as_text(), "7.35");
  EXPECT_EQ(stats[1]["sales_type_name"].as_text(), "销售单");

  // The service no longer sends line 4 (voided) and renamed the cashier of line 1: nothing of
  // the old day stays counted.
  auto renamed = line("1", "XS1", "现金", 5);
  renamed["cashierName"] = "店长李强";
  tables_->upsert_payment_flow_daily_records("S1", "一店", "2024-05-01",
                                             {renamed, line("2", "XS2", "现金", "2.25"), line("3", "XS3", "现金", 0.1)});
  EXPECT_EQ(count("SELECT COUNT(*) FROM payment_flow"), 3);
  stats = db_->query("SELECT cashier_name, pay_count FROM payment_statistics_daily ORDER BY cashier_name");
  ASSERT_EQ(stats.size(), 2u);
  EXPECT_EQ(stats[0]["pay_count"].as_integer() + stats[1]["pay_count"].as_integer(), 3);

  // A day that now has no lines at all keeps none.
  tables_->upsert_payment_flow_daily_records("S1", "一店", "2024-05-01", {});
  EXPECT_EQ(count("SELECT COUNT(*) FROM payment_flow"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM payment_statistics_daily"), 0);
}

TEST_F(PaymentDatabaseTest, ANonNumericAmountFailsTheDayBeforeAnythingIsWritten) {
  tables_->upsert_payment_flow_daily_records("S1", "一店", "2024-05-01", {line("1", "XS1", "现金", 5)});
  EXPECT_THROW(tables_->upsert_payment_flow_daily_records(
                   "S1", "一店", "2024-05-01", {line("1", "XS1", "现金", 6), line("2", "XS2", "现金", "N/A")}),
               BadNumberField);
  EXPECT_EQ(db_->query_value("SELECT pay_amt FROM payment_flow").as_real(), 5.0);
  EXPECT_EQ(count("SELECT pay_count FROM payment_statistics_daily"), 1);
}

// The first version keyed the lines by id alone and had a narrower statistics key.
void write_older_file(const std::filesystem::path& path) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  const char* script = R"sql(
    CREATE TABLE payment_flow_downloads (id INTEGER PRIMARY KEY AUTOINCREMENT, download_date TEXT NOT NULL,
      downloaded_at TEXT NOT NULL);
    CREATE TABLE payment_flow (id TEXT PRIMARY KEY, download_date TEXT NOT NULL, seq_cmp TEXT, posid TEXT,
      sales_no TEXT, sales_type_name TEXT, created_time TEXT, pay_date TEXT, pay_amt REAL DEFAULT 0,
      pay_act_amt REAL DEFAULT 0, processing_fee REAL DEFAULT 0, pay_name TEXT, define1 TEXT,
      change_flag INTEGER DEFAULT 0, allow_point INTEGER DEFAULT 0, pay_trans_id TEXT, cashier_name TEXT,
      remark TEXT, define2 TEXT, sales_id TEXT, sales_type TEXT, download_flag TEXT DEFAULT 'daily');
    CREATE UNIQUE INDEX uniq_payment_flow_store_date_id ON payment_flow (download_date, id);
    INSERT INTO payment_flow (id, download_date, sales_no, pay_amt, pay_name) VALUES
      ('P1', '2024-04-30', 'XS1', 12.5, '现金'), ('', '2024-04-30', 'XS2', 3, '现金');
    CREATE TABLE payment_statistics_daily (id INTEGER PRIMARY KEY AUTOINCREMENT, store_id TEXT NOT NULL,
      store_name TEXT, download_date TEXT NOT NULL, pay_name TEXT, pay_count INTEGER DEFAULT 0,
      total_pay_amt REAL DEFAULT 0, total_pay_act_amt REAL DEFAULT 0, total_processing_fee REAL DEFAULT 0,
      download_flag TEXT DEFAULT 'daily');
    CREATE UNIQUE INDEX uniq_payment_statistics_daily_store_date_pay
      ON payment_statistics_daily (store_id, download_date, pay_name);
    INSERT INTO payment_statistics_daily (store_id, download_date, pay_name, pay_count) VALUES
      ('S1', '2024-04-30', '现金', 2);
  )sql";
  ASSERT_EQ(sqlite3_exec(raw, script, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
}

TEST_F(PaymentDatabaseTest, AnOlderFileIsRebuiltToTheNewKeysAtOpening) {
  tables_.reset();
  db_.reset();
  std::filesystem::remove(path());
  write_older_file(path());
  open();

  // Old lines kept, now under the (store, day, id) key: id-less lines on two days fit.
  EXPECT_EQ(count("SELECT COUNT(*) FROM payment_flow"), 2);
  EXPECT_EQ(db_->query_value("SELECT pay_amt FROM payment_flow WHERE id = 'P1'").as_real(), 12.5);
  tables_->upsert_payment_flow_daily_records("S1", "一店", "2024-05-01", {line(nullptr, "XS9", "现金", 1)});
  tables_->upsert_payment_flow_daily_records("S1", "一店", "2024-05-02", {line(nullptr, "XS9", "现金", 1)});
  EXPECT_EQ(count("SELECT COUNT(*) FROM payment_flow WHERE store_id = 'S1'"), 2);

  // The statistics key now holds the six columns; the old row keeps its empty dimensions.
  std::vector<std::string> key;
  for (const auto& row : db_->query("SELECT name FROM pragma_index_info('uniq_payment_statistics_daily_store_date_pay') "
                                    "ORDER BY seqno")) {
    key.push_back(row.at(0).as_text());
  }
  EXPECT_EQ(key, (std::vector<std::string>{"store_id", "download_date", "posid", "cashier_name", "sales_type",
                                            "pay_name"}));
  EXPECT_EQ(count("SELECT pay_count FROM payment_statistics_daily WHERE download_date = '2024-04-30'"), 2);
  EXPECT_TRUE(db_->query_value("SELECT posid FROM payment_statistics_daily WHERE download_date = '2024-04-30'")
                  .is_null());

  // Opening again changes nothing.
  const auto schema = [&] {
    std::string text;
    for (const auto& row : db_->query("SELECT name, sql FROM sqlite_master ORDER BY name")) {
      text += row["name"].as_text() + ":" + row["sql"].as_text() + "\n";
    }
    return text;
  };
  const std::string before = schema();
  open();
  EXPECT_EQ(schema(), before);
}

}  // namespace
}  // namespace tabrix::reports::payments
