/*
 * Downloads records day by day, stores them and skips past days already marked as downloaded.
 * ensure_daily_data checks the dates, cuts the range at today and picks one of three cycles: the
 * session's own store, the same but going on past failed days, or a list of stores. The cycles
 * lead to _download_and_store_day, which fetches, stores and then marks one store-day. The
 * session's current store is shared state that may be switched for a store-day, so this work runs
 * under the session mutex. Run carries the counts given to the progress callback and to
 * DownloadCancelled.
 */
#include "store/download_cycle.h"

#include <algorithm>

namespace tabrix::store {
namespace {

CalendarDate checked_date(const std::string& text) {
  const auto date = parse_iso_date(text);
  if (!date) throw std::invalid_argument("日期格式错误：" + text);
  return *date;
}

void report(const ProgressCallback& progress, const std::string& text) { progress(text); }

std::size_t days_between(const CalendarDate& first, const CalendarDate& last) {
  std::size_t days = 0;
  for (CalendarDate day = first; day <= last; day = next_day(day)) ++days;
  return days;
}

}  // namespace

// One cycle's texts, counts and stop checks.
struct DailyDownloadCycle::Run {
  const ProgressCallback& progress;
  const std::stop_token& stop;
  DownloadProgress counts;

  void check_stop() const {
    // Either the stop token or the progress callback can end the run. The exception carries the
    // counts so far, so the catcher can tell how much was done.
    if (stop.stop_requested() || progress.stop_requested()) throw DownloadCancelled(counts);
  }
  void begin(const std::string& store_name, const std::string& date) {
    counts.store_name = store_name;
    counts.date = date;
    progress.counts(counts);
  }
  void finish(bool fetched) {
    ++counts.done;
    ++(fetched ? counts.fetched : counts.cached);
    progress.counts(counts);
  }
};

DaysFailed::DaysFailed(std::vector<std::string> dates, const std::string& first_error)
    : api::ApiError([&] {
        // The base class is initialized before dates_ takes the vector over, so dates is still
        // intact while this text is built.
        std::string list;
        for (const auto& date : dates) list += (list.empty() ? "" : "、") + date;
        return std::to_string(dates.size()) + " 天下载失败（" + list + "），这些日期未标记为已下载，下次下载会重新获取。" +
               "首个错误：" + first_error;
      }()),
      dates_(std::move(dates)) {}

// The functions hold a reference to the table, so it has to outlive the returned operations.
MarkerOperations MarkerOperations::of(const MarkerTable& table) {
  return MarkerOperations{
      [&table](const std::string& store_id, const std::string& date) { return table.is_marked(store_id, date); },
      [&table](const std::string& store_id, const std::string& store_name, const std::string& date) {
        table.mark(store_id, store_name, date);
      },
      [&table](const std::string& store_id, const std::string& start_date, const std::string& end_date,
               const std::vector<std::string>& store_ids) { table.clear(store_id, start_date, end_date, store_ids); },
      [&table](const std::function<void()>& lookups) { table.database().read_transaction(lookups); },
  };
}

std::string store_record_text(const api::StoreRecord& record, const char* key) {
  if (!record.is_object()) return {};
  const auto found = record.find(key);
  if (found == record.end()) return {};
  if (found->is_string()) return found->get<std::string>();
  // A numeric id of 42 becomes the text 42. Null, booleans and nested values end as empty text,
  // which the cycles treat as absent.
  if (found->is_number()) return found->dump();
  return {};
}

std::string store_display_name(const api::StoreRecord& record) {
  for (const char* key : {"storeName", "storeSysCode", "id"}) {
    std::string text = store_record_text(record, key);
    const auto first = text.find_first_not_of(" \t\r\n");
    // A value made of blanks counts as missing and the next key is tried, so a store without a
    // usable name is shown by its storeSysCode, then by its id.
    if (first == std::string::npos) continue;
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  }
  return {};
}

DailyDownloadCycle::DailyDownloadCycle(StoreSession& session, DayDownload download)
    : session_(session), download_(std::move(download)) {}

void DailyDownloadCycle::ensure_daily_data(const std::string& start, const std::string& end,
                                           const ProgressCallback& progress,
                                           const std::vector<api::StoreRecord>& store_list, std::stop_token stop) {
  const CalendarDate first = checked_date(start);
  const CalendarDate requested_last = checked_date(end);
  if (first > requested_last) return;
  // Read once, so a cycle that runs past midnight keeps the same today for the range limit and for
  // the forced fetch.
  const CalendarDate today = today_();
  // A start in the future makes last earlier than first: the cycles then count 0 days and fetch
  // nothing, but a configured finished text is still sent.
  const CalendarDate last = std::min(requested_last, today);
  Run run{progress, stop, {}};
  if (store_list.empty() && download_.keep_going_own_store) {
    keep_going_own_store_cycle(first, last, today, run);
  } else if (store_list.empty()) {
    own_store_cycle(first, last, today, run);
  } else {
    store_list_cycle(first, last, today, store_list, run);
  }
  if (!download_.finished_text.empty()) report(progress, download_.finished_text);
}

void DailyDownloadCycle::force_redownload_data(const std::string& start, const std::string& end,
                                               const ProgressCallback& progress,
                                               const std::vector<api::StoreRecord>& store_list,
                                               std::stop_token stop) {
  // Both dates are checked before markers are cleared, so a bad date leaves the markers as they
  // were.
  checked_date(start);
  checked_date(end);
  if (store_list.empty()) {
    download_.markers.clear(session_.auth().store_id, start, end, {});
  } else {
    std::vector<std::string> ids;
    for (const auto& entry : store_list) {
      if (auto id = store_record_text(entry, "id"); !id.empty()) ids.push_back(std::move(id));
    }
    // If no record has an id, clear is skipped rather than called with neither a store id nor a
    // list.
    if (!ids.empty()) download_.markers.clear("", start, end, ids);
  }
  ensure_daily_data(start, end, progress, store_list, std::move(stop));
}

void DailyDownloadCycle::own_store_cycle(const CalendarDate& first, const CalendarDate& last,
                                         const CalendarDate& today, Run& run) {
  // The store is fixed here for the whole cycle. The session may be pointed elsewhere between
  // days, which download_own_store_day checks for.
  const api::AuthContext own = session_.auth();
  const ProgressCallback& progress = run.progress;
  run.counts.total = days_between(first, last);
  progress.counts(run.counts);
  for (CalendarDate day = first; day <= last; day = next_day(day)) {
    run.check_stop();
    const std::string date = format_iso_date(day);
    report(progress, "检查 " + date + " 数据...");
    run.begin(own.store_name, date);
    const bool is_today = day == today;
    // Today is fetched without asking for its marker, since its records may still be coming in. An
    // exception from a day ends this cycle, and days finished before it keep their markers.
    const bool fetch = is_today || !download_.markers.is_downloaded(own.store_id, date);
    if (fetch) {
      report(progress, (is_today ? "当天重新下载 " : "正在下载 ") + date + " 数据...");
      download_own_store_day(day, own);
    } else {
      report(progress, date + " 已缓存，跳过下载。");
    }
    run.finish(fetch);
  }
}

void DailyDownloadCycle::keep_going_own_store_cycle(const CalendarDate& first, const CalendarDate& last,
                                                    const CalendarDate& today, Run& run) {
  const KeepGoingOwnStore& texts = *download_.keep_going_own_store;
  const api::AuthContext own = session_.auth();
  const ProgressCallback& progress = run.progress;
  run.counts.total = days_between(first, last);
  progress.counts(run.counts);
  std::vector<std::string> failed;
  std::string first_error;
  for (CalendarDate day = first; day <= last; day = next_day(day)) {
    // Stays outside the try block, so a stop request ends the cycle here and is not collected as a
    // failed day.
    run.check_stop();
    const std::string date = format_iso_date(day);
    const bool is_today = day == today;
    run.begin(own.store_name, date);
    if (!is_today && download_.markers.is_downloaded(own.store_id, date)) {
      run.finish(false);
      continue;
    }
    report(progress, texts.download_text(is_today, own.store_name, date));
    try {
      download_own_store_day(day, own);
    } catch (const api::ApiError& error) {
      report(progress, texts.failure_text(own.store_name, date, error.what()));
      // Has to come before the push_back, as the empty list is what identifies the first failure.
      if (failed.empty()) first_error = error.what();
      failed.push_back(date);
    }
    run.finish(true);
  }
  // Thrown after the last day, so a failure does not hold up later days; it also keeps
  // ensure_daily_data from sending the finished text.
  if (!failed.empty()) throw DaysFailed(std::move(failed), first_error);
}

void DailyDownloadCycle::download_own_store_day(const CalendarDate& day, const api::AuthContext& own) {
  // Held from the look at the context through the download, so no other holder of this mutex can
  // switch the store in between. The methods called below lock it again on the same thread, so the
  // mutex has to be recursive.
  std::lock_guard session_lock(session_.store_session_mutex());
  const api::AuthContext current = session_.auth();
  if (current.store_id == own.store_id || !current.is_head_store()) {
    _download_and_store_day(day, own.store_id, own.store_name);
    return;
  }
  // The shared context was pointed at another store since the cycle began; fetch for
  // the cycle's own store so no rows land under the wrong store id.
  _download_and_store_day_for_store(day, own.store_id, own.store_name, own.store_sys_code);
}

void DailyDownloadCycle::store_list_cycle(const CalendarDate& first, const CalendarDate& last,
                                          const CalendarDate& today, const std::vector<api::StoreRecord>& store_list,
                                          Run& run) {
  const ProgressCallback& progress = run.progress;
  struct Entry {
    std::string id, name, sys_code, position;
    std::string label;  // the name the status texts show (a store may have none)
  };
  std::vector<Entry> entries;
  const std::string count = std::to_string(store_list.size());
  for (std::size_t i = 0; i < store_list.size(); ++i) {
    entries.push_back({store_record_text(store_list[i], "id"), store_record_text(store_list[i], "storeName"),
                       store_record_text(store_list[i], "storeSysCode"),
                       " (" + std::to_string(i + 1) + "/" + count + ")...", store_display_name(store_list[i])});
  }
  // Stores without an id do not count toward the total, though the position texts number the full
  // list: 3 records, one without an id, over 7 days give a total of 14 and positions up to 3.
  const auto stores = static_cast<std::size_t>(
      std::count_if(entries.begin(), entries.end(), [](const Entry& entry) { return !entry.id.empty(); }));
  run.counts.total = days_between(first, last) * stores;
  progress.counts(run.counts);
  for (CalendarDate day = first; day <= last; day = next_day(day)) {
    const std::string date = format_iso_date(day);
    const bool is_today = day == today;
    // The day's marker lookups together: a cached range costs no more than its lookups.
    std::vector<char> needed(entries.size(), 0);
    auto look_up = [&] {
      for (std::size_t i = 0; i < entries.size(); ++i) {
        needed[i] = !entries[i].id.empty() && (is_today || !download_.markers.is_downloaded(entries[i].id, date));
      }
    };
    if (download_.markers.batch) {
      // batch is optional. When set, it has to run look_up before it returns, because the loop
      // below reads needed straight away.
      download_.markers.batch(look_up);
    } else {
      look_up();
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Entry& entry = entries[i];
      if (entry.id.empty()) continue;  // still counted in the positions
      // Checked between store-days, so a stop request seen here does not cut one off halfway, and
      // what earlier ones stored and marked stays.
      run.check_stop();
      report(progress, "检查 " + date + " - " + entry.label + entry.position);
      run.begin(entry.label, date);
      if (needed[i]) {
        report(progress, (is_today ? "当天重新下载 " : "正在下载 ") + date + " - " + entry.label + entry.position);
        _download_and_store_day_for_store(day, entry.id, entry.name, entry.sys_code);
      } else {
        report(progress, date + " - " + entry.label + " 已缓存，跳过下载。");
      }
      run.finish(needed[i] != 0);
    }
  }
}

void DailyDownloadCycle::_download_and_store_day(const CalendarDate& day, const std::string& store_id,
                                                 const std::string& store_name) {
  std::lock_guard session_lock(session_.store_session_mutex());
  const std::string date = format_iso_date(day);
  const std::vector<Json> records = download_.fetch_day(local_day_range(day), store_id);
  // An empty day left unmarked here is asked for again by a later run. Without skip_empty_days it
  // goes on to store_day with an empty list and is marked.
  if (records.empty() && download_.skip_empty_days) return;
  // Rows first, marker after, each its own transaction: a marker always has its rows.
  download_.store_day(store_id, store_name, date, records);
  download_.markers.mark(store_id, store_name, date);
}

void DailyDownloadCycle::_download_and_store_day_for_store(const CalendarDate& day, const std::string& store_id,
                                                           const std::string& store_name,
                                                           const std::string& store_sys_code) {
  // One lock covers reading the context, switching, downloading and switching back, so another
  // thread that takes this mutex does not see the borrowed store.
  std::lock_guard session_lock(session_.store_session_mutex());
  const api::AuthContext before = session_.auth();
  if (before.store_id == store_id && before.store_sys_code == store_sys_code) {
    // Already the context's store (a branch account's own store, which it may not switch to).
    _download_and_store_day(day, store_id, store_name);
    return;
  }
  const bool only_with_sys_code = download_.store_switch == StoreSwitch::OnlyWithSysCode;
  if (only_with_sys_code && (!before.is_head_store() || store_sys_code.empty())) {
    // The request names the store by its id under the current context.
    _download_and_store_day(day, store_id, store_name);
    return;
  }
  // In OnlyWithSysCode mode a context that had no sys code is not switched back; otherwise the
  // earlier store is put back.
  const bool restore = !only_with_sys_code || !before.store_sys_code.empty();
  try {
    // Inside the try block, so that a switch that throws partway is followed by the same attempt
    // to go back.
    session_.switch_store(store_id, store_sys_code, store_name);
    _download_and_store_day(day, store_id, store_name);
  } catch (...) {
    try {
      if (restore) session_.switch_store(before.store_id, before.store_sys_code, before.store_name);
    } catch (...) {
      // The store-day's own failure is the one to report.
    }
    // The inner handler has ended by now, so the bare throw passes on the exception from the
    // store-day, not one from switching back.
    throw;
  }
  // Outside the try block: a failure to switch back after a finished store-day goes straight to
  // the caller, without a second attempt.
  if (restore) session_.switch_store(before.store_id, before.store_sys_code, before.store_name);
}

}  // namespace tabrix::store
