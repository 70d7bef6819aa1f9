// Reconciling the item flow with the vendor purchases: tolerances, reasons, halves, the rows'
// texts, and the two-section file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "purchasing_fixture.h"
#include "reports/item_flow/flow_reconciliation.h"
#include "reports/item_flow/item_flow_data_service.h"
#include "reports/vendor_purchase/vendor_purchase_tables.h"
#include "store/csv_writer.h"
#include "test_paths.h"

namespace tabrix::reports::item_flow {
namespace {

using testing::PurchasingDatabaseTest;

// The quantity goes into the item name, so two items of one day differ by name although they share
// a code: 0.1 gives "可乐0.1". Reading qty before it is moved from is sound because a braced list is
// evaluated from left to right.
Json flow_item(const std::string& vendor, Json qty, Json cost) {
  return Json{{"itemCode", "690"}, {"itemName", "可乐" + std::string(qty.dump())}, {"vendorName", vendor},
              {"realTransQty", std::move(qty)}, {"costAmt", std::move(cost)}};
}
// The net figures are derived from the halves: receipts of 5 and 10 with returns of 1 and 2 give a
// sumQty of 4 and a sumAmt of 8. Without return arguments the net equals the receipts.
Json vendor_line(const std::string& name, double qty, double cost, double return_qty = 0, double return_cost = 0) {
  return Json{{"vendorId", "V-" + name}, {"vendorName", name},          {"qty", qty},
              {"costAmt", cost},         {"returnQty", return_qty},     {"returnAmt", return_cost},
              {"sumQty", qty - return_qty}, {"sumAmt", cost - return_cost}};
}

class ReconcileTest : public PurchasingDatabaseTest {
 protected:
  void SetUp() override {
    PurchasingDatabaseTest::SetUp();
    service_ = std::make_unique<ItemFlowDataService>(client_, *db_);
  }
  void TearDown() override {
    service_.reset();
    PurchasingDatabaseTest::TearDown();
  }
  // One store-day of each report, stored and marked.
  void flow_day(const std::string& date, const std::vector<Json>& records, const std::string& type = "CInReturn") {
    // Rows and marker are separate steps. The marker is what makes the side count as downloaded;
    // rows stored without it do not bring the day into the reconciliation.
    service_->tables().upsert_item_flow_records("S1", "一号店", date, type, records);
    service_->tables().mark_item_flow_downloaded("S1", "一号店", date, type);
  }
  void purchase_day(const std::string& date, const std::vector<Json>& records) {
    vendor_purchase::VendorPurchaseTables tables(*db_);
    tables.upsert_vendor_purchase_records("S1", "一号店", date, records);
    tables.mark_vendor_purchase_downloaded("S1", "一号店", date);
  }
  ReconcileResult run(const std::string& type = "CInReturn", std::optional<std::string> vendor = {}) {
    // With the empty label the rows show the order type itself as 统计方式, which the tolerance test
    // relies on when it expects "CIn".
    return service_->reconcile_with_vendor_purchase("2024-05-01", "2024-05-31", type, {}, vendor, {}, "");
  }

  // Never logged in: these tests write the rows straight into the tables, and reconciling reads
  // only the database.
  api::ApiClient client_;
  std::unique_ptr<ItemFlowDataService> service_;
};

TEST_F(ReconcileTest, TolerancesAreInclusiveAndExact) {
  // Figures that drift in floating point: 0.1 + 0.2 against 0.3 is no difference at all.
  const struct {
    const char* date;
    double flow_qty, flow_cost;
    const char* reasons;  // of the day row; empty: no row
  } cases[] = {
      {"2024-05-01", 10.001, 20, ""},
      {"2024-05-02", 10.0011, 20, "数量不一致"},
      {"2024-05-03", 9.999, 20.01, ""},
      {"2024-05-04", 10, 20.011, "金额不一致"},
      {"2024-05-05", 10.0011, 19.989, "数量不一致；金额不一致"},
  };
  // Each flow is held against a purchase of 10 and 20. A quantity off by 0.001 and an amount off
  // by 0.01 still agree, in both directions (9.999 and 20.01); 10.0011 is off by 0.0011 and 19.989
  // by 0.011, and both are reported.
  for (const auto& c : cases) {
    flow_day(c.date, {flow_item("甲", c.flow_qty, c.flow_cost)}, "CIn");
    purchase_day(c.date, {vendor_line("甲", 10, 20)});
  }
  flow_day("2024-05-06", {flow_item("甲", 0.1, 0.1), flow_item("甲", 0.2, 0.2)}, "CIn");
  purchase_day("2024-05-06", {vendor_line("甲", 0.3, 0.3)});

  const ReconcileResult result = run("CIn");
  EXPECT_EQ(result.checked, 6);
  EXPECT_EQ(result.checked_vendor, 6);
  std::map<std::string, std::string> reported;
  for (const auto& row : result.rows) reported[row["日期"]] = row["不一致原因"];
  for (const auto& c : cases) {
    // An empty text starts with the terminating zero, so this is true only for the days that
    // expect a row.
    if (*c.reasons) {
      // A missing day would be inserted here with an empty text and fail the comparison. The other
      // branch asks count(), which inserts nothing.
      EXPECT_EQ(reported[c.date], c.reasons) << c.date;
    } else {
      EXPECT_FALSE(reported.count(c.date)) << c.date;
    }
  }
  EXPECT_EQ(result.rows.size(), 3u);
  EXPECT_EQ(result.vendor_rows.size(), 3u);
  // The rows come in date order, so the first is 2024-05-02, the earliest day out of tolerance:
  // 10.0011 against 10.
  const Json& day = result.rows[0];
  EXPECT_EQ(day["统计方式"], "CIn");
  EXPECT_EQ(day["对比口径_数量"], "货流数量 vs 供应商进货数量");
  EXPECT_EQ(day["对比口径_金额"], "货流总成本 vs 供应商进货成本");
  EXPECT_EQ(day["数量差异"].get<double>(), 0.0011);
  EXPECT_EQ(result.vendor_rows[0]["供应商名称"], "甲");
}

TEST_F(ReconcileTest, MissingSidesAndEmptyVendorNamesAreReportedWithTheirReasons) {
  // Only vendor purchases downloaded: "货流未下载" first, then the figures.
  purchase_day("2024-05-01", {vendor_line("甲", 3, 9)});
  // Only the flow, with an item whose vendor name is empty.
  flow_day("2024-05-02", {flow_item("", 2, 4)}, "CReturn");
  // Neither marker: never reported, whatever rows exist.
  service_->tables().upsert_item_flow_records("S1", "一号店", "2024-05-03", "CReturn", {flow_item("甲", 1, 1)});

  const ReconcileResult result = service_->reconcile_with_vendor_purchase("2024-05-01", "2024-05-31", "CReturn", {}, {},
                                                                          {{"S1", "映射名"}}, "供应商退货");
  // One marker is enough for a day to be checked: the purchase's on 05-01, the flow's on 05-02.
  // The rows of 05-03 have neither and are not counted.
  EXPECT_EQ(result.checked, 2);
  ASSERT_EQ(result.rows.size(), 2u);
  // The first day agrees at zero returns; only its flow is missing.
  EXPECT_EQ(result.rows[0]["日期"], "2024-05-01");
  EXPECT_EQ(result.rows[0]["不一致原因"], "货流未下载");
  EXPECT_EQ(result.rows[0]["货流_已下载"], "否");
  EXPECT_EQ(result.rows[0]["统计方式"], "供应商退货");
  EXPECT_EQ(result.rows[0]["对比口径_金额"], "货流总成本 vs 供应商退货金额");

  // Run again for one day without a store name map or a label; the store name then is the one
  // stored with the rows.
  const auto second = service_->reconcile_with_vendor_purchase("2024-05-02", "2024-05-02", "CReturn");
  ASSERT_EQ(second.rows.size(), 1u);
  // The missing side is named first, then quantity, then amount. The purchase counts as zero, so 2
  // and 4 of flow are both out of tolerance.
  EXPECT_EQ(second.rows[0]["不一致原因"], "供应商进货未下载；数量不一致；金额不一致");
  EXPECT_EQ(second.rows[0]["店铺名称"], "一号店");
  ASSERT_EQ(second.vendor_rows.size(), 1u);
  EXPECT_EQ(second.vendor_rows[0]["供应商名称"], "(空)");
  EXPECT_EQ(second.vendor_rows[0]["供应商进货_已下载"], "否");
  EXPECT_EQ(second.vendor_rows[0]["不一致原因"], "供应商进货未下载；数量不一致；金额不一致");
}

TEST_F(ReconcileTest, TheCombinedFlowComparesHalvesFirstThenTheNet) {
  // 05-01: both halves agree. 05-02: the halves differ but the net agrees. 05-03: the net differs.
  flow_day("2024-05-01", {flow_item("甲", 5, 10), flow_item("甲", -1, -2)});
  purchase_day("2024-05-01", {vendor_line("甲", 5, 10, 1, 2)});
  flow_day("2024-05-02", {flow_item("甲", 4, 8)});
  purchase_day("2024-05-02", {vendor_line("甲", 5, 10, 1, 2)});
  flow_day("2024-05-03", {flow_item("甲", 6, 12)});
  purchase_day("2024-05-03", {vendor_line("甲", 5, 10, 1, 2)});

  const ReconcileResult result = run();
  EXPECT_EQ(result.checked_vendor, 3);
  ASSERT_EQ(result.rows.size(), 1u);
  EXPECT_EQ(result.rows[0]["日期"], "2024-05-03");
  EXPECT_EQ(result.rows[0]["对比口径_数量"], "货流数量 vs 供应商合计数量");
  ASSERT_EQ(result.vendor_rows.size(), 1u);
  const Json& vendor = result.vendor_rows[0];
  EXPECT_EQ(vendor["日期"], "2024-05-03");
  // The vendor row is headed by the net figures, because the net is what decided the mismatch
  // after the halves had failed to agree.
  EXPECT_EQ(vendor["对比口径_数量"], "货流净数量 vs 供应商合计数量");
  EXPECT_EQ(vendor["对比口径_金额"], "货流净成本 vs 供应商合计金额");
  EXPECT_EQ(vendor["货流数量"], 6);
  EXPECT_EQ(vendor["供应商数量"], 4);
  EXPECT_EQ(vendor["数量差异"], 2);

  // The vendor filter limits both sides.
  EXPECT_EQ(run("CInReturn", "乙").checked_vendor, 0);
  const Json summary = result.to_json();
  EXPECT_EQ(summary.begin().key(), "checked");
  EXPECT_EQ(summary["mismatch_count"], 1);
  EXPECT_EQ(summary["vendor_mismatch_count"], 1);
}

TEST(ReconcileFile, TwoSectionsWithShortestNumbers) {
  Json day = Json::object();
  // Every heading gets an empty text first, so that a column not set below is still present when
  // the row is written.
  for (const auto& heading : reconcile_day_headings()) day[heading] = "";
  day["日期"] = "2024-05-02";
  // Holds a comma and double quotes, the characters that force a CSV field to be quoted and its
  // inner quotes to be doubled.
  day["店铺名称"] = "一号店, \"旗舰\"";
  day["统计方式"] = "门店进货单";
  day["货流数量"] = 12.0;
  day["供应商数量"] = 11.9989;
  day["数量差异"] = 0.0011;
  // Small enough that a shortest number form may switch to an exponent; 金额差异 below covers the same
  // size with a minus sign, and 12.0 above a whole number held as a double.
  day["货流金额"] = 0.00001;
  day["供应商金额"] = 0.0;
  day["金额差异"] = -1e-05;
  day["不一致原因"] = "数量不一致；金额不一致";
  Json vendor = day;
  vendor.erase("日期");
  Json ordered = Json::object();
  for (const auto& heading : reconcile_vendor_headings()) {
    // Follows the order of the vendor headings. The date was erased from the copied row and is set
    // anew, and the vendor name is not taken from the day row; the other cells are copied from it.
    ordered[heading] = heading == "日期" ? Json("2024-05-02") : heading == "供应商名称" ? Json("(空)") : vendor[heading];
  }
  const std::string text = reconcile_csv_text({day}, {ordered});
  // Opened in binary mode because the comparison is byte for byte: text mode on Windows would turn
  // the CRLF line ends into LF.
  std::ifstream fixture(tabrix::testing::source_dir() / "tests/reports/purchasing/fixtures/reconcile_expected.csv",
                        std::ios::binary);
  std::stringstream expected;
  expected << fixture.rdbuf();
  EXPECT_EQ(store::encode_csv(text, store::CsvEncoding::Gb18030), expected.str());

  // Without rows each section keeps its title and says 无差异 instead of showing a heading line.
  EXPECT_EQ(reconcile_csv_text({}, {}),
            "【按天对账（店铺×日期）】\r\n无差异\r\n\r\n【按天对账（店铺×日期×供应商）】\r\n无差异\r\n");
}

}  // namespace
}  // namespace tabrix::reports::item_flow
