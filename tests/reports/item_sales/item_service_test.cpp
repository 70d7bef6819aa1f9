// The item sales service against the in-process stand-in service.
#include <gtest/gtest.h>

#include "item_standin_fixture.h"
#include "reports/item_sales/item_report_rows.h"
#include "reports/item_sales/item_sales_endpoint.h"
#include "reports/shared/record_fields.h"

namespace tabrix::reports::item_sales {
namespace {

using store::Decimal;
using testing::ItemStandinTest;

// Both ends are included and days below 10 get a leading zero, so days(9, 10) gives "2024-05-09"
// and "2024-05-10". A last day before the first gives an empty list, and the length of the month
// is not checked.
std::vector<std::string> days(int first, int last, const std::string& month = "2024-05") {
  std::vector<std::string> out;
  for (int day = first; day <= last; ++day) out.push_back(month + (day < 10 ? "-0" : "-") + std::to_string(day));
  return out;
}

TEST_F(ItemStandinTest, ReportFiguresMatchTheServicesRawRecords) {
  const std::vector<api::StoreRecord> two = {stores_[0], stores_[1]};
  service_->ensure_daily_data("2024-05-01", "2024-05-03", {}, two);
  const auto rows = service_->get_aggregated_data("2024-05-01", "2024-05-03", {store_id(0), store_id(1)});
  const auto expected = expected_items({store_id(0), store_id(1)}, days(1, 3));

  // The report leads with one total row, hence the extra row here and the loop's start at index 1.
  ASSERT_EQ(rows.size(), expected.size() + 1);
  EXPECT_TRUE(is_item_total_row(rows.front()));
  Decimal amount_total;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const auto& row = rows[i];
    // In these rows 序号 holds the item id, not a running number, so together with the barcode it
    // forms the (id, code) key of the expected map.
    const auto found = expected.find({std::string(row.get("序号")), std::string(row.get("商品条码"))});
    ASSERT_NE(found, expected.end()) << row.get("商品名称");
    EXPECT_EQ(row.get("实收总额"), store::_format_number(found->second.sales_price)) << row.get("商品名称");
    EXPECT_EQ(row.get("销售数量"), store::_format_number(found->second.sales_qty));
    EXPECT_EQ(row.get("成本总额"), store::_format_number(found->second.cost_price));
    EXPECT_EQ(row.get("总利润"), store::_format_number(found->second.gain));
    // Row 1 follows the total row, so the descending order is checked from the second item on.
    // Equal amounts may stand side by side.
    if (i > 1) {
      EXPECT_GE(store::_to_decimal(rows[i - 1].get("实收总额")), store::_to_decimal(row.get("实收总额")));
    }
    // The total is added up from the unformatted expected figures, so it does not depend on how
    // single rows are displayed.
    amount_total += found->second.sales_price;
  }
  EXPECT_EQ(rows.front().get("实收总额"), store::_format_number(amount_total));

  // Each request asked for its own store and day, with the endpoint's full query.
  const auto sent = standin_.requests_to(kItemSalesPath);
  // Two stores times three days make six requests. The assertion also guards the access to sent[1]
  // below.
  ASSERT_EQ(sent.size(), 6u);
  // This query serves for its parameter names, whose number and order must match the request. Of
  // the values only the store, at index 6, is compared.
  const auto expected_query = item_sales_page_params(0, 0, store_id(1), 1, 2000);
  ASSERT_EQ(sent[1].query.size(), expected_query.size());
  for (std::size_t i = 0; i < expected_query.size(); ++i) EXPECT_EQ(sent[1].query[i].first, expected_query[i].first);
  // The second request is already for the second store, so a download does not finish all days of
  // one store before it turns to the next.
  EXPECT_EQ(sent[1].query[6].second, store_id(1));
  // Vendors are registered without their blanks, and the filter finds them.
  const auto vendors = service_->vendors().get_all_vendors();
  ASSERT_FALSE(vendors.empty());
  for (const auto& vendor : vendors) {
    EXPECT_EQ(vendor, trimmed(vendor));
    const auto filtered = service_->get_aggregated_data("2024-05-01", "2024-05-03", {store_id(0), store_id(1)}, 2, {},
                                                        std::nullopt, vendor);
    // One row would be the total row alone, so more than one means that the vendor has at least
    // one item.
    EXPECT_GT(filtered.size(), 1u) << vendor;
  }
}

// Follows the stored April summary through its life: not written for a partial month, written by a
// whole one, unchanged by a query with other places, and deleted when a day is downloaded again.
TEST_F(ItemStandinTest, MonthlySummaryKeepsExactFiguresWhateverThePlaces) {
  const std::string own = client_->auth().store_id;
  service_->ensure_daily_data("2024-04-01", "2024-04-30");
  const auto daily = service_->get_aggregated_data("2024-04-01", "2024-04-29");  // not whole: no save
  EXPECT_EQ(db_->query_value("SELECT COUNT(*) FROM item_sales_monthly").as_integer(), 0);

  // This query covers all 30 days without a filter and so writes the summary. It asks for zero
  // places, so rounding for display would show up in the saved text if it reached the stored
  // figures.
  const auto at0 = service_->get_aggregated_data("2024-04-01", "2024-04-30", {}, 0);
  // Turns the whole table into one text, in a fixed order by id and code, so that a change in any
  // column shows as a difference between two calls.
  const auto summary = [&] {
    std::string text;
    for (const auto& row : db_->query("SELECT * FROM item_sales_monthly ORDER BY item_id, item_code")) {
      for (std::size_t i = 1; i < row.size(); ++i) text += row.at(i).as_text() + "|";  // all but the row id
      text += "\n";
    }
    return text;
  };
  const std::string saved = summary();
  // Without this check two empty texts would compare equal below and prove nothing.
  ASSERT_FALSE(saved.empty());
  const auto at3 = service_->get_aggregated_data("2024-04-01", "2024-04-30", {}, 3);  // read from the summary
  EXPECT_EQ(summary(), saved);
  const auto fresh = service_->get_aggregated_data("2024-04-01", "2024-04-30", {}, std::nullopt);
  // With the summary gone the same query must still give the same total and number of rows, so the
  // answer may not depend on whether a summary exists.
  db_->execute("DELETE FROM item_sales_monthly");
  const auto from_daily = service_->get_aggregated_data("2024-04-01", "2024-04-30", {}, 3);
  EXPECT_EQ(at3.front().get("实收总额"), from_daily.front().get("实收总额"));
  EXPECT_EQ(at3.size(), from_daily.size());

  // A filtered whole month saves nothing; a stored day of the month deletes the summary.
  db_->execute("DELETE FROM item_sales_monthly");
  service_->get_aggregated_data("2024-04-01", "2024-04-30", {}, 3, {}, "nothing-like-this");
  EXPECT_EQ(db_->query_value("SELECT COUNT(*) FROM item_sales_monthly").as_integer(), 0);
  // Saves the summary again, so that the zero count after the new download comes from a deletion
  // and not from a table that was empty already.
  service_->get_aggregated_data("2024-04-01", "2024-04-30", {}, 3);
  EXPECT_GT(db_->query_value("SELECT COUNT(*) FROM item_sales_monthly WHERE store_id = ?", {own}).as_integer(), 0);
  // One day is enough to drop the month's whole summary, because its sums would still contain the
  // earlier figures of that day.
  service_->force_redownload_data("2024-04-10", "2024-04-10");
  EXPECT_EQ(db_->query_value("SELECT COUNT(*) FROM item_sales_monthly").as_integer(), 0);
  (void)daily;
  (void)fresh;
}

TEST_F(ItemStandinTest, WholeMonthForSeveralStoresSavesEachStoresSummary) {
  const std::vector<api::StoreRecord> two = {stores_[0], stores_[1]};
  const std::vector<std::string> ids = {store_id(0), store_id(1)};
  // 2024 is a leap year, so only a range up to the 29th is a whole February.
  service_->ensure_daily_data("2024-02-01", "2024-02-29", {}, two);
  const auto first = service_->get_aggregated_data("2024-02-01", "2024-02-29", ids, 2, two);
  EXPECT_EQ(db_->query_value("SELECT COUNT(DISTINCT store_id) FROM item_sales_monthly").as_integer(), 2);
  // Only one summary left: the answer still covers both stores.
  db_->execute("DELETE FROM item_sales_monthly WHERE store_id = ?", {store_id(1)});
  const auto again = service_->get_aggregated_data("2024-02-01", "2024-02-29", ids, 2);
  // The first row is the total row, so this compares the amount over both stores.
  EXPECT_EQ(again.front().get("实收总额"), first.front().get("实收总额"));
  EXPECT_EQ(again.size(), first.size());
}

// Forces a new download that fails on its first day and checks what is left: the error reaches the
// caller, the day loses its marker and the number of stored rows stays the same.
TEST_F(ItemStandinTest, FailingDayStaysUnmarkedAndKeepsItsRows) {
  service_->ensure_daily_data("2024-05-01", "2024-05-01");
  const auto before = db_->query_value("SELECT COUNT(*) FROM item_sales_daily").as_integer();
  ASSERT_GT(before, 0);
  // The fault is added after the first download, so that the day has both rows and a marker to
  // lose.
  standin_.add_fault(standin::kItemSummaryPath, {.kind = standin::FaultKind::BusinessError, .code = 1, .msg = "x"});
  try {
    service_->force_redownload_data("2024-05-01", "2024-05-02");
    FAIL() << "no error";
  } catch (const api::ApiError& error) {
    EXPECT_STREQ(error.what(), "x");
  }
  // The clean download sent one request and the failing first day three. The second day was never
  // asked for, or the count would be higher than 4.
  EXPECT_EQ(standin_.requests_to(standin::kItemSummaryPath).size(), 4u);  // 1 + three attempts
  const std::string own = client_->auth().store_id;
  EXPECT_FALSE(service_->tables().is_item_day_downloaded(own, "2024-05-01"));
  EXPECT_EQ(db_->query_value("SELECT COUNT(*) FROM item_sales_daily").as_integer(), before);
}

TEST_F(ItemStandinTest, EveryPagingStyleBringsEveryRecord) {
  const std::string own = client_->auth().store_id;
  const auto day = store::local_day_range(*store::parse_iso_date("2024-05-04"));
  auto expected = standin_.item_summary_records(own, "2024-05-04", 7);
  // The fetch returns records already filtered, so the raw ones pass through the same filter
  // before sizes and contents are compared.
  const auto kept = filter_item_records(expected);
  for (const auto style : {standin::PagingStyle::PagesAndTotal, standin::PagingStyle::TotalOnly,
                           standin::PagingStyle::Neither}) {
    standin_.set_paging_style(standin::kItemSummaryPath, style);
    const auto records = fetch_item_sales_daily(*client_, day.start_ms, day.end_ms, 7);
    ASSERT_EQ(records.size(), kept.size()) << static_cast<int>(style);
    // Comparing the full JSON text by position also catches records that come back in another
    // order, twice or changed.
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(records[i].dump(), kept[i].dump()) << i;
  }
}

}  // namespace
}  // namespace tabrix::reports::item_sales
