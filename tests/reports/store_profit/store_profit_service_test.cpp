// The store profit service against the in-process stand-in: figures against the service's
// raw records, days without business, a failing day in own-store mode, a branch's view.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "reports/store_profit/store_profit_endpoint.h"
#include "reports/store_profit/store_profit_rows.h"
#include "store/number_format.h"
#include "store_profit_fixture.h"

namespace tabrix::reports::store_profit {
namespace {

using store::Decimal;
using testing::StoreProfitStandinTest;

// Pastes day numbers onto a "YYYY-MM" text and pads those below 10, so dates("2024-05", 1, 3)
// gives 2024-05-01 to 2024-05-03. Nothing here knows how long a month is or rolls over into the
// next one, so callers must keep first and last within the month.
std::vector<std::string> dates(const std::string& month, int first, int last) {
  std::vector<std::string> out;
  for (int day = first; day <= last; ++day) out.push_back(month + (day < 10 ? "-0" : "-") + std::to_string(day));
  return out;
}

// The stand-in's raw store lines summed per store, computed apart from the service.
struct Expected {
  Decimal sales, qty, cost, profit, untax_cost, cost_tax, untax_sales, sales_tax;
};
// Adds in Decimal, so the tests can compare with EXPECT_EQ instead of a tolerance. The days are
// passed as a list and must cover the same range as the query under test.
Expected expected_sums(standin::StandinServer& standin, const std::string& store_id, const std::vector<std::string>& days) {
  Expected sums;
  for (const auto& date : days) {
    for (const auto& record : standin.store_profit_records(store_id, date)) {
      // A key the record lacks becomes a null Json here instead of an exception, and the
      // conversion to Decimal is left to deal with it.
      const auto figure = [&](const char* key) { return store::_to_decimal(record.value(key, Json())); };
      sums.sales += figure("salesAmt");
      sums.qty += figure("salesQty");
      sums.cost += figure("costAmt");
      sums.profit += figure("profitAmt");
      sums.untax_cost += figure("unTaxCostAmt");
      sums.cost_tax += figure("costTaxAmt");
      sums.untax_sales += figure("unTaxSalesAmt");
      sums.sales_tax += figure("salesTaxAmt");
    }
  }
  return sums;
}

TEST_F(StoreProfitStandinTest, StoreLinesAndTotalsMatchTheRawRecordsOfSeveralStores) {
  const std::vector<api::StoreRecord> three = {stores_[1], stores_[2], stores_[3]};
  // The fourth argument names the stores to download; the empty third one is the progress
  // callback. Naming stores selects the store-list mode, while the calls without a list work on
  // the logged-in store.
  service_->ensure_daily_data("2024-04-28", "2024-05-03", {}, three);
  const auto days = dates("2024-04", 28, 30);
  const auto more = dates("2024-05", 1, 3);
  // The range crosses a month end, which dates() can't do in one call: three days of April and
  // three of May make the six days summed below.
  std::vector<std::string> all_days = days;
  all_days.insert(all_days.end(), more.begin(), more.end());

  // Three stores at two to a page give two pages, so the last store is found on the second page
  // and total still counts all three.
  const auto page = service_->get_store_profit_data("2024-04-28", "2024-05-03", 1, 2,
                                                    {store_id(1), store_id(2), store_id(3)});
  EXPECT_EQ(page.total, 3);
  EXPECT_EQ(page.pages, 2);
  ASSERT_EQ(page.records.size(), 2u);
  const auto second = service_->get_store_profit_data("2024-04-28", "2024-05-03", 2, 2,
                                                      {store_id(1), store_id(2), store_id(3)});
  ASSERT_EQ(second.records.size(), 1u);

  Decimal total_sales;
  std::vector<StoreProfitLine> lines = page.records;
  lines.push_back(second.records.front());
  // Both pages are joined in reading order, so the sort check below also covers the step from the
  // last line of page one to the first line of page two.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& line = lines[i];
    const Expected want = expected_sums(standin_, line.store_id, all_days);
    EXPECT_EQ(line.amounts.sales_amt, want.sales) << line.store_name;
    EXPECT_EQ(line.amounts.sales_qty, want.qty);
    EXPECT_EQ(line.amounts.cost_amt, want.cost);
    EXPECT_EQ(line.amounts.profit_amt, want.profit);
    EXPECT_EQ(line.amounts.profit_amt, want.sales - want.cost);  // profit is takings less cost
    EXPECT_EQ(line.amounts.un_tax_cost_amt, want.untax_cost);
    EXPECT_EQ(line.amounts.cost_tax_amt, want.cost_tax);
    EXPECT_EQ(line.amounts.un_tax_sales_amt, want.untax_sales);
    EXPECT_EQ(line.amounts.sales_tax_amt, want.sales_tax);
    // The rate is a percentage worked out from the range sums, not an average of daily rates: 100
    // profit on 300 sales would give 33.33. The division needs sales other than zero within the
    // six days.
    EXPECT_EQ(line.profit_rate, (want.profit / want.sales * Decimal(100)).round_half_up(2));
    if (i > 0) {
      // Lines come with the highest sales first; equal sales are accepted in either order.
      EXPECT_GE(lines[i - 1].amounts.sales_amt, line.amounts.sales_amt);
    }
    total_sales += want.sales;
  }
  // The summary is optional, so it is asserted before it is dereferenced.
  ASSERT_TRUE(page.summary);
  EXPECT_EQ(page.summary->sales_amt, total_sales);
  EXPECT_EQ(second.summary->sales_amt, total_sales);  // the totals cover every page

  // One request per store-day, each for its own store and day, days outer and stores inner.
  const auto sent = standin_.requests_to(standin::kStoreProfitPath);
  // Six days times three stores. The exact count also shows that one request per store-day was
  // enough and that the two reads above sent none.
  ASSERT_EQ(sent.size(), 18u);
  // With stores as the inner loop, index 1 is the second store on the first day, and index 3 is
  // the first store on the second day.
  EXPECT_EQ(sent[1].param("storeIds"), store_id(2));
  EXPECT_EQ(sent[1].param("startTime"), "2024-04-28");
  EXPECT_EQ(sent[1].param("endTime"), "2024-04-28");
  EXPECT_EQ(sent[3].param("startTime"), "2024-04-29");
  EXPECT_EQ(sent[1].param("limit"), "500");
}

TEST_F(StoreProfitStandinTest, ADayWithoutBusinessIsNeitherStoredNorMarked) {
  // A closed day of the own store: the stand-in closes about one day in thirty.
  const std::string own = client_->auth().store_id;
  std::string closed;
  for (const char* month : {"2024-01", "2024-02", "2024-03", "2024-04", "2024-05"}) {
    // Stopping at the 28th keeps the dates valid in February too.
    for (const auto& date : dates(month, 1, 28)) {
      // Testing closed.empty() first keeps the earliest day found and skips building records for
      // the days after it.
      if (closed.empty() && standin_.store_profit_records(own, date).empty()) closed = date;
    }
  }
  ASSERT_FALSE(closed.empty());
  service_->ensure_daily_data(closed, closed);
  // The second run is the point of the test: with no marker left by the first, it has to ask
  // again, which makes two requests for one day.
  service_->ensure_daily_data(closed, closed);
  EXPECT_EQ(standin_.requests_to(standin::kStoreProfitPath).size(), 2u);  // asked again on every run
  // An empty answer must leave no marker, or the day would be skipped from then on even if records
  // turned up later.
  EXPECT_FALSE(service_->tables().is_store_profit_day_downloaded(own, closed));
  EXPECT_EQ(db_->query_value("SELECT COUNT(*) FROM store_profit").as_integer(), 0);
}

TEST_F(StoreProfitStandinTest, OwnStoreModeGoesOnAfterAFailingDayButEndsWithAnErrorNamingIt) {
  const std::string own = client_->auth().store_id;
  // This stores and marks 2024-05-01, so the longer run below starts its progress texts with
  // 2024-05-02.
  service_->ensure_daily_data("2024-05-01", "2024-05-01");  // cached: skipped silently
  standin_.clear_requests();
  // The next three requests fail: the first of 2024-05-02 and both its retries.
  standin_.add_fault(standin::kStoreProfitPath,
                     {.kind = standin::FaultKind::BusinessError, .times = 3, .code = 1, .msg = "服务暂停"});
  std::vector<std::string> progress;
  try {
    service_->ensure_daily_data("2024-05-01", "2024-05-04", [&](const std::string& text) { progress.push_back(text); });
    // Reached if no exception came. FAIL records the failure and returns from the test, so the
    // checks after the catch block don't run.
    FAIL() << "no error";
  } catch (const store::DaysFailed& error) {
    // The three faults are used up by the three attempts at 2024-05-02, so the 3rd and 4th succeed
    // and one date is left in the error.
    EXPECT_THAT(error.dates(), ::testing::ElementsAre("2024-05-02"));
    EXPECT_THAT(std::string(error.what()), ::testing::HasSubstr("2024-05-02"));
    EXPECT_THAT(std::string(error.what()), ::testing::HasSubstr("服务暂停"));
  }
  const std::string name = client_->auth().store_name;
  // The list is matched whole: the retries add no text of their own, the cached first day is
  // absent, and a run that ends in an error doesn't report completion.
  EXPECT_THAT(progress, ::testing::ElementsAre("正在下载 " + name + " 2024-05-02 的店铺毛利数据...",
                                               "下载失败 " + name + " 2024-05-02: 服务暂停",
                                               "正在下载 " + name + " 2024-05-03 的店铺毛利数据...",
                                               "正在下载 " + name + " 2024-05-04 的店铺毛利数据..."));
  // The markers carry the result to the next run: the failed day has none and is fetched again,
  // while the days after it are kept although the run threw.
  EXPECT_FALSE(service_->tables().is_store_profit_day_downloaded(own, "2024-05-02"));
  EXPECT_TRUE(service_->tables().is_store_profit_day_downloaded(own, "2024-05-03"));
  EXPECT_TRUE(service_->tables().is_store_profit_day_downloaded(own, "2024-05-04"));

  // The next run fetches only the failed day and finishes.
  standin_.clear_requests();
  progress.clear();
  service_->ensure_daily_data("2024-05-01", "2024-05-04", [&](const std::string& text) { progress.push_back(text); });
  ASSERT_EQ(standin_.requests_to(standin::kStoreProfitPath).size(), 1u);
  EXPECT_EQ(progress.back(), "店铺毛利数据下载完成");
}

TEST_F(StoreProfitStandinTest, StoreListModeStopsAtTheFirstFailureAndSwitchesBack) {
  // A copy, not a reference, so it still holds the original login after the client has switched
  // stores.
  const auto before = client_->auth();
  standin_.add_fault(standin::kStoreProfitPath, {.kind = standin::FaultKind::HttpError, .times = -1});
  EXPECT_THROW(service_->ensure_daily_data("2024-05-01", "2024-05-02", {}, {stores_[1], stores_[2]}), api::ApiError);
  // Two days and two stores would be four store-days. Going on after a failure would have sent
  // twelve requests, so three prove that the run stopped at the first.
  EXPECT_EQ(standin_.requests_to(standin::kStoreProfitPath).size(), 3u);  // one store-day, three attempts
  // Store-list mode changes the client's current store while it works; the switch must be undone
  // when an exception leaves the loop as well.
  EXPECT_EQ(client_->auth().store_id, before.store_id);
  EXPECT_EQ(client_->auth().store_sys_code, before.store_sys_code);
}

TEST_F(StoreProfitStandinTest, WithoutStoreIdsAHeadStoreSeesEveryStoreAndABranchOnlyItself) {
  service_->ensure_daily_data("2024-05-01", "2024-05-02", {}, {stores_[1], stores_[2], stores_[3]});
  EXPECT_EQ(service_->get_store_profit_data("2024-05-01", "2024-05-02").total, 3);

  // The rows downloaded before this login stay in the database, so what changes below is which of
  // them the user may see. The branch's store has to be among the three downloaded for the total
  // to be 1.
  login(standin::kBranchUser, standin::kBranchPassword);
  const std::string own = client_->auth().store_id;
  const auto page = service_->get_store_profit_data("2024-05-01", "2024-05-02", 1, 100);
  ASSERT_EQ(page.total, 1);
  EXPECT_EQ(page.records.front().store_id, own);
  ASSERT_TRUE(page.summary);
  // The totals must be limited to the branch too; with a single line they equal that line's
  // amounts.
  EXPECT_EQ(page.summary->sales_amt, page.records.front().amounts.sales_amt);
}

TEST_F(StoreProfitStandinTest, ARangeWithoutRowsGivesOnePageAndTheEmptyTotalLine) {
  // The test itself downloads nothing for 2023, so the query finds no stored rows.
  const auto page = service_->get_store_profit_data("2023-01-01", "2023-01-31", 1, 20, {store_id(1)});
  EXPECT_EQ(page.total, 0);
  // Dividing 0 lines by 20 would give 0 pages; the count is held at 1 at least.
  EXPECT_EQ(page.pages, 1);
  EXPECT_TRUE(page.records.empty());
  // No rows means an absent summary, not one full of zeros, and page_rows still has to write a
  // total line from it.
  EXPECT_FALSE(page.summary);
  const auto rows = page_rows(page);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(is_total_line(rows.front()));
}

}  // namespace
}  // namespace tabrix::reports::store_profit
