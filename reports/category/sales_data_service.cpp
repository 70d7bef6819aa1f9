/*
 * Connects downloading, storage and display of the category report. The constructor hands the base
 * class callbacks that fetch a day, store its records and mark it; a report read then aggregates
 * the stored rows, formats them and appends the total. Along the way whole-month reads refresh the
 * stored monthly summaries, which marking a day deletes. When no store is chosen, the signed-in
 * one is used.
 */
#include "reports/category/sales_data_service.h"

#include <algorithm>
#include <stdexcept>

#include "reports/category/category_endpoint.h"
#include "reports/category/category_rows.h"
#include "reports/shared/query_support.h"
#include "store/csv_writer.h"
#include "store/local_time.h"

namespace tabrix::reports::category {

namespace {

// The callbacks capture client and tables by reference, so both must outlive the returned object.
store::DayDownload category_day_download(api::ApiClient& client, CategorySalesTables& tables) {
  store::DayDownload download;
  download.markers = store::MarkerOperations::of(tables.markers());
  // A stored day makes its month's summary stale: the next whole-month report rebuilds it.
  download.markers.mark = [&tables](const std::string& store_id, const std::string& store_name,
                                    const std::string& date) {
    tables.mark_day_downloaded(store_id, store_name, date);
    // The first seven characters of a YYYY-MM-DD date are the month key under which the summary
    // was saved.
    tables.delete_monthly_summary(store_id, date.substr(0, 7));
  };
  download.fetch_day = [&client](const store::DayRange& range, const std::string&) {
    return fetch_sales_daily(client, range.start_ms, range.end_ms);
  };
  download.store_day = [&tables](const std::string& store_id, const std::string& store_name, const std::string& date,
                                 const std::vector<Json>& records) {
    tables.upsert_daily_records(store_id, store_name, date, records);
  };
  return download;
}

}  // namespace

SalesDataService::SalesDataService(api::ApiClient& client, store::DatabaseManager& db)
    : CachedReportService(client), database_(db), tables_(db) {
  // Done in the body, once tables_ exists: the callbacks refer to that member and the pointer to
  // its rollup.
  set_day_download(category_day_download(client, tables_), &tables_.rollup());
}

std::vector<store::ReportRow> SalesDataService::get_aggregated_data(const std::string& start, const std::string& end,
                                                                    const std::vector<std::string>& store_ids,
                                                                    std::optional<int> decimal_places,
                                                                    const std::vector<api::StoreRecord>& store_list,
                                                                    const std::string& category_name_filter) {
  std::vector<AggregateRow> aggregate_rows;
  if (!store_ids.empty()) {
    aggregate_rows = tables_.get_aggregated_sales("", start, end, store_ids, category_name_filter);
  } else {
    const api::AuthContext context = api_client().auth();
    aggregate_rows = tables_.get_aggregated_sales(context.store_id, start, end, {}, category_name_filter);
    // A filtered read holds one category; saving it would replace the whole month's summary by
    // that category.
    if (category_name_filter.empty()) {
      _maybe_save_monthly_summary(context.store_id, context.store_name, start, end, aggregate_rows);
    }
  }

  std::vector<store::ReportRow> rows = build_category_rows(aggregate_rows, decimal_places);
  // Built before it is appended, so the total never counts itself.
  if (auto total = _build_total_row(rows, decimal_places)) rows.push_back(std::move(*total));

  // With explicit stores the summaries are saved store by store, and store_list supplies the names
  // they are saved under. The rows to return are already complete here.
  if (_is_full_month(start, end) && !store_ids.empty() && !store_list.empty()) {
    // One store without a filter: the rows just read are that store's month already.
    const bool one_store_read = store_ids.size() == 1 && category_name_filter.empty();
    for (const auto& store : store_list) {
      const std::string id = store::store_record_text(store, "id");
      // store_list may hold more stores than were asked for; those and entries without an id are
      // passed over.
      if (id.empty() || std::find(store_ids.begin(), store_ids.end(), id) == store_ids.end()) continue;
      // Rows read over several stores are merged and filtered rows are partial, so in those cases
      // each store is read again alone and without the filter. Two chosen stores found in the list
      // mean two more reads.
      const auto store_rows = one_store_read ? aggregate_rows : tables_.get_aggregated_sales("", start, end, {id});
      if (!store_rows.empty()) {
        _maybe_save_monthly_summary(id, store::store_record_text(store, "storeName"), start, end, store_rows);
      }
    }
  }
  return rows;
}

DailySeries SalesDataService::get_daily_series(const std::string& start, const std::string& end,
                                               const std::vector<std::string>& store_ids,
                                               std::optional<int> decimal_places,
                                               const std::string& category_name_filter) {
  // Same fallback as the aggregated read: no chosen store means the signed-in one.
  const std::vector<std::string> ids = store_ids.empty() ? std::vector{api_client().auth().store_id} : store_ids;
  return daily_series(database_, CategorySalesTables::amount_series_source(category_name_filter), start, end, ids,
                      decimal_places);
}

bool SalesDataService::_is_full_month(const std::string& start, const std::string& end) {
  return whole_month_key(start, end).has_value();
}

void SalesDataService::_maybe_save_monthly_summary(const std::string& store_id, const std::string& store_name,
                                                   const std::string& start, const std::string& end,
                                                   const std::vector<AggregateRow>& rows) {
  // Partial months must not reach the table, since the save replaces everything stored for the
  // month.
  if (rows.empty() || !_is_full_month(start, end)) return;
  tables_.upsert_monthly_records(store_id, store_name, start.substr(0, 7), rows);
}

std::optional<store::ReportRow> SalesDataService::_build_total_row(const std::vector<store::ReportRow>& rows,
                                                                   std::optional<int> decimal_places) {
  return build_total_row(rows, decimal_places);
}

// Rows are passed on as handed in: sorting them and including the total row are up to the caller.
void SalesDataService::export_to_csv(const std::vector<store::ReportRow>& rows, const std::filesystem::path& path) {
  store::write_csv_file(path, category_headings(), rows, store::CsvEncoding::Gb18030);
}

}  // namespace tabrix::reports::category
