#pragma once
// The payment statistics report: the stored per-day statistics of a date range summed by one
// of six dimensions, sorted, paged, with a total row over all rows. Reads the database only;
// the payment lines are downloaded by the payment flow service.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "reports/payments/payment_statistics_query.h"
#include "store/database_manager.h"
#include "store/report_row.h"

namespace tabrix::api {
class ApiClient;
}

namespace tabrix::reports::payments {

// The page map of the statistics: `total` counts the result rows without the total row.
struct StatisticsResult {
  long long total = 0, size = 0, pages = 1, current = 1;
  std::vector<store::ReportRow> records;  // the total row last, where it is included
};

// The display columns of a grouping, in order.
const std::vector<std::string>& statistics_headings(StatisticsGrouping grouping);
// The total row's mark: "店铺名称" reads "合计".
bool is_statistics_total_row(const store::ReportRow& row);

class PaymentStatisticsDataService {
 public:
  // The client may be absent; without store ids the query then covers every store.
  explicit PaymentStatisticsDataService(store::DatabaseManager& database, api::ApiClient* api_client = nullptr);

  // Store ids given: those stores. Otherwise the client's current store (ApiError before
  // login), or every store when there is no client or its store id is empty. group_by is one
  // of grouping_names(): any other text throws std::invalid_argument before any query.
  // With a limit above 0 one page (clamped into 1..pages) and the total row on the last page
  // only; without one every row and the total row.
  StatisticsResult get_statistics_data(const std::string& start, const std::string& end,
                                       const std::vector<std::string>& store_ids = {},
                                       const std::string& group_by = "pay_name",
                                       const StatisticsFilters& filters = {},
                                       std::optional<int> decimal_places = std::nullopt, int page = 1,
                                       std::optional<int> limit = std::nullopt) const;

  // The rows' headings (those of the first row) then the rows; with no rows no file is made.
  // GB 18030; throws store::CsvWriteError.
  void export_to_csv(const std::vector<store::ReportRow>& rows, const std::filesystem::path& path) const;

  store::DatabaseManager& database() const { return database_; }

 private:
  store::DatabaseManager& database_;
  api::ApiClient* api_client_;
};

}  // namespace tabrix::reports::payments
