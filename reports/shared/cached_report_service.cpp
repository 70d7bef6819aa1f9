/*
 * Binds a report's fetch, store step and markers to a daily download cycle, and answers download
 * requests and completeness checks from them. set_day_download has to run first: it builds cycle_,
 * and until then the download methods throw std::logic_error. Downloads go through cycle_, while
 * is_range_downloaded reads the copy of the markers kept in markers_. With a rollup, marking a
 * store-day also asks for that store's month to be built if it is now complete.
 */
#include "reports/shared/cached_report_service.h"

#include <stdexcept>

#include "store/local_time.h"

namespace tabrix::reports {

void CachedReportService::set_day_download(store::DayDownload download, store::Rollup* rollup) {
  if (rollup != nullptr) {
    // The wrapper takes over the report's own mark and calls it first, so the day is already
    // marked when build_if_complete looks at the month. A date of 2024-03-15 passes on "2024-03".
    download.markers.mark = [mark = std::move(download.markers.mark), rollup](
                                const std::string& store_id, const std::string& store_name, const std::string& date) {
      mark(store_id, store_name, date);
      rollup->build_if_complete(store_id, date.substr(0, 7));
    };
  }
  // Copied after the wrapping and before the move below, so markers_ holds the same operations
  // that the cycle receives.
  markers_ = download.markers;
  cycle_ = std::make_unique<store::DailyDownloadCycle>(session_, std::move(download));
}

store::DailyDownloadCycle& CachedReportService::cycle() {
  if (!cycle_) throw std::logic_error("report service without its day download");
  return *cycle_;
}

void CachedReportService::ensure_daily_data(const std::string& start, const std::string& end,
                                            const store::ProgressCallback& progress_callback,
                                            const std::vector<api::StoreRecord>& store_list, std::stop_token stop) {
  cycle().ensure_daily_data(start, end, progress_callback, store_list, std::move(stop));
}

void CachedReportService::force_redownload_data(const std::string& start, const std::string& end,
                                                const store::ProgressCallback& progress_callback,
                                                const std::vector<api::StoreRecord>& store_list,
                                                std::stop_token stop) {
  cycle().force_redownload_data(start, end, progress_callback, store_list, std::move(stop));
}

void CachedReportService::_download_and_store_day(const store::CalendarDate& day, const std::string& store_id,
                                                  const std::string& store_name) {
  cycle()._download_and_store_day(day, store_id, store_name);
}

void CachedReportService::_download_and_store_day_for_store(const store::CalendarDate& day,
                                                            const std::string& store_id,
                                                            const std::string& store_name,
                                                            const std::string& store_sys_code) {
  cycle()._download_and_store_day_for_store(day, store_id, store_name, store_sys_code);
}

bool CachedReportService::is_range_downloaded(const std::string& start, const std::string& end,
                                              const std::vector<std::string>& store_ids) {
  const auto first = store::parse_iso_date(start);
  const auto last = store::parse_iso_date(end);
  if (!first || !last) throw std::invalid_argument("日期格式应为 YYYY-MM-DD: " + start + " / " + end);
  const std::vector<std::string> ids = store_ids.empty() ? std::vector{client_.auth().store_id} : store_ids;
  // One missing marker clears this flag. The break leaves only the store loop; the day loop then
  // stops through its own condition. A start after the end gives no day to look up, and the result
  // stays true.
  bool complete = true;
  const auto look_up = [&] {
    for (auto day = *first; complete && day <= *last; day = store::next_day(day)) {
      const std::string date = store::format_iso_date(day);
      for (const auto& id : ids) {
        if (!markers_.is_downloaded(id, date)) {
          complete = false;
          break;
        }
      }
    }
  };
  // batch is optional and takes the whole run of lookups as one call. look_up leaves its answer in
  // the local flag, so batch has to run it before returning.
  if (markers_.batch) {
    markers_.batch(look_up);
  } else {
    look_up();
  }
  return complete;
}

}  // namespace tabrix::reports
