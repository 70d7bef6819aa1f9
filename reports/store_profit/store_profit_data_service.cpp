/*
 * Ties the cloud endpoint, the local tables and the CSV writer together for the gross-profit
 * report. The constructor hands the base class callbacks that fetch one day, store it and word the
 * progress lines, so the loop over days is not in this code. Reading goes the other way: the
 * tables give the store lines and totals of a range, one page is cut out in memory, and page_rows
 * turns it into rows that export_to_csv can write. Login details are needed for downloads and for
 * reads that name no stores; read_store_profit works from the database alone.
 */
#include "reports/store_profit/store_profit_data_service.h"

#include <algorithm>

#include "common/log.h"
#include "reports/store_profit/store_profit_endpoint.h"
#include "reports/store_profit/store_profit_rows.h"
#include "store/csv_writer.h"
#include "store/local_time.h"

namespace tabrix::reports::store_profit {

StoreProfitDataService::StoreProfitDataService(api::ApiClient& api_client, store::DatabaseManager& database)
    : CachedReportService(api_client), tables_(database) {
  // The callbacks capture this, so they must not outlive the service. tables_ is ready at this
  // point because members are built before the constructor body runs.
  set_day_download(day_download());
}

store::DayDownload StoreProfitDataService::day_download() {
  store::DayDownload download;
  download.markers = store::MarkerOperations::of(tables_.markers());
  download.fetch_day = [this](const store::DayRange& range, const std::string&) {
    // Only the start of the range decides the date, so a range has to lie within one local day.
    const std::string date = store::format_iso_date(store::local_date_of(range.start_ms));
    const api::AuthContext context = api_client().auth();
    try {
      return _fetch_all_store_profit_for_day(date, context.store_id);
    } catch (const api::ApiError& error) {
      // The line is logged here because store name and date are at hand; the bare rethrow then
      // passes the same exception on, so the caller still learns that the day failed.
      log_line("[下载失败] " + context.store_name + " " + date + ": " + error.what());
      throw;
    }
  };
  download.store_day = [this](const std::string& store_id, const std::string& store_name, const std::string& date,
                              const std::vector<Json>& records) {
    tables_.upsert_store_profit_records(store_id, store_name, date, records);
  };
  download.finished_text = "店铺毛利数据下载完成";
  // A day without business brings no line and gets no marker: it is asked for again.
  download.skip_empty_days = true;
  download.keep_going_own_store = store::KeepGoingOwnStore{
      [](bool is_today, const std::string& store_name, const std::string& date) {
        return std::string(is_today ? "当天重新下载" : "正在下载") + " " + store_name + " " + date + " 的店铺毛利数据...";
      },
      [](const std::string& store_name, const std::string& date, const std::string& error) {
        return "下载失败 " + store_name + " " + date + ": " + error;
      }};
  return download;
}

std::vector<Json> StoreProfitDataService::_fetch_all_store_profit_for_day(const std::string& date_str,
                                                                          const std::string& store_id, int limit) {
  return store_profit::_fetch_all_store_profit_for_day(api_client(), date_str, store_id, limit);
}

StoreProfitPage StoreProfitDataService::get_store_profit_data(const std::string& start_date,
                                                              const std::string& end_date, int page, int limit,
                                                              const std::vector<std::string>& store_ids_list) {
  std::vector<std::string> store_ids = store_ids_list;
  if (store_ids.empty()) {
    // Every store of the table is the head store's view; a branch sees only itself.
    const api::AuthContext context = api_client().auth();
    if (!context.is_head_store()) store_ids.push_back(context.store_id);
  }
  // An empty list means no store filter at all in read_store_profit, which is why a branch account
  // has to get its own id added above.
  return read_store_profit(start_date, end_date, page, limit, store_ids);
}

StoreProfitPage StoreProfitDataService::read_store_profit(const std::string& start_date, const std::string& end_date,
                                                          int page, int limit,
                                                          const std::vector<std::string>& store_ids) {
  StoreProfitPage result;
  // Both values are raised to at least 1: a size of 0 would divide by zero below, and a page of 0
  // would give a negative start.
  result.size = std::max(limit, 1);
  result.current = std::max(page, 1);
  std::vector<StoreProfitLine> lines;
  {
    auto hold = database().lock();  // lines and totals from one state of the file
    lines = tables_.get_store_profit_records(start_date, end_date, store_ids);
    result.summary = tables_.get_store_profit_summary(start_date, end_date, store_ids);
  }
  result.total = static_cast<long long>(lines.size());
  // Rounds up: 21 lines at size 10 give (21 + 9) / 10 = 3 pages. The sum is done in long long, so
  // even the largest int as size does not overflow.
  result.pages = result.total == 0 ? 1 : (result.total + result.size - 1) / result.size;
  const long long first = static_cast<long long>(result.current - 1) * result.size;
  if (first < result.total) {
    const long long last = std::min(first + result.size, result.total);
    result.records.assign(std::make_move_iterator(lines.begin() + first), std::make_move_iterator(lines.begin() + last));
  }
  return result;
}

void StoreProfitDataService::export_to_csv(const std::vector<store::ReportRow>& rows,
                                           const std::filesystem::path& path) const {
  store::write_csv_file(path, store_profit_headings(), rows, store::CsvEncoding::Gb18030);
}

// The total line comes from the summary of the whole range, so on one page of several it need not
// equal the sum of the rows above it.
std::vector<store::ReportRow> page_rows(const StoreProfitPage& page) {
  std::vector<store::ReportRow> rows;
  rows.reserve(page.records.size() + 1);
  for (const auto& line : page.records) rows.push_back(store_line_row(line));
  // The service always reads a summary; the total line follows even over no rows.
  rows.push_back(total_line_row(page.summary));
  return rows;
}

}  // namespace tabrix::reports::store_profit
