#pragma once
// The category sales report: downloads, the local aggregation into report rows, the export.
//
// Usable without a GUI and, when store ids are given, without network or login: the AI
// bridge and tabrix-cli call get_aggregated_data exactly as the screen does.
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "reports/category/category_tables.h"
#include "reports/shared/cached_report_service.h"
#include "store/database_manager.h"
#include "store/download_cycle.h"
#include "store/report_row.h"

namespace tabrix::reports::category {

class SalesDataService : public CachedReportService {
 public:
  SalesDataService(api::ApiClient& api_client, store::DatabaseManager& database);

  // The report rows of the range, total row last. With store_ids the stores are aggregated
  // together; without, the context's own store. Whole months save the monthly summaries of
  // the stores they cover (unfiltered figures only).
  std::vector<store::ReportRow> get_aggregated_data(const std::string& start, const std::string& end,
                                                    const std::vector<std::string>& store_ids = {},
                                                    std::optional<int> decimal_places = std::nullopt,
                                                    const std::vector<api::StoreRecord>& store_list = {},
                                                    const std::string& category_name_filter = {});

  // Each day's total 总金额 of the report above (same stores, places and filter), per store and
  // for the stores together. Reads the database only.
  DailySeries get_daily_series(const std::string& start, const std::string& end,
                               const std::vector<std::string>& store_ids = {},
                               std::optional<int> decimal_places = std::nullopt,
                               const std::string& category_name_filter = {});

  static bool _is_full_month(const std::string& start, const std::string& end);
  void _maybe_save_monthly_summary(const std::string& store_id, const std::string& store_name,
                                   const std::string& start, const std::string& end,
                                   const std::vector<AggregateRow>& rows);
  static std::optional<store::ReportRow> _build_total_row(const std::vector<store::ReportRow>& rows,
                                                          std::optional<int> decimal_places);
  // Writes the rows as a GB 18030 CSV file, whole or not at all. Throws store::CsvWriteError.
  static void export_to_csv(const std::vector<store::ReportRow>& rows, const std::filesystem::path& path);

  CategorySalesTables& tables() { return tables_; }
  store::DatabaseManager& database() const { return database_; }

 private:
  store::DatabaseManager& database_;
  CategorySalesTables tables_;
};

}  // namespace tabrix::reports::category
