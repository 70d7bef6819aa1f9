#pragma once
// The sales order list: downloads the sales documents day by day and store by store, answers
// paged and filtered queries with totals over every matching document from the local copy, and
// exports CSV. Usable without a screen.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "reports/orders/sales_list_tables.h"
#include "reports/shared/cached_report_service.h"
#include "reports/shared/paged_document_list.h"
#include "store/report_row.h"

namespace tabrix::reports::orders {

// A page of report rows with the sums of the twenty amounts over every matching document as
// `summary` (heading -> exact sum).
using SalesListPageResult = DocumentReportPage;

class SalesListDataService : public CachedReportService {
 public:
  static constexpr int kDefaultLimit = 20;

  SalesListDataService(api::ApiClient& api_client, store::DatabaseManager& database);

  // One page of documents of the range. With use_local (the default) from the database: the
  // stores of store_ids, else store_id; a failing read fails the call (answering with a cloud
  // page of one store instead would show figures of other stores as the answer). Without it,
  // one page from the cloud for store_id alone. No limit: every matching document.
  SalesListPageResult get_sales_list_data(const std::string& start, const std::string& end, const std::string& store_id,
                                          const SalesListFilters& filters = {}, int page = 1,
                                          std::optional<int> limit = kDefaultLimit,
                                          const std::vector<std::string>& store_ids = {}, bool use_local = true);

  // The rows' headings (those of the first row) then the rows; with no rows no file is made.
  // GB 18030; throws store::CsvWriteError.
  void export_to_csv(const std::vector<store::ReportRow>& rows, const std::filesystem::path& path) const;

  SalesListTables& tables() { return tables_; }
  store::DatabaseManager& database() const { return tables_.database(); }

 private:
  store::DayDownload day_download();

  SalesListTables tables_;
};

}  // namespace tabrix::reports::orders
