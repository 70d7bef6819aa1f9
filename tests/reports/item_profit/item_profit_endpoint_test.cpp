// The item profit endpoint and the storing of a day: what it sends (query order, its own header
// set), how it reads the answers, and how records become rows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "api/fake_transport.h"
#include "item_profit_fixture.h"
#include "reports/item_profit/item_profit_endpoint.h"
#include "reports/item_profit/item_profit_rows.h"
#include "reports/shared/item_rows.h"
#include "store/csv_writer.h"
#include "test_paths.h"

namespace tabrix::reports::item_profit {
namespace {

using api::HttpRequest;
using api::testing::json_answer;
using api::testing::ScriptedClient;
using ::testing::ElementsAre;
using testing::ItemProfitDatabaseTest;

// Builds a client that answers from the given function and is signed in by installing a context,
// so no login request appears among those recorded. The area code is added because the endpoint
// sends it as a header.
ScriptedClient scripted(api::testing::FakeTransport::Answer answer) {
  ScriptedClient client(std::move(answer));
  api::AuthContext context = api::testing::head_store_context();
  context.area_code = "A1";
  client.client->install_context(context);
  return client;
}

TEST(ItemProfitEndpoint, SendsItsQueryInOrderWithItsOwnHeaderSet) {
  auto client = scripted([](const HttpRequest&) { return json_answer({{"code", 0}, {"records", Json::array()}}); });
  fetch_profit_details(*client.client, "2024-05-01 00:00:00", "2024-05-01 23:59:59");
  const auto sent = client.transport->requests();
  // An empty record list on page 1 ends the paging, so a single request is expected.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "GET");
  // Compared as one whole string, so parameter order, the encoded blanks and colons, the literal
  // null and the filters sent empty are all fixed here.
  EXPECT_EQ(sent[0].url,
            "https://api.example.test/order/posSalesdetail/selectSalesDetails?page=1&limit=2000"
            "&starttime=2024-05-01%2000%3A00%3A00&endTime=2024-05-01%2023%3A59%3A59&storeIds=S1&itemParam=null"
            "&shop=false&excludingWeight=false&orderChannel=&cateCode=&tagName=&vendorId=&vendorName=&optType="
            "&profitNum=");
  EXPECT_EQ(sent[0].timeout, std::chrono::seconds(45));
  // The map sorts by name, which is why the expected names are alphabetical; the order in which
  // the headers were sent is not examined.
  std::map<std::string, std::string> headers(sent[0].headers.begin(), sent[0].headers.end());
  std::vector<std::string> names;
  for (const auto& [name, value] : headers) names.push_back(name);
  // The list must match completely, so an additional header fails as much as a missing one.
  EXPECT_THAT(names, ElementsAre("accept", "areacode", "authorization", "jktranstionid", "priority", "referer",
                                 "selectbystoresyscode", "user-agent", "userip"));
  EXPECT_EQ(headers["accept"], "application/json, text/plain, */*");
  EXPECT_EQ(headers["authorization"], "Bearer tok123");
  EXPECT_EQ(headers["areacode"], "A1");
  EXPECT_EQ(headers["referer"], "https://api.example.test/");
  EXPECT_EQ(headers["priority"], "u=1, i");
  // operator[] would also give an empty text for an absent header; that this one is really sent
  // follows from the list of names above.
  EXPECT_EQ(headers["userip"], "");
  EXPECT_THAT(headers["user-agent"], ::testing::HasSubstr("Chrome/142.0.0.0"));
}

TEST(ItemProfitEndpoint, ReadsEveryKindOfAnswer) {
  // Two pages by total, the service's total line on the last; then a failing answer.
  auto client = scripted([](const HttpRequest& request) {
    // The answer depends on the page number in the address, so the second page is served only if
    // the endpoint asks for it.
    const bool second = request.url.find("page=2") != std::string::npos;
    Json records = Json::array();
    if (!second) {
      records.push_back({{"itemName", "A"}, {"itemcode", "1"}});
      records.push_back({{"itemName", "B"}, {"itemcode", "2"}});
    } else {
      records.push_back({{"itemName", ""}, {"itemcode", "3"}});
      records.push_back({{"itemName", "合计"}, {"salesAmt", 9}});
    }
    return json_answer({{"code", 0}, {"total", 3}, {"records", records}});
  });
  // With two records a page, a total of 3 needs a second page. Four lines arrive: A, B, one
  // without a name and the service's total line. Dropping the total line leaves 3, and dropping
  // the unnamed one leaves the 2 that can be stored.
  const auto all = fetch_profit_details(*client.client, "a", "b", {}, 1, 2);
  EXPECT_EQ(all.size(), 3u);  // the total line left out
  EXPECT_EQ(storable_profit_records(all).size(), 2u);  // and the unnamed line

  // code != 0 without records is a failed attempt, retried, then the service's message.
  auto failing = scripted([](const HttpRequest&) { return json_answer({{"code", 500}, {"msg", "系统繁忙"}}); });
  try {
    fetch_profit_details(*failing.client, "a", "b");
    FAIL() << "no error";
  } catch (const api::ApiError& error) {
    EXPECT_STREQ(error.what(), "系统繁忙");
  }
  // The first attempt and two retries, before the message reaches the caller.
  EXPECT_EQ(failing.transport->requests().size(), 3u);

  // code 0 with null records is an empty day.
  auto empty = scripted([](const HttpRequest&) { return json_answer({{"code", 0}, {"records", nullptr}}); });
  EXPECT_TRUE(fetch_profit_details(*empty.client, "a", "b").empty());

  auto not_json = scripted([](const HttpRequest&) { return api::HttpResponse{200, "<html>"}; });
  // The inner catch checks the message and rethrows, so that EXPECT_THROW can still check the
  // type. Status 200 leaves the body as the only reason to fail.
  EXPECT_THROW(
      {
        try {
          fetch_profit_details(*not_json.client, "a", "b");
        } catch (const api::ApiError& error) {
          EXPECT_STREQ(error.what(), "毛利明细接口返回非JSON格式，请稍后重试。");
          throw;
        }
      },
      api::ApiError);
}

// Sales and profit are taken as Json, so a test can pass a number, a numeric text or something
// unusable. The vendor name has blanks around it to exercise trimming, two fields are null, and
// the cost price is left out altogether, because null and missing must both be stored as NULL.
Json record(const std::string& code, const std::string& name, Json sales, Json profit) {
  return {{"itemcode", code}, {"itemName", name}, {"vendorName", " 甲供应商 "}, {"salesAmt", sales},
          {"salesQty", 2},   {"costAmt", 1},      {"profitAmt", profit},        {"profitRate", nullptr},
          {"salesPrice", nullptr}};
}

TEST_F(ItemProfitDatabaseTest, StoringADayReplacesItWholeAndKeepsAbsentPricesNull) {
  ItemProfitTables tables(*db_);
  tables.upsert_profit_daily_records("S1", "一店", "2024-05-01", {record("1", "旧名", 10, 4), record("2", "B", 5, 1)});
  // The second storing of the same store and day has only item 1, so item 2 has to disappear. Its
  // sales figure is text and must be stored as the number 12.5.
  tables.upsert_profit_daily_records("S1", "一店", "2024-05-01", {record("1", "新名", "12.5", 4)});
  const auto rows = db_->query("SELECT item_name, sales_amt, sales_price, cost_price, profit_rate FROM profit_daily");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["item_name"].as_text(), "新名");
  EXPECT_EQ(rows[0]["sales_amt"].as_real(), 12.5);
  EXPECT_TRUE(rows[0]["sales_price"].is_null());  // null in the record
  EXPECT_TRUE(rows[0]["cost_price"].is_null());   // missing from the record
  EXPECT_TRUE(rows[0]["profit_rate"].is_null());
  // Three records carried this vendor; the register holds it once and without the surrounding
  // blanks.
  EXPECT_THAT(VendorRegister(*db_).get_all_vendors(), ElementsAre("甲供应商"));

  // A figure that is no number stops the day before anything is written.
  EXPECT_THROW(tables.upsert_profit_daily_records("S1", "一店", "2024-05-01",
                                                  {record("3", "C", 1, 1), record("4", "D", "abc", 1)}),
               BadNumberField);
  // Record 3 was valid, yet neither it nor the removal of the old day may have taken effect: the
  // earlier row is still there.
  EXPECT_EQ(db_->query_value("SELECT item_name FROM profit_daily").as_text(), "新名");
}

TEST_F(ItemProfitDatabaseTest, RateRulesAndTheTotalRow) {
  ItemProfitTables tables(*db_);
  // An item with quantity but no sales, so its rate cannot be computed by division. The stored
  // sales price of 3 is there to show that the report does not use it.
  Json no_sales = record("2", "赠品", 0, 0);
  no_sales["profitRate"] = 10;
  no_sales["salesPrice"] = 3;
  Json no_sales_again = no_sales;
  no_sales_again["profitRate"] = 20;
  // Item 1 has sales 100, profit 25 and quantity 2, giving 25% and a price of 50. Item 2 comes on
  // both days with quantity 2 + 2 = 4 and rates 10 and 20, giving the average 15%.
  tables.upsert_profit_daily_records("S1", "一店", "2024-05-01", {record("1", "A", 100, 25), no_sales});
  tables.upsert_profit_daily_records("S1", "一店", "2024-05-02", {no_sales_again});
  const auto aggregate = tables.get_aggregated_profit_sales("S1", "2024-05-01", "2024-05-02");
  const auto rows = _convert_rows_to_enriched(aggregate, 2);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].get("毛利率"), "25%");           // profit / sales x 100
  EXPECT_EQ(rows[0].get("销售价"), "50");            // sales / quantity
  EXPECT_EQ(rows[1].get("毛利率"), "15%");           // no sales: the average of the stored rates
  EXPECT_EQ(rows[1].get("销售价"), "0");             // quantity 4 > 0: 0 / 4
  // Quantity is 2 for item 1 plus 4 for item 2. The total row leaves the rate empty instead of
  // adding or averaging rates.
  const auto total = _build_total_row(aggregate, 2);
  EXPECT_EQ(total.get("商品名称"), "总计");
  EXPECT_EQ(total.get("销售总金额"), "100");
  EXPECT_EQ(total.get("销售总数量"), "6");
  EXPECT_EQ(total.get("毛利率"), "");
}

TEST_F(ItemProfitDatabaseTest, ExportWritesTheTwentyHeadingsInGb18030) {
  ItemProfitTables tables(*db_);
  tables.upsert_profit_daily_records("S1", "一店", "2024-05-01", {record("1", "苹果", 100, 25)});
  auto rows = _convert_rows_to_enriched(tables.get_aggregated_profit_sales("S1", "2024-05-01", "2024-05-01"), 2);
  rows.push_back(_build_total_row(tables.get_aggregated_profit_sales("S1", "2024-05-01", "2024-05-01"), 2));
  // Sorting comes before numbering, so the numbers follow the displayed order; the total row is
  // already in the list when it is sorted.
  rows = numbered_item_rows(sort_item_rows_for_display(rows), 0, 1);
  const auto file = dir_ / "out.csv";
  store::write_csv_file(file, profit_report_headings(), rows, store::CsvEncoding::Gb18030);
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  // Both files are read in binary mode and compared byte for byte, so encoding, quoting and line
  // ends count too. A deliberate change to headings or format needs the fixture file changed with
  // it.
  std::ifstream expected_file(tabrix::testing::source_dir() / "tests/reports/item_profit/fixtures/export_expected.csv",
                              std::ios::binary);
  std::stringstream expected;
  expected << expected_file.rdbuf();
  EXPECT_EQ(bytes.str(), expected.str());
}

TEST(ItemProfitSchema, AnOlderFileWithoutStoreColumnsIsUpgradedAtOpening) {
  const tabrix::testing::TempDir dir;
  const auto path = dir / "old.sqlite";
  {
    // Opened without schema groups, so the file holds just the old tables created here. The
    // enclosing block closes this connection before the file is opened again.
    store::DatabaseManager old(path, {});
    old.execute_script(
        "CREATE TABLE profit_daily_downloads (id INTEGER PRIMARY KEY AUTOINCREMENT, download_date TEXT NOT NULL, "
        "downloaded_at TEXT NOT NULL);"
        "CREATE TABLE profit_daily (id INTEGER PRIMARY KEY AUTOINCREMENT, download_date TEXT NOT NULL, item_name TEXT, "
        "item_code TEXT, sales_amt REAL DEFAULT 0);"
        "INSERT INTO profit_daily (download_date, item_name, item_code, sales_amt) VALUES ('2024-01-02', 'A', '1', 3);"
        "CREATE TABLE profit_monthly (id INTEGER PRIMARY KEY AUTOINCREMENT, month_key TEXT NOT NULL, item_name TEXT, "
        "item_code TEXT);");
  }
  // Opening with the current schema groups is what triggers the upgrade; no separate call is made.
  store::DatabaseManager upgraded(path, testing::item_profit_groups());
  for (const char* table : {"profit_daily_downloads", "profit_daily", "profit_monthly"}) {
    EXPECT_THAT(upgraded.table_columns(table), ::testing::Contains("store_id")) << table;
    EXPECT_THAT(upgraded.table_columns(table), ::testing::Contains("store_name")) << table;
  }
  // The old row must survive, so the tables cannot simply be dropped and created anew.
  EXPECT_EQ(upgraded.query_value("SELECT COUNT(*) FROM profit_daily").as_integer(), 1);
  // sqlite_master lists indexes as well as tables, so a count of 1 shows that the upgrade also
  // created the object of this name.
  EXPECT_EQ(upgraded.query_value("SELECT COUNT(*) FROM sqlite_master WHERE name = 'uniq_profit_daily_store_date_item'")
                .as_integer(),
            1);
}

}  // namespace
}  // namespace tabrix::reports::item_profit
