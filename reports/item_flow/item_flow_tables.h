#pragma once
// The item flow operations on the shared database: markers per order type, storing a day, the
// range aggregation and its totals, vendor names, and the daily totals reconciliation reads.
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "store/database_manager.h"
#include "store/marker_table.h"

namespace tabrix::reports::item_flow {

// What the range queries select: the range, one order type, the stores (all when empty), one
// vendor name and an item search over code, name and item number (each when given).
struct FlowFilter {
  std::string start_date, end_date;
  std::string order_type;  // empty: "CInReturn"
  std::vector<std::string> store_ids;
  std::optional<std::string> vendor_name;
  std::optional<std::string> item_search;
};

class ItemFlowTables {
 public:
  explicit ItemFlowTables(store::DatabaseManager& database);

  // The marker table of one order type (markers of different types are independent).
  store::MarkerTable markers(const std::string& order_type) const;

  void mark_item_flow_downloaded(const std::string& store_id, const std::string& store_name,
                                 const std::string& date_string, const std::string& order_type);
  bool is_item_flow_day_downloaded(const std::string& store_id, const std::string& date_string,
                                   const std::string& order_type) const;
  void clear_item_flow_downloaded_dates(const std::string& store_id, const std::string& start_date,
                                        const std::string& end_date, const std::string& order_type,
                                        const std::vector<std::string>& store_ids = {});

  // Replaces every row of the store, day and order type with the answer's records in one
  // transaction: the "合计" line and records without code and name are skipped, a later record
  // of one key wins. A figure that is not a number fails (BadNumberField) before any write.
  void upsert_item_flow_records(const std::string& store_id, const std::string& store_name,
                                const std::string& date_string, const std::string& order_type,
                                const std::vector<Json>& records);

  // One map per store and item (colour and size variants merged): the eight group columns as
  // texts, unit_name, and the figures as numbers (exact sums; prices weighted by quantity to 6
  // places, margin to 4); summed cost descending, then item name.
  std::vector<Json> get_item_flow_records(const FlowFilter& filter);
  // ttl_real_trans_qty, ttl_cost_amt, ttl_total_amt, ttl_profit, ttl_un_tax_cost_amt,
  // ttl_cost_tax_amt (null over no rows) and ttl_profit_rate (0 without an amount).
  Json get_item_flow_summary(const FlowFilter& filter);
  std::vector<std::string> get_item_flow_vendor_names(const FlowFilter& filter);
  // Per (day, store): download_date, store_id, store_name (the greatest), real_trans_qty and
  // cost_amt as exact sums (decimal texts); ordered by store, day. The item search is ignored.
  std::vector<store::DbRow> get_item_flow_daily_totals(const FlowFilter& filter);
  // The same per vendor name, plus the halves: for "CInReturn" in_real_trans_qty, in_cost_amt
  // (sums of the positive values) and return_real_trans_qty, return_cost_amt (sums of the
  // magnitudes of the negative ones); 0 for other order types.
  std::vector<store::DbRow> get_item_flow_daily_vendor_totals(const FlowFilter& filter);
  store::StoreDays get_item_flow_downloaded_dates(const FlowFilter& filter) const;

  store::DatabaseManager& database() const { return db_; }

 private:
  store::DatabaseManager& db_;
};

// The order type an argument means: an empty one is "CInReturn".
std::string order_type_or_default(const std::string& order_type);

}  // namespace tabrix::reports::item_flow
