#include "reports/category/category_schema.h"

#include <string>
#include <utility>
#include <vector>

#include "store/database_manager.h"
#include "store/rollup.h"

namespace tabrix::reports::category {

namespace {

// The figure columns shared by the daily and monthly tables, between vendor_name and order_channel.
constexpr const char* kFigureColumns =
    "  quantity REAL DEFAULT 0,\n"
    "  sales_qty REAL DEFAULT 0,\n"
    "  sales_amt REAL DEFAULT 0,\n"
    "  return_qty REAL DEFAULT 0,\n"
    "  return_amt REAL DEFAULT 0,\n"
    "  void_qty REAL DEFAULT 0,\n"
    "  void_amt REAL DEFAULT 0,\n"
    "  cost REAL DEFAULT 0,\n"
    "  amount REAL DEFAULT 0,\n"
    "  gain REAL DEFAULT 0,\n"
    "  gain_amt_rate REAL DEFAULT 0,\n"
    "  order_count INTEGER DEFAULT 0,\n"
    "  stock_amount REAL DEFAULT 0,\n"
    "  order_channel TEXT,\n";

std::string category_table_sql(const std::string& table, const std::string& period_column,
                               const std::string& flag_default) {
  return "CREATE TABLE IF NOT EXISTS " + table +
         " (\n"
         "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
         "  store_id TEXT NOT NULL,\n"
         "  store_name TEXT,\n"
         "  " + period_column + " TEXT NOT NULL,\n"
         "  parent_category TEXT,\n"
         "  category_code TEXT,\n"
         "  category_name TEXT,\n"
         "  brand_name TEXT,\n"
         "  vendor_name TEXT,\n" +
         kFigureColumns + "  download_flag TEXT DEFAULT '" + flag_default +
         "',\n"
         "  UNIQUE (store_id, " + period_column + ", category_code, category_name)\n"
         ")";
}

// Columns that older versions of the two category tables lack, in the order they are added.
const std::vector<std::pair<std::string, std::string>>& added_category_columns() {
  static const std::vector<std::pair<std::string, std::string>> columns = {
      {"store_id", "TEXT"},   {"store_name", "TEXT"}, {"brand_name", "TEXT"}, {"vendor_name", "TEXT"},
      {"sales_qty", "REAL"},  {"sales_amt", "REAL"},  {"return_qty", "REAL"}, {"return_amt", "REAL"},
      {"void_qty", "REAL"},   {"void_amt", "REAL"},   {"gain_amt_rate", "REAL"},
  };
  return columns;
}

}  // namespace

// Everything a category report derives, kept per store and month: the grouping keys are
// the only filter columns, the service's rate is averaged from its exact sum and count.
const store::RollupDefinition& category_rollup() {
  static const store::RollupDefinition definition{
      .table = "sales_category_rollup",
      .daily_table = kDailyTable,
      .marker_table = kMarkerTable,
      .keys = {"parent_category", "category_name"},
      .figures = {"quantity", "sales_qty", "sales_amt", "return_qty", "return_amt", "void_qty", "void_amt", "cost",
                  "amount", "gain", "gain_amt_rate", "order_count"},
      .greatest = {"category_code", "stock_amount", "order_channel", "download_flag"},
  };
  return definition;
}

void create_category_schema(store::DatabaseManager& database) {
  database.execute(
      "CREATE TABLE IF NOT EXISTS sales_daily_downloads (\n"
      "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
      "  store_id TEXT NOT NULL,\n"
      "  store_name TEXT,\n"
      "  download_date TEXT NOT NULL,\n"
      "  downloaded_at TEXT NOT NULL,\n"
      "  UNIQUE (store_id, download_date)\n"
      ")");
  database.execute(category_table_sql(kDailyTable, "download_date", "daily"));
  database.execute(category_table_sql(kMonthlyTable, "month_key", "monthly"));

  database._ensure_columns(kMarkerTable, {{"store_id", "TEXT"}, {"store_name", "TEXT"}});
  database._ensure_columns(kDailyTable, added_category_columns());
  database._ensure_columns(kMonthlyTable, added_category_columns());

  // The plain indexes name store_id, which files of the oldest versions lack until the
  // columns above are added: created after them so such a file still opens.
  database.execute(
      "CREATE INDEX IF NOT EXISTS idx_sales_category_daily_date ON sales_category_daily (store_id, download_date)");
  database.execute(
      "CREATE INDEX IF NOT EXISTS idx_sales_category_monthly_month ON sales_category_monthly (store_id, month_key)");

  database._ensure_unique_index("uniq_sales_daily_downloads_store_date", kMarkerTable, {"store_id", "download_date"});
  database._ensure_unique_index("uniq_sales_category_daily_store_date", kDailyTable,
                                {"store_id", "download_date", "category_code", "category_name"});
  database._ensure_unique_index("uniq_sales_category_monthly_store_month", kMonthlyTable,
                                {"store_id", "month_key", "category_code", "category_name"});

  // Older versions stored the service's summary line as a category. The clean-up runs at every
  // opening; a partial index holding only such lines (none, once clean) keeps it a single probe
  // instead of a scan of every daily row.
  database.execute(
      "CREATE INDEX IF NOT EXISTS idx_sales_category_daily_summary_line ON sales_category_daily (category_name) "
      "WHERE category_name = '合计'");
  database.execute("DELETE FROM sales_category_daily WHERE category_name = '合计'");
  database.execute("DELETE FROM sales_category_monthly WHERE category_name = '合计'");

  store::create_rollup_schema(database, category_rollup());
}

}  // namespace tabrix::reports::category
