#pragma once
// Column names and statements of a rollup table (shared by its schema, build and reads).
#include <string>
#include <vector>

#include "store/rollup.h"

namespace tabrix::store {

// The kept value's column in the rollup table (and in the rows a query groups again).
std::string rollup_sum_column(const std::string& figure);
std::string rollup_count_column(const std::string& figure);
std::string rollup_greatest_column(const std::string& column);
inline constexpr const char* kRollupRowsColumn = "rows__count";

// Every column after store_id and month_key, with its declared type where it has one.
std::vector<std::string> rollup_table_columns(const RollupDefinition& definition);

// INSERT … SELECT of one store-month; binds month_key, store_id, first day, last day.
std::string rollup_build_sql(const RollupDefinition& definition);

}  // namespace tabrix::store
