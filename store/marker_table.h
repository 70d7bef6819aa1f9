#pragma once
// The download markers of one report: a row per store and day whose data has been
// downloaded and stored. Each report binds one MarkerTable to its table.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/database_manager.h"

namespace tabrix::store {

// Store-day pairs (store_id, download_date).
using StoreDays = std::set<std::pair<std::string, std::string>>;

struct MarkerTableOptions {
  // What marking an already marked store-day does.
  enum class Remark {
    UpdateNameAndTime,  // the standard: keep the row, take the new store name and time
    ReplaceRow,         // delete it and insert a new row (a new id)
    KeepFirst,          // leave the first marking untouched
  };
  Remark remark = Remark::UpdateNameAndTime;
  // A third key column with the value this instance marks (the item flow's order type).
  std::optional<std::pair<std::string, std::string>> extra_key;
  // The downloaded_at text; local time in whole seconds by default.
  std::function<std::string()> now;
};

class MarkerTable {
 public:
  MarkerTable(DatabaseManager& db, std::string table, MarkerTableOptions options = {});

  // CREATE TABLE IF NOT EXISTS in the standard marker form.
  static void create_standard(DatabaseManager& db, const std::string& table);

  void mark(const std::string& store_id, const std::string& store_name, const std::string& date) const;
  bool is_marked(const std::string& store_id, const std::string& date) const;
  // Deletes the markers with download_date in [start_date, end_date] of the listed
  // stores, or of store_id when the list is empty; one transaction, committed at once.
  void clear(const std::string& store_id, const std::string& start_date, const std::string& end_date,
             const std::vector<std::string>& store_ids = {}) const;

  // The store name of the store's latest marking; empty when it has none.
  std::string latest_store_name(const std::string& store_id) const;

  // The marked store-days of the range, of the listed stores (every store when empty).
  StoreDays marked_store_days(const std::string& start_date, const std::string& end_date,
                              const std::vector<std::string>& store_ids = {}) const;

  const std::string& table() const { return table_; }
  DatabaseManager& database() const { return db_; }

 private:
  DatabaseManager& db_;
  std::string table_;
  MarkerTableOptions options_;
  std::string key_filter_;  // " AND order_type = ?" or empty
  std::string mark_sql_;
  std::string is_sql_;
};

}  // namespace tabrix::store
