#pragma once
// The vendor purchase report: downloads the per-vendor summary day by day and store by store,
// aggregates any range into a page map, and exports the rows the screen prepared.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "reports/shared/cached_report_service.h"
#include "reports/vendor_purchase/vendor_purchase_tables.h"
#include "store/report_row.h"

namespace tabrix::reports::vendor_purchase {

class VendorPurchaseDataService : public CachedReportService {
 public:
  VendorPurchaseDataService(api::ApiClient& api_client, store::DatabaseManager& database);

  // The page map of the range: total (rows), size, pages (at least 1), current, records (the
  // page's slice of get_vendor_purchase_records), summary (get_vendor_purchase_summary). No
  // store ids: every store. An empty vendor name counts as none.
  Json get_aggregated_data(const std::string& start, const std::string& end,
                           const std::vector<std::string>& store_ids = {}, int page = 1, int limit = 20,
                           const std::optional<std::string>& vendor_name_filter = {});
  std::vector<std::string> get_vendor_filter_options(const std::string& start, const std::string& end,
                                                     const std::vector<std::string>& store_ids = {});

  // GB 18030, the twenty headings first; throws store::CsvWriteError.
  void export_to_csv(const std::vector<store::ReportRow>& rows, const std::filesystem::path& path) const;

  VendorPurchaseTables& tables() { return tables_; }

 private:
  store::DayDownload day_download();

  VendorPurchaseTables tables_;
};

// A page of rows: the slice of `total` rows for page (from 1) and limit, and the page count.
struct PageSpan {
  long long pages = 1;
  std::size_t first = 0, count = 0;
};
PageSpan page_span(std::size_t total, int page, int limit);

}  // namespace tabrix::reports::vendor_purchase
