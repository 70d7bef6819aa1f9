/*
 * Downloads sales order lines day by day into the local tables and reads them back as report rows.
 * The constructor gives the base class a set of callbacks for fetching and storing a day, along
 * with the marker operations. Queries go only to the local tables.
 */
#include "reports/orders/sales_detail_data_service.h"

#include <optional>

#include "reports/orders/sales_detail_rows.h"
#include "reports/orders/sales_order_endpoints.h"
#include "store/csv_writer.h"

namespace tabrix::reports::orders {

SalesDetailDataService::SalesDetailDataService(api::ApiClient& api_client, store::DatabaseManager& database)
    : CachedReportService(api_client), tables_(database) {
  set_day_download(day_download());
}

store::DayDownload SalesDetailDataService::day_download() {
  store::DayDownload download;
  download.markers = store::MarkerOperations::of(tables_.markers());
  // Both callbacks hold this, so they are usable only while the service lives at the same address.
  // The fetch ignores its second argument and uses the client's current store.
  download.fetch_day = [this](const store::DayRange& range, const std::string&) {
    return fetch_sales_detail_page(api_client(), range.start_ms, range.end_ms, api_client().auth().store_id);
  };
  download.store_day = [this](const std::string& store_id, const std::string& store_name, const std::string& date,
                              const std::vector<Json>& records) {
    tables_.upsert_sales_detail_daily_records(store_id, store_name, date, records);
  };
  return download;
}

std::vector<store::ReportRow> SalesDetailDataService::get_sales_detail_data(const std::string& start,
                                                                            const std::string& end,
                                                                            const std::vector<std::string>& store_ids,
                                                                            const SalesDetailFilters& filters) {
  // The current store is looked up only for an empty list; otherwise own stays blank and store_ids
  // decides.
  const std::string own = store_ids.empty() ? api_client().auth().store_id : std::string();
  std::vector<store::ReportRow> rows;
  std::optional<SalesDetailRowMaker> row_of;
  tables_.for_each_sales_detail_record(own, start, end, store_ids, filters, [&](const store::DbRow& line) {
    // The row maker needs the result's column names, which arrive with the first line. Without
    // lines none is built and the result is empty.
    if (!row_of) row_of.emplace(line.columns());
    rows.push_back((*row_of)(line));
  });
  return rows;
}

void SalesDetailDataService::export_to_csv(const std::vector<store::ReportRow>& rows,
                                           const std::filesystem::path& path) const {
  // Also guards front(), which must not be called on an empty vector.
  if (rows.empty()) return;
  store::write_csv_file(path, rows.front().headings(), rows, store::CsvEncoding::Gb18030);
}

}  // namespace tabrix::reports::orders
