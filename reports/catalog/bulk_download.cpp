#include "reports/catalog/bulk_download.h"

#include <mutex>

#include "store/download_cycle.h"

namespace tabrix::reports {

namespace {

// A service of the shared cached-report shape: ensure_daily_data(start, end, progress, stores, stop).
template <typename Service>
void add_cached_job(std::vector<BulkDownloadJob>& jobs, const char* label, Service* service) {
  if (!service) return;
  jobs.push_back({label, [service](const std::string& start, const std::string& end,
                                   const store::ProgressCallback& progress,
                                   const std::vector<api::StoreRecord>& store_list, std::stop_token stop) {
                    service->ensure_daily_data(start, end, progress, store_list, stop);
                  }});
}

std::mutex& bulk_download_running() {
  static std::mutex running;
  return running;
}

}  // namespace

std::vector<BulkDownloadJob> bulk_download_jobs(ReportServices& services) {
  std::vector<BulkDownloadJob> jobs;
  add_cached_job(jobs, "销售分类统计", services.category_sales.get());
  add_cached_job(jobs, "商品销售统计", services.item_sales.get());
  add_cached_job(jobs, "销售单明细", services.sales_detail.get());
  add_cached_job(jobs, "销售单列表", services.sales_list.get());
  add_cached_job(jobs, "商品毛利统计", services.item_profit.get());
  // The payment statistics are read from the payment lines' data.
  add_cached_job(jobs, "收银流水", services.payment_flow.get());
  add_cached_job(jobs, "店铺毛利统计", services.store_profit.get());
  add_cached_job(jobs, "供应商进货汇总", services.vendor_purchase.get());
  if (auto* item_flow = services.item_flow.get()) {
    jobs.push_back({"商品货流统计", [item_flow](const std::string& start, const std::string& end,
                                               const store::ProgressCallback& progress,
                                               const std::vector<api::StoreRecord>& store_list, std::stop_token stop) {
                      item_flow->ensure_daily_data(start, end, "CInReturn", progress, store_list, stop);
                    }});
  }
  return jobs;
}

std::string bulk_job_prefix(std::size_t index, std::size_t count, const std::string& label) {
  return "[" + std::to_string(index) + "/" + std::to_string(count) + "] " + label;
}

BulkDownloadResult run_bulk_download(const std::vector<BulkDownloadJob>& jobs, const std::string& start,
                                     const std::string& end, const std::vector<api::StoreRecord>& store_list,
                                     const BulkDownloadHooks& hooks, std::stop_token stop) {
  BulkDownloadResult result;
  result.job_count = jobs.size();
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
