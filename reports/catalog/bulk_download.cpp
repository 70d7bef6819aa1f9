/*
 * Turns the registered reports into a flat list of download jobs and runs that list one job after
 * another. The builder places the reports named in the fixed order first, appends the rest of the
 * registry and wraps each of their downloads in a closure. The runner calls those closures, files
 * every outcome as success, failure or stop, and tells the optional hooks about it. One mutex for
 * the whole process keeps two runs apart. The closures hold references to the client and the
 * database, so both must outlive the job list.
 */
#include "reports/catalog/bulk_download.h"

#include <algorithm>
#include <mutex>

#include "reports/catalog/report_registry.h"
#include "store/download_cycle.h"

namespace tabrix::reports {

namespace {

// The bulk download's order: the summaries first, the documents and the purchasing after them.
// A report that is not named here follows them in the registry's order.
constexpr const char* kBulkOrder[] = {"category",     "item-sales", "order-lines",     "orders",   "item-profit",
                                      "payments",     "store-profit", "vendor-purchase", "item-flow"};

// A function-local static gives all callers in the process the same mutex, built on first use.
std::mutex& bulk_download_running() {
  static std::mutex running;
  return running;
}

}  // namespace

std::vector<BulkDownloadJob> bulk_download_jobs(api::ApiClient& client, store::DatabaseManager& database) {
  std::vector<const ReportDescriptor*> reports;
  for (const char* id : kBulkOrder) {
    // An id the registry does not know is left out, so a name in the order without a report costs
    // only its own place.
    if (const ReportDescriptor* report = find_report(id)) reports.push_back(report);
  }
  for (const ReportDescriptor* report : report_registry()) {
    // Comparing addresses is enough because both passes take their pointers from the same
    // registry. Without this search the reports named above would be downloaded twice.
    if (std::find(reports.begin(), reports.end(), report) == reports.end()) reports.push_back(report);
  }
  std::vector<BulkDownloadJob> jobs;
  for (const ReportDescriptor* report : reports) {
    // Each download with its options' defaults (the item flow's "CInReturn").
    for (const DownloadSpec& download : report->downloads) {
      // The run function is copied into the job, while the client and the database are only
      // referenced.
      jobs.push_back({download.label, [&client, &database, run = download.run](
                                          const std::string& start, const std::string& end,
                                          const store::ProgressCallback& progress,
                                          const std::vector<api::StoreRecord>& store_list, std::stop_token stop) {
                        run(client, database, DownloadRequest{start, end, store_list, false, progress, stop});
                      }});
    }
  }
  return jobs;
}

std::vector<BulkDownloadJob> bulk_download_jobs(ReportServices& services) {
  if (!services.client || !services.database) return {};
  return bulk_download_jobs(*services.client, *services.database);
}

std::string bulk_job_prefix(std::size_t index, std::size_t count, const std::string& label) {
  return "[" + std::to_string(index) + "/" + std::to_string(count) + "] " + label;
}

BulkDownloadResult run_bulk_download(const std::vector<BulkDownloadJob>& jobs, const std::string& start,
                                     const std::string& end, const std::vector<api::StoreRecord>& store_list,
                                     const BulkDownloadHooks& hooks, std::stop_token stop) {
  BulkDownloadResult result;
  result.job_count = jobs.size();
  // Trying the lock instead of waiting for it lets a second caller return at once. The lock is
  // held to the end of the function and is released on every way out. A busy result still carries
  // the job count set above.
  std::unique_lock<std::mutex> only_one(bulk_download_running(), std::try_to_lock);
  if (!only_one.owns_lock()) {
    result.busy = true;
    return result;
  }
  auto status = [&](const std::string& text) {
    if (hooks.status) hooks.status(text);
  };
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const BulkDownloadJob& job = jobs[i];
    // Positions shown to the user start at 1: the first of three jobs reads "[1/3]".
    const std::string prefix = bulk_job_prefix(i + 1, jobs.size(), job.label);
    status(prefix + "：开始…");
    store::ProgressCallback progress = hooks.job_progress ? hooks.job_progress(prefix) : store::ProgressCallback();
    try {
      job.run(start, end, progress, store_list, stop);
      ++result.successes;
      status(prefix + "：完成");
    } catch (const store::DownloadCancelled&) {
      // What finished stays stored and marked; the jobs after this one never start.
      result.stopped = true;
      result.stopped_job = job.label;
      // A stopped job counts neither as a success nor as a failure. With five jobs and a stop in
      // the third (i = 2), the fourth and fifth labels land here and the third is kept in
      // stopped_job.
      for (std::size_t later = i + 1; later < jobs.size(); ++later) result.not_run.push_back(jobs[later].label);
      status(prefix + "：已停止");
      break;
    } catch (const std::exception& error) {
      result.failures.push_back(job.label + "：" + error.what());
      status(prefix + "：失败");
      if (hooks.failed) hooks.failed(prefix, job.label, error.what());
    }
  }
  return result;
}

}  // namespace tabrix::reports
