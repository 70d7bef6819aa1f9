#pragma once
// Whole-month queries answered from a report's monthly summary table.
//
// A report that keeps monthly summaries (one table of per-store, per-month rows built from
// its daily rows) answers a query over exactly one calendar month from that table, and any
// other range from the daily table. With several stores the summary table is used only when
// every store of the query has its summary for that month: a store without one would
// otherwise be missing from the answer. Then the daily rows of all stores are aggregated.
// A filter on a column that the summary does not key (it keeps one value per key, e.g. the
// largest vendor name of an item) cannot be answered from it: such a query reads the daily
// rows, whatever the range.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/database_manager.h"

namespace tabrix::reports {

// "YYYY-MM" when start is the 1st and end the last day of the same month, else nothing.
std::optional<std::string> whole_month_key(std::string_view start_date, std::string_view end_date);

// True when every one of store_ids (at least one) has rows in monthly_table for month_key.
bool monthly_summary_covers(store::DatabaseManager& database, const std::string& monthly_table,
                            const std::string& month_key, const std::vector<std::string>& store_ids);

struct SourceQuery {
  std::string sql;
  std::vector<store::DbValue> params;
};

struct MonthlyFirstAggregation {
  std::string operation;               // named in the log lines, e.g. "get_aggregated_sales"
  std::string monthly_table;           // e.g. "sales_category_monthly"
  std::vector<std::string> store_ids;  // every store the query covers
  // The query filters on a column that is not part of the summary's key.
  bool filters_outside_summary_key = false;
  // The grouped statement over the monthly table (true) or the daily table (false).
  std::function<SourceQuery(bool monthly)> build;
};

// Runs the aggregation under one hold of the database lock, with the "[SQL查询]" log lines.
std::vector<store::DbRow> aggregate_monthly_first(store::DatabaseManager& database,
                                                  const MonthlyFirstAggregation& aggregation,
                                                  std::string_view start_date, std::string_view end_date);

// "?, ?, ?" for n bound values of an IN list (n >= 1).
std::string placeholders(std::size_t count);

// Log forms of bound parameters and of one result row.
using store::describe_params;
using store::describe_row;

}  // namespace tabrix::reports
