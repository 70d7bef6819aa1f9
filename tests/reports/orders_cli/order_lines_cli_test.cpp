// tabrix-cli's order line commands end to end: download from the stand-in, then the report
// offline with a category filter as JSON and CSV, the rows the screen's "export all" writes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "cli/cli_standin_fixture.h"
#include "reports/catalog/report_catalog.h"
#include "reports/orders/sales_detail_data_service.h"
#include "reports/orders/sales_detail_rows.h"
#include "standin/merchant.h"
#include "standin/standin_server.h"

namespace tabrix::reports::orders {
namespace {

class OrderLinesCliTest : public tabrix::testing::CliStandinTest {};

TEST_F(OrderLinesCliTest, DownloadsThenReportsLinesOfACategoryOffline) {
  const auto& stores = standin_.merchant().stores();
  const std::string ids = two_store_ids();
  const Outcome download = login_and_download("order-lines", ids);
  ASSERT_EQ(download.code, 0) << download.err;
  standin_.stop();

  auto database = open_report_database(data_dir() / kReportDatabaseFileName);
  // This client is never logged in. It only fills the constructor, as the reads below name their
  // stores and stay local.
  api::ApiClient offline;
  SalesDetailDataService service(offline, *database);
  const auto categories = service.tables().get_all_categories();
  ASSERT_FALSE(categories.empty());
  SalesDetailFilters filters;
  filters.cate_name = categories.front();
  auto expected = service.get_sales_detail_data("2024-05-01", "2024-05-02", {stores[1].id, stores[2].id}, filters);
  // Without at least one row the comparisons below would prove nothing.
  ASSERT_GT(expected.size(), 0u);
  // The running number is not part of the query result. It is added here from 1 on and its heading
  // appended last, as the command is expected to print it.
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i].set("序号", std::to_string(i + 1));
  std::vector<std::string> headings = sales_detail_headings();
  headings.emplace_back("序号");

  const Outcome json = run({"report", "order-lines", "--from", "2024-05-01", "--to", "2024-05-02", "--stores", ids,
                            "--category", categories.front(), "--json"});
  ASSERT_EQ(json.code, 0) << json.err;
  const Json printed = Json::parse(json.out);
  tabrix::testing::expect_printed_rows(printed, expected, headings);

  const auto csv = folder_ / "lines.csv";
  ASSERT_EQ(run({"report", "order-lines", "--from", "2024-05-01", "--to", "2024-05-02", "--stores", ids, "--category",
                 categories.front(), "--csv", csv.string()})
                .code,
            0);
  const auto screen = folder_ / "screen.csv";
  service.export_to_csv(expected, screen);
  // Both files are opened in binary mode, so encoding and line ends have to agree as well.
  std::ifstream a(csv, std::ios::binary), b(screen, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}));
}

}  // namespace
}  // namespace tabrix::reports::orders
