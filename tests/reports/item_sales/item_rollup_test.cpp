// Item sales through the monthly rollups: every range, store set, filter and decimal place
// shows what the daily rows show, also after a day inside a rolled-up month changes.
#include <gtest/gtest.h>

#include <algorithm>

#include "../shared/rollup_equality.h"
#include "item_standin_fixture.h"

namespace tabrix::reports::item_sales {
namespace {

using reports::testing::expect_same_as_daily_rows;
using reports::testing::rollup_ranges;

class ItemRollupTest : public testing::ItemStandinTest {
 protected:
  void SetUp() override {
    ItemStandinTest::SetUp();
    service_->set_today([] { return store::CalendarDate{std::chrono::year{2024}, std::chrono::June, std::chrono::day{20}}; });
    picked_ = {stores_.at(0), stores_.at(1)};
    // The service's own answers, stored and marked as the download stores them (fetching
    // them over HTTP would only make this slower; the download path has its own tests).
    for (const auto& store : picked_) {
      const std::string id = store["id"];
      for (auto day = *store::parse_iso_date("2024-03-01"); day <= *store::parse_iso_date("2024-06-20");
           day = store::next_day(day)) {
        const std::string date = store::format_iso_date(day);
        service_->tables().upsert_item_daily_records(id, "店", date, standin_.item_summary_records(id, date));
        service_->tables().mark_item_day_downloaded(id, "店", date);
      }
    }
    // One day of April never downloaded for the second store: that store-month has no rollup.
    service_->tables().clear_item_downloaded_dates(store_id(1), "2024-04-15", "2024-04-15");
  }

  std::vector<store::ReportRow> report(const std::string& start, const std::string& end,
                                       const std::vector<std::string>& stores, std::optional<int> places,
                                       const std::optional<std::string>& code, const std::optional<std::string>& vendor) {
    return service_->get_aggregated_data(start, end, stores, places, {}, code, vendor);
  }
  // Every range, store set, filter (none, a vendor, an item code) and a decimal place each;
  // `april_only` keeps to the unfiltered ranges that hold April 10.
  void expect_every_case_as_daily_rows(const std::string& when, bool april_only = false) {
    const std::vector<std::vector<std::string>> store_sets = {{store_id(0)}, {store_id(1), store_id(0)}};
    const auto vendors = service_->vendors().get_all_vendors();
    ASSERT_FALSE(vendors.empty());
    const std::string code = db_->query_value("SELECT MAX(item_code) FROM item_sales_daily").as_text();
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> filters = {
        {std::nullopt, std::nullopt}, {std::nullopt, vendors.front()}, {code, std::nullopt}};
    const std::optional<int> places[] = {2, std::nullopt, 0};
    int n = 0;
    for (const auto& range : rollup_ranges()) {
      if (april_only && !(range.start <= "2024-04-10" && "2024-04-10" <= range.end)) continue;
      for (const auto& stores : store_sets) {
        for (const auto& [item_code, vendor] : filters) {
          if (april_only && (item_code || vendor)) continue;
          const auto decimals = places[n++ % 3];
          expect_same_as_daily_rows(service_->tables().rollup(), when + ": " + range.label, [&, &item_code = item_code, &vendor = vendor] {
            return report(range.start, range.end, stores, decimals, item_code, vendor);
          });
        }
      }
    }
  }

  std::vector<api::StoreRecord> picked_;
};

TEST_F(ItemRollupTest, EveryRangeStoreSetFilterAndPlaceShowsTheDailyFigures) {
  expect_every_case_as_daily_rows("downloaded");
  // The queries rolled up every fully marked month on the way: not June, not the second
  // store's April.
  const auto built = service_->tables().rollup().built_months();
  EXPECT_EQ(built.size(), 5u);
  EXPECT_EQ(std::count(built.begin(), built.end(), std::pair(store_id(1), std::string("2024-04"))), 0);

  // A day inside a rolled-up month stored again with other figures: the rollup goes with the
  // old rows, and the answer changes exactly as the daily rows do.
  const auto before = report("2024-03-01", "2024-05-31", {store_id(0)}, 2, {}, {});
  auto records = standin_.item_summary_records(store_id(0), "2024-04-10");
  for (auto& record : records) record["salesPrice"] = 7.77;
  service_->tables().upsert_item_daily_records(store_id(0), "店", "2024-04-10", records);
  const auto left = service_->tables().rollup().built_months();
  EXPECT_EQ(std::count(left.begin(), left.end(), std::pair(store_id(0), std::string("2024-04"))), 0);
  const auto after = report("2024-03-01", "2024-05-31", {store_id(0)}, 2, {}, {});
  EXPECT_NE(after.front().get("实收总额"), before.front().get("实收总额"));
  expect_every_case_as_daily_rows("after a changed day", true);

  // A forced re-download of that day brings the service's figures back, through the cycle.
  service_->force_redownload_data("2024-04-10", "2024-04-10", {}, {picked_[0]});
  EXPECT_EQ(report("2024-03-01", "2024-05-31", {store_id(0)}, 2, {}, {}).front().get("实收总额"),
            before.front().get("实收总额"));
  expect_every_case_as_daily_rows("after a re-download", true);
  EXPECT_EQ(service_->tables().rollup().built_months().size(), 5u);  // rolled up again as it was marked
}

}  // namespace
}  // namespace tabrix::reports::item_sales
