// tabrix-cli's store profit commands end to end: download from the stand-in, then the report
// offline as JSON and CSV: every store line, then the total line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cli/cli_app.h"
#include "cli/cli_standin_fixture.h"
#include "reports/catalog/report_catalog.h"
#include "reports/store_profit/store_profit_data_service.h"
#include "reports/store_profit/store_profit_rows.h"
#include "standin/merchant.h"
#include "standin/standin_server.h"
#include "store_profit_fixture.h"

namespace tabrix::reports::store_profit {
namespace {

class StoreProfitCliTest : public tabrix::testing::CliStandinTest {};

TEST_F(StoreProfitCliTest, DownloadsThenReportsEveryStoreLineAndTheTotalLine) {
  const auto& stores = standin_.merchant().stores();
  const std::string ids = two_store_ids();
  const Outcome download = login_and_download("store-profit", ids);
  ASSERT_EQ(download.code, 0) << download.err;
  // Four requests fit two stores times the two days reported below, with one page each.
  EXPECT_EQ(standin_.requests_to(standin::kStoreProfitPath).size(), 4u);

  standin_.stop();  // the report needs no network when it names its stores
  const std::vector<std::string> args = {"report", "store-profit", "--from", "2024-05-01", "--to", "2024-05-02",
                                         "--stores", ids};
  const Outcome json = run_json(args);
  ASSERT_EQ(json.code, 0) << json.err;

  auto database = open_report_database(data_dir() / kReportDatabaseFileName);
  // This client is never logged in; the service needs one to be built, but here it only reads
  // stored rows.
  api::ApiClient offline;
  StoreProfitDataService service(offline, *database);
  // A page size of 1000 puts both stores on one page, so the rows can be compared with the whole
  // report.
  const auto expected = page_rows(service.get_store_profit_data("2024-05-01", "2024-05-02", 1, 1000,
                                                                {stores[1].id, stores[2].id}));
  const Json printed = Json::parse(json.out);
  // Two store lines and the total line.
  ASSERT_EQ(printed.size(), 3u);
  ASSERT_EQ(expected.size(), 3u);
  tabrix::testing::expect_printed_rows(printed, expected, store_profit_headings());
  EXPECT_EQ(printed.back()["门店名称"], "合计");

  expect_csv_as_export(args, [&](const std::filesystem::path& path) { service.export_to_csv(expected, path); });

  // A start date without --to is a command line error, hence exit code 2.
  EXPECT_EQ(run({"report", "store-profit", "--from", "2024-05-01", "--stores", ids}).code, 2);
}

}  // namespace
}  // namespace tabrix::reports::store_profit
