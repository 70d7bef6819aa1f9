#pragma once
// The statements of the item sales tables, built from one column list so the daily, the
// monthly and the rebuilt ("_new") tables cannot drift apart.
#include <string>
#include <vector>

namespace tabrix::reports::item_sales {

enum class ItemPeriod { Daily, Monthly };

// "download_date" or "month_key".
const char* item_period_column(ItemPeriod period);
// "item_sales_daily" or "item_sales_monthly".
const char* item_table(ItemPeriod period);

// CREATE TABLE IF NOT EXISTS for `table` with the item columns; the rebuilt form declares
// item_id and item_code TEXT NOT NULL DEFAULT ''.
std::string item_table_create_sql(const std::string& table, ItemPeriod period, bool rebuilt_keys = false);

// Every column after id, in table order (for inserts and copies).
std::vector<std::string> item_table_columns(ItemPeriod period);

// INSERT of one row with every column after id, bound in table order; the replacing form
// overwrites a row with the same unique key.
std::string item_table_insert_sql(ItemPeriod period, bool replace = false);

}  // namespace tabrix::reports::item_sales
