// tabrix-cli's item sales commands end to end: login, download from the stand-in, then the
// report offline as JSON and CSV, the rows the screen's "全部" export writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cli/cli_app.h"
#include "cli/cli_standin_fixture.h"
#include "item_db_fixture.h"
#include "reports/catalog/report_catalog.h"
#include "reports/item_sales/item_report_rows.h"
#include "reports/item_sales/item_sales_data_service.h"
#include "reports/shared/record_fields.h"
#include "standin/merchant.h"
#include "standin/standin_server.h"

namespace tabrix::reports::item_sales {
namespace {

class ItemSalesCliTest : public tabrix::testing::CliStandinTest {};

TEST_F(ItemSalesCliTest, DownloadsThenReportsOfflineAsTheScreenExportsAll) {
  const auto& stores = standin_.merchant().stores();
  const std::string ids = two_store_ids();
  const Outcome download = login_and_download("item-sales", ids);
  ASSERT_EQ(download.code, 0) << download.err;
  EXPECT_EQ(standin_.requests_to(standin::kItemSummaryPath).size(), 4u);

  standin_.stop();  // the report needs no network when it names its stores
  const std::vector<std::string> args = {"report", "item-sales", "--from", "2024-05-01", "--to", "2024-05-02",
                                         "--stores", ids, "--decimals", "2"};
  const Outcome json = run_json(args);
  ASSERT_EQ(json.code, 0) << json.err;

  // The screen's rows from the same database: display order, numbered, total row last.
  auto database = open_report_database(data_dir() / kReportDatabaseFileName);
  api::ApiClient offline;
  ItemSalesDataService service(offline, *database);
  const auto shown = sort_item_rows_for_display(
      service.get_aggregated_data("2024-05-01", "2024-05-02", {stores[1].id, stores[2].id}, 2));
  const auto expected = numbered_item_rows(shown, 0, shown.size());

  const Json printed = Json::parse(json.out);
  tabrix::testing::expect_printed_rows(printed, expected, item_report_headings());
  EXPECT_EQ(printed.front()["序号"], "1");
  EXPECT_EQ(printed.back()["商品名称"], "总计");
  EXPECT_EQ(printed.back()["序号"], "");

  const auto vendor = printed.front()["供应商"].get<std::string>();
  auto vendor_args = args;
  vendor_args.insert(vendor_args.end(), {"--vendor", reports::trimmed(vendor)});
  const Outcome by_vendor = run_json(vendor_args);
  ASSERT_EQ(by_vendor.code, 0) << by_vendor.err;
  EXPECT_LT(Json::parse(by_vendor.out).size(), printed.size());

  expect_csv_as_export(args, [&](const std::filesystem::path& path) { service.export_to_csv(expected, path); });

  const Outcome bad = run({"report", "item-sales", "--from", "2024-05-01", "--to", "2024-05-02", "--stores", ids,
                           "--filter", "x"});
  EXPECT_EQ(bad.code, 2);
}

}  // namespace
}  // namespace tabrix::reports::item_sales
