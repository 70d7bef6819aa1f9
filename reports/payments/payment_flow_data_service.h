#pragma once
// The payment flow report: downloads the payment lines day by day and store by store, keeps
// each store-day's statistics, answers paged and filtered queries from the local copy and
// exports CSV. Usable without a screen.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/api_client.h"
#include "reports/payments/payment_flow_tables.h"
#include "reports/shared/cached_report_service.h"
#include "store/decimal.h"
#include "store/report_row.h"

namespace tabrix::reports::payments {

// A page of report rows with the sums of "付款金额", "实付金额" and "手续费" over every matching
// line as `summary`.
using PaymentFlowPageResult = DocumentReportPage;

class PaymentFlowDataService : public CachedReportService {
 public:
  static constexpr int kDefaultLimit = 20;

  PaymentFlowDataService(api::ApiClient& api_client, store::DatabaseManager& database);

  // One page of lines of the range. With use_local (the default) from the database: the
  // stores of store_ids, else store_id; a failing read fails the call. Without it, one page
  // from the cloud for store_id alone. No limit: every matching line.
  PaymentFlowPageResult get_payment_flow_data(const std::string& start, const std::string& end,
                                              const std::string& store_id, const PaymentLineFilters& filters = {},
                                              int page = 1, std::optional<int> limit = kDefaultLimit,
                                              const std::vector<std::string>& store_ids = {}, bool use_local = true);

  // The rows' headings (those of the first row) then the rows; with no rows no file is made.
  // GB 18030; throws store::CsvWriteError.
  void export_to_csv(const std::vector<store::ReportRow>& rows, const std::filesystem::path& path) const;

  PaymentFlowTables& tables() { return tables_; }
  store::DatabaseManager& database() const { return database_; }

 private:
  store::DayDownload day_download();
  PaymentFlowPageResult cloud_page(const std::string& start, const std::string& end, const std::string& store_id,
                                   const PaymentLineFilters& filters, int page, std::optional<int> limit);

  store::DatabaseManager& database_;
  PaymentFlowTables tables_;
};

}  // namespace tabrix::reports::payments
