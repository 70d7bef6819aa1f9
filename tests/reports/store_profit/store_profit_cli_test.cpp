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

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class StoreProfitCliTest : public tabrix::testing::CliStandinTest {};

TEST_F(StoreProfitCliTest, DownloadsThenReportsEveryStoreLineAndTheTotalLine) {
  ASSERT_EQ(run({"login", "--user", standin::kHeadUser}, std::string(standin::kHeadPassword) + "\n").code, 0);
  const auto& stores = standin_.merchant().stores();
  const std::string ids = stores[1].id + "," + stores[2].id;
  const Outcome download = run({"download", "store-profit", "--from", "2024-05-01", "--to", "2024-05-02", "--stores", ids});
  ASSERT_EQ(download.code, 0) << download.err;
  EXPECT_EQ(standin_.requests_to(standin::kStoreProfitPath).size(), 4u);

  standin_.stop();  // the report needs no network when it names its stores
  const std::vector<std::string> args = {"report", "store-profit", "--from", "2024-05-01", "--to", "2024-05-02",
                                         "--stores", ids};
  auto json_args = args;
  json_args.push_back("--json");
  const Outcome json = run(json_args);
  ASSERT_EQ(json.code, 0) << json.err;

  auto database = open_report_database(data_dir() / kReportDatabaseFileName);
  api::ApiClient offline;
  StoreProfitDataService service(offline, *database);
  const auto expected = page_rows(service.get_store_profit_data("2024-05-01", "2024-05-02", 1, 1000,
                                                                {stores[1].id, stores[2].id}));
  const Json printed = Json::parse(json.out);
  ASSERT_EQ(printed.size(), 3u);
  ASSERT_EQ(expected.size(), 3u);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : printed[i].items()) {
      keys.push_back(key);
      EXPECT_EQ(value.get<std::string>(), expected[i].get(key)) << i << " " << key;
    }
    EXPECT_EQ(keys, store_profit_headings());
  }
  EXPECT_EQ(printed.back()["门店名称"], "合计");

  const auto csv = folder_ / "report.csv";
  auto csv_args = args;
  csv_args.insert(csv_args.end(), {"--csv", csv.string()});
  ASSERT_EQ(run(csv_args).code, 0);
  const auto exported = folder_ / "screen.csv";
  service.export_to_csv(expected, exported);
  EXPECT_EQ(read_bytes(csv), read_bytes(exported));

  EXPECT_EQ(run({"report", "store-profit", "--from", "2024-05-01", "--stores", ids}).code, 2);
}

}  // namespace
}  // namespace tabrix::reports::store_profit
