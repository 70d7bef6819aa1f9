// tabrix-cli's payment commands end to end: login, download from the stand-in, then both
// reports offline as JSON and CSV, the rows the screens' exports write.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "cli/cli_app.h"
#include "cli/cli_standin_fixture.h"
#include "reports/catalog/report_catalog.h"
#include "reports/payments/payment_flow_data_service.h"
#include "reports/payments/payment_rows.h"
#include "reports/payments/payment_statistics_data_service.h"
#include "standin/merchant.h"
#include "standin/standin_server.h"
#include "store/temp_dir.h"

namespace tabrix::reports::payments {
namespace {

class PaymentsCliTest : public tabrix::testing::CliStandinTest {};

TEST_F(PaymentsCliTest, DownloadsThenReportsLinesAndStatisticsOffline) {
  const auto& stores = standin_.merchant().stores();
  const std::string ids = two_store_ids();
  const Outcome download = login_and_download("payments", ids);
  ASSERT_EQ(download.code, 0) << download.err;
  // Every store-day asked once from page 1; a day whose lines without a time leave fewer kept
  // lines than the total asks one more page.
  std::set<std::pair<std::string, std::string>> first_pages;
  for (const auto& request : standin_.requests_to(standin::kPaymentFlowPath)) {
    if (request.param("page") == "1") first_pages.emplace(request.param("storeIds"), request.param("startDate"));
  }
  EXPECT_EQ(first_pages.size(), 4u);
  standin_.stop();  // the reports need no network when they name their stores

  auto database = open_report_database(data_dir() / kReportDatabaseFileName);
  api::ApiClient offline;
  PaymentFlowDataService flow(offline, *database);
  PaymentStatisticsDataService statistics(*database);

  // Lines: every matching line, numbered from 1, as the screen's "export all" writes them.
  const Outcome lines = run({"report", "payments", "--from", "2024-05-01", "--to", "2024-05-02", "--stores", ids,
                             "--pay-name", "会员储值%卡", "--json"});
  ASSERT_EQ(lines.code, 0) << lines.err;
  PaymentLineFilters filters;
  filters.pay_name = "会员储值%卡";
  auto expected = flow.get_payment_flow_data("2024-05-01", "2024-05-02", "", filters, 1, std::nullopt,
                                             {stores[1].id, stores[2].id})
                      .records;
  const Json printed = Json::parse(lines.out);
  ASSERT_EQ(printed.size(), expected.size());
  ASSERT_GT(printed.size(), 0u);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    expected[i].set("序号", std::to_string(i + 1));
    std::vector<std::string> keys;
    for (const auto& [key, value] : printed[i].items()) {
      keys.push_back(key);
      EXPECT_EQ(value.get<std::string>(), expected[i].get(key)) << i << " " << key;
    }
    EXPECT_EQ(keys, payment_flow_headings());
  }

  // Statistics: every row and the total row, the file byte for byte as the screen exports it.
  const auto csv = folder_ / "stats.csv";
  const Outcome stats = run({"report", "payment-stats", "--from", "2024-05-01", "--to", "2024-05-02", "--stores", ids,
                             "--group-by", "daily_pay_name", "--decimals", "2", "--csv", csv.string()});
  ASSERT_EQ(stats.code, 0) << stats.err;
  const auto rows = statistics.get_statistics_data("2024-05-01", "2024-05-02", {stores[1].id, stores[2].id},
                                                   "daily_pay_name", {}, 2)
                        .records;
  ASSERT_TRUE(is_statistics_total_row(rows.back()));
  const auto exported = folder_ / "screen.csv";
  statistics.export_to_csv(rows, exported);
  EXPECT_EQ(tabrix::testing::read_file(csv), tabrix::testing::read_file(exported));

  // An unknown grouping is a command-line error and never reaches the database.
  const Outcome unknown = run({"report", "payment-stats", "--from", "2024-05-01", "--to", "2024-05-02", "--stores",
                               ids, "--group-by", "store_id) --"});
  EXPECT_EQ(unknown.code, 2);
  EXPECT_NE(unknown.err.find("未知的统计维度"), std::string::npos);
}

}  // namespace
}  // namespace tabrix::reports::payments
