#pragma once
// The store profit operations on the shared database: markers, day storing and the range
// read (store lines and the range's totals, summed exactly).
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "store/database_manager.h"
#include "store/decimal.h"
#include "store/marker_table.h"

namespace tabrix::reports::store_profit {

// The eight summed figures, in the order the report shows them after the store name.
struct StoreProfitAmounts {
  store::Decimal sales_amt, sales_qty, cost_amt, profit_amt, un_tax_cost_amt, cost_tax_amt, un_tax_sales_amt,
      sales_tax_amt;
};

// One store's sums over a range.
struct StoreProfitLine {
  std::string store_id, store_name;
  StoreProfitAmounts amounts;
  store::Decimal profit_rate;  // profit ÷ sales × 100 to 2 places; 0 without sales
};

// The range's totals over all its stores; absent over no rows.
using StoreProfitSummary = std::optional<StoreProfitAmounts>;

class StoreProfitTables {
 public:
  explicit StoreProfitTables(store::DatabaseManager& database);

  // Marking replaces the store-day's marker by a new row stamped to the microsecond.
  void mark_store_profit_downloaded(const std::string& store_id, const std::string& store_name,
                                    const std::string& date_string);
  bool is_store_profit_day_downloaded(const std::string& store_id, const std::string& date_string);
  void clear_store_profit_downloaded_dates(const std::string& store_id, const std::string& start_date,
                                           const std::string& end_date, const std::vector<std::string>& store_ids = {});

  // Replaces the store-day's row by the last storable record (the service's "合计" line is
  // skipped). No storable record: the earlier row stays. A figure that is not numeric fails
  // before anything is written (BadNumberField).
  void upsert_store_profit_records(const std::string& store_id, const std::string& store_name,
                                   const std::string& date_string, const std::vector<Json>& records);

  // Sums per (store id, store name) over the range, sales descending; the listed stores, or
  // every store in the table when the list is empty.
  std::vector<StoreProfitLine> get_store_profit_records(const std::string& start_date, const std::string& end_date,
                                                        const std::vector<std::string>& store_ids = {});
  StoreProfitSummary get_store_profit_summary(const std::string& start_date, const std::string& end_date,
                                              const std::vector<std::string>& store_ids = {});

  const store::MarkerTable& markers() const { return markers_; }
  store::DatabaseManager& database() const { return db_; }

 private:
  store::DatabaseManager& db_;
  store::MarkerTable markers_;
};

}  // namespace tabrix::reports::store_profit
