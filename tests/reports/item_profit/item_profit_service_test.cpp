// The item profit service against the in-process stand-in: figures against the service's raw
// records over several stores, whole months from the summaries against the daily rows, a
// renamed item, a vendor filter on a whole month.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "item_profit_fixture.h"
#include "reports/shared/item_rows.h"

namespace tabrix::reports::item_profit {
namespace {

using store::Decimal;
using testing::ItemProfitStandinTest;
using testing::dates;

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void expect_rows_match(const std::vector<store::ReportRow>& rows,
                       const std::map<std::string, testing::ExpectedItem>& want, std::optional<int> places) {
  ASSERT_EQ(rows.size(), want.size() + 1);
  const auto shown = [&](const Decimal& value) { return store::_format_number(value, places); };
  Decimal total_sales, total_profit;
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    const auto& row = rows[i];
    const auto found = want.find(std::string(row.get("商品条码")));
    ASSERT_NE(found, want.end()) << row.get("商品条码");
    const auto& item = found->second;
    EXPECT_EQ(row.get("商品名称"), item.name);
    EXPECT_EQ(row.get("销售总金额"), shown(item.sales)) << found->first;
    EXPECT_EQ(row.get("销售总数量"), shown(item.qty));
    EXPECT_EQ(row.get("成本总金额"), shown(item.cost));
    EXPECT_EQ(row.get("毛利"), shown(item.profit));
    EXPECT_EQ(row.get("无税成本总金额"), shown(item.untax_cost));
    EXPECT_EQ(row.get("成本税额"), shown(item.cost_tax));
    EXPECT_EQ(row.get("无税销售总金额"), shown(item.untax_sales));
    EXPECT_EQ(row.get("销售税额"), shown(item.sales_tax));
    if (item.sales > Decimal()) {
      EXPECT_EQ(row.get("毛利率"), shown(item.profit / item.sales * Decimal(100)) + "%");
    }
    if (item.qty > Decimal()) {
      EXPECT_EQ(row.get("销售价"), shown(item.sales / item.qty));
      EXPECT_EQ(row.get("成本单价"), shown(item.cost / item.qty));
    }
    if (i > 0) {
      EXPECT_GE(store::_to_decimal(rows[i - 1].get("销售总金额")), store::_to_decimal(row.get("销售总金额")));
    }
    total_sales += item.sales;
    total_profit += item.profit;
  }
  const auto& total = rows.back();
  EXPECT_TRUE(is_item_total_row(total));
  EXPECT_EQ(total.get("销售总金额"), shown(total_sales));
  EXPECT_EQ(total.get("毛利"), shown(total_profit));
  EXPECT_EQ(total.get("毛利率"), "");
}

TEST_F(ItemProfitStandinTest, RowsMatchTheRawRecordsOfSeveralStoresAcrossAMonthEnd) {
  const std::vector<api::StoreRecord> two = {stores_[1], stores_[2]};
  service_->ensure_daily_data("2024-04-29", "2024-05-02", {}, two);
  const auto days = joined(dates("2024-04", 29, 30), dates("2024-05", 1, 2));
  const auto want = testing::expected_items(standin_, {store_id(1), store_id(2)}, days);
  ASSERT_GT(want.size(), 5u);
  for (std::optional<int> places : {std::optional<int>(2), std::optional<int>(), std::optional<int>(0)}) {
    SCOPED_TRACE(places.value_or(-1));
    expect_rows_match(service_->get_aggregated_data("2024-04-29", "2024-05-02", {store_id(1), store_id(2)}, places),
                      want, places);
  }

  // One request per store-day for that store's whole local day, days outer and stores inner.
  const auto sent = standin_.requests_to(standin::kItemProfitPath);
  ASSERT_GE(sent.size(), 8u);
  EXPECT_EQ(sent[0].param("starttime"), "2024-04-29 00:00:00");
  EXPECT_EQ(sent[0].param("endTime"), "2024-04-29 23:59:59");
  EXPECT_EQ(sent[0].param("storeIds"), store_id(1));
  EXPECT_EQ(sent[0].param("limit"), "2000");
  EXPECT_EQ(sent[0].param("itemParam"), "null");
}

TEST_F(ItemProfitStandinTest, AWholeMonthFromTheSummariesEqualsTheDailyRowsAtEveryPlaces) {
  const std::vector<api::StoreRecord> two = {stores_[1], stores_[2]};
  const std::vector<std::string> ids = {store_id(1), store_id(2)};
  service_->ensure_daily_data("2024-05-01", "2024-05-31", {}, two);
  const auto want = testing::expected_items(standin_, ids, dates("2024-05", 1, 31));

  // Every day of May is marked for both stores: their Mays are rolled up and read from there.
  EXPECT_EQ(service_->tables().rollup().built_months().size(), 2u);
  // The first whole-month query also saves each store's summary, here rounded to no places:
  // the summaries must still hold the exact figures.
  const auto from_daily = service_->get_aggregated_data("2024-05-01", "2024-05-31", ids, 0, two);
  expect_rows_match(from_daily, want, 0);
  for (const auto& id : ids) {
    EXPECT_GT(db_->query_value("SELECT COUNT(*) FROM profit_monthly WHERE store_id = ? AND month_key = '2024-05'", {id})
                  .as_integer(),
              0);
  }
  for (std::optional<int> places : {3, 2, 0, 3}) {
    SCOPED_TRACE(*places);
    expect_rows_match(service_->get_aggregated_data("2024-05-01", "2024-05-31", ids, places), want, places);
  }
  // Item code filter: answered by the summaries too.
  const std::string code(from_daily.front().get("商品条码"));
  const auto one = service_->get_aggregated_data("2024-05-01", "2024-05-31", ids, 2, {}, code);
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one.front().get("销售总金额"), store::_format_number(want.at(code).sales, 2));

  // A vendor filter on the whole month reads the daily rows: the summary keeps one vendor per item.
  const std::string vendor = service_->vendors().get_all_vendors().front();
  const auto by_vendor = testing::expected_items(standin_, ids, dates("2024-05", 1, 31), vendor);
  ASSERT_FALSE(by_vendor.empty());
  expect_rows_match(service_->get_aggregated_data("2024-05-01", "2024-05-31", ids, 2, {}, {}, vendor), by_vendor, 2);
}

TEST_F(ItemProfitStandinTest, StoringADayAgainDropsItsStoresSummaryOfThatMonth) {
  const std::string own = client_->auth().store_id;
  service_->ensure_daily_data("2024-05-01", "2024-05-31");
  service_->get_aggregated_data("2024-05-01", "2024-05-31");
  const auto summary_rows = [&] {
    return db_->query_value("SELECT COUNT(*) FROM profit_monthly WHERE store_id = ?", {own}).as_integer();
  };
  ASSERT_GT(summary_rows(), 0);
  // A filtered single-store query saves nothing.
  db_->execute("DELETE FROM profit_monthly");
  service_->get_aggregated_data("2024-05-01", "2024-05-31", {}, 2, {}, std::string("no-such-code"));
  EXPECT_EQ(summary_rows(), 0);
  service_->get_aggregated_data("2024-05-01", "2024-05-31");
  ASSERT_GT(summary_rows(), 0);
  service_->force_redownload_data("2024-05-10", "2024-05-10");
  EXPECT_EQ(summary_rows(), 0);
}

TEST_F(ItemProfitStandinTest, AnItemRenamedBetweenTwoDownloadsOfADayCountsOnceUnderItsNewName) {
  const std::string own = client_->auth().store_id;
  const std::string date = "2024-05-08";
  // The code the service renames, and its new name, from its two answers for the day.
  std::string code, new_name;
  const auto first = standin_.item_profit_records(own, date, false);
  const auto second = standin_.item_profit_records(own, date, true);
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (record_text(first[i], "itemName") != record_text(second[i], "itemName")) {
      code = record_text(second[i], "itemcode");
      new_name = record_text(second[i], "itemName");
    }
  }
  ASSERT_FALSE(code.empty());

  service_->ensure_daily_data(date, date);
  service_->force_redownload_data(date, date);  // answered with the new name
  const auto rows = service_->get_aggregated_data(date, date, {}, 2, {}, code);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].get("商品名称"), new_name);
  const auto want = testing::expected_items(standin_, {own}, {date});
  EXPECT_EQ(rows[0].get("销售总金额"), store::_format_number(want.at(code).sales, 2));  // counted once
  EXPECT_EQ(db_->query_value("SELECT COUNT(DISTINCT item_name) FROM profit_daily WHERE item_code = ?", {code})
                .as_integer(),
            1);
}

TEST_F(ItemProfitStandinTest, ARangeWithoutRowsGivesOnlyTheTotalRowOfZeros) {
  const auto rows = service_->get_aggregated_data("2023-01-01", "2023-01-31", {store_id(1)}, 2);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].get("商品名称"), "总计");
  for (const char* heading : {"销售总金额", "销售总数量", "成本总金额", "毛利", "无税成本总金额", "成本税额",
                              "无税销售总金额", "销售税额"}) {
    EXPECT_EQ(rows[0].get(heading), "0") << heading;
  }
  EXPECT_EQ(db_->query_value("SELECT COUNT(*) FROM profit_monthly").as_integer(), 0);
}

}  // namespace
}  // namespace tabrix::reports::item_profit
