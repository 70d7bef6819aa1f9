#include "reports/payments/payment_schema.h"

#include <sqlite3.h>

#include <utility>
#include <vector>

#include "common/log.h"
#include "store/marker_table.h"

namespace tabrix::reports::payments {

namespace {

const std::vector<std::pair<std::string, std::string>> kStoreColumns = {{"store_id", "TEXT"}, {"store_name", "TEXT"}};

constexpr const char* kFlowDateIndex =
    "CREATE INDEX IF NOT EXISTS idx_payment_flow_date ON payment_flow (store_id, download_date)";

const std::vector<std::string> kStatisticsKey = {"store_id", "download_date", "posid",
                                                 "cashier_name", "sales_type", "pay_name"};

// Files of the first version keyed the lines by id alone: two lines without an id could not
// both be stored, so such a day failed on every run.
store::UniqueKeyRebuild flow_key_rebuild() {
  store::UniqueKeyRebuild rebuild;
  rebuild.table = kFlowTable;
  rebuild.create_statement = payment_flow_create_sql;
  rebuild.key_columns = {"store_id", "download_date", "id"};
  rebuild.drop_indexes = {"uniq_payment_flow_store_date_id", "idx_payment_flow_date"};
  rebuild.plain_index_statement = kFlowDateIndex;
  rebuild.row_id_column = "rowid";
  rebuild.is_current = [](const std::string& compact_create) {
    return compact_create.find("idTEXTPRIMARYKEY") == std::string::npos;
  };
  return rebuild;
}

// Statements whose failure as an SQL error (a missing column in an odd file) must not stop
// the opening; any other failure does.
void run_tolerant(store::DatabaseManager& db, const std::string& sql) {
  try {
    db.execute_script(sql);
  } catch (const store::DatabaseError& error) {
    if ((error.code() & 0xff) != SQLITE_ERROR) throw;
    log_line(std::string("[数据库升级] 忽略: ") + error.what());
  }
}

std::vector<std::string> index_columns(store::DatabaseManager& db, const std::string& index) {
  std::vector<std::string> columns;
  for (const auto& row : db.query("SELECT name FROM pragma_index_info(?) ORDER BY seqno", {index})) {
    columns.push_back(row.at(0).as_text());
  }
  return columns;
}

}  // namespace

std::string payment_flow_create_sql(const std::string& table_name) {
  return "CREATE TABLE IF NOT EXISTS " + store::checked_identifier(table_name) +
         " (\n"
         "    id TEXT NOT NULL DEFAULT '',\n"
         "    store_id TEXT NOT NULL,\n"
         "    store_name TEXT,\n"
         "    download_date TEXT NOT NULL,\n"
         "    seq_cmp TEXT,\n"
         "    posid TEXT,\n"
         "    sales_no TEXT,\n"
         "    sales_type_name TEXT,\n"
         "    created_time TEXT,\n"
         "    pay_date TEXT,\n"
         "    pay_amt REAL DEFAULT 0,\n"
         "    pay_act_amt REAL DEFAULT 0,\n"
         "    processing_fee REAL DEFAULT 0,\n"
         "    pay_name TEXT,\n"
         "    define1 TEXT,\n"
         "    change_flag INTEGER DEFAULT 0,\n"
         "    allow_point INTEGER DEFAULT 0,\n"
         "    pay_trans_id TEXT,\n"
         "    cashier_name TEXT,\n"
         "    remark TEXT,\n"
         "    define2 TEXT,\n"
         "    sales_id TEXT,\n"
         "    sales_type TEXT,\n"
         "    download_flag TEXT DEFAULT 'daily',\n"
         "    UNIQUE (store_id, download_date, id)\n"
         ")";
}

void create_payment_flow_schema(store::DatabaseManager& db) {
  store::MarkerTable::create_standard(db, kFlowMarkerTable);
  db.execute_script(payment_flow_create_sql(kFlowTable));
  // The columns come before anything that reads them: the first files had no store ids.
  db._ensure_columns(kFlowMarkerTable, kStoreColumns);
  db._ensure_columns(kFlowTable, kStoreColumns);
  db._rebuild_unique_key(flow_key_rebuild());
  db.execute_script(kFlowDateIndex);
  db.execute_script("CREATE INDEX IF NOT EXISTS idx_payment_flow_sales_no ON payment_flow (sales_no)");
  db.execute_script("CREATE INDEX IF NOT EXISTS idx_payment_flow_pay_name ON payment_flow (pay_name)");
  db._ensure_unique_index("uniq_payment_flow_downloads_store_date", kFlowMarkerTable, {"store_id", "download_date"});
  // The table's own UNIQUE clause indexes (store_id, download_date, id): a second index on the
  // same key would only cost space and time.
}

void create_payment_statistics_schema(store::DatabaseManager& db) {
  db.execute_script(
      "CREATE TABLE IF NOT EXISTS payment_statistics_daily (\n"
      "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
      "    store_id TEXT NOT NULL,\n"
      "    store_name TEXT,\n"
      "    download_date TEXT NOT NULL,\n"
      "    pay_name TEXT,\n"
      "    pay_count INTEGER DEFAULT 0,\n"
      "    total_pay_amt REAL DEFAULT 0,\n"
      "    total_pay_act_amt REAL DEFAULT 0,\n"
      "    total_processing_fee REAL DEFAULT 0,\n"
      "    download_flag TEXT DEFAULT 'daily'\n"
      ")");
  db._ensure_columns(kStatisticsTable, {{"posid", "TEXT"},
                                        {"cashier_name", "TEXT"},
                                        {"sales_type", "TEXT"},
                                        {"sales_type_name", "TEXT"},
                                        {"store_id", "TEXT"},
                                        {"store_name", "TEXT"}});
  db.execute_script(
      "CREATE INDEX IF NOT EXISTS idx_payment_statistics_daily_date ON payment_statistics_daily (store_id, "
      "download_date)");
  db.execute_script(
      "CREATE INDEX IF NOT EXISTS idx_payment_statistics_daily_pay_name ON payment_statistics_daily (pay_name)");
  run_tolerant(db, "CREATE INDEX IF NOT EXISTS idx_payment_statistics_daily_sales_type ON payment_statistics_daily "
                   "(sales_type)");
  run_tolerant(db, "CREATE INDEX IF NOT EXISTS idx_payment_statistics_daily_cashier ON payment_statistics_daily "
                   "(cashier_name)");
  run_tolerant(db, "CREATE INDEX IF NOT EXISTS idx_payment_statistics_daily_posid ON payment_statistics_daily (posid)");
  // The unique key once held fewer columns: replace an index whose columns differ from the
  // current key (rebuilding an unchanged one at every opening would only cost time).
  const std::string unique_index = "uniq_payment_statistics_daily_store_date_pay";
  if (index_columns(db, unique_index) != kStatisticsKey) {
    run_tolerant(db, "DROP INDEX IF EXISTS " + unique_index);
    run_tolerant(db, "CREATE UNIQUE INDEX IF NOT EXISTS " + unique_index +
                         " ON payment_statistics_daily (store_id, download_date, posid, cashier_name, sales_type, "
                         "pay_name)");
  }
}

}  // namespace tabrix::reports::payments
