/*
 * Creates the marker table and the daily table of the vendor purchase report, together with the
 * unique keys that the writes depend on. Tables come before the indexes on them, and an existing
 * table is left as it is, so a column added to the CREATE text does not reach a database that
 * already has the table.
 */
#include "reports/vendor_purchase/vendor_purchase_schema.h"

#include "store/database_manager.h"

namespace tabrix::reports::vendor_purchase {

void create_vendor_purchase_schema(store::DatabaseManager& db) {
  db.execute_script(
      "CREATE TABLE IF NOT EXISTS vendor_purchase_downloads (\n"
      "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
      "    store_id TEXT NOT NULL,\n"
      "    store_name TEXT,\n"
      "    download_date TEXT NOT NULL,\n"
      "    downloaded_at TEXT NOT NULL,\n"
      "    UNIQUE (store_id, download_date)\n"
      ")");
  // The UNIQUE clause above takes effect when the table is created; this index gives the same key
  // to a table that already existed without it.
  db._ensure_unique_index("uniq_vendor_purchase_downloads_store_date", kMarkerTable, {"store_id", "download_date"});
  // vendor_id is NOT NULL because SQLite treats nulls in a unique key as different from each
  // other, which would let one vendor be stored twice for a day.
  db.execute_script(
      "CREATE TABLE IF NOT EXISTS vendor_purchase_daily (\n"
      "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
      "    store_id TEXT NOT NULL,\n"
      "    store_name TEXT,\n"
      "    download_date TEXT NOT NULL,\n"
      "    vendor_id TEXT NOT NULL DEFAULT '',\n"
      "    vendor_name TEXT,\n"
      "    vendor_code TEXT,\n"
      "    in_count REAL DEFAULT 0,\n"
      "    qty REAL DEFAULT 0,\n"
      "    cost_amt REAL DEFAULT 0,\n"
      "    sales_amt REAL DEFAULT 0,\n"
      "    in_cost_diff_sales_amt REAL DEFAULT 0,\n"
      "    return_qty REAL DEFAULT 0,\n"
      "    return_amt REAL DEFAULT 0,\n"
      "    return_sales_amt REAL DEFAULT 0,\n"
      "    sum_amt REAL DEFAULT 0,\n"
      "    sum_qty REAL DEFAULT 0,\n"
      "    current_qty REAL DEFAULT 0,\n"
      "    current_cost_amt REAL DEFAULT 0,\n"
      "    current_sales_amt REAL DEFAULT 0,\n"
      "    un_tax_cost_amt REAL DEFAULT 0,\n"
      "    cost_tax_amt REAL DEFAULT 0,\n"
      "    un_tax_return_amt REAL DEFAULT 0,\n"
      "    return_tax_amt REAL DEFAULT 0,\n"
      "    un_tax_sum_amt REAL DEFAULT 0,\n"
      "    sum_tax_amt REAL DEFAULT 0,\n"
      "    UNIQUE (store_id, download_date, vendor_id)\n"
      ")");
  db.execute_script(
      "CREATE INDEX IF NOT EXISTS idx_vendor_purchase_daily_date ON vendor_purchase_daily (store_id, download_date)");
  // The insert's ON CONFLICT clause names exactly these three columns, and SQLite rejects that
  // statement when no unique key matches them.
  db._ensure_unique_index("uniq_vendor_purchase_daily_store_date_vendor", kDailyTable,
                          {"store_id", "download_date", "vendor_id"});
}

}  // namespace tabrix::reports::vendor_purchase
