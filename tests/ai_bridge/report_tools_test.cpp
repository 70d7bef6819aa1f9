/*
 * Runs ReportTools against a SQLite file in a temporary folder and checks the JSON text that its
 * tools return. Tests fill the database through plain SQL or the report table classes, then call a
 * tool, which covers the path from stored rows through store selection, summing, ordering and
 * limits. One test replaces two sources with recording functions to see the passed arguments
 * alone. Many numbers are chosen so that a wrong rounding, a missed filter or a total row left in
 * would change the result.
 */
#include <gtest/gtest.h>

#include "ai_bridge/bridge_tools.h"
#include "ai_bridge/report_tools.h"
#include "reports/payments/payment_flow_tables.h"
#include "api/api_client.h"
#include "reports/item_flow/item_flow_tables.h"
#include "reports/item_profit/item_profit_tables.h"
#include "reports/vendor_purchase/vendor_purchase_tables.h"
#include "sqlite_fixture.h"
#include "store/temp_dir.h"

namespace tabrix::bridge {
namespace {
using testing::TempDir;
using Ids = std::vector<std::string>;

class ReportToolsTest : public ::testing::Test {
 protected:
  // Only names the database path; the file is expected to exist once ReportTools has been
  // constructed. Two ReportTools made in one test share the same file, because dir_ belongs to the
  // fixture.
  BridgeConfig config(Ids defaults = {}) {
    BridgeConfig c;
    c.sqlite_path = dir_.path() / "data" / "sales_data.sqlite";
    c.default_store_ids = std::move(defaults);
    return c;
  }
  TempDir dir_;
};

TEST_F(ReportToolsTest, AnEmptyDatabaseHasNoStoresAndNoCoverage) {
  ReportTools tools(config());
  // The services run on an offline head-store context with no store of its own.
  api::AuthContext context = tools.client().auth();
  EXPECT_EQ(context.access_token, "");
  EXPECT_EQ(context.store_id, "");
  EXPECT_EQ(context.api_domain, "");
  EXPECT_EQ(context.username, "mcp-bridge");
  EXPECT_EQ(context.operator_name, "mcp-bridge");
  EXPECT_TRUE(context.is_head_store());
  Json health = tools.health();
  // Compared as dumped text, so the order of the keys counts as well as their values.
  EXPECT_EQ(health.dump(), Json({{"ok", true}, {"name", "velmora-report-ai"},
                                 {"sqlite", (dir_.path() / "data" / "sales_data.sqlite").string()},
                                 {"sqlite_exists", true}, {"store_count", 0}})
                               .dump());
  EXPECT_EQ(Json::parse(tools.list_local_stores()), (Json{{"count", 0}, {"stores", Json::array()}}));
  Json coverage = Json::parse(tools.data_coverage("2024-05-01", "2024-05-31", std::nullopt));
  for (const Json& entry : coverage["coverage"]) {
    // Either counted as nothing or, for a table not created yet, the engine's reason.
    EXPECT_TRUE(entry.value("downloaded_days", 0) == 0) << entry.dump();
  }
}

TEST_F(ReportToolsTest, StoresAreFoundInTableOrderOnceEach) {
  ReportTools tools(config());
  // Asking once while the database is empty matters: a count kept from this call would show up as
  // 0 below.
  EXPECT_EQ(tools.health()["store_count"], 0);
  // Stores written by another connection (the desktop downloading) are found on the next call.
  testing::fill_store_tables(tools.config().sqlite_path);
  EXPECT_EQ(tools._discover_store_ids(), (Ids{"s2", "s1", "s3"}));
  EXPECT_EQ(tools.health()["store_count"], 3);
  testing::run_sql(tools.config().sqlite_path, "INSERT INTO item_sales_daily (store_id, store_name, download_date) VALUES ('s4', '四店', '2024-05-02')");
  // s4 was written last but stands before s3, so the position follows the tables searched and not
  // the time of writing.
  EXPECT_EQ(tools._discover_store_ids(), (Ids{"s2", "s1", "s4", "s3"}));
  testing::run_sql(tools.config().sqlite_path, "DELETE FROM item_sales_daily WHERE store_id = 's4'");
  EXPECT_EQ(tools._discover_store_ids(), (Ids{"s2", "s1", "s3"}));
  // Listing reads only the sales tables: s3 (vendor markers) is not a listed store.
  EXPECT_EQ(tools.list_local_stores(), R"({
  "count": 2,
  "stores": [
    {
      "store_id": "s2",
      "store_name": "二店"
    },
    {
      "store_id": "s1",
      "store_name": ""
    }
  ]
})");
}

TEST_F(ReportToolsTest, StoreIdArgumentRules) {
  ReportTools discovered(config());
  testing::fill_store_tables(discovered.config().sqlite_path);
  // Both ; and , separate ids, and blanks around them are cut off.
  EXPECT_EQ(discovered._store_ids("a; b,c"), (Ids{"a", "b", "c"}));
  EXPECT_EQ(discovered._store_ids(" ;, ; "), Ids{});  // separators only: no ids, and no fallback
  EXPECT_EQ(discovered._store_ids(std::nullopt), (Ids{"s2", "s1", "s3"}));
  EXPECT_EQ(discovered._store_ids("   "), (Ids{"s2", "s1", "s3"}));
  ReportTools configured(config({"d1"}));
  // Both objects read the same file, so s2, s1 and s3 could be found here too; the configured
  // default goes before discovery.
  EXPECT_EQ(configured._store_ids(""), Ids{"d1"});
}

TEST_F(ReportToolsTest, CoverageCountsMarkedDaysPerTable) {
  ReportTools tools(config());
  testing::fill_store_tables(tools.config().sqlite_path);
  // The blanks around the dates must not reach the answer, and store_ids comes back in the order
  // given, not in the discovery order s2, s1.
  Json answer = Json::parse(tools.data_coverage(" 2024-05-01", "2024-05-31 ", "s1;s2"));
  EXPECT_EQ(answer["start"], "2024-05-01");
  EXPECT_EQ(answer["store_ids"], (Json{"s1", "s2"}));
  const Json& coverage = answer["coverage"];
  ASSERT_EQ(coverage.size(), 6u);
  EXPECT_EQ(coverage[0], (Json{{"table", "sales_daily_downloads"}, {"label", "销售分类"}, {"downloaded_days", 3}}));
  EXPECT_EQ(coverage[1]["downloaded_days"], 0);  // only s3 has item markers
  EXPECT_EQ(coverage[2], (Json{{"table", "store_profit_downloads"}, {"label", "销售毛利"}, {"downloaded_days", 0}}));
  EXPECT_EQ(coverage[5]["label"], "商品货流");
  EXPECT_EQ(answer["hint"], "downloaded_days=0 表示该菜单区间尚未下载，请先在报表工具下载后再问。");
  EXPECT_EQ(Json::parse(tools.data_coverage("2024-05-01", "2024-05-31", "s3"))["coverage"][1]["downloaded_days"], 1);
  // Without ids every store counts; a quote in an id is only data.
  EXPECT_EQ(Json::parse(tools.data_coverage("2024-05-01", "2024-06-30", ""))["coverage"][0]["downloaded_days"], 4);
  EXPECT_EQ(Json::parse(tools.data_coverage("2024-05-01", "2024-06-30", "x') OR 1=1 --"))["coverage"][0]
                ["downloaded_days"], 0);
}

TEST_F(ReportToolsTest, BadDatesFailTheCall) {
  ReportTools tools(config());
  // 2024 is a leap year, so February ends on the 29th and the 30th is no date. The second pair has
  // valid dates and fails only for its order.
  EXPECT_THROW(tools.data_coverage("2024-02-30", "2024-03-01", std::nullopt), std::invalid_argument);
  EXPECT_THROW(tools.data_coverage("2024-03-02", "2024-03-01", std::nullopt), std::invalid_argument);
}

TEST_F(ReportToolsTest, QueryToolsPassResolvedArgumentsAndApplyTheLimit) {
  BridgeConfig settings = config({"d1", "d2"});
  settings.max_rows = 3;
  ReportTools tools(settings);

  std::vector<std::string> asked;
  // The replaced source records what the tool passes on. asked keeps the latest call alone, so it
  // has to be checked before another query overwrites it.
  tools.sources().category_sales = [&](const std::string& start, const std::string& end, const Ids& ids) {
    asked = {start, end};
    asked.insert(asked.end(), ids.begin(), ids.end());
    std::vector<store::ReportRow> rows;
    // Five rows and a total: count must be 5, with the total left out before counting.
    for (int i = 0; i < 5; ++i) rows.push_back({{"分类名称", "类" + std::to_string(i)}});
    rows.push_back({{"分类名称", "总计"}});
    return rows;
  };
  tools.sources().item_sales = [&](const std::string&, const std::string&, const Ids& ids, const std::string& code,
                                   const std::string& vendor) {
    asked = ids;
    asked.push_back(code);
    asked.push_back(vendor);
    return std::vector<store::ReportRow>{{{"商品名称", "总计"}}, {{"商品名称", "甲"}, {"实收总额", "1"}}};
  };

  struct Case {
    std::optional<long long> limit;
    size_t rows;
  };
  // With max_rows 3, a missing limit and 0 both give 3 rows, 1000 is cut to 3, -4 is raised to 1
  // and 2 stands. count stays 5 throughout, since it is taken before the cut.
  for (Case c : {Case{std::nullopt, 3}, {0, 3}, {1000, 3}, {-4, 1}, {2, 2}}) {
    Json answer = Json::parse(tools.query_category_sales(" 2024-05-01", "2024-05-31", std::nullopt, c.limit));
    EXPECT_EQ(answer["count"], 5);
    EXPECT_EQ(answer["rows"].size(), c.rows) << c.limit.value_or(-99);
  }
  EXPECT_EQ(asked, (Ids{"2024-05-01", "2024-05-31", "d1", "d2"}));

  // The item code is not given and must reach the source as an empty string, after the two ids.
  // The unknown order is echoed back unchanged.
  Json items = Json::parse(tools.query_item_sales("2024-05-01", "2024-05-01", "x, y", std::nullopt, "供应商", "odd", 10));
  EXPECT_EQ(items["count"], 1);
  EXPECT_EQ(items["order_by"], "odd");
  EXPECT_EQ(asked, (Ids{"x", "y", "", "供应商"}));
  EXPECT_THROW(tools.query_item_sales("2024-05-02", "2024-05-01", "", "", "", "", 1), std::invalid_argument);

  McpServer fed({"t", "1", ""});
  register_report_tools(fed, tools);
  std::vector<std::string> names;
  for (const ToolSpec& tool : fed.tools()) names.push_back(tool.name);
  EXPECT_EQ(names, (Ids{"list_local_stores", "data_coverage", "query_category_sales", "query_item_sales",
                        "query_profit", "query_vendor_purchase", "query_item_flow", "reconcile_flow_vs_purchase",
                        "query_payment_stats"}));
}

TEST_F(ReportToolsTest, CategoryToolAnswersFromTheLocalDatabaseThroughTheReportService) {
  ReportTools tools(config());
  // s1 and s2 share category C1, so their rows must merge across stores: 1.005 + 0.2 = 1.205. The
  // row of s3 is there to be filtered out; with it, C2 would show 109 and not 10.
  tools.database().execute_script(
      "INSERT INTO sales_category_daily (store_id, store_name, download_date, parent_category, category_code, "
      "category_name, sales_amt, amount, gain, order_count) VALUES "
      "('s1', '一店', '2024-05-01', '食品', 'C1', '饼干', 1.005, 1.005, 0.5, 1),"
      "('s2', '二店', '2024-05-02', '食品', 'C1', '饼干', 0.2, 0.2, 0.1, 2),"
      "('s1', '一店', '2024-05-02', '饮料', 'C2', '果汁', 10, 10, 3, 4),"
      "('s3', '三店', '2024-05-02', '饮料', 'C2', '果汁', 99, 99, 9, 9)");

  Json answer = Json::parse(tools.query_category_sales("2024-05-01", "2024-05-31", "s1,s2", std::nullopt));
  ASSERT_EQ(answer["count"], 2) << answer.dump();
  EXPECT_EQ(answer["rows"][0]["分类名称"], "果汁");  // turnover descending, the third store left out
  EXPECT_EQ(answer["rows"][0]["总金额"], "10");
  EXPECT_EQ(answer["rows"][1]["分类名称"], "饼干");
  EXPECT_EQ(answer["rows"][1]["总金额"], "1.21");  // exact sum 1.205, two places, halves away from zero
  for (const Json& row : answer["rows"]) EXPECT_NE(row["分类名称"], "总计");
}

TEST_F(ReportToolsTest, PurchasingToolsAnswerPageMapsAndSampleTheReconciliation) {
  BridgeConfig settings = config();
  settings.max_rows = 50;
  ReportTools tools(settings);
  reports::vendor_purchase::VendorPurchaseTables vendors(tools.database());
  reports::item_flow::ItemFlowTables flow(tools.database());
  // For s1 the first day holds 3 + 1 = 4 pieces for 0.3, which must differ in both quantity and
  // amount from the flow of 2 pieces for 4 stored below.
  vendors.upsert_vendor_purchase_records("s1", "一店", "2024-05-01",
                                         {Json{{"vendorId", "V1"}, {"vendorName", "甲"}, {"qty", 3}, {"costAmt", 0.1}},
                                          Json{{"vendorId", "V2"}, {"vendorName", "乙"}, {"qty", 1}, {"costAmt", 0.2}}});
  vendors.upsert_vendor_purchase_records("s2", "二店", "2024-05-01",
                                         {Json{{"vendorId", "V1"}, {"vendorName", "甲"}, {"qty", 1}, {"costAmt", 5}}});
  // Rows and day markers are written by separate calls. When no store ids are given, the stores
  // are found through the markers, so these calls are needed besides the rows.
  vendors.mark_vendor_purchase_downloaded("s1", "一店", "2024-05-01");
  vendors.mark_vendor_purchase_downloaded("s2", "二店", "2024-05-01");
  // Sixty days of flow without any vendor purchase download: a day row and a vendor row each.
  for (int day = 1; day <= 60; ++day) {
    // Days 1 to 31 fall in May and 32 to 60 in June: 32 becomes 2024-06-01 and 60 becomes
    // 2024-06-29. The added zero keeps the day at two digits.
    const std::string date = day <= 31 ? "2024-05-" + std::string(day < 10 ? "0" : "") + std::to_string(day)
                                       : "2024-06-" + std::string(day - 31 < 10 ? "0" : "") + std::to_string(day - 31);
    flow.upsert_item_flow_records("s1", "一店", date, "CInReturn",
                                  {Json{{"itemCode", "690"}, {"itemName", "可乐"}, {"vendorName", "甲"},
                                        {"realTransQty", 2}, {"costAmt", 4}}});
    flow.mark_item_flow_downloaded("s1", "一店", date, "CInReturn");
  }

  // No store ids given: the stores found in the markers.
  const Json purchases = Json::parse(tools.query_vendor_purchase("2024-05-01", "2024-05-31", std::nullopt, 2));
  // Three purchase rows at two a page make 2 pages, but the summary covers the three of them: 0.1
  // + 0.2 + 5 = 5.3.
  EXPECT_EQ(purchases["total"], 3);
  EXPECT_EQ(purchases["size"], 2);
  EXPECT_EQ(purchases["pages"], 2);
  ASSERT_EQ(purchases["records"].size(), 2u);
  EXPECT_EQ(purchases["records"][0]["cost_amt"], 5);
  EXPECT_EQ(purchases["summary"]["ttl_cost_amt"].dump(), "5.3");  // raw numbers, exact sums
  EXPECT_EQ(Json::parse(tools.query_vendor_purchase("2024-05-01", "2024-05-31", "s2", 50))["total"], 1);

  const Json items = Json::parse(tools.query_item_flow("2024-05-01", "2024-06-29", "s1", "", 0));
  EXPECT_EQ(items["total"], 1);
  // Sixty days of 2 pieces merge into one row: 60 * 2 = 120. The limit 0 passed above does not
  // mean no rows.
  EXPECT_EQ(items["records"][0]["real_trans_qty"], 120);
  // The stored rows carry CInReturn; asking for its beginning CIn finds nothing.
  EXPECT_EQ(Json::parse(tools.query_item_flow("2024-05-01", "2024-06-29", "s1", "CIn", 0))["total"], 0);

  const Json reconciled = Json::parse(tools.reconcile_flow_vs_purchase("2024-05-01", "2024-06-29", std::nullopt));
  std::vector<std::string> keys;
  for (const auto& [key, value] : reconciled.items()) keys.push_back(key);
  EXPECT_EQ(keys, (Ids{"checked", "mismatch_count", "checked_vendor", "vendor_mismatch_count", "rows_sample",
                       "vendor_rows_sample", "rows_total", "vendor_rows_total"}));
  // 60 days of s1 plus one day of s2 make 61 day rows. Vendor rows: two for s1 on the first day,
  // one for s2, and one for s1 on each of the other 59 days, so 2 + 1 + 59 = 62. The totals keep
  // these numbers while the samples are cut.
  EXPECT_EQ(reconciled["checked"], 61);
  EXPECT_EQ(reconciled["rows_total"], 61);
  EXPECT_EQ(reconciled["mismatch_count"], 61);
  EXPECT_EQ(reconciled["vendor_rows_total"], 62);
  EXPECT_EQ(reconciled["rows_sample"].size(), 50u);  // max_rows below 80
  EXPECT_EQ(reconciled["vendor_rows_sample"].size(), 50u);
  EXPECT_EQ(reconciled["rows_sample"][0]["统计方式"], "CInReturn");
  // The rows run by day and then by store: index 0 is s1 on the first day, index 1 is s2, and
  // index 2 is s1 on the second day, which has flow but no purchases.
  EXPECT_EQ(reconciled["rows_sample"][0]["不一致原因"], "数量不一致；金额不一致");
  EXPECT_EQ(reconciled["rows_sample"][1]["不一致原因"], "货流未下载");  // the second store that day
  EXPECT_EQ(reconciled["rows_sample"][2]["不一致原因"], "供应商进货未下载；数量不一致；金额不一致");
  EXPECT_THROW(tools.reconcile_flow_vs_purchase("2024-06-02", "2024-06-01", std::nullopt), std::invalid_argument);
}

TEST_F(ReportToolsTest, PaymentStatisticsToolAnswersEveryStoreFromTheLocalDatabase) {
  ReportTools tools(config());
  reports::payments::PaymentFlowTables tables(tools.database());
  const auto line = [](const char* id, const char* pay_name, double amount) {
    return Json{{"id", id}, {"createdTime", "2024-05-01 09:00:00"}, {"payName", pay_name}, {"payAmt", amount},
                {"payActAmt", amount}, {"salesType", "1"}, {"salesTypeName", "销售"}};
  };
  tables.upsert_payment_flow_daily_records("s1", "一店", "2024-05-01", {line("1", "现金", 0.1), line("2", "现金", 0.2)});
  // As a binary double 1.005 lies slightly below its written value, so rounding the double itself
  // to two places would give 1 and not the 1.01 expected below.
  tables.upsert_payment_flow_daily_records("s2", "二店", "2024-05-01", {line("3", "微信支付", 1.005)});

  // No ids given and none configured: the stores found locally, all of them.
  Json answer = Json::parse(tools.query_payment_stats("2024-05-01", "2024-05-31", std::nullopt, "", std::nullopt));
  EXPECT_EQ(answer["group_by"], "");
  ASSERT_EQ(answer["rows"].size(), 2u) << answer.dump();
  // The first store comes first although its 0.3 is less than 1.01, so the rows are not ordered by
  // falling amount.
  EXPECT_EQ(answer["rows"][0]["店铺名称"], "一店");
  EXPECT_EQ(answer["rows"][0]["付款金额"], "0.3");
  EXPECT_EQ(answer["rows"][1]["付款金额"], "1.01");  // two places, halves away from zero
  answer = Json::parse(tools.query_payment_stats("2024-05-01", "2024-05-31", "s2", "daily", 1));
  ASSERT_EQ(answer["rows"].size(), 1u);
  EXPECT_EQ(answer["rows"][0]["日期"], "2024-05-01");
  for (const Json& row : answer["rows"]) EXPECT_NE(row["店铺名称"], "合计");

  // The dates are valid; it is the grouping value store_id that is refused, although the answer
  // does show stores.
  EXPECT_THROW(tools.query_payment_stats("2024-05-01", "2024-05-31", std::nullopt, "store_id", 5),
               std::invalid_argument);
}

TEST_F(ReportToolsTest, ProfitToolListsLowMarginFirstThroughTheReportService) {
  ReportTools tools(config());
  reports::item_profit::ItemProfitTables tables(tools.database());
  // Profit is sales minus cost, so the margins used below are: A 40 / 100 = 40%, B 5 / 100 = 5%, D
  // -2.5 / 10 = -25%, E 1 / 10 = 10%, F 1 / 20 = 5%.
  const auto item = [](const char* code, const char* name, const char* vendor, double sales, double cost) {
    return Json{{"itemcode", code}, {"itemName", name}, {"vendorName", vendor}, {"salesAmt", sales},
                {"salesQty", 1},     {"costAmt", cost},  {"profitAmt", sales - cost}};
  };
  // The highest margin is stored first and on the earliest day, so the expected order cannot come
  // from the order of writing or the dates.
  tables.upsert_profit_daily_records("s1", "一店", "2024-05-01", {item("A", "高毛利", "甲", 100, 60)});
  Json free_gift = item("C", "赠品", "甲", 0, 3);
  free_gift["profitRate"] = nullptr;  // no sales and no rate: shows no rate, sorts as 0
  tables.upsert_profit_daily_records("s1", "一店", "2024-05-02", {item("B", "低毛利", "乙", 100, 95), free_gift});
  tables.upsert_profit_daily_records("s1", "一店", "2024-05-03",
                                     {item("D", "亏本", "乙", 10, 12.5), item("F", "同率", "甲", 20, 19)});
  tables.upsert_profit_daily_records("s2", "二店", "2024-05-03", {item("E", "别店", "乙", 10, 9)});

  const auto names = [](const Json& answer) {
    Ids out;
    for (const Json& row : answer["rows_low_margin_first"]) out.push_back(row["商品名称"].get<std::string>());
    return out;
  };
  // Negative rates first; B and F share 5% and keep the service's order (sales descending).
  Json all = Json::parse(tools.query_profit("2024-05-01", "2024-05-31", "s1", std::nullopt, std::nullopt, std::nullopt));
  EXPECT_EQ(all["count"], 5);
  EXPECT_EQ(names(all), (Ids{"亏本", "赠品", "低毛利", "同率", "高毛利"}));
  EXPECT_EQ(all["rows_low_margin_first"][0]["毛利率"], "-25%");
  EXPECT_EQ(all["rows_low_margin_first"][1]["毛利率"], "");

  struct Case {
    std::optional<std::string> store_ids, item_code, vendor;
    std::optional<long long> limit;
    int count;
    Ids rows;
  };
  // count is taken before the limit: the first case shows 2 of 5 rows. The second takes one vendor
  // from both stores and orders the rows across them: -25%, 5%, 10%. In the last, item A exists
  // only in s1, so s2 gives an empty list and no exception.
  const Case cases[] = {
      {"s1", std::nullopt, std::nullopt, 2, 5, {"亏本", "赠品"}},
      {" s1; s2", std::nullopt, "乙", std::nullopt, 3, {"亏本", "低毛利", "别店"}},
      {"s1", "A", std::nullopt, 50, 1, {"高毛利"}},
      {"s2", "A", std::nullopt, 50, 0, {}},
  };
  for (const Case& c : cases) {
    Json answer = Json::parse(tools.query_profit("2024-05-01", "2024-05-31", c.store_ids, c.item_code, c.vendor, c.limit));
    EXPECT_EQ(answer["count"], c.count) << answer.dump();
    EXPECT_EQ(names(answer), c.rows) << answer.dump();
  }
  EXPECT_THROW(tools.query_profit("2024-05-02", "2024-05-01", "s1", std::nullopt, std::nullopt, 5),
               std::invalid_argument);
}

}  // namespace
}  // namespace tabrix::bridge
