#pragma once
// A report against another period (环比, 同比): the comparison range a choice resolves to, and
// the two periods' results side by side.
//
//   auto range = comparison_range({"2026-03-01", "2026-03-31"}, "previous");  // 2026-02-01 … 2026-02-28
//   ReportResult both = compared_result(report, current, comparison, places);
//
// Each figure column H is followed by "H(对比)", "H增减" and "H增减%". Rows are matched by the
// report's key columns; a row present in one period only counts 0 in the other's sums and has
// empty ratios there. All arithmetic is on the figures as each period shows them, in exact
// decimals, so the added columns add up on screen as the report's own do.
#include <optional>
#include <string>
#include <vector>

#include "reports/shared/daily_series.h"
#include "reports/shared/report_descriptor.h"
#include "store/local_time.h"

namespace tabrix::reports {

struct DateRange {
  std::string from, to;  // YYYY-MM-DD, both included
  bool operator==(const DateRange&) const = default;
};

// The comparison range of a choice:
//   "previous"      the same number of whole months right before (a range of whole calendar
//                   months), else the same number of days right before the start;
//   "year"          the same dates a year earlier (whole months map to whole months, 29 February
//                   to 28 February);
//   "year-weekday"  364 days earlier (the same weekdays a year before);
//   "FROM..TO"      that range.
// Nothing for any other choice or a range that is not real dates (FROM after TO included).
std::optional<DateRange> comparison_range(const DateRange& current, const std::string& choice);

// The choices a surface offers, as the command line and the bridge take them, and their names
// on the screens ("环比", "同比", "同比(按星期)").
struct CompareChoice {
  const char* value;
  const char* label;
};
const std::vector<CompareChoice>& compare_choices();

// Whether the report matches rows across periods (an aggregating report); documents and flows
// compare only their daily series.
bool compares_rows(const ReportDescriptor& report);

// The two periods' results joined: current rows in their order, then rows of the comparison
// only, the total rows compared last. `places`: the report's decimal places for "H(对比)" and
// "H增减"; "H增减%" always has 2.
ReportResult compared_result(const ReportDescriptor& report, const ReportResult& current,
                             const ReportResult& comparison, std::optional<int> places);

// The store-days of the range (none after `today`) whose data was never downloaded, for the
// report's markers and its query (the item flow's markers are kept per order type).
std::size_t missing_store_days(store::DatabaseManager& database, const ReportDescriptor& report,
                               const ReportQuery& query, const std::vector<std::string>& store_ids,
                               const store::CalendarDate& today);

// The stores among `store_ids` that have rows of the report in the range.
std::vector<std::string> stores_with_rows(store::DatabaseManager& database, const ReportDescriptor& report,
                                          const DateRange& range, const std::vector<std::string>& store_ids);

}  // namespace tabrix::reports
