// The category service against the stand-in service: downloads, markers, monthly summaries
// and report figures, checked against sums of the stand-in's own records.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "api/api_client.h"
#include "reports/category/category_endpoint.h"
#include "reports/category/sales_data_service.h"
#include "reports/category/category_test_support.h"
#include "../shared/rollup_equality.h"
#include "standin/merchant.h"
#include "standin/standin_server.h"
#include "store/decimal.h"
#include "store/number_format.h"

namespace tabrix::reports::category {
namespace {

using store::Decimal;
using tabrix::testing::TempDir;

// A missing key, a null and an empty text all count as zero, and figures may arrive as text or as
// JSON numbers. Any other text has to be numeric.
Decimal figure(const Json& record, const char* key) {
  const auto found = record.find(key);
  if (found == record.end() || found->is_null()) return Decimal();
  if (found->is_string()) return found->get<std::string>().empty() ? Decimal() : *Decimal::parse(found->get<std::string>());
  return *Decimal::from_double(found->get<double>());
}
// A missing key or a value that is not a string gives an empty text, so a record without a parent
// is grouped under "name|".
std::string text(const Json& record, const char* key) {
  const auto found = record.find(key);
  return found == record.end() || !found->is_string() ? std::string() : found->get<std::string>();
}

// What the report must show per "name|parent", summed from the stand-in's records.
struct Expected {
  // The first four are sums over stores and days; stock is the largest single value seen.
  Decimal amount, sales_amt, cost, orders, stock;
  std::string code;
};
std::map<std::string, Expected> expected_categories(standin::StandinServer& standin,
                                                    const std::vector<std::string>& store_ids,
                                                    const std::vector<std::string>& dates) {
  std::map<std::string, Expected> expected;
  for (const auto& id : store_ids) {
    for (const auto& date : dates) {
      for (const Json& record : standin.category_records(id, date)) {
        const std::string name = text(record, "cateName");
        // Nameless records and the day's own summary line are left out; counting the summary line
        // would double the totals.
        if (name.empty() || name == "合计") continue;
        // The first record of a key creates an entry of zeros. The parent is part of the key, so
        // one name under two parents stays two entries.
        Expected& e = expected[name + "|" + text(record, "parentCate")];
        e.amount += figure(record, "totalAmt");
        e.sales_amt += figure(record, "salesAmt");
        e.cost += figure(record, "costAmt");
        e.orders += figure(record, "orderCount");
        // Stock is a level, not a flow: 100 on each of three days stays 100 rather than becoming
        // 300.
        e.stock = std::max(e.stock, figure(record, "stockAmount"));
        // Codes compare as text, so "0102" wins over "0101", but "9" would also win over "10".
        e.code = std::max(e.code, text(record, "cateCode"));
      }
    }
  }
  return expected;
}

// Gives ISO dates from the first to last_day: "2024-05" and 3 end at "2024-05-03". The length of
// the month is not checked, so the caller passes the right last day.
std::vector<std::string> days_of(const std::string& month, int last_day) {
  std::vector<std::string> days;
  for (int d = 1; d <= last_day; ++d) days.push_back(month + (d < 10 ? "-0" : "-") + std::to_string(d));
  return days;
}

// Compares formatted texts at 3 places, so callers must request the report with 3 places too. A
// failed ASSERT leaves only this helper; the calling test goes on.
void expect_report_matches(const std::vector<store::ReportRow>& rows, const std::map<std::string, Expected>& expected) {
  // The extra row is the total, which comes last.
  ASSERT_EQ(rows.size(), expected.size() + 1);
  Decimal amount_sum;
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    const auto& row = rows[i];
    const auto found = expected.find(std::string(row.get("分类名称")) + "|" + std::string(row.get("一级分类")));
    ASSERT_NE(found, expected.end()) << row.get("分类名称");
    const Expected& e = found->second;
    EXPECT_EQ(row.get("分类编号"), e.code);
    EXPECT_EQ(row.get("总金额"), store::_format_number(e.amount, 3));
    EXPECT_EQ(row.get("销售金额"), store::_format_number(e.sales_amt, 3));
    EXPECT_EQ(row.get("总成本"), store::_format_number(e.cost, 3));
    EXPECT_EQ(row.get("客单数"), store::_format_number(e.orders, 3));
    EXPECT_EQ(row.get("库存金额"), store::_format_number(e.stock, 3));
    // Adds the figures as shown, not the exact sums. Two categories of 1.0004 show 1 each and must
    // total 2, whereas the exact sum 2.0008 would show 2.001.
    amount_sum += store::_to_decimal(row.get("总金额"));
  }
  EXPECT_EQ(rows.back().get("分类名称"), "总计");
  EXPECT_EQ(rows.back().get("总金额"), store::_format_number(amount_sum, 3));
}

class SalesDataServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server must be running before its login address is used below; a failure here keeps the
    // test body from running.
    ASSERT_GT(standin.start(), 0);
    api::ServiceSettings settings;
    settings.login_url = standin.login_url();
    settings.client_credential = standin::kDefaultClientCredential;
    client = std::make_unique<api::ApiClient>(settings);
    // Pauses return at once, so tests that provoke repeated requests do not wait.
    client->set_pause_function([](std::chrono::milliseconds) {});
    database = testing::open_category_database(folder.path() / "db.sqlite");
    service = std::make_unique<SalesDataService>(*client, *database);
    // A fixed today keeps the results independent of the clock and puts April and May 2024 wholly
    // in the past.
    service->set_today([] { return store::CalendarDate{std::chrono::year{2024}, std::chrono::July, std::chrono::day{15}}; });
  }
  // Picks the first two listed stores other than the logged-in one. It needs a login first and may
  // return fewer than two, which is why callers assert the size.
  std::vector<api::StoreRecord> two_branch_stores() {
    std::vector<api::StoreRecord> picked;
    for (const auto& store : client->fetch_store_list()) {
      // A missing id becomes null here and then an empty text, so a store without a usable id is
      // skipped instead of throwing.
      const auto id = store.value("id", Json()).is_string() ? store["id"].get<std::string>() : std::string();
      if (!id.empty() && id != client->auth().store_id && picked.size() < 2) picked.push_back(store);
    }
    return picked;
  }
  long long monthly_rows(const std::string& store_id) {
    return database->query_value("SELECT COUNT(*) FROM sales_category_monthly WHERE store_id = ?", {store_id})
        .as_integer();
  }

  // Members are destroyed in reverse order: the service goes before the client and database it was
  // built on, and the database goes before the folder that holds its file.
  standin::StandinServer standin;
  TempDir folder;
  std::unique_ptr<api::ApiClient> client;
  std::unique_ptr<store::DatabaseManager> database;
  std::unique_ptr<SalesDataService> service;
};

TEST_F(SalesDataServiceTest, DownloadsMissingDaysOfTheOwnStoreAndReportsTheirSums) {
  client->login(standin::kBranchUser, standin::kBranchPassword);
  const std::string store_id = client->auth().store_id;
  std::vector<std::string> progress;
  service->ensure_daily_data("2024-05-01", "2024-05-03", [&](const std::string& t) { progress.push_back(t); });

  const auto sent = standin.requests_to(kCategorySalesPath);
  // One request per day, as each of these days fits on a single page.
  ASSERT_EQ(sent.size(), 3u);
  for (const auto& request : sent) {
    EXPECT_EQ(request.param("storeId"), store_id);
    EXPECT_EQ(request.param("isCateStatistics"), "1");
    EXPECT_EQ(request.param("limit"), "2000");
  }
  EXPECT_EQ(progress.front(), "检查 2024-05-01 数据...");
  for (const char* day : {"2024-05-01", "2024-05-02", "2024-05-03"}) {
    EXPECT_TRUE(service->tables().is_day_downloaded(store_id, day)) << day;
  }

  // Marked days cost no request; the report reads the database only.
  service->ensure_daily_data("2024-05-01", "2024-05-03");
  // The server counts requests from its start, so an unchanged 3 means the second run sent none.
  EXPECT_EQ(standin.requests_to(kCategorySalesPath).size(), 3u);
  // An empty store list reports the logged-in store, so the expected side names only that id.
  expect_report_matches(service->get_aggregated_data("2024-05-01", "2024-05-03", {}, 3),
                        expected_categories(standin, {store_id}, days_of("2024-05", 3)));
}

TEST_F(SalesDataServiceTest, WholeMonthOfTwoStoresAndTheSummaryARedownloadRemoves) {
  client->login(standin::kHeadUser, standin::kHeadPassword);
  const auto stores = two_branch_stores();
  ASSERT_EQ(stores.size(), 2u);
  const std::string a = stores[0]["id"], b = stores[1]["id"];
  service->ensure_daily_data("2024-04-01", "2024-04-30", {}, stores);
  // Two stores times 30 days of April, one page each.
  EXPECT_EQ(standin.requests_to(kCategorySalesPath).size(), 60u);

  const auto expected = expected_categories(standin, {a, b}, days_of("2024-04", 30));
  // This report is also what saves both monthly summaries, so it has to run before the row counts
  // below.
  expect_report_matches(service->get_aggregated_data("2024-04-01", "2024-04-30", {a, b}, 3, stores), expected);
  EXPECT_GT(monthly_rows(a), 0);
  EXPECT_GT(monthly_rows(b), 0);

  // Downloading a day of April again for store A makes A's summary stale: it goes, B's stays.
  service->force_redownload_data("2024-04-10", "2024-04-10", {}, {stores[0]});
  EXPECT_EQ(monthly_rows(a), 0);
  EXPECT_GT(monthly_rows(b), 0);
  expect_report_matches(service->get_aggregated_data("2024-04-01", "2024-04-30", {a, b}, 3, stores), expected);
  EXPECT_GT(monthly_rows(a), 0);
  // The context is back on the head store after the store-by-store download.
  EXPECT_EQ(client->auth().store_id, standin.merchant().stores()[0].id);
}

TEST_F(SalesDataServiceTest, DailySeriesIsEachDaysReportTotalPerStoreAndTogether) {
  client->login(standin::kHeadUser, standin::kHeadPassword);
  const auto stores = two_branch_stores();
  ASSERT_EQ(stores.size(), 2u);
  const std::string a = stores[0]["id"], b = stores[1]["id"];
  service->ensure_daily_data("2024-05-01", "2024-05-04", {}, stores);
  // Independently: each category of the day summed from the stand-in's records, rounded as the
  // table shows it, then added up.
  const auto day_total = [&](const std::vector<std::string>& ids, const std::string& day, int places) {
    Decimal total;
    // Stores are merged per category before rounding, so the combined figure need not equal the
    // sum of the two store figures. With 0.4 in each store at 0 places, each store shows 0 but
    // together 0.8 shows 1.
    for (const auto& [key, e] : expected_categories(standin, ids, {day})) total += e.amount.round_half_up(places);
    return store::_format_number(total, places);
  };
  // Zero places makes the order of rounding and adding visible: 1.5 and 1.5 give 2 + 2 = 4, not 3.
  for (const int places : {0, 2}) {
    const DailySeries series = service->get_daily_series("2024-05-01", "2024-05-04", {a, b}, places);
    ASSERT_EQ(series.days, (std::vector<std::string>{"2024-05-01", "2024-05-02", "2024-05-03", "2024-05-04"}));
    ASSERT_EQ(series.stores.size(), 2u);
    for (std::size_t d = 0; d < series.days.size(); ++d) {
      const std::string& day = series.days[d];
      EXPECT_EQ(series.stores[0].figures[d], day_total({a}, day, places)) << day;
      EXPECT_EQ(series.stores[1].figures[d], day_total({b}, day, places)) << day;
      EXPECT_EQ(series.combined[d], day_total({a, b}, day, places)) << day;
      const auto rows = service->get_aggregated_data(day, day, {a, b}, places);
      ASSERT_FALSE(rows.empty());
      EXPECT_EQ(series.combined[d], rows.back().get("总金额")) << day;  // the day's report total
    }
  }
  // The filter narrows the series as it narrows the table; a day without rows is 0.
  const std::string name(service->get_aggregated_data("2024-05-02", "2024-05-02", {a}, 3).front().get("分类名称"));
  // Starts at May 2, so index 0 is that day and index 3 is May 5, one day past the downloaded
  // range.
  const DailySeries filtered = service->get_daily_series("2024-05-02", "2024-05-05", {a}, 3, name);
  EXPECT_EQ(filtered.combined[0],
            service->get_aggregated_data("2024-05-02", "2024-05-02", {a}, 3, {}, name).back().get("总金额"));
  EXPECT_EQ(filtered.combined[3], "0");  // not downloaded
}

TEST_F(SalesDataServiceTest, AFailingDayStopsTheCycleUnmarkedAndKeepsEarlierDays) {
  client->login(standin::kBranchUser, standin::kBranchPassword);
  const std::string store_id = client->auth().store_id;
  struct Case {
    standin::FaultKind kind;
    std::string message;
  };
  const Case cases[] = {
      {standin::FaultKind::NotJson, "销售数据接口返回非JSON格式，请稍后重试。"},
      {standin::FaultKind::BusinessError, "系统繁忙，请稍后重试"},
      {standin::FaultKind::NotObject, "销售数据接口返回错误。"},
  };
  // May 1 is stored and marked before any fault is set, so in each case the only request left to
  // fail is the one for May 2.
  service->ensure_daily_data("2024-05-01", "2024-05-01");
  for (const auto& c : cases) {
    // Drops whatever the previous case left behind, so each case meets only its own fault.
    standin.clear_faults();
    standin.add_fault(kCategorySalesPath, {.kind = c.kind});
    try {
      service->ensure_daily_data("2024-05-01", "2024-05-02");
      // Reached only when nothing was thrown. It records the failure without ending the test, so
      // the remaining cases still run.
      ADD_FAILURE() << "no failure for " << c.message;
    } catch (const api::ApiError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
    EXPECT_TRUE(service->tables().is_day_downloaded(store_id, "2024-05-01"));
    EXPECT_FALSE(service->tables().is_day_downloaded(store_id, "2024-05-02"));
  }
  standin.clear_faults();
  // Three 503 answers use up every attempt of one request, so the error reaches the caller. They
  // are also all consumed by it, so the two faults added next start from a clean count.
  standin.add_fault(kCategorySalesPath, {.kind = standin::FaultKind::HttpError, .times = 3, .http_status = 503});
  EXPECT_THROW(service->ensure_daily_data("2024-05-02", "2024-05-02"), api::ApiError);
  EXPECT_FALSE(service->tables().is_day_downloaded(store_id, "2024-05-02"));
  // Two failed attempts are retried: the third attempt of the next run's first call succeeds.
  standin.add_fault(kCategorySalesPath, {.kind = standin::FaultKind::HttpError, .times = 2, .http_status = 503});
  service->ensure_daily_data("2024-05-02", "2024-05-02");
  EXPECT_TRUE(service->tables().is_day_downloaded(store_id, "2024-05-02"));
}

TEST_F(SalesDataServiceTest, ADayOfMoreCategoriesThanOnePageIsReadPageByPage) {
  client->login(standin::kBranchUser, standin::kBranchPassword);
  const std::string store_id = client->auth().store_id;
  // Must be set before the records are read or downloaded, as both the expected sums and the
  // served pages come from this day.
  standin.ledger().set_big_days({"2024-05-04"});
  const auto records = standin.category_records(store_id, "2024-05-04");
  // Guards the premise: requests ask for 2000 records at most, so this day cannot fit on one page.
  ASSERT_GT(records.size(), 2001u);
  service->ensure_daily_data("2024-05-04", "2024-05-04");
  EXPECT_GT(standin.requests_to(kCategorySalesPath).size(), 1u);
  // Matching sums show that no page was lost and none was counted twice.
  expect_report_matches(service->get_aggregated_data("2024-05-04", "2024-05-04", {store_id}, 3),
                        expected_categories(standin, {store_id}, {"2024-05-04"}));
}

// Every range, store set, filter and decimal place shows through the rollups exactly what
// the daily rows show, also after a day inside a rolled-up month was downloaded again.
TEST_F(SalesDataServiceTest, RollupsShowTheDailyFiguresForEveryRangeStoreSetAndFilter) {
  client->login(standin::kHeadUser, standin::kHeadPassword);
  // Moves today into June, so the download below ends in an unfinished month.
  service->set_today([] { return store::CalendarDate{std::chrono::year{2024}, std::chrono::June, std::chrono::day{20}}; });
  const auto stores = two_branch_stores();
  ASSERT_EQ(stores.size(), 2u);
  const std::string a = stores[0]["id"], b = stores[1]["id"];
  service->ensure_daily_data("2024-03-01", "2024-06-20", {}, stores);
  service->tables().clear_downloaded_dates(b, "2024-04-15", "2024-04-15");  // B's April: no rollup
  // March, April and May for two stores make 6 months; B's April lacks a marked day, which leaves
  // 5. June stops at the 20th and counts for neither store.
  EXPECT_EQ(service->tables().rollup().built_months().size(), 5u);

  // Any stored name would do as a filter; MAX makes the choice repeatable.
  const std::string category = database->query_value("SELECT MAX(category_name) FROM sales_category_daily").as_text();
  const auto compare_all = [&](const std::string& when) {
    const std::optional<int> places[] = {3, std::nullopt, 0};
    int n = 0;
    for (const auto& range : reports::testing::rollup_ranges()) {
      // A alone has all three full months rolled up, while A with B mixes rolled-up months with
      // B's April, which has no rollup.
      for (const std::vector<std::string>& ids : {std::vector<std::string>{a}, std::vector<std::string>{a, b}}) {
        for (const std::string& filter : {std::string(), category}) {
          // Four combinations per range against a cycle of three places: each combination moves on
          // by one setting at the next range, so three ranges cover all its settings without
          // tripling the queries.
          const auto decimals = places[n++ % 3];
          // The report is passed as a callable so that the helper decides when it runs; the label
          // names the step and range in a failure.
          reports::testing::expect_same_as_daily_rows(service->tables().rollup(), when + ": " + range.label, [&] {
            return service->get_aggregated_data(range.start, range.end, ids, decimals, {}, filter);
          });
        }
      }
    }
  };
  compare_all("downloaded");

  // A's April 10 stored again with other figures, then downloaded again from the service.
  const auto april = [&] { return service->get_aggregated_data("2024-04-01", "2024-04-30", {a}, 3).back(); };
  // A copy of the total row, taken before the figures change, as the reference for both later
  // checks.
  const auto before = april();
  auto records = standin.category_records(a, "2024-04-10");
  for (auto& record : records) record["totalAmt"] = 1000.5;
  service->tables().upsert_daily_records(a, "甲", "2024-04-10", records);
  // A rollup of April still holding the earlier figures would show the old total here.
  EXPECT_NE(april().get("总金额"), before.get("总金额"));
  compare_all("after a changed day");
  service->force_redownload_data("2024-04-10", "2024-04-10", {}, {stores[0]});
  EXPECT_EQ(april().get("总金额"), before.get("总金额"));
  compare_all("after a re-download");
}

}  // namespace
}  // namespace tabrix::reports::category
