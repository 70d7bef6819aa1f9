#pragma once
// The download half every cached report shares: the store-day session on the one API
// client and the daily download cycle over the report's own fetch, store step and
// markers. A report service derives from it, hands over its DayDownload once in its
// constructor, and gets ensure_daily_data, force_redownload_data, the per-day steps and
// the range check without a copy of its own.
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "store/api_client_session.h"
#include "store/download_cycle.h"
#include "store/rollup.h"

namespace tabrix::reports {

class CachedReportService {
 public:
  virtual ~CachedReportService() = default;
  CachedReportService(const CachedReportService&) = delete;
  CachedReportService& operator=(const CachedReportService&) = delete;

  // Dates are YYYY-MM-DD, both ends included. An empty store list means the context's own
  // store. Throw the first store-day's error (api::ApiError, store::DatabaseError, ...) or
  // store::DownloadCancelled when stop was requested.
  void ensure_daily_data(const std::string& start, const std::string& end,
                         const store::ProgressCallback& progress_callback = {},
                         const std::vector<api::StoreRecord>& store_list = {}, std::stop_token stop = {});
  // Clears the range's markers of the listed stores (own store when empty), then downloads.
  void force_redownload_data(const std::string& start, const std::string& end,
                             const store::ProgressCallback& progress_callback = {},
                             const std::vector<api::StoreRecord>& store_list = {}, std::stop_token stop = {});
  void _download_and_store_day(const store::CalendarDate& day, const std::string& store_id,
                               const std::string& store_name);
  void _download_and_store_day_for_store(const store::CalendarDate& day, const std::string& store_id,
                                         const std::string& store_name, const std::string& store_sys_code);

  // Every day of the range is marked for every listed store (the context's own store when
  // the list is empty). std::invalid_argument for a date that is not YYYY-MM-DD.
  bool is_range_downloaded(const std::string& start, const std::string& end,
                           const std::vector<std::string>& store_ids);

  // Test seam: the date a download cycle takes as today.
  void set_today(std::function<store::CalendarDate()> today) { cycle().set_today(std::move(today)); }

  api::ApiClient& api_client() const { return client_; }

 protected:
  explicit CachedReportService(api::ApiClient& api_client) : client_(api_client), session_(api_client) {}
  // Called once from the derived constructor, when the report's members exist. With the
  // report's rollup, the marking that completes a store-month also rolls that month up
  // (which must outlive the service).
  void set_day_download(store::DayDownload download, store::Rollup* rollup = nullptr);

 private:
  store::DailyDownloadCycle& cycle();

  api::ApiClient& client_;
  store::ApiClientSession session_;
  store::MarkerOperations markers_;
  std::unique_ptr<store::DailyDownloadCycle> cycle_;
};

}  // namespace tabrix::reports
