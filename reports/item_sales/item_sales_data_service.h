#pragma once
// The item sales report: downloads day by day and store by store, aggregates any range
// into report rows with a total row first, keeps the monthly summaries and exports CSV.
// Usable without a screen and, for reports over given store ids, without network.
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "reports/item_sales/item_sales_tables.h"
#include "reports/shared/cached_report_service.h"
#include "reports/shared/vendor_register.h"
#include "store/download_cycle.h"
#include "store/report_row.h"

namespace tabrix::reports::item_sales {

class ItemSalesDataService : public CachedReportService {
 public:
  ItemSalesDataService(api::ApiClient& api_client, store::DatabaseManager& database);

  // Report rows of the range, the total row first. Without store ids: the context's store.
  // Empty filters count as none.
  std::vector<store::ReportRow> get_aggregated_data(const std::string& start, const std::string& end,
                                                    const std::vector<std::string>& store_ids = {},
                                                    std::optional<int> decimal_places = std::nullopt,
                                                    const std::vector<api::StoreRecord>& store_list = {},
                                                    const std::optional<std::string>& item_code_filter = {},
                                                    const std::optional<std::string>& vendor_name_filter = {});

  // GB 18030, headings first; throws store::CsvWriteError.
  void export_to_csv(const std::vector<store::ReportRow>& rows, const std::filesystem::path& path) const;

  static bool _is_full_month(const std::string& start, const std::string& end);
  // Saves unrounded aggregate rows as the store's summary of a whole month.
  void _maybe_save_monthly_summary(const std::string& store_id, const std::string& store_name,
                                   const std::string& start, const std::string& end,
                                   const std::vector<ItemAggregateRow>& rows);

  // Each day's total 实收总额 of the report (same stores, places and filters), per store and for
  // the stores together. Reads the database only.
  DailySeries get_daily_series(const std::string& start, const std::string& end,
                               const std::vector<std::string>& store_ids = {},
                               std::optional<int> decimal_places = std::nullopt,
                               const std::optional<std::string>& item_code_filter = {},
                               const std::optional<std::string>& vendor_name_filter = {});

  ItemSalesTables& tables() { return tables_; }
  VendorRegister vendors() const { return VendorRegister(database_); }
  store::DatabaseManager& database() const { return database_; }

 private:
  store::DayDownload day_download();

  store::DatabaseManager& database_;
  ItemSalesTables tables_;
};

}  // namespace tabrix::reports::item_sales
