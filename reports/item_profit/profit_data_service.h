#pragma once
// The item gross-profit report: downloads day by day and store by store, aggregates any range
// into report rows with the total row last, keeps the monthly summaries and exports CSV.
// Usable without a screen and, for reports over given store ids, without network.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "reports/item_profit/item_profit_tables.h"
#include "reports/shared/cached_report_service.h"
#include "reports/shared/vendor_register.h"
#include "store/report_row.h"

namespace tabrix::reports::item_profit {

class ProfitDataService : public CachedReportService {
 public:
  ProfitDataService(api::ApiClient& api_client, store::DatabaseManager& database);

  // Report rows of the range, the total row last (also over no rows). Without store ids: the
  // context's store. Empty filters count as none. A whole month saves the stores' summaries:
  // the context's store when no store ids and no filter are given, else each store of
  // store_list among the ids, unfiltered.
  std::vector<store::ReportRow> get_aggregated_data(const std::string& start, const std::string& end,
                                                    const std::vector<std::string>& store_ids = {},
                                                    std::optional<int> decimal_places = std::nullopt,
                                                    const std::vector<api::StoreRecord>& store_list = {},
                                                    const std::optional<std::string>& item_code_filter = {},
                                                    const std::optional<std::string>& vendor_name_filter = {});

  // GB 18030, the twenty headings first; throws store::CsvWriteError.
  void export_to_csv(const std::vector<store::ReportRow>& rows, const std::filesystem::path& path) const;

  static bool _is_full_month(const std::string& start, const std::string& end);
  // Saves one store's exact aggregate rows as its summary of a whole month.
  void _maybe_save_monthly_summary(const std::string& store_id, const std::string& store_name,
                                   const std::string& start, const std::string& end,
                                   const std::vector<ProfitAggregateRow>& rows);

  ItemProfitTables& tables() { return tables_; }
  VendorRegister vendors() const { return VendorRegister(tables_.database()); }
  store::DatabaseManager& database() const { return tables_.database(); }

 private:
  store::DayDownload day_download();

  ItemProfitTables tables_;
};

}  // namespace tabrix::reports::item_profit
