#pragma once
// "Download everything": the missing days of every report for one range and store choice,
// report after report in a fixed order, each through its own service's daily download.
// A failing report is recorded and the next one runs; a stop ends the run between
// store-days. The screen and tabrix-cli both run it.
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "reports/catalog/report_catalog.h"
#include "store/download_progress.h"

namespace tabrix::reports {

struct BulkDownloadJob {
  std::string label;  // the report's menu name, e.g. "销售分类统计"
  std::function<void(const std::string& start, const std::string& end, const store::ProgressCallback& progress,
                     const std::vector<api::StoreRecord>& store_list, std::stop_token stop)>
      run;
};

// Every registered report's downloads in the bulk download's fixed order.
std::vector<BulkDownloadJob> bulk_download_jobs(api::ApiClient& client, store::DatabaseManager& database);
// The same on the services' client and database (none when they have none).
std::vector<BulkDownloadJob> bulk_download_jobs(ReportServices& services);

struct BulkDownloadResult {
  std::size_t job_count = 0;
  std::size_t successes = 0;
  std::vector<std::string> failures;  // "label：failure text", in job order
  bool busy = false;                  // another bulk download was running: nothing was done
  bool stopped = false;               // a stop ended the run
  std::string stopped_job;            // the job in hand when it stopped
  std::vector<std::string> not_run;   // the jobs after it
};

struct BulkDownloadHooks {
  // "[i/n] label：开始…", "[i/n] label：完成", "[i/n] label：失败".
  std::function<void(const std::string& status)> status;
  // The progress callback handed to job i's service; `prefix` is "[i/n] label".
  std::function<store::ProgressCallback(const std::string& prefix)> job_progress;
  // Once per failing job, with its text; `prefix` is "[i/n] label".
  std::function<void(const std::string& prefix, const std::string& label, const std::string& failure)> failed;
};

// Runs the jobs in order. Only one bulk download runs at a time in this program: a second one
// returns at once with `busy` set rather than interleave with the first.
BulkDownloadResult run_bulk_download(const std::vector<BulkDownloadJob>& jobs, const std::string& start,
                                     const std::string& end, const std::vector<api::StoreRecord>& store_list,
                                     const BulkDownloadHooks& hooks, std::stop_token stop = {});

// "[i/n] label"
std::string bulk_job_prefix(std::size_t index, std::size_t count, const std::string& label);

}  // namespace tabrix::reports
