/*
 * Checks that opening the report database a second time leaves its schema alone, and that a bulk
 * download runs its jobs in order, carries on after an ordinary error, ends at a cancellation and
 * refuses to start inside another. The jobs are lambdas writing to one shared list, so the list
 * shows which jobs were started and in what order.
 */
#include "reports/catalog/report_catalog.h"

#include "reports/catalog/bulk_download.h"
#include "store/download_cycle.h"

#include <gtest/gtest.h>

#include <set>

#include "store/temp_dir.h"

namespace tabrix::reports {
namespace {

TEST(ReportCatalog, OpensAndReopensTheReportDatabaseWithEveryGroup) {
  testing::TempDir dir;
  const auto path = dir / kReportDatabaseFileName;
  std::set<std::string> names;
  // insert().second is false for a name already in the set, so a duplicate group name fails here.
  for (const auto& group : report_schema_groups()) EXPECT_TRUE(names.insert(group.name).second) << group.name;
  std::vector<store::DbRow> first_schema;
  {
    // The inner scope destroys the first handle before the file is opened again.
    auto db = open_report_database(path);
    first_schema = db->query("SELECT type, name, sql FROM sqlite_master ORDER BY name");
  }
  auto again = open_report_database(path);  // a second opening changes nothing
  const auto second_schema = again->query("SELECT type, name, sql FROM sqlite_master ORDER BY name");
  // ASSERT, because the loop below indexes both lists by the first one's size.
  ASSERT_EQ(first_schema.size(), second_schema.size());
  for (std::size_t i = 0; i < first_schema.size(); ++i) EXPECT_EQ(first_schema[i].values(), second_schema[i].values());
}

// Fixed jobs in place of report services: what ran, and what each one does.
TEST(BulkDownload, FailuresAreRecordedAStopEndsTheRunAndASecondRunIsRefused) {
  std::vector<std::string> ran, statuses;
  BulkDownloadResult nested;
  // The label is recorded before the body runs, so a job that throws still counts as run.
  auto job = [&](std::string label, std::function<void()> body = {}) {
    return BulkDownloadJob{label, [&ran, label, body](const std::string&, const std::string&,
                                                      const store::ProgressCallback&,
                                                      const std::vector<api::StoreRecord>&, std::stop_token) {
                             ran.push_back(label);
                             if (body) body();
                           }};
  };
  // The third job starts its nested run from its own body, so the outer run is certain to be
  // active without any threads.
  std::vector<BulkDownloadJob> jobs = {
      job("甲"),
      job("乙", [] { throw std::runtime_error("服务繁忙"); }),
      job("丙", [&] { nested = run_bulk_download({job("嵌套")}, "2024-05-01", "2024-05-01", {}, {}); }),
  };
  BulkDownloadHooks hooks;
  hooks.status = [&](const std::string& text) { statuses.push_back(text); };
  BulkDownloadResult result = run_bulk_download(jobs, "2024-05-01", "2024-05-02", {}, hooks);
  EXPECT_EQ(ran, (std::vector<std::string>{"甲", "乙", "丙"}));
  // 甲 and 丙 count: the refused nested run reports busy in its result and does not throw, so 丙
  // still succeeds.
  EXPECT_EQ(result.successes, 2u);
  EXPECT_EQ(result.failures, std::vector<std::string>{"乙：服务繁忙"});
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(statuses, (std::vector<std::string>{"[1/3] 甲：开始…", "[1/3] 甲：完成", "[2/3] 乙：开始…", "[2/3] 乙：失败",
                                                "[3/3] 丙：开始…", "[3/3] 丙：完成"}));
  // A second bulk download while one runs does nothing rather than interleave.
  EXPECT_TRUE(nested.busy);
  EXPECT_EQ(nested.successes, 0u);

  ran.clear();
  // Unlike the runtime_error above, DownloadCancelled ends the whole run, so 丙 never starts.
  jobs[1] = job("乙", [] { throw store::DownloadCancelled(); });
  result = run_bulk_download(jobs, "2024-05-01", "2024-05-02", {}, {});
  EXPECT_EQ(ran, (std::vector<std::string>{"甲", "乙"}));
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.stopped_job, "乙");
  EXPECT_EQ(result.not_run, std::vector<std::string>{"丙"});
  // 乙 still cancels here, so the success comes from 甲; a refused run would have none.
  EXPECT_TRUE(run_bulk_download(jobs, "2024-05-01", "2024-05-02", {}, {}).successes > 0);  // free again
}

}  // namespace
}  // namespace tabrix::reports
