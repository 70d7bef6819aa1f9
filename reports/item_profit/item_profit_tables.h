#pragma once
// The item profit operations on the shared database: markers, day storing, the monthly
// summary, the range aggregation.
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "store/database_manager.h"
#include "store/decimal.h"
#include "store/marker_table.h"
#include "store/rollup.h"

namespace tabrix::reports::item_profit {

// One item code's figures over a range (exact decimals). The averages are absent when the
// group holds no value for them.
struct ProfitAggregateRow {
  std::string item_name, item_code, vendor_name, self_num, cate_code, category_name, order_channel;
  std::optional<store::Decimal> avg_sales_price, avg_cost_price, avg_profit_rate;
  store::Decimal total_sales_amt, total_sales_qty, total_cost_amt, total_profit_amt;
  store::Decimal total_untax_cost_amt, total_cost_tax_amt, total_untax_sales_amt, total_sales_tax_amt;
};

class ItemProfitTables {
 public:
  explicit ItemProfitTables(store::DatabaseManager& database);

  void mark_profit_day_downloaded(const std::string& store_id, const std::string& store_name,
                                  const std::string& date_string);
  bool is_profit_day_downloaded(const std::string& store_id, const std::string& date_string);
  void clear_profit_downloaded_dates(const std::string& store_id, const std::string& start_date,
                                     const std::string& end_date, const std::vector<std::string>& store_ids = {});

  // Replaces the stored rows of one store and day with one row per record (a later record of
  // the same code and name wins), registers the vendor names and drops the store's summary of
  // that month, in one transaction. No records: the day's rows stay as they were. A figure
  // that is not numeric fails before anything is written.
  void upsert_profit_daily_records(const std::string& store_id, const std::string& store_name,
                                   const std::string& date_string, const std::vector<Json>& records);

  // Rewrites one store's summary of one month from exact aggregate rows (one per item code),
  // in one transaction; nothing is touched for no rows.
  // Written for the files older versions read; nothing in this version reads the table (the
  // monthly rollups answer whole months).
  void upsert_profit_monthly_records(const std::string& store_id, const std::string& store_name,
                                     const std::string& month_key, const std::vector<ProfitAggregateRow>& rows);
  void delete_profit_monthly(const std::string& store_id, const std::string& month_key);

  // One row per item code over the range (the listed stores, else store_id), sales amount
  // descending. Store-months covered whole are read from the monthly rollup, exactly as their
  // daily rows would give.
  std::vector<ProfitAggregateRow> get_aggregated_profit_sales(const std::string& store_id,
                                                              const std::string& start_date,
                                                              const std::string& end_date,
                                                              const std::vector<std::string>& store_ids = {},
                                                              const std::optional<std::string>& item_code_filter = {},
                                                              const std::optional<std::string>& vendor_name_filter = {});

  const store::MarkerTable& markers() const { return markers_; }
  store::Rollup& rollup() { return rollup_; }
  store::DatabaseManager& database() const { return db_; }

 private:
  store::DatabaseManager& db_;
  store::MarkerTable markers_;
  store::Rollup rollup_;
};

}  // namespace tabrix::reports::item_profit
