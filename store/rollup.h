#pragma once
// Exact monthly rollups under a report's daily table.
//
// A year of twenty stores is millions of daily rows, and grouping them is what makes a long
// range slow. A rollup keeps, per store and month, one row per combination of the report's
// key columns with the exact sum and the count of every figure and the greatest value of
// every text it shows. A query over any range then reads the rollup rows of the store-months
// the range covers whole and the daily rows of everything else (the partial months at its
// edges, store-months without a rollup) in ONE statement (UNION ALL of the two, each already
// grouped by the report's keys, then grouped again). Because every kept value re-aggregates
// exactly (a sum of sums is the sum, a count of counts the count, the greatest of the
// greatest the greatest; means are computed from the sum and count, never averaged again),
// the answer equals the one computed from the daily rows alone, cell for cell.
//
// When a rollup holds:
// - A store-month's rollup is built only when every day of that month is marked in the
//   report's marker table for that store: right after the marking that completes the month
//   (CachedReportService does this when given the rollup), and otherwise lazily by the first
//   query that covers the month whole. A build is one transaction: interrupted, it leaves no
//   rollup and the month is read from the daily rows. Days after today are never marked, so
//   the current month is always read from its daily rows.
// - Triggers on the daily table and on the marker table drop a store-month's rollup inside
//   the very transaction that inserts, replaces, updates or deletes any daily row of that
//   store-month, or deletes (clears) any of its markers. No report code has to remember it.
// - A rollup whose definition changed (or whose triggers went missing, e.g. after a table
//   rebuild) is dropped and recreated empty when the database opens.
// - A store-month holding a daily row whose key is NULL (files of old versions) is never
//   rolled up: the rollup is keyed by value, and such a month stays on its daily rows.
//
// The rollup table is clustered by the keys (then store and month): a query that groups by
// the leading keys and covers much of the table reads it in one ordered pass, without a sort.
// Declare the keys a report groups by first, in its GROUP BY order.
//
// How a report plugs in (nothing else to write):
//
//   1. Declare the rollup once, next to the report's tables:
//
//        const store::RollupDefinition& item_sales_rollup() {
//          static const store::RollupDefinition definition{
//              .table = "item_sales_rollup",
//              .daily_table = "item_sales_daily",
//              .marker_table = "item_sales_daily_downloads",
//              // the grouping keys first, then every other column a filter can select on
//              .keys = {"item_id", "item_code", "vendor_name"},
//              // kept as exact sum (decimal_sum) and count of non-NULL values
//              .figures = {"qty", "sales_qty", "retail_price", ...},
//              // kept as their greatest value
//              .greatest = {"item_name", "category_name", ...},
//          };
//          return definition;
//        }
//
//   2. In the report's schema group, after its daily and marker tables exist:
//        store::create_rollup_schema(database, item_sales_rollup());
//
//   3. Aggregate any range through a Rollup bound to the database (keep one per service):
//
//        store::RollupQuery query;
//        query.operation = "get_aggregated_item_sales";   // named in the log lines
//        query.store_ids = stores;
//        query.start_date = start_date;  query.end_date = end_date;
//        query.outputs = {store::RollupOutput::key("item_id"),
//                         store::RollupOutput::greatest("item_name"),
//                         store::RollupOutput::sum("qty", "total_qty"),
//                         store::RollupOutput::count("retail_price", "count_retail_price"),
//                         store::RollupOutput::mean("gain_amt_rate", "gain_amt_rate"), ...};
//        query.filters = {{"item_code", "item_code = ?", {code}}};
//        query.group_by = {"item_id", "item_code"};
//        query.order_by = "CAST(total_sales_price AS REAL) DESC, item_id, item_code";
//        rows = rollup.aggregate(query);
//
//      Sums come back as exact decimal texts (read them with _to_decimal), counts as integers,
//      means as exact decimal texts (28 significant digits; NULL when there is no value).
//      The order must be total (end it with the group keys): rows of equal figures would
//      otherwise come in an order that depends on where they were read from.
//
//   4. Give the rollup to the download half, so a month is rolled up as soon as its last day
//      is marked: set_day_download(download, &rollup) in the service's constructor.
//
// Rules the definition must follow:
// - The daily table has store_id and download_date (YYYY-MM-DD); the marker table is the
//   standard one (store_id, download_date unique).
// - A filter names the one column it reads. When that column is not a key the query is
//   answered from the daily rows alone (a rollup keeps one value per key combination and
//   cannot tell which rows such a filter would select).
// - Outputs read only declared columns: key() and group_by a key, sum/count/mean a figure,
//   greatest a greatest column or a key. Anything else throws std::logic_error at the query.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/database_manager.h"

namespace tabrix::store {

struct RollupDefinition {
  std::string table;         // the rollup table, e.g. "item_sales_rollup"
  std::string daily_table;   // the report's daily table
  std::string marker_table;  // the report's standard marker table
  std::vector<std::string> keys;      // group keys and every filter column
  std::vector<std::string> figures;   // exact sum and non-NULL count kept
  std::vector<std::string> greatest;  // greatest value kept
};

// One column of a query's result.
struct RollupOutput {
  enum class Kind { Key, Sum, Count, Mean, Greatest, Rows };
  Kind kind = Kind::Key;
  std::string column;  // the daily column it reads (empty for Rows)
  std::string alias;   // its name in the result

  static RollupOutput key(std::string column) { return {Kind::Key, column, column}; }
  // decimal_sum of the figure: exact decimal text, NULL when every value is NULL.
  static RollupOutput sum(std::string column, std::string alias) { return {Kind::Sum, column, alias}; }
  // The number of non-NULL values of the figure.
  static RollupOutput count(std::string column, std::string alias) { return {Kind::Count, column, alias}; }
  // Exact sum / count of the figure (28 significant digits); NULL without values.
  static RollupOutput mean(std::string column, std::string alias) { return {Kind::Mean, column, alias}; }
  static RollupOutput greatest(std::string column, std::string alias = {}) {
    if (alias.empty()) alias = column;
    return {Kind::Greatest, column, alias};
  }
  // The number of daily rows.
  static RollupOutput rows(std::string alias) { return {Kind::Rows, {}, alias}; }
};

// A condition on one column, e.g. {"item_code", "item_code = ?", {code}}.
struct RollupFilter {
  std::string column;     // the column the condition reads
  std::string condition;  // SQL of our own over that column, values as ? placeholders
  std::vector<DbValue> params;
};

struct RollupQuery {
  std::string operation;               // named in the log lines
  std::vector<std::string> store_ids;  // every store of the query (duplicates ignored)
  std::string start_date, end_date;    // YYYY-MM-DD, both included
  std::vector<RollupOutput> outputs;
  std::vector<RollupFilter> filters;
  std::vector<std::string> group_by;  // keys
  std::string order_by;               // over output aliases; empty for none
};

// Creates (or, when its definition changed, recreates empty) the rollup table, its index,
// the shared register of built store-months and the triggers that drop stale rollups.
// Call from the report's schema group, after its daily and marker tables exist.
void create_rollup_schema(DatabaseManager& database, const RollupDefinition& definition);

class Rollup {
 public:
  Rollup(DatabaseManager& database, RollupDefinition definition);

  // The grouped rows of the range: rollups for the store-months it covers whole (built
  // first where every day is marked), daily rows for the rest; one statement, one snapshot.
  std::vector<DbRow> aggregate(const RollupQuery& query);

  // Builds the rollup of one store-month when every day of it is marked and none exists.
  // A failed build is logged and leaves no rollup; true when a rollup exists afterwards.
  bool build_if_complete(const std::string& store_id, const std::string& month_key);

  // The store-months (store_id, "YYYY-MM") that have a rollup, in that order.
  std::vector<std::pair<std::string, std::string>> built_months();

  // Test seam: answer every query from the daily rows alone (the reference computation).
  void set_daily_rows_only(bool daily_only) { daily_only_ = daily_only; }

  const RollupDefinition& definition() const { return definition_; }

 private:
  // The registered store-months of the stores and months (only those read from rollups).
  std::vector<std::pair<std::string, std::string>> rolled_months(const std::vector<std::string>& stores,
                                                                 const std::string& first_month,
                                                                 const std::string& last_month, bool rolled_only);
  // Builds the complete store-months of the stores and months that have no rollup yet.
  void build_missing(const std::vector<std::string>& stores, const std::string& first_month,
                     const std::string& last_month);

  DatabaseManager& database_;
  RollupDefinition definition_;
  bool daily_only_ = false;
};

}  // namespace tabrix::store
