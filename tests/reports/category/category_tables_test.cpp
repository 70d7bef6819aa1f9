// The category tables and report rows on fixture records, without network.
#include <gtest/gtest.h>

#include <map>

#include "api/api_client.h"
#include "reports/category/category_rows.h"
#include "reports/category/sales_data_service.h"
#include "reports/shared/record_fields.h"
#include "reports/category/category_test_support.h"

namespace tabrix::reports::category {
namespace {

using tabrix::testing::TempDir;

Json record(const std::string& parent, const std::string& code, const std::string& name, Json amount,
            Json orders = 1) {
  return Json{{"parentCate", parent}, {"cateCode", code},      {"cateName", name},   {"qtyCount", 2},
              {"salesQty", 2},        {"salesAmt", amount},    {"returnQty", nullptr}, {"returnAmt", "0"},
              {"costAmt", "1.5"},     {"totalAmt", amount},    {"gainAmt", 1},       {"gainAmtRate", "10"},
              {"orderCount", orders}, {"stockAmount", 100},    {"orderChannel", "POS"}};
}

class CategoryTablesTest : public ::testing::Test {
 protected:
  TempDir folder;
  std::unique_ptr<store::DatabaseManager> database = testing::open_category_database(folder.path() / "db.sqlite");
  api::ApiClient client;  // never called: every query below names its stores
  SalesDataService service{client, *database};
  CategorySalesTables& tables = service.tables();

  long long count(const std::string& table) {
    return database->query_value("SELECT COUNT(*) FROM " + table).as_integer();
  }
  // The report rows by category name (the total row under "总计").
  std::map<std::string, store::ReportRow> report(const std::vector<std::string>& stores, const std::string& start,
                                                 const std::string& end, std::optional<int> places = 3,
                                                 const std::string& filter = {},
                                                 const std::vector<api::StoreRecord>& store_list = {}) {
    std::map<std::string, store::ReportRow> by_name;
    for (auto& row : service.get_aggregated_data(start, end, stores, places, store_list, filter)) {
      by_name[std::string(row.get("分类名称")) + "|" + std::string(row.get("一级分类"))] = row;
    }
    return by_name;
  }
};

TEST_F(CategoryTablesTest, StoresCategoriesKeyedByCodeAndNameAndDropsTheSummaryLine) {
  tables.upsert_daily_records("S1", "一店", "2024-05-01", {Json{{"cateName", "合计"}, {"totalAmt", 99}}});
  EXPECT_EQ(count("sales_category_daily"), 0);

  tables.upsert_daily_records("S1", "一店", "2024-05-01",
                              {record("食品", "0101", "饮料", 10), record("食品", "0102", "饮料", "5.5"),
                               record("日用", "0201", "饮料", 3), Json{{"cateName", ""}, {"totalAmt", 7}},
                               Json{{"cateName", "合计"}, {"totalAmt", 18.5}}});
  EXPECT_EQ(count("sales_category_daily"), 3);

  // A later download of the day overwrites in place and keeps rows the service no longer sends.
  tables.upsert_daily_records("S1", "一店新名", "2024-05-01", {record("食品", "0101", "饮料", "12.25")});
  EXPECT_EQ(count("sales_category_daily"), 3);
  const auto row = database->query_one(
      "SELECT store_name, amount, return_qty, order_count, download_flag FROM sales_category_daily "
      "WHERE category_code = '0101'");
  EXPECT_EQ(row->at(0).as_text(), "一店新名");
  EXPECT_EQ(row->at(1).as_real(), 12.25);
  EXPECT_EQ(row->at(2).as_real(), 0.0);
  EXPECT_EQ(row->at(4).as_text(), "daily");

  // Same (parent, name) under two codes: one row with the larger code; same name under
  // another parent: a row of its own.
  const auto rows = report({"S1"}, "2024-05-01", "2024-05-01");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows.at("饮料|食品").get("分类编号"), "0102");
  EXPECT_EQ(rows.at("饮料|食品").get("总金额"), "17.75");
  EXPECT_EQ(rows.at("饮料|日用").get("总金额"), "3");
  EXPECT_EQ(rows.at("总计|合计").get("总金额"), "20.75");
}

TEST_F(CategoryTablesTest, ANonNumericFigureStoresNothingOfTheDay) {
  tables.upsert_daily_records("S1", "一店", "2024-05-01", {record("食品", "0101", "饮料", 10)});
  EXPECT_THROW(tables.upsert_daily_records("S1", "一店", "2024-05-01",
                                           {record("食品", "0101", "饮料", 20), record("食品", "0103", "零食", "abc")}),
               BadNumberField);
  EXPECT_EQ(count("sales_category_daily"), 1);
  EXPECT_EQ(database->query_value("SELECT amount FROM sales_category_daily").as_real(), 10.0);
}

TEST_F(CategoryTablesTest, FiguresAreRoundedOnlyForDisplayAndTheTotalAddsTheShownFigures) {
  tables.upsert_daily_records("S1", "一店", "2024-05-01",
                              {record("甲", "1", "一", 1.005, 0), record("甲", "2", "二", "2.004", 3)});
  auto rows = report({"S1"}, "2024-05-01", "2024-05-01", 2);
  EXPECT_EQ(rows.at("一|甲").get("总金额"), "1.01");
  EXPECT_EQ(rows.at("二|甲").get("总金额"), "2");
  EXPECT_EQ(rows.at("总计|合计").get("总金额"), "3.01");
  EXPECT_EQ(rows.at("一|甲").get("客单价"), "");  // no orders, no average
  EXPECT_EQ(rows.at("二|甲").get("客单价"), "0.67");
  EXPECT_EQ(rows.at("总计|合计").get("客单价"), "1");  // 3.01 / 3 at 2 places
  EXPECT_EQ(rows.at("一|甲").get("总金额占比%"), "33.4%");
  EXPECT_EQ(rows.at("总计|合计").get("总金额占比%"), "100%");
  EXPECT_EQ(rows.at("总计|合计").get("总毛利占比%"), "");
  EXPECT_EQ(rows.at("一|甲").get("毛利率"), "99.5%");

  // No places given: nothing rounded.
  rows = report({"S1"}, "2024-05-01", "2024-05-01", std::nullopt);
  EXPECT_EQ(rows.at("一|甲").get("总金额占比%"), "33.39980059820538384845463609%");

  // Sums over days are exact: 1.005 + 0.2 is 1.205 (doubles would give 1.2049999999999998 and show 1.2).
  tables.upsert_daily_records("S3", "三店", "2024-05-01", {record("丙", "4", "四", 1.005)});
  tables.upsert_daily_records("S3", "三店", "2024-05-02", {record("丙", "4", "四", 0.2)});
  EXPECT_EQ(report({"S3"}, "2024-05-01", "2024-05-02", 2).at("四|丙").get("总金额"), "1.21");

  // Zero turnover everywhere: shares show 0%, rates 0%.
  tables.upsert_daily_records("S2", "二店", "2024-05-01", {record("乙", "3", "三", 0, 0)});
  rows = report({"S2"}, "2024-05-01", "2024-05-01", 2);
  EXPECT_EQ(rows.at("三|乙").get("总金额占比%"), "0%");
  EXPECT_EQ(rows.at("三|乙").get("毛利率"), "0%");
  EXPECT_EQ(rows.at("总计|合计").get("总金额占比%"), "0%");
  EXPECT_EQ(rows.at("总计|合计").get("客单价"), "");
}

TEST_F(CategoryTablesTest, TheFilterMatchesWholeNamesOnly) {
  tables.upsert_daily_records("S1", "一店", "2024-05-01",
                              {record("食品", "1", "饮料", 1), record("食品", "2", "饮料酒水", 2)});
  const auto rows = report({"S1"}, "2024-05-01", "2024-05-01", 3, "饮料");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows.contains("饮料|食品"));
  EXPECT_TRUE(report({"S1"}, "2024-05-01", "2024-05-01", 3, "饮").empty());
}

TEST_F(CategoryTablesTest, WholeMonthsSaveEachStoresSummaryButAreAnsweredFromTheDailyFigures) {
  for (const char* day : {"2024-04-03", "2024-04-20"}) {
    tables.upsert_daily_records("A", "甲店", day, {record("食品", "1", "饮料", 10)});
    tables.upsert_daily_records("B", "乙店", day, {record("食品", "1", "饮料", 7), record("日用", "2", "纸巾", 1)});
  }
  const std::vector<api::StoreRecord> both = {Json{{"id", "A"}, {"storeName", "甲店"}},
                                              Json{{"id", "B"}, {"storeName", "乙店"}}};
  // A whole-month report of store A alone saves A's summary.
  report({"A"}, "2024-04-01", "2024-04-30", 3, {}, {both[0]});
  EXPECT_EQ(database->query_value("SELECT COUNT(DISTINCT store_id) FROM sales_category_monthly").as_integer(), 1);

  // Both stores: B has no summary yet; the answer counts both.
  auto rows = report({"A", "B"}, "2024-04-01", "2024-04-30", 3, {}, both);
  EXPECT_EQ(rows.at("饮料|食品").get("总金额"), "34");
  EXPECT_EQ(rows.at("纸巾|日用").get("总金额"), "2");
  EXPECT_EQ(rows.at("总计|合计").get("总金额"), "36");

  // That report saved B's summary too.
  const auto monthly = database->query("SELECT store_id, category_name, amount, order_count, download_flag, brand_name "
                                       "FROM sales_category_monthly ORDER BY store_id, category_name");
  ASSERT_EQ(monthly.size(), 3u);
  EXPECT_EQ(monthly[0]["amount"].as_real(), 20.0);
  EXPECT_EQ(monthly[0]["order_count"].as_integer(), 2);
  EXPECT_EQ(monthly[0]["download_flag"].as_text(), "monthly");
  EXPECT_EQ(monthly[0]["brand_name"].as_text(), "");
  // The summaries never answer: the same report gives the daily figures whatever they hold.
  database->execute("UPDATE sales_category_monthly SET amount = 1000");
  rows = report({"A", "B"}, "2024-04-01", "2024-04-30", 3, {}, both);
  EXPECT_EQ(rows.at("饮料|食品").get("总金额"), "34");
  EXPECT_EQ(rows.at("总计|合计").get("总金额"), "36");
}

// The service's profit share is the mean over every store-day row. Once whole months had
// summaries, several stores' means used to be averaged again (15 and 30 gave 22.5).
TEST_F(CategoryTablesTest, TheProfitShareStaysTheMeanOverEveryStoreDay) {
  const auto with_rate = [](const char* rate) {
    Json row = record("食品", "1", "饮料", 10);
    row["gainAmtRate"] = rate;
    return row;
  };
  tables.upsert_daily_records("A", "甲店", "2024-04-03", {with_rate("10")});
  tables.upsert_daily_records("A", "甲店", "2024-04-04", {with_rate("20")});
  tables.upsert_daily_records("B", "乙店", "2024-04-03", {with_rate("30")});
  const std::vector<api::StoreRecord> both = {Json{{"id", "A"}, {"storeName", "甲店"}},
                                              Json{{"id", "B"}, {"storeName", "乙店"}}};
  // A text, not a view: the report the view would point into is gone after the call.
  const auto share = [&]() -> std::string {
    return std::string(report({"A", "B"}, "2024-04-01", "2024-04-30", 3, {}, both).at("饮料|食品").get("总毛利占比%"));
  };
  EXPECT_EQ(share(), "20");
  EXPECT_EQ(count("sales_category_monthly"), 2);  // both summaries saved
  EXPECT_EQ(share(), "20");

  // Every day marked: the month is rolled up, with the same answer.
  for (const char* store : {"A", "B"}) {
    for (int day = 1; day <= 30; ++day) {
      tables.mark_day_downloaded(store, store, "2024-04-" + std::string(day < 10 ? "0" : "") + std::to_string(day));
    }
  }
  EXPECT_EQ(share(), "20");
  EXPECT_EQ(tables.rollup().built_months().size(), 2u);
}

TEST_F(CategoryTablesTest, MonthlySummaryMergesRowsPerParentAndName) {
  tables.upsert_daily_records("A", "甲店", "2024-02-01", {record("食品", "1", "饮料", 10)});
  tables.upsert_daily_records("A", "甲店", "2024-02-02", {record("食品", "1", "饮料", 4)});
  auto aggregate = tables.get_aggregated_sales("A", "2024-02-01", "2024-02-29");
  auto twice = aggregate;
  twice.insert(twice.end(), aggregate.begin(), aggregate.end());
  tables.upsert_monthly_records("A", "甲店", "2024-02", twice);
  const auto row = database->query_one("SELECT amount, order_count, stock_amount, gain_amt_rate, month_key "
                                       "FROM sales_category_monthly");
  EXPECT_EQ(row->at(0).as_real(), 28.0);
  EXPECT_EQ(row->at(1).as_integer(), 4);
  EXPECT_EQ(row->at(2).as_real(), 100.0);  // the larger stock value, not a sum
  EXPECT_EQ(row->at(3).as_real(), 10.0);   // mean of equal rates
  EXPECT_EQ(row->at(4).as_text(), "2024-02");

  // The own store's whole-month report saves its summary, except under a category filter.
  tables.delete_monthly_summary("A", "2024-02");
  api::AuthContext context;
  context.store_id = "A";
  context.store_name = "甲店";
  client.install_context(context);
  service.get_aggregated_data("2024-02-01", "2024-02-29", {}, 3, {}, "饮料");
  EXPECT_EQ(count("sales_category_monthly"), 0);
  service.get_aggregated_data("2024-02-01", "2024-02-29");
  EXPECT_EQ(database->query_value("SELECT amount FROM sales_category_monthly").as_real(), 14.0);
}

TEST(CategorySchemaTest, UpgradesAnOlderFileAndDropsStoredSummaryLines) {
  TempDir folder;
  const auto file = folder.path() / "old.sqlite";
  {
    store::DatabaseManager old(file);
    old.execute_script(
        "CREATE TABLE sales_category_daily (id INTEGER PRIMARY KEY AUTOINCREMENT, download_date TEXT NOT NULL, "
        "parent_category TEXT, category_code TEXT, category_name TEXT, quantity REAL DEFAULT 0, cost REAL DEFAULT 0, "
        "amount REAL DEFAULT 0, gain REAL DEFAULT 0, order_count INTEGER DEFAULT 0, stock_amount REAL DEFAULT 0, "
        "order_channel TEXT, download_flag TEXT DEFAULT 'daily');"
        "INSERT INTO sales_category_daily (download_date, category_code, category_name, amount) VALUES "
        "('2024-01-01', '1', '饮料', 5), ('2024-01-01', NULL, '合计', 5);");
  }
  auto database = testing::open_category_database(file);
  const auto columns = database->table_columns("sales_category_daily");
  for (const char* column : {"store_id", "brand_name", "vendor_name", "sales_amt", "void_amt", "gain_amt_rate"}) {
    EXPECT_NE(std::find(columns.begin(), columns.end(), column), columns.end()) << column;
  }
  const auto rows = database->query("SELECT category_name, amount, brand_name FROM sales_category_daily");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["category_name"].as_text(), "饮料");
  EXPECT_TRUE(rows[0]["brand_name"].is_null());
  // A summary line written after our first opening (an older version sharing the file) goes at the
  // next opening too; the kept row stays.
  database->execute("INSERT INTO sales_category_daily (download_date, category_name, amount) VALUES ('2024-01-02', '合计', 7)");
  database.reset();
  database = testing::open_category_database(file);
  EXPECT_EQ(database->query_value("SELECT COUNT(*) FROM sales_category_daily").as_integer(), 1);
}

}  // namespace
}  // namespace tabrix::reports::category
