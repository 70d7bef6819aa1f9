// Reconciliation over data downloaded from the stand-in: every planted difference is found with
// its reasons, and nothing else is reported.
#include <gtest/gtest.h>

#include <map>

#include "purchasing_fixture.h"

namespace tabrix::reports::item_flow {
namespace {

using standin::PlantKind;
using testing::dates_between;
using testing::PurchasingStandinTest;

class PlantedTest : public PurchasingStandinTest {
 protected:
  // Days of the store whose receipts come from at least `vendors` vendors.
  std::vector<std::string> receipt_days(const std::string& store, std::size_t vendors) {
    std::vector<std::string> days;
    for (const auto& date : dates_between("2024-05-01", "2024-05-31")) {
      std::size_t count = 0;
      for (const auto& record : standin_.item_flow_records(store, date, "CIn")) {
        // The total line is left out; counted along, it would let a day with one receipt record
        // pass for a day with two.
        if (record.value("itemName", Json()) != "合计") ++count;
      }
      if (count >= vendors) days.push_back(date);
    }
    return days;
  }
  // Both sides have to be downloaded for both stores before reconciling: a day with only one side
  // marked is reported with a "未下载" reason even where the figures agree.
  void download(const std::vector<std::string>& order_types) {
    const std::vector<api::StoreRecord> two = {stores_[0], stores_[1]};
    purchase_->ensure_daily_data("2024-05-01", "2024-05-31", {}, two);
    for (const auto& type : order_types) flow_->ensure_daily_data("2024-05-01", "2024-05-31", type, {}, two);
  }
  // Each text is "vendor:reasons". Day rows carry no vendor name, so theirs starts with the bare
  // colon, as in ":数量不一致". The key is the date alone, so rows of two stores on one day would share
  // an entry; the plants all go to one store.
  std::map<std::string, std::vector<std::string>> reasons_by_day(const std::vector<Json>& rows) {
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& row : rows) {
      out[row["日期"].get<std::string>()].push_back(
          row.value("供应商名称", Json("")).get<std::string>() + ":" + row["不一致原因"].get<std::string>());
    }
    return out;
  }
};

TEST_F(PlantedTest, WithoutPlantsEveryOrderTypeAgrees) {
  download({"CInReturn", "CIn", "CReturn"});
  for (const char* type : {"CInReturn", "CIn", "CReturn"}) {
    const auto result = flow_->reconcile_with_vendor_purchase("2024-05-01", "2024-05-31", type, {store_id(0), store_id(1)});
    // Two stores times 31 days of May make 62 store-days. The vendor count has to be higher, since
    // it counts each vendor of a store-day.
    EXPECT_EQ(result.checked, 62) << type;
    EXPECT_GT(result.checked_vendor, 62) << type;
    EXPECT_TRUE(result.rows.empty()) << type << " " << Json(result.rows).dump();
    // A vendor without movements of a single direction that day has no flow row for it: it is
    // listed as such, with nothing to compare.
    for (const auto& row : result.vendor_rows) {
      // The std::string makes this a comparison of texts and not of pointers. In the combined flow
      // no vendor row is expected at all.
      EXPECT_NE(type, std::string("CInReturn")) << row.dump();
      EXPECT_EQ(row["不一致原因"], "货流未下载") << row.dump();
      EXPECT_EQ(row["供应商数量"], 0.0);
      EXPECT_EQ(row["供应商金额"], 0.0);
    }
  }
}

TEST_F(PlantedTest, EveryPlantedDifferenceIsFoundAndNothingElse) {
  const std::string store = store_id(0);
  const auto days = receipt_days(store, 2);
  // One day for each plant kind: two plants on the same day would mix their reasons, and a reason
  // could no longer be traced to its plant.
  ASSERT_GE(days.size(), 7u);
  const PlantKind kinds[] = {PlantKind::FlowQtyWithin,        PlantKind::FlowQtyBeyond,
                             PlantKind::FlowAmountWithin,     PlantKind::FlowAmountBeyond,
                             PlantKind::VendorOnlyInPurchase, PlantKind::EmptyVendorName,
                             PlantKind::HalvesDifferNetAgrees};
  std::map<PlantKind, std::string> day_of;
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    day_of[kinds[i]] = days[i];
    standin_.plant_purchase_difference({kinds[i], store, days[i]});
  }
  download({"CInReturn"});
  // The last argument is the label that comes back in every row as 统计方式; the empty store list
  // takes in both downloaded stores.
  const auto result = flow_->reconcile_with_vendor_purchase("2024-05-01", "2024-05-31", "CInReturn", {}, {}, {},
                                                            "门店进退货单");
  const auto by_day = reasons_by_day(result.rows);
  const auto vendors_by_day = reasons_by_day(result.vendor_rows);

  const std::string qty_day = day_of[PlantKind::FlowQtyBeyond];
  const std::string amount_day = day_of[PlantKind::FlowAmountBeyond];
  const std::string extra_day = day_of[PlantKind::VendorOnlyInPurchase];
  const std::string blank_day = day_of[PlantKind::EmptyVendorName];
  // Of the seven plants three reach the day rows. The two "Within" plants stay inside the
  // tolerances, the nameless vendor leaves the day's total unchanged, and differing halves with an
  // agreeing net are no difference in the combined flow.
  EXPECT_EQ(by_day.size(), 3u) << Json(result.rows).dump();
  EXPECT_EQ(by_day.at(qty_day), std::vector<std::string>{":数量不一致"});
  EXPECT_EQ(by_day.at(amount_day), std::vector<std::string>{":金额不一致"});
  EXPECT_EQ(by_day.at(extra_day), std::vector<std::string>{":数量不一致；金额不一致"});

  // The same three days, and the nameless vendor's day as a fourth: moving figures from one vendor
  // to another shows only when vendors are compared one by one.
  EXPECT_EQ(vendors_by_day.size(), 4u) << Json(result.vendor_rows).dump();
  ASSERT_EQ(vendors_by_day.at(qty_day).size(), 1u);
  EXPECT_NE(vendors_by_day.at(qty_day)[0].find(":数量不一致"), std::string::npos);
  EXPECT_EQ(vendors_by_day.at(extra_day),
            std::vector<std::string>{std::string(standin::kPlantedVendorName) + ":货流未下载；数量不一致；金额不一致"});
  const auto& blank = vendors_by_day.at(blank_day);
  // The nameless flow is listed as "(空)" with no purchase against it, which makes one of the two
  // rows; only that row's text is checked.
  ASSERT_EQ(blank.size(), 2u);
  EXPECT_TRUE(std::count(blank.begin(), blank.end(), "(空):供应商进货未下载；数量不一致；金额不一致"));

  for (const auto& row : result.rows) {
    EXPECT_EQ(row["统计方式"], "门店进退货单");
    EXPECT_EQ(row["店铺名称"], store_name(0));
  }
  // No check for end() is needed: by_day.at(qty_day) above would already have thrown if the day
  // had no row.
  const Json& qty_row = *std::find_if(result.rows.begin(), result.rows.end(),
                                      [&](const Json& row) { return row["日期"] == qty_day; });
  // Just past the quantity tolerance of 0.001. The comparison is exact, so a difference taken in
  // doubles and left unrounded would fail here.
  EXPECT_EQ(qty_row["数量差异"].get<double>(), 0.0011);
  EXPECT_EQ(qty_row["金额差异"].get<double>(), 0.0);

  // The halves plant shows once receipts and returns are compared on their own.
  flow_->ensure_daily_data("2024-05-01", "2024-05-31", "CIn");
  const auto receipts = flow_->reconcile_with_vendor_purchase("2024-05-01", "2024-05-31", "CIn");
  EXPECT_TRUE(reasons_by_day(receipts.rows).count(day_of[PlantKind::HalvesDifferNetAgrees]));
}

}  // namespace
}  // namespace tabrix::reports::item_flow
