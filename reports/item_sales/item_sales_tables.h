#pragma once
// The item sales operations on the shared database: markers, day storing, the monthly
// summary and its clears, the range aggregation.
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "reports/shared/daily_series.h"
#include "reports/item_sales/item_aggregate.h"
#include "store/database_manager.h"
#include "store/marker_table.h"
#include "store/rollup.h"

namespace tabrix::reports::item_sales {

// Every month key "YYYY-MM" from start's month to end's month, both included; empty when the
// start month lies after the end month.
std::vector<std::string> _month_keys_between(const std::string& start_date, const std::string& end_date);

class ItemSalesTables {
 public:
  explicit ItemSalesTables(store::DatabaseManager& database);

  void mark_item_day_downloaded(const std::string& store_id, const std::string& store_name,
                                const std::string& date_string);
  bool is_item_day_downloaded(const std::string& store_id, const std::string& date_string);
  // Clears the markers of the range and the monthly summaries of every month it touches.
  void clear_item_downloaded_dates(const std::string& store_id, const std::string& start_date,
                                   const std::string& end_date, const std::vector<std::string>& store_ids = {});
  // Deletes the monthly rows of each (store, month key): the listed stores, else store_id.
  void clear_item_sales_monthly(const std::string& store_id, const std::vector<std::string>& store_ids,
                                const std::vector<std::string>& month_keys);

  // Replaces the stored rows of one store and day with the storable records (subtotal lines
  // and records without id and code are skipped; a later record of the same item wins) and
  // registers their vendor names, in one transaction. Records that give no row leave the
  // day's earlier rows alone. A figure that is not numeric fails before anything is written.
  void upsert_item_daily_records(const std::string& store_id, const std::string& store_name,
                                 const std::string& date_string, const std::vector<Json>& records);

  // Rewrites the monthly summary of one store and month from aggregate rows, in one
  // transaction; rows named "总计" or without id and code are skipped.
  // Written for the files older versions read; nothing in this version reads the table (the
  // monthly rollups answer whole months).
  void upsert_item_monthly_records(const std::string& store_id, const std::string& store_name,
                                   const std::string& month_key, const std::vector<ItemAggregateRow>& rows);

  // One row per (item id, item code) over the range, received total descending, then by id
  // and code. Store-months covered whole are read from the monthly rollup, exactly as their
  // daily rows would give them.
  std::vector<ItemAggregateRow> get_aggregated_item_sales(const std::string& store_id, const std::string& start_date,
                                                          const std::string& end_date,
                                                          const std::vector<std::string>& store_ids = {},
                                                          const std::optional<std::string>& item_code_filter = {},
                                                          const std::optional<std::string>& vendor_name_filter = {});

  // The daily table as the report groups and filters it: each day's total 实收总额.
  static SeriesSource received_series_source(const std::optional<std::string>& item_code_filter = {},
                                             const std::optional<std::string>& vendor_name_filter = {});

  store::DatabaseManager& database() const { return db_; }
  store::Rollup& rollup() { return rollup_; }

 private:
  store::DatabaseManager& db_;
  store::MarkerTable markers_;
  store::Rollup rollup_;
};

}  // namespace tabrix::reports::item_sales
