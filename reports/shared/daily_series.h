#pragma once
// The per-day figure of a report over a range, for the trend charts and `report … --series`.
//
// A day's figure is that day's report total: the report's rows grouped as the report groups
// them, each row's figure rounded as the table shows it, then summed (the total row's rule).
// Nothing is computed apart from the table: the same daily table, the same exclusions and
// filters, the same exact sums. A report describes its daily table once:
//
//   SeriesSource source{kDailyTable, "amount", {"parent_category", "category_name"},
//                       "(category_name IS NULL OR category_name != '合计')", {}};
//   if (filter) source.filters.push_back({"category_name", *filter});   // bound, never spliced
//   DailySeries series = daily_series(database, source, start, end, store_ids, places);
//
// Table, column, group and condition texts are the report's own constants; only filter values
// and the range and store ids come from outside, and those are bound.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/database_manager.h"

namespace tabrix::reports {

struct SeriesSource {
  std::string table;                       // the report's daily table (store_id, download_date, ...)
  std::string figure;                      // the summed column
  std::vector<std::string> group_columns;  // one report row per distinct combination
  std::string condition;                   // the report's fixed exclusions, or empty
  // (SQL expression of the report, value): rows where expression = value; the values are bound.
  std::vector<std::pair<std::string, std::string>> filters;
  // (SQL condition of the report, a value for each of its "?"): e.g. a "contains" search;
  // the values are bound too.
  std::vector<std::pair<std::string, std::vector<std::string>>> predicates = {};
};

struct DailySeries {
  struct Line {
    std::string store_id;
    std::vector<std::string> figures;  // one display text per day, "0" for a day without rows
  };
  std::vector<std::string> days;     // every day of the range, YYYY-MM-DD ascending
  std::vector<Line> stores;          // one line per store id, in the order given
  std::vector<std::string> combined; // the report over all the stores together, per day
};

// store_ids: the stores of the report (at least one). places: the table's decimal places
// (none: unrounded). Throws std::invalid_argument for dates that are not YYYY-MM-DD and the
// database's errors.
DailySeries daily_series(store::DatabaseManager& database, const SeriesSource& source, const std::string& start,
                         const std::string& end, const std::vector<std::string>& store_ids,
                         std::optional<int> places);

}  // namespace tabrix::reports
