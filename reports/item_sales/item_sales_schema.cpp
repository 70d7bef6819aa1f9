/*
 * Creates the item sales tables or brings them up to date, and defines the rollup kept under the
 * daily table. The daily and the monthly table go through the same steps in the same order:
 * create, add missing store columns, index, rebuild the key, drop the narrower unique indexes, and
 * ensure the one on store, period, item id and item code. The rollup comes last because its
 * definition builds on the daily and marker tables.
 */
#include "reports/item_sales/item_sales_schema.h"

#include <string>
#include <utility>
#include <vector>

#include "reports/item_sales/item_sales_sql.h"
#include "store/database_manager.h"
#include "store/marker_table.h"
#include "store/rollup.h"

namespace tabrix::reports::item_sales {

namespace {

const std::vector<std::pair<std::string, std::string>> kStoreColumns = {{"store_id", "TEXT"}, {"store_name", "TEXT"}};

constexpr const char* kDailyIndex =
    "CREATE INDEX IF NOT EXISTS idx_item_sales_daily_date ON item_sales_daily (store_id, download_date)";
constexpr const char* kMonthlyIndex =
    "CREATE INDEX IF NOT EXISTS idx_item_sales_monthly_month ON item_sales_monthly (store_id, month_key)";

// Older files keyed the item tables by item id or by item code alone.
store::UniqueKeyRebuild key_rebuild(ItemPeriod period) {
  const std::string table = item_table(period);
  const std::string period_column = item_period_column(period);
  const bool daily = period == ItemPeriod::Daily;
  store::UniqueKeyRebuild rebuild;
  rebuild.table = table;
  // The period is captured by value because the callback outlives this function. The rebuilt form
  // makes id and code NOT NULL: SQLite treats NULLs as distinct in a unique key, so two rows with
  // a NULL code would not count as duplicates.
  rebuild.create_statement = [period](const std::string& name) { return item_table_create_sql(name, period, true); };
  rebuild.key_columns = {"store_id", period_column, "item_id", "item_code"};
  if (daily) {
    rebuild.drop_indexes = {"uniq_item_sales_daily_store_date_item", "uniq_item_sales_daily_store_date_code",
                            "uniq_item_sales_daily_store_date_id_code", "idx_item_sales_daily_date"};
  } else {
    rebuild.drop_indexes = {"uniq_item_sales_monthly_store_month_item", "uniq_item_sales_monthly_store_month_code",
                            "uniq_item_sales_monthly_store_month_id_code", "idx_item_sales_monthly_month"};
  }
  rebuild.plain_index_statement = daily ? kDailyIndex : kMonthlyIndex;
  return rebuild;
}

}  // namespace

// Everything an item sales report derives, kept per store and month: the vendor is a key
// because reports filter on it; prices and rates are averaged from exact sums and counts.
const store::RollupDefinition& item_sales_rollup() {
  // The figures listed here have to cover each sum and count that aggregation_query asks for, and
  // the keys and greatest columns its texts and filters.
  static const store::RollupDefinition definition{
      .table = "item_sales_rollup",
      .daily_table = kDailyTable,
      .marker_table = kMarkerTable,
      .keys = {"item_id", "item_code", "vendor_name"},
      .figures = {"qty", "sales_qty", "retail_price", "cost_price", "sales_price", "purchase_price", "gain",
                  "sales_price_percent", "association_rate", "average_discount_rate", "ly_amt"},
      .greatest = {"item_name", "self_num", "category_name", "unit_name", "brand_name", "order_channel", "sales_type",
                   "cashier_name", "download_flag"},
  };
  return definition;
}

void create_item_sales_schema(store::DatabaseManager& db) {
  store::MarkerTable::create_standard(db, kMarkerTable);
  db.execute_script(item_table_create_sql(kDailyTable, ItemPeriod::Daily));
  // The columns come before the index on them: a file older than store ids has none.
  db._ensure_columns(kMarkerTable, kStoreColumns);
  db._ensure_columns(kDailyTable, kStoreColumns);
  db.execute_script(kDailyIndex);
  db._ensure_unique_index("uniq_item_sales_daily_downloads_store_date", kMarkerTable, {"store_id", "download_date"});

  // The rebuild goes before the unique index below, since SQLite refuses to create a unique index
  // over rows that already repeat the key.
  db._rebuild_unique_key(key_rebuild(ItemPeriod::Daily));
  // These indexes may not stay beside the wider key. With one on the item id alone, storing (A1,
  // 690) and then (A1, 691) for the same day would make INSERT OR REPLACE delete the first row.
  db.execute_script("DROP INDEX IF EXISTS uniq_item_sales_daily_store_date_item");
  db.execute_script("DROP INDEX IF EXISTS uniq_item_sales_daily_store_date_code");
  db._ensure_unique_index("uniq_item_sales_daily_store_date_id_code", kDailyTable,
                          {"store_id", "download_date", "item_id", "item_code"});

  db.execute_script(item_table_create_sql(kMonthlyTable, ItemPeriod::Monthly));
  db._ensure_columns(kMonthlyTable, kStoreColumns);
  db.execute_script(kMonthlyIndex);

  db._rebuild_unique_key(key_rebuild(ItemPeriod::Monthly));
  // The monthly insert does not replace, so here a leftover index on id or code alone would make
  // the second such row fail.
  db.execute_script("DROP INDEX IF EXISTS uniq_item_sales_monthly_store_month_item");
  db.execute_script("DROP INDEX IF EXISTS uniq_item_sales_monthly_store_month_code");
  db._ensure_unique_index("uniq_item_sales_monthly_store_month_id_code", kMonthlyTable,
                          {"store_id", "month_key", "item_id", "item_code"});

  store::create_rollup_schema(db, item_sales_rollup());
}

}  // namespace tabrix::reports::item_sales
