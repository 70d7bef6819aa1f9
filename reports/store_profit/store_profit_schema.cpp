#include "reports/store_profit/store_profit_schema.h"

#include <string>
#include <utility>
#include <vector>

#include "store/database_manager.h"
#include "store/marker_table.h"

namespace tabrix::reports::store_profit {

void create_store_profit_schema(store::DatabaseManager& db) {
  const std::vector<std::pair<std::string, std::string>> store_columns = {{"store_id", "TEXT"}, {"store_name", "TEXT"}};
  store::MarkerTable::create_standard(db, kMarkerTable);
  db.execute_script(
      "CREATE TABLE IF NOT EXISTS store_profit (\n"
      "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
      "    store_id TEXT NOT NULL,\n"
      "    store_name TEXT,\n"
      "    download_date TEXT NOT NULL,\n"
      "    sales_amt REAL DEFAULT 0,\n"
      "    un_tax_sales_amt REAL DEFAULT 0,\n"
      "    sales_tax_amt REAL DEFAULT 0,\n"
      "    sales_qty REAL DEFAULT 0,\n"
      "    cost_amt REAL DEFAULT 0,\n"
      "    un_tax_cost_amt REAL DEFAULT 0,\n"
      "    cost_tax_amt REAL DEFAULT 0,\n"
      "    profit_amt REAL DEFAULT 0,\n"
      "    profit_rate REAL DEFAULT 0,\n"
      "    un_profit_amt REAL DEFAULT 0,\n"
      "    un_profit_rate REAL DEFAULT 0,\n"
      "    UNIQUE(store_id, download_date)\n"
      ")");
  // A file from before store ids lacks the columns the key is built on. Each key gets one
  // index: the table's own UNIQUE clause, or for such an older table a unique index (which
  // also serves every (store_id, download_date) range read).
  db._ensure_columns(kMarkerTable, store_columns);
  db._ensure_columns(kDailyTable, store_columns);
  db._ensure_key_index("uniq_store_profit_downloads_store_date", kMarkerTable, {"store_id", "download_date"});
  db._ensure_key_index("uniq_store_profit_store_date", kDailyTable, {"store_id", "download_date"});
}

}  // namespace tabrix::reports::store_profit
