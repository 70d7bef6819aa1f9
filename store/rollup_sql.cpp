/*
 * Turns a rollup definition into column declarations for the table and the INSERT that fills one
 * store-month, both named through the same suffix helpers so that they agree.
 */
#include "store/rollup_sql.h"

namespace tabrix::store {

std::string rollup_sum_column(const std::string& figure) { return checked_identifier(figure) + "__sum"; }
std::string rollup_count_column(const std::string& figure) { return checked_identifier(figure) + "__count"; }
std::string rollup_greatest_column(const std::string& column) { return checked_identifier(column) + "__max"; }

std::vector<std::string> rollup_table_columns(const RollupDefinition& definition) {
  // Keys, sums and greatest values keep the type they were stored with (no affinity): a
  // sum is a REAL when that double reads back as the exact sum, else its decimal text.
  std::vector<std::string> columns;
  for (const auto& key : definition.keys) columns.push_back(checked_identifier(key));
  for (const auto& figure : definition.figures) {
    columns.push_back(rollup_sum_column(figure));
    columns.push_back(rollup_count_column(figure) + " INTEGER");
  }
  for (const auto& column : definition.greatest) columns.push_back(rollup_greatest_column(column));
  columns.push_back(std::string(kRollupRowsColumn) + " INTEGER");
  return columns;
}

std::string rollup_build_sql(const RollupDefinition& definition) {
  // names and values must grow in step, because the INSERT pairs them by position.
  std::string names = "store_id, month_key";
  // This placeholder precedes those of the WHERE clause, so month_key is bound first.
  std::string values = "store_id, ?";
  // Because the SELECT is grouped, a month without daily rows inserts nothing instead of one row
  // of NULLs.
  std::string group = "store_id";
  for (const auto& key : definition.keys) {
    names += ", " + key;
    values += ", " + key;
    group += ", " + key;
  }
  for (const auto& figure : definition.figures) {
    names += ", " + rollup_sum_column(figure) + ", " + rollup_count_column(figure);
    // COUNT of a figure skips NULLs: values 2, NULL and 4 keep sum 6 and count 2, so a mean
    // divides by 2, while COUNT(*) below gives 3.
    values += ", decimal_compact(decimal_sum(" + figure + ")), COUNT(" + figure + ")";
  }
  for (const auto& column : definition.greatest) {
    names += ", " + rollup_greatest_column(column);
    values += ", MAX(" + column + ")";
  }
  names += std::string(", ") + kRollupRowsColumn;
  values += ", COUNT(*)";
  return "INSERT INTO " + checked_identifier(definition.table) + " (" + names + ") SELECT " + values + " FROM " +
         checked_identifier(definition.daily_table) +
         " WHERE store_id = ? AND download_date BETWEEN ? AND ? GROUP BY " + group;
}

}  // namespace tabrix::store
