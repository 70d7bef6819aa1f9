// tabrix-cli's category commands end to end: login, download from the stand-in, then the
// report offline as JSON, CSV and text, the same rows the screen's export writes.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cli/cli_app.h"
#include "cli/cli_standin_fixture.h"
#include "store/export_compare.h"
#include "reports/catalog/report_catalog.h"
#include "reports/category/category_rows.h"
#include "reports/category/category_test_support.h"
#include "reports/category/sales_data_service.h"
#include "standin/merchant.h"
#include "standin/standin_server.h"

namespace tabrix::reports::category {
namespace {

class CategoryCliTest : public tabrix::testing::CliStandinTest {
 protected:
  // The rows the screen would show and export for these stores, from the same database.
  std::vector<store::ReportRow> screen_rows(const std::vector<std::string>& ids) {
    // Opens the database file that the CLI runs have filled, so both sides start from the same
    // stored rows.
    auto database = open_report_database(data_dir() / kReportDatabaseFileName);
    api::ApiClient offline;
    SalesDataService service(offline, *database);
    // The last argument is the number of decimals. It must equal what the CLI uses when no
    // --decimals is given, or the comparison of the printed rows fails.
    return display_order(service.get_aggregated_data("2024-05-01", "2024-05-03", ids, 3));
  }
};

TEST_F(CategoryCliTest, DownloadsThenReportsOfflineAsTheScreenExportsIt) {
  ASSERT_EQ(run({"login", "--user", standin::kHeadUser}, std::string(standin::kHeadPassword) + "\n").code, 0);
  const auto& stores = standin_.merchant().stores();
  const std::string ids = stores[1].id + "," + stores[2].id;
  const Outcome download = run({"download", "category", "--from", "2024-05-01", "--to", "2024-05-03", "--stores", ids});
  ASSERT_EQ(download.code, 0) << download.err;
  // The counter in brackets runs over the stores of one day, not over all store-days: the second
  // store on the third day shows 2/2, not 6/6.
  EXPECT_NE(download.out.find("正在下载 2024-05-03 - " + stores[2].name + " (2/2)..."), std::string::npos);
  // Two stores times three days make six requests, one for each store-day.
  EXPECT_EQ(standin_.requests_to("/order/posSalesdetail/salesCountPage").size(), 6u);

  standin_.stop();  // the report needs no network when it names its stores
  const Outcome json = run({"report", "category", "--from", "2024-05-01", "--to", "2024-05-03", "--stores", ids, "--json"});
  ASSERT_EQ(json.code, 0) << json.err;
  const auto expected = screen_rows({stores[1].id, stores[2].id});
  const Json printed = Json::parse(json.out);
  tabrix::testing::expect_printed_rows(printed, expected, category_headings());
  // The grand total comes last, which the --series check below relies on when it takes back() of a
  // day's rows.
  EXPECT_EQ(printed.back()["分类名称"], "总计");

  const auto csv = folder_.path() / "report.csv";
  ASSERT_EQ(run({"report", "category", "--from", "2024-05-01", "--to", "2024-05-03", "--stores", ids, "--csv",
                 csv.string()})
                .code,
            0);
  const auto exported = folder_.path() / "screen.csv";
  SalesDataService::export_to_csv(expected, exported);
  // Compares the files byte for byte, so encoding, quoting and line ends must agree as well as the
  // figures.
  EXPECT_EQ(tabrix::testing::read_file(csv), tabrix::testing::read_file(exported));

  const auto book = folder_.path() / "report.xlsx";
  ASSERT_EQ(run({"report", "category", "--from", "2024-05-01", "--to", "2024-05-03", "--stores", ids, "--xlsx",
                 book.string()})
                .code,
            0);
  EXPECT_GT(tabrix::testing::expect_workbook_shows_csv(book.string(), csv.string()), 0);

  // --series: each day's report total over the stores, day by day.
  const Outcome series = run({"report", "category", "--from", "2024-05-01", "--to", "2024-05-03", "--stores", ids,
                              "--series", "--decimals", "2"});
  ASSERT_EQ(series.code, 0) << series.err;
  const Json days = Json::parse(series.out);
  ASSERT_EQ(days.size(), 3u);
  for (const char* day : {"2024-05-01", "2024-05-02", "2024-05-03"}) {
    auto database = open_report_database(data_dir() / kReportDatabaseFileName);
    api::ApiClient offline;
    SalesDataService service(offline, *database);
    // Asking for a range of one day gives that day's total in the last row. The 2 matches the
    // --decimals 2 of the series run, since the figures are compared as printed.
    EXPECT_EQ(days[day], service.get_aggregated_data(day, day, {stores[1].id, stores[2].id}, 2).back().get("总金额"))
        << day;
  }
  // --series and --json cannot be combined, and the run ends with the exit code for a bad command
  // line.
  EXPECT_EQ(run({"report", "category", "--from", "2024-05-01", "--to", "2024-05-03", "--stores", ids, "--series",
                 "--json"})
                .code,
            2);

  const Outcome table = run({"report", "category", "--from", "2024-05-01", "--to", "2024-05-03", "--stores", ids,
                             "--decimals", "0"});
  ASSERT_EQ(table.code, 0);
  // rfind with position 0 tests only the start of the text, so the table's first heading must come
  // before anything else on stdout.
  EXPECT_EQ(table.out.rfind("一级分类", 0), 0u);
  EXPECT_NE(table.out.find("合计"), std::string::npos);
}

TEST_F(CategoryCliTest, AWholeMonthOfOneStoreIsReadOnceAndTheLogStaysInItsFile) {
  ASSERT_EQ(run({"login", "--user", standin::kHeadUser}, std::string(standin::kHeadPassword) + "\n").code, 0);
  const std::string id = standin_.merchant().stores()[1].id;
  ASSERT_EQ(run({"download", "category", "--from", "2024-05-01", "--to", "2024-05-31", "--stores", id}).code, 0);
  const auto log_file = data_dir() / "logs" / "tabrix-cli.log";
  // Counts the lines that hold the text. A file that cannot be opened gives 0, as the first
  // getline fails.
  const auto log_lines_with = [&](const std::string& text) {
    std::ifstream file(log_file);
    std::string line;
    int count = 0;
    while (std::getline(file, line)) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
  };
  // One store over the 31 days of May makes 31 logged requests.
  EXPECT_EQ(log_lines_with("[请求分类数据]"), 31);  // the requests are logged in the file

  // Removes the download's log, so the count below covers the report run alone.
  std::filesystem::remove(log_file);
  const Outcome table =
      run({"report", "category", "--from", "2024-05-01", "--to", "2024-05-31", "--stores", id, "--json"});
  ASSERT_EQ(table.code, 0) << table.err;
  EXPECT_TRUE(Json::accept(table.out));  // the answer and nothing else
  // The printed rows and the saved monthly summary must share one read; a second query would raise
  // this count to 2.
  EXPECT_EQ(log_lines_with("[SQL查询] get_aggregated_sales"), 1);
  // The month's summary of the store was still saved, from the same rows.
  auto database = open_report_database(data_dir() / kReportDatabaseFileName);
  EXPECT_GT(database->query("SELECT COUNT(*) AS n FROM sales_category_monthly WHERE store_id = ?", {id})
                .front()["n"]
                .as_integer(),
            0);
}

// Covers a range that runs backwards, a month 13, too many decimals, a store list with no store in
// it, a missing --from and an unknown option. Each must exit with 2 and say something on stderr.
TEST_F(CategoryCliTest, RefusesBadCommandLines) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"report", "category", "--from", "2024-05-03", "--to", "2024-05-01", "--stores", "A"},
           {"report", "category", "--from", "2024-13-01", "--to", "2024-05-01", "--stores", "A"},
           {"report", "category", "--from", "2024-05-01", "--to", "2024-05-02", "--stores", "A", "--decimals", "9"},
           {"report", "category", "--from", "2024-05-01", "--to", "2024-05-02", "--stores", ",", "--json"},
           {"report", "category", "--to", "2024-05-02"},
           {"download", "category", "--from", "2024-05-01", "--to", "2024-05-02", "--bogus", "1"},
       }) {
    const Outcome outcome = run(args);
    EXPECT_EQ(outcome.code, 2) << args[4];
    EXPECT_FALSE(outcome.err.empty());
  }
  // Without saved credentials a download cannot log in.
  const Outcome download = run({"download", "category", "--from", "2024-05-01", "--to", "2024-05-01"});
  // Code 1 marks a run that failed, as opposed to 2 for a command line that was refused. The check
  // after it shows that no sales request went out before the login was found missing.
  EXPECT_EQ(download.code, 1);
  EXPECT_TRUE(standin_.requests_to("/order/posSalesdetail/salesCountPage").empty());
}

TEST_F(CategoryCliTest, CtrlCStopsBetweenStoreDaysKeepsWhatFinishedAndExits130) {
  ASSERT_EQ(run({"login", "--user", standin::kHeadUser}, std::string(standin::kHeadPassword) + "\n").code, 0);
  const auto& stores = standin_.merchant().stores();
  const std::vector<std::string> args = {"download", "category", "--from", "2024-05-01", "--to", "2024-05-03",
                                         "--stores", stores[1].id + "," + stores[2].id};
  // The first request fails once; Ctrl-C arrives while the client waits to retry.
  standin_.add_fault("/order/posSalesdetail/salesCountPage", {.kind = standin::FaultKind::HttpError, .times = 1});
  // The hook replaces the client's wait before a retry with a raised SIGINT. The signal so arrives
  // at a known point, inside the first store-day, and the test does not sleep.
  const Outcome stopped = run(args, {}, [](cli::CliSession& session) {
    session.client().set_pause_function([](std::chrono::milliseconds) { std::raise(SIGINT); });
  });
  // 130 is 128 plus 2, the number of SIGINT, as shells report it.
  EXPECT_EQ(stopped.code, 130);
  // The store-day in progress is finished, not dropped: its retry succeeds after the signal, which
  // leaves 1 of 6 done and 5 to go.
  EXPECT_NE(stopped.err.find("已停止下载：已完成 1 / 6 店日，其余 5 店日未下载。"), std::string::npos) << stopped.err;
  EXPECT_EQ(stopped.out.find("下载完成"), std::string::npos);

  // The handler is gone again, and the next run downloads only what was left.
  struct sigaction current {};
  // With a null new action, sigaction only reads the handler now in place and changes nothing.
  sigaction(SIGINT, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_DFL);
  // Forgets the requests of the stopped run, so the count below is that of the second run: 6
  // store-days less the 1 already stored make 5.
  standin_.clear_requests();
  const Outcome completed = run(args);
  ASSERT_EQ(completed.code, 0) << completed.err;
  EXPECT_EQ(standin_.requests_to("/order/posSalesdetail/salesCountPage").size(), 5u);
}

}  // namespace
}  // namespace tabrix::reports::category
