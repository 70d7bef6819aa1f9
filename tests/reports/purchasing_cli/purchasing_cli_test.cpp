// tabrix-cli's purchasing commands end to end: login, downloads from the stand-in, then the
// reports and the reconciliation offline, as the screens' exports write them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cli/cli_app.h"
#include "cli/cli_standin_fixture.h"
#include "reports/catalog/report_catalog.h"
#include "reports/item_flow/item_flow_rows.h"
#include "reports/vendor_purchase/vendor_purchase_rows.h"
#include "standin/merchant.h"
#include "standin/standin_server.h"
#include "store/csv_writer.h"
#include "store/temp_dir.h"

namespace tabrix::reports {
namespace {

class PurchasingCliTest : public tabrix::testing::CliStandinTest {
 protected:
  // Takes the headings before the rows, so that a call reads like the report; the shared helper
  // wants them the other way round.
  void expect_rows(const Json& printed, const std::vector<std::string>& headings,
                   const std::vector<store::ReportRow>& rows) {
    tabrix::testing::expect_printed_rows(printed, rows, headings);
  }
};

TEST_F(PurchasingCliTest, DownloadsThenReportsAndReconcilesOffline) {
  // The password goes in as the second argument of run, ended by a newline, and not as a command
  // line option.
  ASSERT_EQ(run({"login", "--user", standin::kHeadUser}, std::string(standin::kHeadPassword) + "\n").code, 0);
  const auto& stores = standin_.merchant().stores();
  const std::string ids = stores[1].id + "," + stores[2].id;
  // A day of the first store with receipts gets a difference the reconciliation must find.
  std::string planted;
  // There is no break, so the last date with more than one CIn record wins.
  for (const char* date : {"2024-05-01", "2024-05-02", "2024-05-03", "2024-05-04"}) {
    if (standin_.item_flow_records(stores[1].id, date, "CIn").size() > 1) planted = date;
  }
  ASSERT_FALSE(planted.empty());
  // The later reports read local data, so a difference planted after the downloads would not reach
  // them.
  standin_.plant_purchase_difference({standin::PlantKind::FlowAmountBeyond, stores[1].id, planted});

  const std::vector<std::string> range = {"--from", "2024-05-01", "--to", "2024-05-04", "--stores", ids};
  // Takes the head by value and appends to that copy, so the shared range can follow every
  // subcommand unchanged.
  auto with = [&](std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  ASSERT_EQ(run(with({"download", "vendor-purchase"}, range)).code, 0);
  const Outcome flow = run(with({"download", "item-flow"}, range));
  ASSERT_EQ(flow.code, 0) << flow.err;
  EXPECT_NE(flow.out.find("商品货流统计下载完成"), std::string::npos);
  // The item flow report below asks for CIn, so that order type is downloaded as well as the
  // default one.
  ASSERT_EQ(run(with({"download", "item-flow", "--order-type", "CIn"}, range)).code, 0);
  const auto sent = standin_.requests_to(standin::kItemFlowPath);
  // Two downloads of two stores over four days make 2 x 2 x 4 = 16. The vendor purchase requests
  // go to another path and are not counted.
  ASSERT_EQ(sent.size(), 16u);
  // The first download named no order type, so this pins the default; the last request belongs to
  // the explicit CIn run.
  EXPECT_EQ(sent.front().param("orderType"), "CInReturn");
  EXPECT_EQ(sent.back().param("orderType"), "CIn");

  standin_.stop();  // the reports need no network when they name their stores
  // Opens the database file the commands have filled, so the expected rows come from the data the
  // reports read.
  auto database = open_report_database(data_dir() / kReportDatabaseFileName);
  const std::vector<std::string> id_list = {stores[1].id, stores[2].id};

  const Outcome vendors = run(with({"report", "vendor-purchase", "--decimals", "2", "--json"}, range));
  ASSERT_EQ(vendors.code, 0) << vendors.err;
  vendor_purchase::VendorPurchaseTables vendor_tables(*database);
  // The 2 passed to the row builder must equal --decimals 2 above, or the figures would differ in
  // their text.
  expect_rows(Json::parse(vendors.out), vendor_purchase::vendor_purchase_headings(),
              vendor_purchase::vendor_purchase_rows(
                  vendor_tables.get_vendor_purchase_records("2024-05-01", "2024-05-04", id_list),
                  vendor_tables.get_vendor_purchase_summary("2024-05-01", "2024-05-04", id_list), 2, 1));

  const Outcome items = run(with({"report", "item-flow", "--order-type", "CIn", "--search", "A1"}, range));
  ASSERT_EQ(items.code, 0) << items.err;
  const Outcome items_json = run(with({"report", "item-flow", "--order-type", "CIn", "--search", "A1", "--json"}, range));
  item_flow::ItemFlowTables flow_tables(*database);
  const item_flow::FlowFilter filter{"2024-05-01", "2024-05-04", "CIn", id_list, std::nullopt, "A1"};
  // No --decimals is given to the item flow report, so the 3 here pins its default of three
  // places.
  const auto flow_rows = item_flow::item_flow_rows(flow_tables.get_item_flow_records(filter),
                                                   flow_tables.get_item_flow_summary(filter), 3, 1);
  // Keeps the comparison from passing on an empty result, and makes front() below valid.
  ASSERT_GT(flow_rows.size(), 1u);
  expect_rows(Json::parse(items_json.out), item_flow::item_flow_headings(), flow_rows);
  EXPECT_NE(items.out.find(flow_rows.front().get("商品名称")), std::string::npos);  // the aligned table

  const Outcome reconciled = run(with({"report", "reconcile", "--json"}, range));
  ASSERT_EQ(reconciled.code, 0) << reconciled.err;
  const Json both = Json::parse(reconciled.out);
  // Four days of two stores were compared and one entry is left: days that agree are not listed.
  ASSERT_EQ(both["days"].size(), 1u) << reconciled.out;
  EXPECT_EQ(both["days"][0]["日期"], planted);
  EXPECT_EQ(both["days"][0]["不一致原因"], "金额不一致");
  EXPECT_EQ(both["days"][0]["统计方式"], "门店进退货单");
  // The difference keeps its third place; at two places it would read 0.01.
  EXPECT_EQ(both["days"][0]["金额差异"], "0.011");
  EXPECT_EQ(both["vendors"].size(), 1u);
  EXPECT_EQ(both.begin().key(), "days");

  const auto file = folder_ / "对账.csv";
  ASSERT_EQ(run(with({"report", "reconcile", "--csv", file.string()}, range)).code, 0);
  const std::string bytes = tabrix::testing::read_file(file);
  // rfind with position 0 is a starts-with test, so nothing may precede the section heading. The
  // file is GB18030, so the expected text has to be encoded before the bytes are compared.
  EXPECT_EQ(bytes.rfind(store::encode_csv("【按天对账（店铺×日期）】\r\n", store::CsvEncoding::Gb18030), 0), 0u);
  EXPECT_NE(bytes.find(store::encode_csv(planted, store::CsvEncoding::Gb18030)), std::string::npos);
}

TEST_F(PurchasingCliTest, OrderTypesAreCheckedOnTheCommandLine) {
  const std::vector<std::string> range = {"--from", "2024-05-01", "--to", "2024-05-01", "--stores", "S1"};
  auto with = [&](std::vector<std::string> head) {
    head.insert(head.end(), range.begin(), range.end());
    return head;
  };
  EXPECT_EQ(run(with({"report", "item-flow"})).code, 2);  // the order type is required here
  // Order types are case sensitive: COUT is refused, while COut is accepted further down.
  EXPECT_EQ(run(with({"report", "item-flow", "--order-type", "COUT"})).code, 2);
  EXPECT_EQ(run(with({"download", "item-flow", "--order-type", "Other"})).code, 2);
  // COut is a known order type, so this refusal comes from the reconciliation itself and must
  // explain why.
  const Outcome refused = run(with({"report", "reconcile", "--order-type", "COut"}));
  EXPECT_EQ(refused.code, 2);
  EXPECT_NE(refused.err.find("普通出库单不在供应商进货汇总范围内，无法对账。"), std::string::npos);
  // This test downloads nothing, so a report without data still has to end with 0.
  EXPECT_EQ(run(with({"report", "item-flow", "--order-type", "COut", "--json"})).code, 0);
  EXPECT_EQ(run(with({"download", "reconcile"})).code, 2);  // nothing to download
}

}  // namespace
}  // namespace tabrix::reports
