#include "reports/item_flow/item_flow_schema.h"

#include <vector>

#include "store/database_manager.h"

namespace tabrix::reports::item_flow {

namespace {

constexpr const char* kDateIndex =
    "CREATE INDEX IF NOT EXISTS idx_item_flow_daily_date ON item_flow_daily (store_id, download_date, order_type)";
constexpr const char* kKeyIndex = "uniq_item_flow_daily_key";

std::vector<std::string> key_columns() { return {kKeyColumns.begin(), kKeyColumns.end()}; }

// The unique key index is made again when it is missing or covers other columns; an index that
// is already right stays (building it anew costs seconds on a year of stores).
void ensure_key_index(store::DatabaseManager& db) {
  std::vector<std::string> indexed;
  for (const auto& row : db.query("SELECT name FROM pragma_index_info(?) ORDER BY seqno", {kKeyIndex})) {
    indexed.push_back(row.at(0).as_text());
  }
  const bool unique = !db.query_value("SELECT 1 FROM pragma_index_list(?) WHERE name = ? AND \"unique\" = 1",
                                      {kDailyTable, kKeyIndex})
                           .is_null();
  if (indexed == key_columns() && unique) return;
  db.execute_script(std::string("DROP INDEX IF EXISTS ") + kKeyIndex);
  db._ensure_unique_index(kKeyIndex, kDailyTable, key_columns());
}

}  // namespace

std::string item_flow_table_sql(const std::string& name) {
  return "CREATE TABLE IF NOT EXISTS " + store::checked_identifier(name) +
         " (\n"
         "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
         "    store_id TEXT NOT NULL,\n"
         "    store_name TEXT,\n"
         "    download_date TEXT NOT NULL,\n"
         "    order_type TEXT NOT NULL DEFAULT 'CInReturn',\n"
         "    item_code TEXT NOT NULL DEFAULT '',\n"
         "    item_name TEXT,\n"
         "    self_num TEXT NOT NULL DEFAULT '',\n"
         "    specification TEXT,\n"
         "    cate_name TEXT,\n"
         "    vendor_name TEXT NOT NULL DEFAULT '',\n"
         "    color TEXT NOT NULL DEFAULT '',\n"
         "    size TEXT NOT NULL DEFAULT '',\n"
         "    real_trans_qty REAL DEFAULT 0,\n"
         "    unit_name TEXT,\n"
         "    avg_price REAL DEFAULT 0,\n"
         "    cost_price REAL DEFAULT 0,\n"
         "    cost_amt REAL DEFAULT 0,\n"
         "    total_amt REAL DEFAULT 0,\n"
         "    profit REAL DEFAULT 0,\n"
         "    profit_rate REAL DEFAULT 0,\n"
         "    un_tax_cost_amt REAL DEFAULT 0,\n"
         "    cost_tax_amt REAL DEFAULT 0,\n"
         "    UNIQUE (store_id, download_date, order_type, item_code, self_num, vendor_name, item_name,\n"
         "            specification, color, size)\n"
         ")";
}

void create_item_flow_schema(store::DatabaseManager& db) {
  db.execute_script(
      "CREATE TABLE IF NOT EXISTS item_flow_downloads (\n"
      "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
      "    store_id TEXT NOT NULL,\n"
      "    store_name TEXT,\n"
      "    download_date TEXT NOT NULL,\n"
      "    order_type TEXT NOT NULL DEFAULT 'CInReturn',\n"
      "    downloaded_at TEXT NOT NULL,\n"
      "    UNIQUE (store_id, download_date, order_type)\n"
      ")");
  db.execute_script(item_flow_table_sql(kDailyTable));
  db._ensure_columns(kDailyTable, {{"color", "TEXT NOT NULL DEFAULT ''"}, {"size", "TEXT NOT NULL DEFAULT ''"}});
  db.execute_script(kDateIndex);
  db._ensure_unique_index("uniq_item_flow_downloads_store_date_type", kMarkerTable,
                          {"store_id", "download_date", "order_type"});

  // Older tables lacked item_name in their key. Every row is kept with its id and copied by
  // column name: the new table puts colour and size before the figures. Markers stay, so days
  // stored under the old key are only corrected when downloaded again.
  store::UniqueKeyRebuild rebuild;
  rebuild.table = kDailyTable;
  rebuild.create_statement = item_flow_table_sql;
  rebuild.key_columns = key_columns();
  rebuild.drop_indexes = {kKeyIndex, "idx_item_flow_daily_date"};
  rebuild.plain_index_statement = kDateIndex;
  rebuild.keep_every_row = true;
  db._rebuild_unique_key(rebuild);

  ensure_key_index(db);
}

}  // namespace tabrix::reports::item_flow
