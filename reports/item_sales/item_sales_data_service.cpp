/*
 * Connects the item sales tables to the day-by-day download and answers report and daily series
 * queries from them. The constructor registers callbacks that fetch, store and mark a day; marking
 * also drops the month's summary. get_aggregated_data reads exact rows, formats them, puts the
 * total row first and, for an unfiltered whole month, writes the summary again from exact rows.
 * Both queries fall back to the store of the login context when no ids are given.
 */
#include "reports/item_sales/item_sales_data_service.h"

#include <algorithm>

#include "common/log.h"
#include "reports/item_sales/item_report_rows.h"
#include "reports/item_sales/item_sales_endpoint.h"
#include "reports/shared/query_support.h"
#include "store/csv_writer.h"

namespace tabrix::reports::item_sales {

namespace {

// Makes an empty filter absent. Otherwise a blank filter would count as one below, and a whole
// month would be reported without its summary being saved.
std::optional<std::string> filter_value(const std::optional<std::string>& filter) {
  if (!filter || filter->empty()) return std::nullopt;
  return filter;
}

std::string shown(const std::optional<std::string>& value) { return value ? *value : "None"; }

// For the log only: ids 1 and 2 read as ['1', '2'], and an empty list as None, meaning the
// context's store is used.
std::string id_list(const std::vector<std::string>& ids) {
  if (ids.empty()) return "None";
  std::string text = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) text += (i ? ", '" : "'") + ids[i] + "'";
  return text + "]";
}

std::string row_text(const store::ReportRow& row) {
  Json object = Json::object();
  for (const auto& [heading, text] : row) object[heading] = text;
  // Written on one line with Chinese text left readable. The replace handler swaps invalid UTF-8
  // for a substitute character where dump would otherwise throw, so a damaged name cannot make a
  // finished query fail over its log line.
  return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

ItemSalesDataService::ItemSalesDataService(api::ApiClient& api_client, store::DatabaseManager& database)
    : CachedReportService(api_client), database_(database), tables_(database) {
  // Runs in the body because tables_ is built after the base class. The callbacks capture this and
  // the rollup pointer leads into tables_, so the service must not move while they are in use.
  set_day_download(day_download(), &tables_.rollup());
}

store::DayDownload ItemSalesDataService::day_download() {
  store::DayDownload download;
  download.markers.is_downloaded = [this](const std::string& store_id, const std::string& date) {
    return tables_.is_item_day_downloaded(store_id, date);
  };
  // A stored day makes its store's summary of that month stale.
  download.markers.mark = [this](const std::string& store_id, const std::string& store_name, const std::string& date) {
    tables_.mark_item_day_downloaded(store_id, store_name, date);
    // The first seven characters of the date are the month key: 2024-05-17 clears 2024-05 of this
    // store.
    tables_.clear_item_sales_monthly(store_id, {}, {date.substr(0, 7)});
  };
  download.markers.clear = [this](const std::string& store_id, const std::string& start, const std::string& end,
                                  const std::vector<std::string>& store_ids) {
    tables_.clear_item_downloaded_dates(store_id, start, end, store_ids);
  };
  download.fetch_day = [this](const store::DayRange& range, const std::string&) {
    return fetch_item_sales_daily(api_client(), range.start_ms, range.end_ms);
  };
  download.store_day = [this](const std::string& store_id, const std::string& store_name, const std::string& date,
                              const std::vector<Json>& records) {
    tables_.upsert_item_daily_records(store_id, store_name, date, records);
  };
  return download;
}

// Shares its key test with _maybe_save_monthly_summary, so a range accepted here also has a key
// there.
bool ItemSalesDataService::_is_full_month(const std::string& start, const std::string& end) {
  return whole_month_key(start, end).has_value();
}

void ItemSalesDataService::_maybe_save_monthly_summary(const std::string& store_id, const std::string& store_name,
                                                       const std::string& start, const std::string& end,
                                                       const std::vector<ItemAggregateRow>& rows) {
  const auto month_key = whole_month_key(start, end);
  // An empty month writes nothing and leaves a summary stored earlier in place.
  if (!month_key || rows.empty()) return;
  tables_.upsert_item_monthly_records(store_id, store_name, *month_key, rows);
}

std::vector<store::ReportRow> ItemSalesDataService::get_aggregated_data(
    const std::string& start, const std::string& end, const std::vector<std::string>& store_ids,
    std::optional<int> decimal_places, const std::vector<api::StoreRecord>& store_list,
    const std::optional<std::string>& item_code_filter_in, const std::optional<std::string>& vendor_name_filter_in) {
  const auto item_code_filter = filter_value(item_code_filter_in);
  const auto vendor_name_filter = filter_value(vendor_name_filter_in);
  log_line("[get_aggregated_data] start=" + start + ", end=" + end + ", store_ids=" + id_list(store_ids) +
           ", item_code_filter=" + shown(item_code_filter) + ", vendor_name_filter=" + shown(vendor_name_filter));

  std::vector<ItemAggregateRow> aggregate;
  std::string own_store_id, own_store_name;
  if (!store_ids.empty()) {
    aggregate = tables_.get_aggregated_item_sales("", start, end, store_ids, item_code_filter, vendor_name_filter);
  } else {
    // The context is read only on this branch; queries with ids do without it. The id and name are
    // kept for the summary saved further down.
    const api::AuthContext context = api_client().auth();
    own_store_id = context.store_id;
    own_store_name = context.store_name;
    log_line("[get_aggregated_data] 单店铺查询: store_id=" + own_store_id + ", store_name=" + own_store_name);
    aggregate = tables_.get_aggregated_item_sales(own_store_id, start, end, {}, item_code_filter, vendor_name_filter);
  }
  log_line("[get_aggregated_data] 数据库返回 " + std::to_string(aggregate.size()) + " 条原始记录");

  std::vector<store::ReportRow> rows = _convert_rows_to_enriched(aggregate, decimal_places);
  log_line("[get_aggregated_data] 处理后 enriched 数据 " + std::to_string(rows.size()) + " 条");
  // The total is worked out before it is inserted, so it does not count itself. No rows give no
  // total, and the result then stays empty.
  if (auto total = _build_total_row(rows, decimal_places)) {
    rows.insert(rows.begin(), std::move(*total));
    log_line("[get_aggregated_data] 添加总计行后，共 " + std::to_string(rows.size()) + " 条");
  }

  // Filtered rows hold only part of a store's items, and a summary written from them would pass
  // for the whole month. The filter therefore rules out saving for every store of the query.
  if (item_code_filter || vendor_name_filter) {
    log_line("[月表保存] 存在筛选(item_code=" + shown(item_code_filter) + ", vendor=" + shown(vendor_name_filter) +
             ")，跳过写月表");
  } else if (_is_full_month(start, end)) {
    // The summaries keep the exact figures, whatever the places of this query.
    if (store_ids.empty()) {
      _maybe_save_monthly_summary(own_store_id, own_store_name, start, end, aggregate);
    } else {
      // One store (no filter here): the rows just read are that store's month already.
      const bool one_store_read = store_ids.size() == 1;
      // Names come from store_list, so ids missing from it are not saved, and an empty list saves
      // nothing.
      for (const auto& store : store_list) {
        const std::string id = store::store_record_text(store, "id");
        if (id.empty() || std::find(store_ids.begin(), store_ids.end(), id) == store_ids.end()) continue;
        // Aggregate rows do not say which store they belong to. For ids A and B the rows read
        // above cover both together, so each store is read again alone before its summary is
        // written.
        const auto store_rows = one_store_read ? aggregate : tables_.get_aggregated_item_sales(id, start, end);
        _maybe_save_monthly_summary(id, store::store_record_text(store, "storeName"), start, end, store_rows);
      }
    }
  }

  log_line("[get_aggregated_data] 最终返回 " + std::to_string(rows.size()) + " 条记录");
  // The guard is needed because front() on an empty vector is undefined. When there are rows, the
  // one logged is the total.
  if (!rows.empty()) log_line("[get_aggregated_data] 第一条记录: " + row_text(rows.front()));
  return rows;
}

void ItemSalesDataService::export_to_csv(const std::vector<store::ReportRow>& rows,
                                         const std::filesystem::path& path) const {
  // The rows are written as passed in, so a list from get_aggregated_data puts the total directly
  // below the headings.
  store::write_csv_file(path, item_report_headings(), rows, store::CsvEncoding::Gb18030);
}

DailySeries ItemSalesDataService::get_daily_series(const std::string& start, const std::string& end,
                                                   const std::vector<std::string>& store_ids,
                                                   std::optional<int> decimal_places,
                                                   const std::optional<std::string>& item_code_filter,
                                                   const std::optional<std::string>& vendor_name_filter) {
  // daily_series gets its stores as a list, so the context's store becomes a list of one. The
  // login context is not touched when ids are given.
  const std::vector<std::string> ids = store_ids.empty() ? std::vector{api_client().auth().store_id} : store_ids;
  return daily_series(database_,
                      ItemSalesTables::received_series_source(filter_value(item_code_filter),
                                                              filter_value(vendor_name_filter)),
                      start, end, ids, decimal_places);
}

}  // namespace tabrix::reports::item_sales
