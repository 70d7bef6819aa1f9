#pragma once
// The sales order detail: downloads the item lines of the sales documents day by day and store
// by store (feeding the vendor register), answers filtered queries over any range from the
// local copy (every matching line; the screen pages them) and exports CSV. Usable without a
// screen.
#include <filesystem>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "reports/orders/sales_detail_tables.h"
#include "reports/shared/cached_report_service.h"
#include "store/report_row.h"

namespace tabrix::reports::orders {

class SalesDetailDataService : public CachedReportService {
 public:
  SalesDetailDataService(api::ApiClient& api_client, store::DatabaseManager& database);

  // Every matching line of the range as report rows: the stores of store_ids, else the login
  // context's current store. Database errors reach the caller.
  std::vector<store::ReportRow> get_sales_detail_data(const std::string& start, const std::string& end,
                                                      const std::vector<std::string>& store_ids = {},
                                                      const SalesDetailFilters& filters = {});

  // The rows' headings (those of the first row) then the rows; with no rows no file is made.
  // GB 18030; throws store::CsvWriteError.
  void export_to_csv(const std::vector<store::ReportRow>& rows, const std::filesystem::path& path) const;

  SalesDetailTables& tables() { return tables_; }
  store::DatabaseManager& database() const { return tables_.database(); }

 private:
  store::DayDownload day_download();

  SalesDetailTables tables_;
};

}  // namespace tabrix::reports::orders
