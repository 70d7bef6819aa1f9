#pragma once
// The store gross-profit report: downloads one line per store and day, reads any range back
// summed per store (paged in memory) with the range's totals, and exports CSV. Usable without
// a screen and, for reads over given store ids, without network.
#include <filesystem>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "reports/shared/cached_report_service.h"
#include "reports/store_profit/store_profit_tables.h"
#include "store/report_row.h"

namespace tabrix::reports::store_profit {

// One page of store lines and the totals of the whole range.
struct StoreProfitPage {
  long long total = 0;  // store lines of the range
  int size = 10;
  long long pages = 1;  // at least 1
  int current = 1;
  std::vector<StoreProfitLine> records;
  StoreProfitSummary summary;
};

class StoreProfitDataService : public CachedReportService {
 public:
  StoreProfitDataService(api::ApiClient& api_client, store::DatabaseManager& database);

  // The range's store lines, page `page` of `limit`, and the totals. Without store ids a
  // head-store account reads every store in the table; any other account its own store only.
  StoreProfitPage get_store_profit_data(const std::string& start_date, const std::string& end_date, int page = 1,
                                        int limit = 10, const std::vector<std::string>& store_ids_list = {});
  // The same for exactly these stores, every store in the table when none are named; reads the
  // database only.
  StoreProfitPage read_store_profit(const std::string& start_date, const std::string& end_date, int page, int limit,
                                    const std::vector<std::string>& store_ids);

  // GB 18030, the ten headings first; throws store::CsvWriteError.
  void export_to_csv(const std::vector<store::ReportRow>& rows, const std::filesystem::path& path) const;

  // Every store line of one store's day (pages of `limit`).
  std::vector<Json> _fetch_all_store_profit_for_day(const std::string& date_str, const std::string& store_id,
                                                    int limit = 500);

  StoreProfitTables& tables() { return tables_; }
  store::DatabaseManager& database() const { return tables_.database(); }

 private:
  store::DayDownload day_download();

  StoreProfitTables tables_;
};

// Every line of a page map as report rows, then the total line (the export's and the
// command line's rows).
std::vector<store::ReportRow> page_rows(const StoreProfitPage& page);

}  // namespace tabrix::reports::store_profit
