// `tabrix-cli download all` against the stand-in: every report in order, one line each, a
// failing report listed at the end, and Ctrl-C between store-days.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/cli_app.h"
#include "cli/cli_standin_fixture.h"
#include "reports/catalog/bulk_download.h"
#include "standin/merchant.h"
#include "standin/standin_server.h"

namespace tabrix::cli {
namespace {
namespace fs = std::filesystem;

class DownloadAllTest : public tabrix::testing::CliStandinTest {
 protected:
  void SetUp() override {
    CliStandinTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(run({"login", "--user", standin::kHeadUser}, std::string(standin::kHeadPassword) + "\n").code, 0);
    args_ = {"download", "all", "--from", "2024-05-01", "--to", "2024-05-02", "--stores", two_store_ids()};
  }

  Outcome run(std::vector<std::string> args, const std::string& input = "",
              const std::function<void(CliSession&)>& configure = {}) {
    // Retry pauses never wait for real here.
    const auto no_waits = [&configure](CliSession& session) {
      session.client().set_pause_function([](std::chrono::milliseconds) {});
      if (configure) configure(session);
    };
    return CliStandinTest::run(std::move(args), input, no_waits);
  }
  // The labels of the jobs this build runs, in order.
  std::vector<std::string> labels() {
    auto database = reports::open_report_database(folder_ / "labels.sqlite");
    api::ApiClient offline;
    auto services = reports::create_report_services(offline, *database);
    std::vector<std::string> names;
    for (const auto& job : reports::bulk_download_jobs(services)) names.push_back(job.label);
    return names;
  }

  std::vector<std::string> args_;
};

TEST_F(DownloadAllTest, EveryReportInOrderAndTheFailingOneListedAtTheEnd) {
  const std::vector<std::string> names = labels();
  ASSERT_GE(names.size(), 6u);
  EXPECT_EQ(names.front(), "销售分类统计");
  EXPECT_EQ(names.back(), "商品货流统计");
  standin_.add_fault(standin::kStoreProfitPath, {.kind = standin::FaultKind::BusinessError, .msg = "店铺毛利维护中"});

  const Outcome outcome = run(args_);
  EXPECT_EQ(outcome.code, 1) << outcome.err;
  // One line per report in order; the failing one carries the service's reason.
  std::istringstream lines(outcome.out);
  std::string line;
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_TRUE(std::getline(lines, line)) << outcome.out;
    const std::string prefix = reports::bulk_job_prefix(i + 1, names.size(), names[i]);
    if (names[i] == "店铺毛利统计") {
      EXPECT_EQ(line.rfind(prefix + "：失败 ", 0), 0u) << line;
      EXPECT_NE(line.find("店铺毛利维护中"), std::string::npos) << line;
    } else {
      EXPECT_EQ(line, prefix + "：完成");
    }
  }
  EXPECT_FALSE(std::getline(lines, line)) << line;
  EXPECT_EQ(outcome.err.rfind("全部下载结束：成功 " + std::to_string(names.size() - 1) + "，失败 1：\n店铺毛利统计：", 0), 0u)
      << outcome.err;
  EXPECT_NE(outcome.err.find("店铺毛利维护中"), std::string::npos);
  // The reports after the failing one still ran: two stores by two days each.
  for (const char* path : {standin::kCategoryPath, standin::kItemSummaryPath, standin::kPaymentFlowPath,
                           standin::kVendorPurchasePath, standin::kItemFlowPath}) {
    EXPECT_GE(standin_.requests_to(path).size(), 4u) << path;
  }

  // A second run fetches only what is missing: the failed report's store-days.
  standin_.clear_faults();
  standin_.clear_requests();
  const Outcome again = run(args_);
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(again.out.substr(again.out.rfind('\n', again.out.size() - 2) + 1),
            "全部菜单数据已就绪（" + std::to_string(names.size()) + " 类）：2024-05-01 至 2024-05-02\n");
  EXPECT_EQ(standin_.requests_to(standin::kCategoryPath).size(), 0u);
  EXPECT_EQ(standin_.requests_to(standin::kStoreProfitPath).size(), 4u);
}

TEST_F(DownloadAllTest, CtrlCStopsBetweenStoreDaysAndNamesTheReportsNotRun) {
  const std::vector<std::string> names = labels();
  // The first request fails once; Ctrl-C arrives while the client waits to retry.
  standin_.add_fault(standin::kCategoryPath, {.kind = standin::FaultKind::HttpError, .times = 1});
  const Outcome stopped = run(args_, {}, [](CliSession& session) {
    session.client().set_pause_function([](std::chrono::milliseconds) { std::raise(SIGINT); });
  });
  EXPECT_EQ(stopped.code, 130);
  std::string not_run;
  for (std::size_t i = 1; i < names.size(); ++i) not_run += (i > 1 ? "、" : "") + names[i];
  EXPECT_EQ(stopped.err, "已停止下载：销售分类统计 未下载完（已完成的店日已保存），未运行：" + not_run + "。\n");
  EXPECT_GE(standin_.requests_to(standin::kCategoryPath).size(), 2u);  // the failed try and its retry
  EXPECT_TRUE(standin_.requests_to(standin::kItemSummaryPath).empty());
}

TEST_F(DownloadAllTest, BadCommandLinesAreRefusedBeforeAnyRequest) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"download", "all", "--from", "2024-05-02", "--to", "2024-05-01"},
           {"download", "all", "--from", "2024-05-01"},
           {"download", "all", "--from", "2024-05-01", "--to", "2024-05-02", "--force"},
       }) {
    EXPECT_EQ(run(args).code, 2) << args.back();
  }
  EXPECT_TRUE(standin_.requests_to(standin::kCategoryPath).empty());
}

}  // namespace
}  // namespace tabrix::cli
