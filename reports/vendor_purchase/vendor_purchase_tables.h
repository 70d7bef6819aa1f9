#pragma once
// The vendor purchase operations on the shared database: markers, storing a day, the range
// aggregation and its totals, vendor names, and the daily totals reconciliation reads.
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"
#include "store/database_manager.h"
#include "store/marker_table.h"

namespace tabrix::reports::vendor_purchase {

using store::StoreDays;

// In every query an empty store list means every store, and an absent vendor name no filter.
class VendorPurchaseTables {
 public:
  explicit VendorPurchaseTables(store::DatabaseManager& database);

  // A new marker row (any earlier one of the store-day is replaced), stamped with microseconds.
  void mark_vendor_purchase_downloaded(const std::string& store_id, const std::string& store_name,
                                       const std::string& date_string);
  bool is_vendor_purchase_day_downloaded(const std::string& store_id, const std::string& date_string) const;
  void clear_vendor_purchase_downloaded_dates(const std::string& store_id, const std::string& start_date,
                                              const std::string& end_date,
                                              const std::vector<std::string>& store_ids = {});

  // Replaces every row of the store-day with the answer's records in one transaction: the
  // "合计" line and records without id and name are skipped, a later record of one vendor id
  // wins. A figure that is not a number fails (BadNumberField) before anything is written.
  void upsert_vendor_purchase_records(const std::string& store_id, const std::string& store_name,
                                      const std::string& date_string, const std::vector<Json>& records);

  // One map per (store, vendor) with the five group columns as texts and the sixteen exact sums
  // as numbers; summed cost descending, then vendor name.
  std::vector<Json> get_vendor_purchase_records(const std::string& start_date, const std::string& end_date,
                                                const std::vector<std::string>& store_ids = {},
                                                const std::optional<std::string>& vendor_name_filter = {});
  // The sixteen sums as ttl_<column>; every value null over no rows.
  Json get_vendor_purchase_summary(const std::string& start_date, const std::string& end_date,
                                   const std::vector<std::string>& store_ids = {},
                                   const std::optional<std::string>& vendor_name_filter = {});
  // Both of the above from one pass over the daily rows: the totals are the exact sums of the
  // groups' exact sums, which is what the summary's own pass would add up.
  struct RecordsWithSummary {
    std::vector<Json> records;
    Json summary;
  };
  RecordsWithSummary get_vendor_purchase_records_with_summary(const std::string& start_date,
                                                              const std::string& end_date,
                                                              const std::vector<std::string>& store_ids = {},
                                                              const std::optional<std::string>& vendor_name_filter = {});
  std::vector<std::string> get_vendor_purchase_vendor_names(const std::string& start_date, const std::string& end_date,
                                                            const std::vector<std::string>& store_ids = {});
  // Per (day, store), and per (day, store, vendor name): download_date, store_id, store_name
  // (the greatest), [vendor_name,] and the exact sums (decimal texts) of qty, cost_amt,
  // return_qty, return_amt, sum_qty, sum_amt; ordered by store, day[, vendor name].
  std::vector<store::DbRow> get_vendor_purchase_daily_totals(const std::string& start_date, const std::string& end_date,
                                                             const std::vector<std::string>& store_ids = {},
                                                             const std::optional<std::string>& vendor_name_filter = {});
  std::vector<store::DbRow> get_vendor_purchase_daily_vendor_totals(
      const std::string& start_date, const std::string& end_date, const std::vector<std::string>& store_ids = {},
      const std::optional<std::string>& vendor_name_filter = {});
  StoreDays get_vendor_purchase_downloaded_dates(const std::string& start_date, const std::string& end_date,
                                                 const std::vector<std::string>& store_ids = {});

  const store::MarkerTable& markers() const { return markers_; }
  store::DatabaseManager& database() const { return db_; }

 private:
  std::vector<store::DbRow> daily_totals(bool per_vendor, const std::string& start_date, const std::string& end_date,
                                         const std::vector<std::string>& store_ids,
                                         const std::optional<std::string>& vendor_name_filter);

  store::DatabaseManager& db_;
  store::MarkerTable markers_;
};

}  // namespace tabrix::reports::vendor_purchase
