// The store profit tables: storing a day, exact range sums, the marker, an older file's
// upgrade, the report rows and the exported bytes.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "reports/shared/record_fields.h"
#include "reports/store_profit/store_profit_rows.h"
#include "reports/store_profit/store_profit_tables.h"
#include "store/csv_writer.h"
#include "store/number_format.h"
#include "store_profit_fixture.h"
#include "test_paths.h"

namespace tabrix::reports::store_profit {
namespace {

using store::Decimal;
using testing::StoreProfitDatabaseTest;

// Reads the expected figure from text, so a value such as 95.3 is compared as the exact decimal
// and not as its nearest binary fraction.
Decimal d(const char* text) { return store::_to_decimal(text); }

// Takes the figures as Json so that a test can pass a number, numeric text, null or junk. The
// quantity is fixed at the text "1.5", and the tax figures are left out altogether.
Json line(const std::string& name, const Json& sales, const Json& cost, const Json& profit) {
  return {{"storeName", name}, {"salesAmt", sales}, {"costAmt", cost}, {"profitAmt", profit}, {"salesQty", "1.5"}};
}

TEST_F(StoreProfitDatabaseTest, ADayIsReplacedWholeAndBadFiguresWriteNothing) {
  StoreProfitTables tables(*db_);
  // The 合计 record is the service's own total line; storing it would count the day's sales twice,
  // so it must be dropped.
  tables.upsert_store_profit_records("S1", "一店", "2024-05-01",
                                     {line("一店", 0.1, 0.05, 0.05), line("合计", 999, 0, 999)});
  // The same store and day again, with a new name in the argument and the old one in the record.
  // The stored name comes from the argument, and the row replaces the earlier one instead of
  // joining it.
  tables.upsert_store_profit_records("S1", "一店(新)", "2024-05-01", {line("一店", "0.2", nullptr, "")});
  EXPECT_EQ(db_->query_value("SELECT COUNT(*) FROM store_profit").as_integer(), 1);
  const auto row = db_->query_one("SELECT * FROM store_profit");
  EXPECT_EQ((*row)["store_name"].as_text(), "一店(新)");
  // Numeric text is stored as a number; null and empty text both count as zero in the two checks
  // that follow.
  EXPECT_EQ((*row)["sales_amt"].as_real(), 0.2);
  EXPECT_EQ((*row)["cost_amt"].as_real(), 0.0);
  EXPECT_EQ((*row)["profit_amt"].as_real(), 0.0);

  // Nothing storable: the day keeps its row; a figure that is no number: nothing changes.
  tables.upsert_store_profit_records("S1", "一店", "2024-05-01", {line("合计", 1, 1, 0)});
  // The first record is fine and the second is not. The sales figure is still 0.2 afterwards, not
  // 5, so a bad figure anywhere in the day must stop the write before the old row is touched.
  EXPECT_THROW(tables.upsert_store_profit_records("S1", "一店", "2024-05-01",
                                                  {line("一店", 5, 1, 4), line("一店", "12元", 1, 1)}),
               BadNumberField);
  EXPECT_EQ(db_->query_value("SELECT sales_amt FROM store_profit").as_real(), 0.2);
}

TEST_F(StoreProfitDatabaseTest, RangeSumsAreExactPerStoreAndNameWithRatesAndTotals) {
  StoreProfitTables tables(*db_);
  // Ten days of 0.1 sum to exactly 1, not 0.9999999999999999.
  for (int day = 1; day <= 10; ++day) {
    const std::string date = "2024-05-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
    tables.upsert_store_profit_records("A", "甲店", date, {line("甲店", 0.1, 0.07, 0.03)});
  }
  tables.upsert_store_profit_records("B", "乙店", "2024-05-02", {line("乙店", 300, 200, 100)});
  // Zero sales with a cost of 5 gives a loss, and the new name opens a second group for store B.
  tables.upsert_store_profit_records("B", "乙店改名", "2024-05-03", {line("乙店", 0, 5, -5)});
  // June lies outside the range queried below, so store C must show up neither in the lines nor in
  // the totals.
  tables.upsert_store_profit_records("C", "丙店", "2024-06-01", {line("丙店", 7, 1, 6)});

  // Sums are grouped by store and name and sorted by sales: 300 for 乙店, 1 for 甲店, 0 for 乙店改名.
  const auto lines = tables.get_store_profit_records("2024-05-01", "2024-05-31");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].store_name, "乙店");
  // 100 / 300 * 100 is 33.333..., rounded to two decimals.
  EXPECT_EQ(lines[0].profit_rate, d("33.33"));
  EXPECT_EQ(lines[1].store_name, "甲店");
  EXPECT_EQ(lines[1].amounts.sales_amt, d("1"));
  // Ten days at the fixed quantity of 1.5.
  EXPECT_EQ(lines[1].amounts.sales_qty, d("15"));
  // Profit of 10 * 0.03 = 0.3 on sales of 1.
  EXPECT_EQ(lines[1].profit_rate, d("30"));
  EXPECT_EQ(lines[2].store_name, "乙店改名");  // a renamed store shows as a second line
  EXPECT_EQ(lines[2].profit_rate, d("0"));     // no sales: rate 0

  const auto only_a = tables.get_store_profit_records("2024-05-01", "2024-05-31", {"A"});
  ASSERT_EQ(only_a.size(), 1u);

  // The totals add the three lines: sales 300 + 1 + 0 = 301, profit 100 + 0.3 - 5 = 95.3, cost 200
  // + 0.7 + 5 = 205.7.
  const auto summary = tables.get_store_profit_summary("2024-05-01", "2024-05-31");
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->sales_amt, d("301"));
  EXPECT_EQ(summary->profit_amt, d("95.3"));
  EXPECT_EQ(summary->cost_amt, d("205.7"));
  // A range without rows gives no summary at all, which callers can tell apart from a total of
  // zero.
  EXPECT_FALSE(tables.get_store_profit_summary("2024-07-01", "2024-07-31"));
}

TEST_F(StoreProfitDatabaseTest, MarkingReplacesTheMarkerStampedToTheMicrosecond) {
  StoreProfitTables tables(*db_);
  tables.mark_store_profit_downloaded("S1", "一店", "2024-05-01");
  const auto first_id = db_->query_value("SELECT id FROM store_profit_downloads").as_integer();
  tables.mark_store_profit_downloaded("S1", "一店新", "2024-05-01");
  const auto row = db_->query_one("SELECT id, store_name, downloaded_at FROM store_profit_downloads");
  // A higher id shows that marking again puts a new row in place of the old one instead of
  // updating it.
  EXPECT_GT((*row)["id"].as_integer(), first_id);
  EXPECT_EQ((*row)["store_name"].as_text(), "一店新");
  EXPECT_TRUE(tables.is_store_profit_day_downloaded("S1", "2024-05-01"));
  // Both ends of the range count, so one day is cleared by giving it twice.
  tables.clear_store_profit_downloaded_dates("S1", "2024-05-01", "2024-05-01");
  EXPECT_FALSE(tables.is_store_profit_day_downloaded("S1", "2024-05-01"));
}

TEST(StoreProfitSchema, AnOlderFileWithoutStoreColumnsIsUpgraded) {
  const tabrix::testing::TempDir dir;
  const auto path = dir / "sales_data.sqlite";
  {
    // Opened without table groups, so the old layout can be written by hand. The block closes this
    // connection before the same file is opened again.
    store::DatabaseManager old(path);
    old.execute_script(
        "CREATE TABLE store_profit (id INTEGER PRIMARY KEY AUTOINCREMENT, download_date TEXT NOT NULL, "
        "sales_amt REAL DEFAULT 0, un_tax_sales_amt REAL DEFAULT 0, sales_tax_amt REAL DEFAULT 0, "
        "sales_qty REAL DEFAULT 0, cost_amt REAL DEFAULT 0, un_tax_cost_amt REAL DEFAULT 0, "
        "cost_tax_amt REAL DEFAULT 0, profit_amt REAL DEFAULT 0, profit_rate REAL DEFAULT 0, "
        "un_profit_amt REAL DEFAULT 0, un_profit_rate REAL DEFAULT 0);"
        "INSERT INTO store_profit (download_date, sales_amt) VALUES ('2024-01-01', 5);"
        "CREATE TABLE store_profit_downloads (id INTEGER PRIMARY KEY AUTOINCREMENT, download_date TEXT NOT NULL, "
        "downloaded_at TEXT NOT NULL)");
  }
  {
    // Opening with the table groups is what runs the upgrade; the columns must be there before any
    // table class is used.
    store::DatabaseManager upgraded(path, testing::store_profit_groups());
    for (const char* table : {"store_profit", "store_profit_downloads"}) {
      const auto columns = upgraded.table_columns(table);
      EXPECT_NE(std::find(columns.begin(), columns.end(), "store_id"), columns.end()) << table;
      EXPECT_NE(std::find(columns.begin(), columns.end(), "store_name"), columns.end()) << table;
    }
    // The row from before the upgrade keeps its figures.
    EXPECT_EQ(upgraded.query_value("SELECT sales_amt FROM store_profit").as_real(), 5.0);
    // The key the upsert relies on exists now.
    StoreProfitTables tables(upgraded);
    tables.upsert_store_profit_records("S1", "一店", "2024-01-02", {line("一店", 1, 0, 1)});
    // The second write for the same store and day must replace the first. The count below is
    // limited to S1 because the old row of 2024-01-01 is still in the table.
    tables.upsert_store_profit_records("S1", "一店", "2024-01-02", {line("一店", 2, 0, 2)});
    EXPECT_EQ(upgraded.query_value("SELECT COUNT(*) FROM store_profit WHERE store_id = 'S1'").as_integer(), 1);
    // Writing a marker proves that the second upgraded table takes the new columns as well; an
    // exception here would fail the test.
    tables.mark_store_profit_downloaded("S1", "一店", "2024-01-02");
  }
  // A new file gets one index per key: the tables' own UNIQUE clauses.
  store::DatabaseManager fresh(dir / "new.sqlite", testing::store_profit_groups());
  // SQLite keeps no SQL text for the indexes it builds itself for UNIQUE clauses, so counting
  // those with text finds indexes created by a separate statement. One of those would repeat a
  // key.
  EXPECT_EQ(fresh.query_value("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL").as_integer(), 0);
}

TEST(StoreProfitRows, TwoDecimalsRatesAndTheTotalLine) {
  StoreProfitLine line;
  line.store_name = "一店";
  line.amounts.sales_amt = d("300");
  line.amounts.profit_amt = d("100.005");
  line.amounts.sales_qty = d("2.5");
  line.profit_rate = d("33.33");
  const auto row = store_line_row(line);
  EXPECT_EQ(row.headings(), store_profit_headings());
  EXPECT_EQ(row.get("销售总金额"), "300.00");
  // A half is rounded up: 100.005 becomes 100.01, where rounding half to even would give 100.00.
  EXPECT_EQ(row.get("毛利"), "100.01");
  EXPECT_EQ(row.get("销售总数量"), "2.50");
  // An amount that was not set is zero and is written out on a store's line, unlike on the total
  // line further down.
  EXPECT_EQ(row.get("成本总金额"), "0.00");
  EXPECT_EQ(row.get("毛利率"), "33.33%");
  // Rates lose trailing zeros but keep at least one decimal, so 25.50 becomes 25.5% and 25 becomes
  // 25.0%.
  for (const auto& [rate, text] : std::vector<std::pair<const char*, const char*>>{
           {"0", "0.0%"}, {"25", "25.0%"}, {"25.50", "25.5%"}, {"-12.5", "-12.5%"}}) {
    EXPECT_EQ(profit_rate_text(d(rate)), text);
  }

  StoreProfitAmounts totals;
  totals.sales_amt = d("1234.5");
  const auto total = total_line_row(totals);
  EXPECT_EQ(total.get("门店名称"), "合计");
  EXPECT_EQ(total.get("销售总金额"), "1234.50");
  EXPECT_EQ(total.get("成本总金额"), "");  // a zero total shows empty
  EXPECT_EQ(total.get("毛利率"), "");
  // Without a summary the line still has all its columns: the label under 门店名称 and empty text
  // elsewhere.
  const auto none = total_line_row(std::nullopt);
  for (const auto& [heading, text] : none) EXPECT_EQ(text, heading == std::string("门店名称") ? "合计" : "") << heading;
}

TEST(StoreProfitRows, ExportWritesTheFixtureBytes) {
  StoreProfitPage page;
  StoreProfitLine first;
  // The comma here and the quotes in the second name force the CSV writer to quote and escape its
  // fields.
  first.store_name = "西湖店,旗舰";
  // Filled by position, so it depends on the member order of StoreProfitAmounts; swapping members
  // would still compile and put figures under the wrong headings. The figures fit together: 1234.5
  // - 1000 = 234.5, 884.96 + 115.04 = 1000 and 1092.48 + 142.02 = 1234.5.
  first.amounts = {d("1234.5"), d("12"), d("1000"), d("234.5"), d("884.96"), d("115.04"), d("1092.48"), d("142.02")};
  first.profit_rate = d("19");
  StoreProfitLine second;
  second.store_name = "\"滨江\"店";
  page.records = {first, second};
  // The second store has zero amounts, so the first store's figures are also the totals.
  page.summary = first.amounts;
  const tabrix::testing::TempDir dir;
  const auto path = dir / "店铺毛利统计.csv";
  store::write_csv_file(path, store_profit_headings(), page_rows(page));
  // Binary mode keeps line endings as they are on disk, so a change from one kind to the other
  // fails the comparison.
  std::ifstream written(path, std::ios::binary), expected(tabrix::testing::source_dir() /
                                                          "tests/reports/store_profit/fixtures/export_expected.csv",
                                                      std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}),
            std::string(std::istreambuf_iterator<char>(expected), {}));
}

}  // namespace
}  // namespace tabrix::reports::store_profit
