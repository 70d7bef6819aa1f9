// tabrix-cli's item profit commands end to end: download from the stand-in, then the report
// offline as JSON and CSV, as the screen's "全部" export writes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "cli/cli_app.h"
#include "cli/cli_standin_fixture.h"
#include "item_profit_fixture.h"
#include "reports/catalog/report_catalog.h"
#include "reports/item_profit/item_profit_rows.h"
#include "reports/shared/item_rows.h"

namespace tabrix::reports::item_profit {
namespace {

class ItemProfitCliTest : public tabrix::testing::CliStandinTest {};

TEST_F(ItemProfitCliTest, DownloadsThenReportsTheExportRowsOffline) {
  const auto& stores = standin_.merchant().stores();
  const std::string ids = two_store_ids();
  const Outcome download = login_and_download("item-profit", ids);
  ASSERT_EQ(download.code, 0) << download.err;
  EXPECT_EQ(standin_.requests_to(standin::kItemProfitPath).size(), 4u);

  standin_.stop();  // the report needs no network when it names its stores
  const std::vector<std::string> args = {"report", "item-profit", "--from", "2024-05-01", "--to", "2024-05-02",
                                         "--stores", ids, "--decimals", "2"};
  const Outcome json = run_json(args);
  ASSERT_EQ(json.code, 0) << json.err;

  auto database = open_report_database(data_dir() / kReportDatabaseFileName);
  api::ApiClient offline;
  ProfitDataService service(offline, *database);
  const auto display = sort_item_rows_for_display(
      service.get_aggregated_data("2024-05-01", "2024-05-02", {stores[1].id, stores[2].id}, 2));
  const auto expected = numbered_item_rows(display, 0, display.size());
  const Json printed = Json::parse(json.out);
  tabrix::testing::expect_printed_rows(printed, expected, profit_report_headings());
  EXPECT_EQ(printed.front()["序号"], "1");
  EXPECT_EQ(printed.back()["商品名称"], "总计");

  expect_csv_as_export(args, [&](const std::filesystem::path& path) { service.export_to_csv(expected, path); });

  // A filter narrows the rows; a wrong command line is exit code 2.
  auto filtered = args;
  // (the first row of the display order may be one without an item code: no filter then)
  const auto coded = std::find_if(expected.begin(), expected.end(),
                                  [](const store::ReportRow& row) { return !row.get("商品条码").empty(); });
  ASSERT_NE(coded, expected.end());
  filtered.insert(filtered.end(), {"--item-code", std::string(coded->get("商品条码")), "--json"});
  const Outcome one = run(filtered);
  ASSERT_EQ(one.code, 0) << one.err;
  EXPECT_EQ(Json::parse(one.out).size(), 2u);
  EXPECT_EQ(run({"report", "item-profit", "--from", "2024-05-01", "--stores", ids}).code, 2);
}

}  // namespace
}  // namespace tabrix::reports::item_profit
