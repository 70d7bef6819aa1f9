/*
 * Creates the daily, monthly and marker tables and defines the rollup over the daily one. The
 * steps depend on their order: tables, then missing store columns, then lookup indexes, then
 * unique keys, and the rollup's own schema last. Tables and lookup indexes are created only where
 * absent, so a database that already has them keeps its rows.
 */
#include "reports/item_profit/item_profit_schema.h"

#include <string>
#include <utility>
#include <vector>

#include "store/database_manager.h"
#include "store/marker_table.h"
#include "store/rollup.h"

namespace tabrix::reports::item_profit {

// Whatever aggregation_query in the tables code asks for must be listed here as a key, figure or
// greatest text. Because the vendor is a key, an item code bought from two vendors is held apart
// in the rollup and folded together again when a query groups by code alone. The two prices and
// the rate are listed as figures because their sums feed the fallback averages.
const store::RollupDefinition& item_profit_rollup() {
  static const store::RollupDefinition definition{
      .table = "profit_rollup",
      .daily_table = kDailyTable,
      .marker_table = kMarkerTable,
      // Grouped by item code; the vendor is a key so that a vendor filter reads the rollup too.
      .keys = {"item_code", "vendor_name"},
      .figures = {"sales_price", "sales_amt", "sales_qty", "cost_price", "cost_amt", "profit_amt", "profit_rate",
                  "untax_cost_amt", "cost_tax_amt", "untax_sales_amt", "sales_tax_amt"},
      .greatest = {"item_name", "self_num", "cate_code", "category_name", "order_channel"},
  };
  return definition;
}

void create_item_profit_schema(store::DatabaseManager& db) {
  const std::vector<std::pair<std::string, std::string>> store_columns = {{"store_id", "TEXT"}, {"store_name", "TEXT"}};
  store::MarkerTable::create_standard(db, kMarkerTable);
  // The prices and the rate have no default and may be null, while the amounts default to 0. The
  // unique key includes the name, so one code sold under two names on a day keeps two rows, which
  // a query by code then adds up.
  db.execute_script(
      "CREATE TABLE IF NOT EXISTS profit_daily (\n"
      "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
      "    store_id TEXT NOT NULL,\n"
      "    store_name TEXT,\n"
      "    download_date TEXT NOT NULL,\n"
      "    item_name TEXT,\n"
      "    item_code TEXT,\n"
      "    vendor_name TEXT,\n"
      "    self_num TEXT,\n"
      "    cate_code TEXT,\n"
      "    category_name TEXT,\n"
      "    sales_price REAL,\n"
      "    sales_amt REAL DEFAULT 0,\n"
      "    sales_qty REAL DEFAULT 0,\n"
      "    cost_price REAL,\n"
      "    cost_amt REAL DEFAULT 0,\n"
      "    profit_amt REAL DEFAULT 0,\n"
      "    profit_rate REAL,\n"
      "    untax_cost_amt REAL DEFAULT 0,\n"
      "    cost_tax_amt REAL DEFAULT 0,\n"
      "    untax_sales_amt REAL DEFAULT 0,\n"
      "    sales_tax_amt REAL DEFAULT 0,\n"
      "    order_channel TEXT,\n"
      "    download_flag TEXT DEFAULT 'daily',\n"
      "    UNIQUE(store_id, download_date, item_code, item_name)\n"
      ")");
  // month_key is the first seven characters of a date, such as 2024-05; the daily upsert cuts it
  // out in that form to delete the month.
  db.execute_script(
      "CREATE TABLE IF NOT EXISTS profit_monthly (\n"
      "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
      "    store_id TEXT NOT NULL,\n"
      "    store_name TEXT,\n"
      "    month_key TEXT NOT NULL,\n"
      "    item_name TEXT,\n"
      "    item_code TEXT,\n"
      "    vendor_name TEXT,\n"
      "    self_num TEXT,\n"
      "    cate_code TEXT,\n"
      "    category_name TEXT,\n"
      "    avg_sales_price REAL,\n"
      "    total_sales_amt REAL DEFAULT 0,\n"
      "    total_sales_qty REAL DEFAULT 0,\n"
      "    avg_cost_price REAL,\n"
      "    total_cost_amt REAL DEFAULT 0,\n"
      "    total_profit_amt REAL DEFAULT 0,\n"
      "    avg_profit_rate REAL,\n"
      "    total_untax_cost_amt REAL DEFAULT 0,\n"
      "    total_cost_tax_amt REAL DEFAULT 0,\n"
      "    total_untax_sales_amt REAL DEFAULT 0,\n"
      "    total_sales_tax_amt REAL DEFAULT 0,\n"
      "    order_channel TEXT,\n"
      "    download_flag TEXT DEFAULT 'monthly',\n"
      "    UNIQUE(store_id, month_key, item_code, item_name)\n"
      ")");
  // A file from before store ids lacks the columns the indexes are built on.
  db._ensure_columns(kMarkerTable, store_columns);
  db._ensure_columns(kDailyTable, store_columns);
  db._ensure_columns(kMonthlyTable, store_columns);
  // With the store first and the date second, the index serves both a store's date range and the
  // delete of a single store-day.
  db.execute_script("CREATE INDEX IF NOT EXISTS idx_profit_daily_date ON profit_daily (store_id, download_date)");
  db.execute_script("CREATE INDEX IF NOT EXISTS idx_profit_monthly_month ON profit_monthly (store_id, month_key)");
  // For the daily and monthly tables these keys repeat the UNIQUE clauses above, since CREATE
  // TABLE IF NOT EXISTS adds no constraint to a table that is already there. INSERT OR REPLACE
  // needs such a key to find the row it replaces.
  db._ensure_key_index("uniq_profit_daily_downloads_store_date", kMarkerTable, {"store_id", "download_date"});
  db._ensure_key_index("uniq_profit_daily_store_date_item", kDailyTable,
                       {"store_id", "download_date", "item_code", "item_name"});
  db._ensure_key_index("uniq_profit_monthly_store_month_item", kMonthlyTable,
                       {"store_id", "month_key", "item_code", "item_name"});
  // The rollup definition names the daily and marker tables, so both are created before this call.
  store::create_rollup_schema(db, item_profit_rollup());
}

}  // namespace tabrix::reports::item_profit
