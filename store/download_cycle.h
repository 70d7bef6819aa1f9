#pragma once
// The daily download cycle every report shares: walk the days of a range and, per
// day, the chosen stores; download a store-day when its marker is missing (today
// always), store its records, then mark it. A report plugs in its markers, its day
// fetch and its day store.
//
// - "Today" is taken once per cycle (injectable). Days after today are never
//   fetched or marked: they would come back empty and stay marked once they pass.
// - Store-list mode switches the shared context to each store and always back (a store the
//   context already points at needs no switch, e.g. a branch account's own store), or, for
//   reports that name the store in their request, only as their StoreSwitch says; the
//   whole store-day holds the session's store lock, so store-switched downloads of
//   different threads never interleave. The database lock is taken per operation,
//   never across a request.
// - The first failing store-day ends the cycle with its error and no marker.
// - A stop request (the stop token, or the progress callback's stop check) is honoured
//   between store-days: finished store-days stay stored and marked, and the cycle ends
//   with DownloadCancelled.
// - Besides the status texts the progress callback gets the counts (download_progress.h):
//   once at the start, at the start of every store-day and after it.
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "common/json.h"
#include "store/download_progress.h"
#include "store/local_time.h"
#include "store/marker_table.h"
#include "store/store_session.h"

namespace tabrix::store {

// Thrown when a stop was requested; its text is shown to the user. progress() holds the
// counts when the cycle stopped.
class DownloadCancelled : public std::runtime_error {
 public:
  explicit DownloadCancelled(DownloadProgress progress = {})
      : std::runtime_error("下载已取消"), progress_(std::move(progress)) {}
  const DownloadProgress& progress() const { return progress_; }

 private:
  DownloadProgress progress_;
};

// The marker operations of one report.
struct MarkerOperations {
  std::function<bool(const std::string& store_id, const std::string& date)> is_downloaded;
  std::function<void(const std::string& store_id, const std::string& store_name, const std::string& date)> mark;
  std::function<void(const std::string& store_id, const std::string& start_date, const std::string& end_date,
                     const std::vector<std::string>& store_ids)>
      clear;
  // Runs a group of is_downloaded lookups together (one read transaction); optional.
  std::function<void(const std::function<void()>& lookups)> batch;

  // The standard three on a marker table (which must outlive the operations).
  static MarkerOperations of(const MarkerTable& table);
};

// Own-store mode of a report that goes on after a failing day: a day whose fetch fails with
// api::ApiError is reported, stays unmarked, and the next day follows; the run then ends
// with DaysFailed naming every failed day. Other failures still end the run at once.
struct KeepGoingOwnStore {
  // The only text before each download ("正在下载 {store} {date} …"); marked days are
  // skipped without a text.
  std::function<std::string(bool is_today, const std::string& store_name, const std::string& date)> download_text;
  // Reported for each failing day.
  std::function<std::string(const std::string& store_name, const std::string& date, const std::string& error)>
      failure_text;
};

// The end of a run that went on after failing days: names them (they stay unmarked, so the
// next run fetches them again) and carries the first day's error.
class DaysFailed : public api::ApiError {
 public:
  DaysFailed(std::vector<std::string> dates, const std::string& first_error);
  const std::vector<std::string>& dates() const { return dates_; }

 private:
  std::vector<std::string> dates_;
};

// How a store-list download points the shared context at each store.
enum class StoreSwitch {
  // To every store, and always back afterwards (also after a failure).
  Always,
  // Only a head-store account, and only to a store with a system code; other stores are asked
  // for by their id under the current context. The previous store is restored (also after a
  // failure) when its system code is not empty.
  OnlyWithSysCode,
};

// What a report plugs into the cycle.
struct DayDownload {
  MarkerOperations markers;
  // The day's records of the store (its id): the context points at that store unless the
  // report's StoreSwitch left it elsewhere, so a report that may not switch names the store.
  std::function<std::vector<Json>(const DayRange& range, const std::string& store_id)> fetch_day;
  std::function<void(const std::string& store_id, const std::string& store_name, const std::string& date,
                     const std::vector<Json>& records)>
      store_day;
  // Sent to the progress callback after a range finished without error, when set.
  std::string finished_text;
  // A day whose fetch brought no records is neither stored nor marked (asked again next run).
  bool skip_empty_days = false;
  // Set: the own-store mode goes on after failing days (see KeepGoingOwnStore).
  std::optional<KeepGoingOwnStore> keep_going_own_store = std::nullopt;
  StoreSwitch store_switch = StoreSwitch::Always;
};

class DailyDownloadCycle {
 public:
  DailyDownloadCycle(StoreSession& session, DayDownload download);

  // Both throw the first store-day's error (ApiError, DatabaseError, ...), or
  // DownloadCancelled. Dates are YYYY-MM-DD; std::invalid_argument for others.
  // An empty store list means the context's own store.
  void ensure_daily_data(const std::string& start, const std::string& end, const ProgressCallback& progress = {},
                         const std::vector<api::StoreRecord>& store_list = {}, std::stop_token stop = {});
  void force_redownload_data(const std::string& start, const std::string& end,
                             const ProgressCallback& progress = {},
                             const std::vector<api::StoreRecord>& store_list = {}, std::stop_token stop = {});

  void _download_and_store_day(const CalendarDate& day, const std::string& store_id, const std::string& store_name);
  void _download_and_store_day_for_store(const CalendarDate& day, const std::string& store_id,
                                         const std::string& store_name, const std::string& store_sys_code);

  // Test seam: the local calendar date a cycle takes as today.
  void set_today(std::function<CalendarDate()> today) { today_ = std::move(today); }

 private:
  struct Run;
  void own_store_cycle(const CalendarDate& first, const CalendarDate& last, const CalendarDate& today, Run& run);
  void store_list_cycle(const CalendarDate& first, const CalendarDate& last, const CalendarDate& today,
                        const std::vector<api::StoreRecord>& store_list, Run& run);
  void download_own_store_day(const CalendarDate& day, const api::AuthContext& own);
  void keep_going_own_store_cycle(const CalendarDate& first, const CalendarDate& last, const CalendarDate& today,
                                  Run& run);

  StoreSession& session_;
  DayDownload download_;
  std::function<CalendarDate()> today_ = local_today;
};

// A store record's value as text: texts as they are, numbers in decimal, else empty.
std::string store_record_text(const api::StoreRecord& record, const char* key);
// How a store is named to the merchant: its name (trimmed), else its system code, else its id;
// the service allows stores without a name. Empty only when the record has none of the three.
std::string store_display_name(const api::StoreRecord& record);

}  // namespace tabrix::store
