#pragma once
// The category group's database operations, bound to the shared DatabaseManager.
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "reports/shared/daily_series.h"
#include "store/database_manager.h"
#include "store/marker_table.h"
#include "store/rollup.h"

namespace tabrix::reports::category {

// One row of a range aggregation: parent_category, category_code, category_name,
// total_quantity, sales_qty … void_amt, total_cost, total_amount, total_gain, gain_amt_rate,
// total_orders, max_stock_amount, order_channel, download_flag, as the database returns them.
using AggregateRow = store::DbRow;

class CategorySalesTables {
 public:
  explicit CategorySalesTables(store::DatabaseManager& database);

  // Download markers of sales_daily_downloads.
  void mark_day_downloaded(const std::string& store_id, const std::string& store_name, const std::string& date_string);
  bool is_day_downloaded(const std::string& store_id, const std::string& date_string);
  void clear_downloaded_dates(const std::string& store_id, const std::string& start_date, const std::string& end_date,
                              const std::vector<std::string>& store_ids = {});

  // Stores one day's records (the service's "合计" line and nameless records skipped), each
  // overwriting the row of its (store, day, code, name). Throws BadNumberField before any
  // write when a figure is not a number.
  void upsert_daily_records(const std::string& store_id, const std::string& store_name,
                            const std::string& date_string, const std::vector<Json>& records);

  // Replaces the store's monthly summary of month_key by the aggregate rows merged per
  // (parent, name); nothing happens when no row is left to save.
  // Written for the files older versions read; nothing in this version reads the table (the
  // monthly rollups answer whole months).
  void upsert_monthly_records(const std::string& store_id, const std::string& store_name,
                              const std::string& month_key, const std::vector<AggregateRow>& rows);
  void delete_monthly_summary(const std::string& store_id, const std::string& month_key);

  // Category totals of the range over store_ids (or store_id alone when the list is empty),
  // ordered by turnover, highest first, then by parent and name. Store-months covered whole
  // are read from the monthly rollup, exactly as their daily rows would give them. An empty
  // filter means every category.
  std::vector<AggregateRow> get_aggregated_sales(const std::string& store_id, const std::string& start_date,
                                                 const std::string& end_date,
                                                 const std::vector<std::string>& store_ids = {},
                                                 const std::string& category_name_filter = {});

  // The daily table as the report groups, excludes and filters it: each day's total 总金额.
  static SeriesSource amount_series_source(const std::string& category_name_filter = {});

  store::DatabaseManager& database() { return database_; }
  const store::MarkerTable& markers() const { return markers_; }
  store::Rollup& rollup() { return rollup_; }

 private:
  store::DatabaseManager& database_;
  store::MarkerTable markers_;
  store::Rollup rollup_;
};

}  // namespace tabrix::reports::category
