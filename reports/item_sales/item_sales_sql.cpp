/*
 * Builds the CREATE and INSERT statements of the daily and monthly item tables from one ordered
 * column list. columns_after_id is the source of that order, and the create statement, the column
 * names and the insert's placeholders all follow it. Code that binds values has to push them in
 * the same order, because the placeholders carry no names.
 */
#include "reports/item_sales/item_sales_sql.h"

#include <array>
#include <utility>

#include "reports/item_sales/item_record.h"

namespace tabrix::reports::item_sales {

namespace {
using Column = std::pair<const char*, const char*>;

// bind_row in the tables code pushes its texts in this order, so a column added or moved here has
// to be added or moved there.
constexpr std::array<Column, 11> kTextColumns = {{{"item_id", "TEXT"},
                                                  {"item_name", "TEXT"},
                                                  {"item_code", "TEXT"},
                                                  {"self_num", "TEXT"},
                                                  {"category_name", "TEXT"},
                                                  {"category_id", "TEXT"},
                                                  {"unit_name", "TEXT"},
                                                  {"vendor_name", "TEXT"},
                                                  {"vendor_id", "TEXT"},
                                                  {"brand_name", "TEXT"},
                                                  {"brand_id", "TEXT"}}};
constexpr std::array<const char*, 3> kTrailingTextColumns = {"order_channel", "sales_type", "cashier_name"};

std::vector<Column> columns_after_id(ItemPeriod period, bool rebuilt_keys) {
  std::vector<Column> columns = {{"store_id", "TEXT NOT NULL"},
                                 {"store_name", "TEXT"},
                                 {item_period_column(period), "TEXT NOT NULL"}};
  for (const auto& [name, type] : kTextColumns) {
    // The names are C strings, so comparing them directly would compare addresses; string_view
    // compares the text.
    const bool key = std::string_view(name) == "item_id" || std::string_view(name) == "item_code";
    columns.emplace_back(name, key && rebuilt_keys ? "TEXT NOT NULL DEFAULT ''" : type);
  }
  for (const char* figure : kItemFigureColumns) columns.emplace_back(figure, "REAL DEFAULT 0");
  for (const char* name : kTrailingTextColumns) columns.emplace_back(name, "TEXT");
  columns.emplace_back("download_flag", period == ItemPeriod::Daily ? "TEXT DEFAULT 'daily'" : "TEXT DEFAULT 'monthly'");
  return columns;
}
}  // namespace

const char* item_period_column(ItemPeriod period) {
  return period == ItemPeriod::Daily ? "download_date" : "month_key";
}

const char* item_table(ItemPeriod period) {
  return period == ItemPeriod::Daily ? "item_sales_daily" : "item_sales_monthly";
}

std::string item_table_create_sql(const std::string& table, ItemPeriod period, bool rebuilt_keys) {
  // The id is left out of the shared column list, so inserts never bind it and SQLite assigns it.
  std::string sql = "CREATE TABLE IF NOT EXISTS " + table + " (\n    id INTEGER PRIMARY KEY AUTOINCREMENT";
  for (const auto& [name, type] : columns_after_id(period, rebuilt_keys)) {
    sql += ",\n    " + std::string(name) + " " + type;
  }
  sql += ",\n    UNIQUE(store_id, " + std::string(item_period_column(period)) + ", item_id, item_code)\n)";
  return sql;
}

std::vector<std::string> item_table_columns(ItemPeriod period) {
  std::vector<std::string> names;
  // The rebuilt form changes only column types, so the names are the same with either flag.
  for (const auto& column : columns_after_id(period, false)) names.emplace_back(column.first);
  return names;
}

std::string item_table_insert_sql(ItemPeriod period, bool replace) {
  const auto names = item_table_columns(period);
  // On a key conflict OR REPLACE deletes the old row and inserts a new one, so the row's id
  // changes as well. Without it a conflict is an error.
  std::string sql = std::string(replace ? "INSERT OR REPLACE INTO " : "INSERT INTO ") + std::string(item_table(period)) + " (";
  std::string marks;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Names and marks grow in step, one mark per column: three columns a, b, c would give "a, b,
    // c" and "?, ?, ?".
    sql += (i ? ", " : "") + names[i];
    marks += i ? ", ?" : "?";
  }
  return sql + ") VALUES (" + marks + ")";
}

}  // namespace tabrix::reports::item_sales
