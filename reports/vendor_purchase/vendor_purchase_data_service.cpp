/*
 * Supplies the vendor purchase report with its data: it defines how one store-day is fetched and
 * stored, and reads stored days back as grouped rows. The constructor hands the day download to
 * the cached report base, whose callbacks lead from the endpoint into tables_. Reads take the
 * grouped rows and totals from the same tables, and page_span cuts out the page asked for.
 */
#include "reports/vendor_purchase/vendor_purchase_data_service.h"

#include <algorithm>

#include "reports/vendor_purchase/vendor_purchase_endpoint.h"
#include "reports/vendor_purchase/vendor_purchase_rows.h"
#include "store/csv_writer.h"

namespace tabrix::reports::vendor_purchase {

namespace {
// An empty text counts as no filter, so it is not matched as a vendor name.
std::optional<std::string> filter_value(const std::optional<std::string>& filter) {
  if (!filter || filter->empty()) return std::nullopt;
  return filter;
}
}  // namespace

// With 45 rows and a limit of 20, pages is (45 + 19) / 20 = 3, and page 3 starts at 40 with 5
// rows. Page 4 would start at 60, which is cut to 45 and leaves 0 rows. No rows still make one
// page; page and limit count as at least 1.
PageSpan page_span(std::size_t total, int page, int limit) {
  PageSpan span;
  const auto size = static_cast<std::size_t>(std::max(limit, 1));
  span.pages = total == 0 ? 1 : static_cast<long long>((total + size - 1) / size);
  const std::size_t first = static_cast<std::size_t>(std::max(page, 1) - 1) * size;
  span.first = std::min(first, total);
  span.count = std::min(size, total - span.first);
  return span;
}

VendorPurchaseDataService::VendorPurchaseDataService(api::ApiClient& api_client, store::DatabaseManager& database)
    : CachedReportService(api_client), tables_(database) {
  // Done in the body because day_download uses tables_, which is built after the base class.
  set_day_download(day_download());
}

store::DayDownload VendorPurchaseDataService::day_download() {
  store::DayDownload download;
  download.markers = store::MarkerOperations::of(tables_.markers());
  // The callbacks capture this, so they must not be run after the service is gone.
  download.fetch_day = [this](const store::DayRange& range, const std::string& store_id) {
    return fetch_vendor_purchase_day(api_client(), store_id, range.start_ms, range.end_ms);
  };
  download.store_switch = store::StoreSwitch::OnlyWithSysCode;
  download.store_day = [this](const std::string& store_id, const std::string& store_name, const std::string& date,
                              const std::vector<Json>& records) {
    tables_.upsert_vendor_purchase_records(store_id, store_name, date, records);
  };
  download.finished_text = "供应商进货汇总下载完成";
  return download;
}

Json VendorPurchaseDataService::get_aggregated_data(const std::string& start, const std::string& end,
                                                    const std::vector<std::string>& store_ids, int page, int limit,
                                                    const std::optional<std::string>& vendor_name_filter) {
  const auto vendor = filter_value(vendor_name_filter);
  std::vector<Json> rows;
  Json summary;
  // One snapshot for the rows and their totals.
  tables_.database().read_transaction([&] {
    auto grouped = tables_.get_vendor_purchase_records_with_summary(start, end, store_ids, vendor);
    rows = std::move(grouped.records);
    summary = std::move(grouped.summary);
  });
  // Paging happens after grouping, so the summary covers the full filtered range and not just the
  // page.
  const PageSpan span = page_span(rows.size(), page, limit);
  Json records = Json::array();
  for (std::size_t i = span.first; i < span.first + span.count; ++i) records.push_back(std::move(rows[i]));
  // Moving elements out leaves rows.size() unchanged, so total is still the full count. size and
  // current repeat the arguments as given, without page_span's lower limits.
  return Json{{"total", rows.size()}, {"size", limit},     {"pages", span.pages},
              {"current", page},      {"records", std::move(records)}, {"summary", std::move(summary)}};
}

std::vector<std::string> VendorPurchaseDataService::get_vendor_filter_options(const std::string& start,
                                                                              const std::string& end,
                                                                              const std::vector<std::string>& store_ids) {
  return tables_.get_vendor_purchase_vendor_names(start, end, store_ids);
}

void VendorPurchaseDataService::export_to_csv(const std::vector<store::ReportRow>& rows,
                                              const std::filesystem::path& path) const {
  // GB18030 covers all of Unicode, so Chinese names are kept, but a reader must not decode the
  // file as UTF-8.
  store::write_csv_file(path, vendor_purchase_headings(), rows, store::CsvEncoding::Gb18030);
}

}  // namespace tabrix::reports::vendor_purchase
