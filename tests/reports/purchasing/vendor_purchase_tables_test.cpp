// Storing a vendor purchase day, the range aggregation, its totals, vendor names and paging.
#include <gtest/gtest.h>

#include "purchasing_fixture.h"
#include "reports/shared/record_fields.h"
#include "reports/vendor_purchase/vendor_purchase_data_service.h"
#include "reports/vendor_purchase/vendor_purchase_tables.h"

namespace tabrix::reports::vendor_purchase {
namespace {

using testing::PurchasingDatabaseTest;

// The id and the figures are taken as Json so that a test can pass what an answer may hold: null,
// a number given as text such as "12.50", or text that is no number. inCount is fixed at 1, so its
// sum tells how many stored days went into a row.
Json vendor(Json id, const std::string& name, Json qty, Json cost) {
  return Json{{"vendorId", std::move(id)}, {"vendorName", name}, {"vendorCode", "GYS1"}, {"inCount", 1},
              {"qty", std::move(qty)},     {"costAmt", std::move(cost)}};
}

class VendorTablesTest : public PurchasingDatabaseTest {
 protected:
  // Built anew for each call, so a test shows what is really in the database and not what an
  // object remembers.
  VendorPurchaseTables tables() { return VendorPurchaseTables(*db_); }
  std::vector<store::DbRow> stored() {
    // The order makes the row positions in the test fixed: "V1" and "V2" sort before a name in
    // Chinese characters.
    return db_->query("SELECT vendor_id, vendor_name, qty, cost_amt FROM vendor_purchase_daily ORDER BY vendor_id");
  }
};

TEST_F(VendorTablesTest, StoringADayFollowsTheAnswersOwnRules) {
  tables().upsert_vendor_purchase_records(
      "S1", "一号店", "2024-05-03",
      {
          vendor("V1", "  鲜丰果业 ", 5, "12.50"),
          vendor(nullptr, "本地蔬菜合作社", 2, 3),  // no id: kept under its name
          vendor("V9", "合计", 99, 999),           // an id next to the total line's name: dropped
          vendor("", "", 1, 1),                    // neither: dropped
          vendor("V1", "鲜丰果业", 7, 20),          // the same id again: the later record wins
          vendor(" V2 ", "华润", nullptr, ""),      // missing figures are 0; the id is trimmed
      });
  const auto rows = stored();
  // Six records leave three rows: two are dropped, and the second V1 takes the place of the first.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["vendor_id"].as_text(), "V1");
  EXPECT_EQ(rows[0]["vendor_name"].as_text(), "鲜丰果业");
  // The figures are those of the later record alone; adding the two would give 12 and 32.5.
  EXPECT_EQ(rows[0]["qty"].as_real(), 7);
  EXPECT_EQ(rows[0]["cost_amt"].as_real(), 20);
  EXPECT_EQ(rows[1]["vendor_id"].as_text(), "V2");
  EXPECT_EQ(rows[1]["qty"].as_real(), 0);
  EXPECT_EQ(rows[2]["vendor_id"].as_text(), "本地蔬菜合作社");
  // The three current_* columns are never written.
  EXPECT_EQ(db_->query_value("SELECT SUM(current_qty + current_cost_amt + current_sales_amt) FROM vendor_purchase_daily")
                .as_real(),
            0);
}

TEST_F(VendorTablesTest, ADayIsReplacedWholeAndABadFigureWritesNothing) {
  tables().upsert_vendor_purchase_records("S1", "一号店", "2024-05-03", {vendor("V1", "甲", 1, 1), vendor("V2", "乙", 1, 1)});
  tables().upsert_vendor_purchase_records("S1", "一号店", "2024-05-04", {vendor("V1", "甲", 1, 1)});

  // A vendor that no longer appears on a new download is gone; other days stay.
  tables().upsert_vendor_purchase_records("S1", "一号店", "2024-05-03", {vendor("V1", "甲", 4, 4)});
  // Each stored row becomes date, vendor id and quantity run together, so "2024-05-03V14.0" reads
  // as V1 with 4.0. The inner query sorts first, because group_concat takes the rows in the order
  // they reach it.
  EXPECT_EQ(db_->query_value("SELECT group_concat(download_date || vendor_id || qty, ' ') FROM "
                             "(SELECT * FROM vendor_purchase_daily ORDER BY download_date, vendor_id)")
                .as_text(),
            "2024-05-03V14.0 2024-05-04V11.0");

  // The bad figure comes second, after a vendor that could be stored. The call still has to leave
  // no trace: V3 is not written and the day's earlier row is not removed.
  EXPECT_THROW(tables().upsert_vendor_purchase_records("S1", "一号店", "2024-05-03",
                                                       {vendor("V3", "丙", 1, 1), vendor("V1", "甲", "十", 1)}),
               BadNumberField);
  // Still the 4 of the last good download.
  EXPECT_EQ(db_->query_value("SELECT qty FROM vendor_purchase_daily WHERE download_date = '2024-05-03'").as_real(), 4);

  // An answer that is only the total line empties the day.
  tables().upsert_vendor_purchase_records("S1", "一号店", "2024-05-03", {vendor(nullptr, "合计", 9, 9)});
  EXPECT_EQ(db_->query_value("SELECT COUNT(*) FROM vendor_purchase_daily WHERE download_date = '2024-05-03'").as_integer(), 0);
}

TEST_F(VendorTablesTest, AggregationSumsExactlyPerStoreAndVendorAndPages) {
  // 0.1 + 0.2 added as doubles would read 0.30000000000000004.
  tables().upsert_vendor_purchase_records("S1", "一号店", "2024-05-01", {vendor("V1", "甲", 0.1, 0.1)});
  tables().upsert_vendor_purchase_records("S1", "一号店", "2024-05-02", {vendor("V1", "甲", 0.2, 0.2)});
  // The store renamed: a second row for the same vendor.
  tables().upsert_vendor_purchase_records("S1", "一号店（新）", "2024-05-03", {vendor("V1", "甲", 1, 5)});
  tables().upsert_vendor_purchase_records("S2", "二号店", "2024-05-01", {vendor("V2", "甲乙", 1, 5)});
  tables().upsert_vendor_purchase_records("S2", "二号店", "2024-06-01", {vendor("V2", "甲乙", 1, 100)});

  const auto rows = tables().get_vendor_purchase_records("2024-05-01", "2024-05-31");
  // The store name is part of the grouping: S1 has one row under each of its names and S2 has one.
  // The row of June lies outside the range.
  ASSERT_EQ(rows.size(), 3u);
  // Summed cost descending, then vendor name.
  EXPECT_EQ(rows[0]["store_name"], "一号店（新）");
  EXPECT_EQ(rows[1]["vendor_name"], "甲乙");
  EXPECT_EQ(rows[2]["vendor_name"], "甲");
  EXPECT_EQ(rows[2]["store_name"], "一号店");
  // Checked as text, where any drift from adding doubles would show. The in_count of 2 below comes
  // from the two days at 1 each.
  EXPECT_EQ(rows[2]["qty"].dump(), "0.3");
  EXPECT_EQ(rows[2]["in_count"].get<double>(), 2);

  // Whole names only, and the store list.
  EXPECT_EQ(tables().get_vendor_purchase_records("2024-05-01", "2024-05-31", {}, "甲").size(), 2u);
  EXPECT_TRUE(tables().get_vendor_purchase_records("2024-05-01", "2024-05-31", {}, "甲乙乙").empty());
  // The longer range takes in June as well; two days of the same vendor and store name still make
  // one row.
  EXPECT_EQ(tables().get_vendor_purchase_records("2024-05-01", "2024-06-30", {"S2"}).size(), 1u);

  const Json totals = tables().get_vendor_purchase_summary("2024-05-01", "2024-05-31", {"S1"});
  // 0.1, 0.2 and 5 from all three days of S1, across both of its store names.
  EXPECT_EQ(totals["ttl_cost_amt"].dump(), "5.3");
  EXPECT_EQ(totals.size(), 16u);
  const Json none = tables().get_vendor_purchase_summary("2023-01-01", "2023-01-31");
  // A range without rows gives null for each total, not 0, so callers have to expect both.
  for (const auto& [key, value] : none.items()) EXPECT_TRUE(value.is_null()) << key;
  EXPECT_EQ(tables().get_vendor_purchase_vendor_names("2024-05-01", "2024-06-30"), (std::vector<std::string>{"甲", "甲乙"}));

  // The totals of the one-pass read are those of the summary's own pass, filters included.
  struct Case {
    std::string from, to;
    std::vector<std::string> stores;
    std::optional<std::string> vendor;
  };
  // Covers no filter, a store, a vendor and a range without rows, where the totals are null on
  // both sides.
  for (const Case& c : {Case{"2024-05-01", "2024-05-31", {}, {}}, Case{"2024-05-01", "2024-06-30", {"S2"}, {}},
                        Case{"2024-05-01", "2024-05-31", {}, "甲"}, Case{"2023-01-01", "2023-01-31", {}, {}}}) {
    const auto both = tables().get_vendor_purchase_records_with_summary(c.from, c.to, c.stores, c.vendor);
    EXPECT_EQ(both.summary, tables().get_vendor_purchase_summary(c.from, c.to, c.stores, c.vendor)) << c.from << c.to;
    EXPECT_EQ(both.records, tables().get_vendor_purchase_records(c.from, c.to, c.stores, c.vendor));
  }
}

TEST_F(VendorTablesTest, PageMapSlicesTheAggregatedRows) {
  std::vector<Json> answer;
  // The ids run from V101 to V145 and the costs from 1 to 45, so the position in the cost order
  // can be worked out from the id.
  for (int i = 1; i <= 45; ++i) answer.push_back(vendor("V" + std::to_string(100 + i), "供应商" + std::to_string(100 + i), 1, i));
  VendorPurchaseTables(*db_).upsert_vendor_purchase_records("S1", "一号店", "2024-05-01", answer);
  // Never logged in: reading an aggregated page needs only the database.
  api::ApiClient client;
  VendorPurchaseDataService service(client, *db_);

  const Json page3 = service.get_aggregated_data("2024-05-01", "2024-05-01", {}, 3, 20);
  EXPECT_EQ(page3["total"], 45);
  // 45 rows at 20 a page are two full pages and a third with 5.
  EXPECT_EQ(page3["pages"], 3);
  EXPECT_EQ(page3["current"], 3);
  EXPECT_EQ(page3["size"], 20);
  ASSERT_EQ(page3["records"].size(), 5u);
  // Costs run from 45 down, so row 41 is the one costing 5, which is V105.
  EXPECT_EQ(page3["records"][0]["vendor_id"], "V105");  // rows 41 to 45, cost descending
  // The sum of 1 to 45, 45 × 46 / 2 = 1035: the summary covers the whole result and not only the
  // page shown.
  EXPECT_EQ(page3["summary"]["ttl_cost_amt"], 1035);

  const Json empty = service.get_aggregated_data("2023-01-01", "2023-01-31");
  EXPECT_EQ(empty["total"], 0);
  // An empty result still counts as one page, not zero.
  EXPECT_EQ(empty["pages"], 1);
  EXPECT_TRUE(empty["records"].empty());
  EXPECT_TRUE(empty["summary"]["ttl_qty"].is_null());
}

}  // namespace
}  // namespace tabrix::reports::vendor_purchase
