// tabrix-cli's sales order commands end to end: login, download from the stand-in, then the
// reports offline as JSON and CSV, the rows the screens' "export all" writes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "cli/cli_standin_fixture.h"
#include "reports/catalog/report_catalog.h"
#include "reports/orders/sales_list_data_service.h"
#include "reports/orders/sales_list_rows.h"
#include "standin/merchant.h"
#include "standin/standin_server.h"

namespace tabrix::reports::orders {
namespace {

class OrdersCliTest : public tabrix::testing::CliStandinTest {};

TEST_F(OrdersCliTest, DownloadsThenReportsDocumentsOffline) {
  const auto& stores = standin_.merchant().stores();
  const std::string ids = two_store_ids();
  const Outcome download = login_and_download("orders", ids);
  ASSERT_EQ(download.code, 0) << download.err;
  standin_.stop();  // the reports need no network when they name their stores

  auto database = open_report_database(data_dir() / kReportDatabaseFileName);
  api::ApiClient offline;
  SalesListDataService service(offline, *database);
  SalesListFilters filters;
  filters.pay_name = "会员储值%卡";
  auto expected =
      service.get_sales_list_data("2024-05-01", "2024-05-02", "", filters, 1, std::nullopt, {stores[1].id, stores[2].id})
          .records;
  ASSERT_GT(expected.size(), 0u);
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i].set("序号", std::to_string(i + 1));
  std::vector<std::string> headings = sales_list_headings();
  headings.emplace_back("序号");

  const Outcome json = run({"report", "orders", "--from", "2024-05-01", "--to", "2024-05-02", "--stores", ids,
                            "--payment", "会员储值%卡", "--json"});
  ASSERT_EQ(json.code, 0) << json.err;
  const Json printed = Json::parse(json.out);
  tabrix::testing::expect_printed_rows(printed, expected, headings);

  // The CSV file byte for byte as the screen's "export all" writes it, "序号" the last column.
  const auto csv = folder_ / "orders.csv";
  const Outcome written = run({"report", "orders", "--from", "2024-05-01", "--to", "2024-05-02", "--stores", ids,
                               "--payment", "会员储值%卡", "--csv", csv.string()});
  ASSERT_EQ(written.code, 0) << written.err;
  const auto screen = folder_ / "screen.csv";
  service.export_to_csv(expected, screen);
  EXPECT_EQ(tabrix::testing::read_file(csv), tabrix::testing::read_file(screen));

  const Outcome member = run({"report", "orders", "--from", "2024-05-01", "--to", "2024-05-02", "--stores", ids,
                              "--member-card", "VIP-none", "--json"});
  ASSERT_EQ(member.code, 0) << member.err;
  EXPECT_EQ(Json::parse(member.out).size(), 0u);
}

}  // namespace
}  // namespace tabrix::reports::orders
