/*
 * Connects the profit tables to the day-by-day download and turns their rows into reports. The
 * constructor hands the base service the callbacks through which a fetched day reaches tables_. A
 * query runs the other way: get_aggregated_data reads exact aggregate rows, formats them with the
 * total row last and, for a whole month, passes exact rows on to _maybe_save_monthly_summary.
 */
#include "reports/item_profit/profit_data_service.h"

#include <algorithm>

#include "common/log.h"
#include "reports/item_profit/item_profit_endpoint.h"
#include "reports/item_profit/item_profit_rows.h"
#include "reports/shared/query_support.h"
#include "store/csv_writer.h"
#include "store/local_time.h"

namespace tabrix::reports::item_profit {

namespace {

// Makes an empty filter absent, so that later code need only test the optional. Left as "", it
// would count as a filter when the month's saving is decided.
std::optional<std::string> filter_value(const std::optional<std::string>& filter) {
  if (!filter || filter->empty()) return std::nullopt;
  return filter;
}

}  // namespace

ProfitDataService::ProfitDataService(api::ApiClient& api_client, store::DatabaseManager& database)
    : CachedReportService(api_client), tables_(database) {
  // Set in the body because tables_ is built only after the base class. The callbacks hold this
  // and the rollup pointer leads into tables_, so the service must stay at its address while
  // downloads can run.
  set_day_download(day_download(), &tables_.rollup());
}

store::DayDownload ProfitDataService::day_download() {
  store::DayDownload download;
  download.markers = store::MarkerOperations::of(tables_.markers());
  download.fetch_day = [this](const store::DayRange& range, const std::string&) {
    return storable_profit_records(fetch_profit_details(api_client(), store::local_date_time_text(range.start_ms),
                                                        store::local_date_time_text(range.end_ms)));
  };
  // Storing a day also drops the store's summary of that month: the next whole-month report
  // is built from the daily rows again.
  download.store_day = [this](const std::string& store_id, const std::string& store_name, const std::string& date,
                              const std::vector<Json>& records) {
    tables_.upsert_profit_daily_records(store_id, store_name, date, records);
  };
  return download;
}

// Uses the same key test as _maybe_save_monthly_summary, so the two agree on what a whole month
// is.
bool ProfitDataService::_is_full_month(const std::string& start, const std::string& end) {
  return whole_month_key(start, end).has_value();
}

void ProfitDataService::_maybe_save_monthly_summary(const std::string& store_id, const std::string& store_name,
                                                    const std::string& start, const std::string& end,
                                                    const std::vector<ProfitAggregateRow>& rows) {
  // Leaves before any write, so a summary saved earlier for the month stays as it is.
  if (rows.empty()) {
    log_line("[月表保存] 店铺 " + store_name + " 数据为空，跳过保存");
    return;
  }
  const auto month_key = whole_month_key(start, end);
  if (!month_key) {
    log_line("[月表保存] 店铺 " + store_name + " 不是完整月份，跳过保存");
    return;
  }
  log_line("[月表保存] 保存店铺 " + store_name + " (" + store_id + ") 的 " + *month_key + " 月数据，共 " +
           std::to_string(rows.size()) + " 条");
  try {
    tables_.upsert_profit_monthly_records(store_id, store_name, *month_key, rows);
  } catch (const std::exception& error) {
    log_line("[月表保存] 店铺 " + store_name + " 保存失败: " + error.what());
    // Rethrown after logging: the caller gets no report rows, and stores later in its loop are not
    // saved, while summaries already written stay.
    throw;
  }
  log_line("[月表保存] 店铺 " + store_name + " 保存成功");
}

std::vector<store::ReportRow> ProfitDataService::get_aggregated_data(
    const std::string& start, const std::string& end, const std::vector<std::string>& store_ids,
    std::optional<int> decimal_places, const std::vector<api::StoreRecord>& store_list,
    const std::optional<std::string>& item_code_filter_in, const std::optional<std::string>& vendor_name_filter_in) {
  const auto item_code_filter = filter_value(item_code_filter_in);
  const auto vendor_name_filter = filter_value(vendor_name_filter_in);
  std::string own_store_id, own_store_name;
  // The login context is asked for only when no ids are given; this keeps reports over given ids
  // free of it.
  if (store_ids.empty()) {
    const api::AuthContext context = api_client().auth();
    own_store_id = context.store_id;
    own_store_name = context.store_name;
  }
  const auto aggregate =
      tables_.get_aggregated_profit_sales(own_store_id, start, end, store_ids, item_code_filter, vendor_name_filter);
  std::vector<store::ReportRow> rows = _convert_rows_to_enriched(aggregate, decimal_places);
  // Built from the exact aggregate, not from the formatted rows above it.
  rows.push_back(_build_total_row(aggregate, decimal_places));

  const bool full_month = _is_full_month(start, end);
  log_line("[月表保存检查] start=" + start + ", end=" + end + ", is_full_month=" + (full_month ? "True" : "False"));
  if (!full_month) {
    log_line("[月表保存] 不是完整月份，跳过保存");
    return rows;
  }
  // The summaries keep the exact figures, whatever the places of this query, and every row
  // the daily report shows: a whole month reads the same from either source.
  log_line("[月表保存] 开始保存月表数据");
  // Ids without a store_list match neither branch, so such a query saves nothing: the names to
  // save under come from the list.
  if (!store_ids.empty() && !store_list.empty()) {
    log_line("[月表保存] 多店铺查询，店铺数量=" + std::to_string(store_list.size()));
    // One store without a filter: the rows just read are that store's month already.
    const bool one_store_read = store_ids.size() == 1 && !item_code_filter && !vendor_name_filter;
    for (const auto& store : store_list) {
      const std::string id = store::store_record_text(store, "id");
      if (id.empty() || std::find(store_ids.begin(), store_ids.end(), id) == store_ids.end()) continue;
      const std::string name = store::store_record_text(store, "storeName");
      log_line("[月表保存] 处理店铺: " + name + " (" + id + ")");
      // Aggregate rows carry no store, so rows read over several ids cannot be split afterwards.
      // With ids A and B, each store is read again alone; with one id and a filter, the second
      // read leaves the filter out so that the summary covers the whole store.
      const auto store_rows = one_store_read ? aggregate : tables_.get_aggregated_profit_sales(id, start, end);
      log_line("[月表保存] 店铺 " + name + " 查询到 " + std::to_string(store_rows.size()) + " 条数据");
      _maybe_save_monthly_summary(id, name, start, end, store_rows);
    }
  } else if (store_ids.empty() && !item_code_filter && !vendor_name_filter) {
    log_line("[月表保存] 单店铺查询: " + own_store_name + " (" + own_store_id + ")");
    // Counts the total row too: 5 aggregate rows are logged as 6 here and as 5 by the save that
    // follows.
    log_line("[月表保存] 数据条数: " + std::to_string(rows.size()));
    _maybe_save_monthly_summary(own_store_id, own_store_name, start, end, aggregate);
    log_line("[月表保存] 单店铺保存完成");
  }
  return rows;
}

void ProfitDataService::export_to_csv(const std::vector<store::ReportRow>& rows,
                                      const std::filesystem::path& path) const {
  store::write_csv_file(path, profit_report_headings(), rows, store::CsvEncoding::Gb18030);
}

}  // namespace tabrix::reports::item_profit
