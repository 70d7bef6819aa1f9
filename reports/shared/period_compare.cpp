/*
 * Resolves a comparison period for a report's date range and joins the two periods' results into
 * one table. comparison_range turns a choice into dates; once both results exist, compared_result
 * builds the widened column list, pairs rows through the texts of their key columns and lets
 * joined_row fill in the cells. Rows without a partner are kept, and total rows are joined last.
 * Two database helpers report on the data behind a range: missing_store_days counts store-days
 * without a marker, and stores_with_rows finds stores that have rows. Nothing here keeps state
 * between calls.
 */
#include "reports/shared/period_compare.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "reports/shared/query_support.h"
#include "store/marker_table.h"
#include "store/number_format.h"

namespace tabrix::reports {

namespace {

using std::chrono::days;
using std::chrono::months;
using std::chrono::sys_days;
using std::chrono::year_month_day;
using std::chrono::years;
using store::CalendarDate;
using store::Decimal;

CalendarDate first_of_month(CalendarDate date) { return date.year() / date.month() / 1; }
CalendarDate last_of_month(CalendarDate date) {
  return year_month_day{date.year() / date.month() / std::chrono::last};
}
bool is_last_of_month(CalendarDate date) { return date == last_of_month(date); }

// A year earlier; 29 February becomes 28 February.
CalendarDate year_before(CalendarDate date) {
  // Subtracting a year leaves month and day alone, so 2024-02-29 first becomes the impossible
  // 2023-02-29. ok() catches that, and the month's last day, 2023-02-28, is used instead.
  const CalendarDate shifted = (date.year() - years{1}) / date.month() / date.day();
  return shifted.ok() ? shifted : last_of_month((date.year() - years{1}) / date.month() / 1);
}

DateRange as_range(CalendarDate from, CalendarDate to) { return {store::format_iso_date(from), store::format_iso_date(to)}; }

// These suffixes form the headings of the added columns. compared_result declares the columns and
// joined_row fills the cells with the same suffixes; if the two differed, values would be stored
// under headings that no column has.
constexpr const char* kCompared = "(对比)";
constexpr const char* kChange = "增减";
constexpr const char* kChangePercent = "增减%";

// The key of a row: its key columns' texts; equal keys are told apart by their turn.
std::vector<std::string> key_headings(const ReportDescriptor& report, const ResultTable& table) {
  // Keys named by the report win. Otherwise the text columns identify a row, except the running
  // number 序号, which depends on a row's position and would pair unrelated rows.
  if (!report.row_keys.empty()) return report.row_keys;
  std::vector<std::string> keys;
  for (const auto& column : table.columns) {
    if (column.kind == ColumnKind::Text && column.heading != "序号") keys.push_back(column.heading);
  }
  return keys;
}

// Builds one key per data row. The n-th row with the same texts in one period pairs with the n-th
// such row in the other: two rows "A" get the turns 0 and 1. With no headings at all, the turn
// alone is the key, so rows pair by position.
std::vector<std::string> row_keys(const ResultTable& table, const std::vector<std::string>& headings) {
  std::vector<std::string> keys;
  std::map<std::string, int> turns;
  for (std::size_t r = 0; r < table.data_row_count(); ++r) {
    std::string key;
    for (const auto& heading : headings) {
      key += table.rows[r].get(heading);
      // The separator keeps the column texts apart: without it "ab" + "c" and "a" + "bc" would
      // give the same key. It also divides the last text from the turn number.
      key += '\x1f';
    }
    keys.push_back(key + std::to_string(turns[key]++));
  }
  return keys;
}

// One missing side counts as 0, so 5 against nothing gives a change of 5. With both sides missing
// the cell stays empty rather than showing 0.
std::string change_text(const std::optional<Decimal>& current, const std::optional<Decimal>& comparison,
                        std::optional<int> places) {
  if (!current && !comparison) return {};
  return store::_format_number(current.value_or(Decimal(0)) - comparison.value_or(Decimal(0)), places);
}

// The change relative to the size of the comparison value. A missing or zero comparison gives
// empty text, as there is nothing to divide by.
std::string change_percent_text(const std::optional<Decimal>& current, const std::optional<Decimal>& comparison) {
  if (!comparison || comparison->is_zero()) return {};
  // Dividing by the absolute value keeps the sign in line with the direction of change: from -50
  // to 25 is 75 / 50, or 150%, where dividing by -50 would show a fall.
  const Decimal base = *comparison < Decimal(0) ? -*comparison : *comparison;
  return store::_format_number((current.value_or(Decimal(0)) - *comparison) / base * Decimal(100), 2);
}

// The percent sign may stand in the heading or in the cell text of either period, so all three are
// checked.
bool is_percentage(const ResultColumn& column, std::string_view current, std::string_view comparison) {
  return column.heading.ends_with("%") || current.ends_with("%") || comparison.ends_with("%");
}

// One row of both periods; `current` or `comparison` may be absent.
store::ReportRow joined_row(const std::vector<ResultColumn>& columns, const store::ReportRow* current,
                            const store::ReportRow* comparison, std::optional<int> places) {
  // Cells are set under the headings compared_result declares. The views taken below point into
  // the two source rows, so those must outlive this call.
  store::ReportRow row;
  const auto text = [](const store::ReportRow* from, const std::string& heading) {
    return from ? from->get(heading) : std::string_view();
  };
  for (const auto& column : columns) {
    const std::string& heading = column.heading;
    const std::string_view now = text(current, heading);
    const std::string_view before = text(comparison, heading);
    if (column.kind == ColumnKind::Text) {
      // Text columns get no comparison cells. The comparison's text is used when the current row
      // is absent, so a row found only in that period still shows what it is.
      row.set(heading, current ? now : before);
      continue;
    }
    if (column.kind == ColumnKind::Figure) {
      // A row of one period counts 0 in the other's sums.
      row.set(heading, current ? now : "0");
      row.set(heading + kCompared, comparison ? before : "0");
      // An absent row is an exact 0, while a present cell is parsed and may yield nothing. For a
      // row found only in the current period with 120, the change is 120 and the percentage is
      // empty, because the base is 0.
      const auto a = current ? ResultTable::figure(now) : std::optional<Decimal>(Decimal(0));
      const auto b = comparison ? ResultTable::figure(before) : std::optional<Decimal>(Decimal(0));
      row.set(heading + kChange, change_text(a, b, places));
      row.set(heading + kChangePercent, change_percent_text(a, b));
      continue;
    }
    // Ratios and averages stand as each period computed them; a missing side stays empty.
    row.set(heading, now);
    row.set(heading + kCompared, before);
    const auto a = ResultTable::figure(now);
    const auto b = ResultTable::figure(before);
    // Unlike figures, a missing ratio is not taken as 0: a change from an average that does not
    // exist would be misleading, so both sides must be readable.
    const bool both = a && b;
    row.set(heading + kChange, both ? change_text(a, b, places) : "");
    // A percentage's change is in percentage points; its percentage change would mean little.
    row.set(heading + kChangePercent, both && !is_percentage(column, now, before) ? change_percent_text(a, b) : "");
  }
  return row;
}

}  // namespace

// The current range must hold real dates in order even when the choice spells out its own range.
// Whole-month ranges are recognised first because months differ in length and counting days would
// not land on month borders.
std::optional<DateRange> comparison_range(const DateRange& current, const std::string& choice) {
  const auto from = store::parse_iso_date(current.from);
  const auto to = store::parse_iso_date(current.to);
  if (!from || !to || sys_days(*from) > sys_days(*to)) return std::nullopt;
  const bool whole_months = static_cast<unsigned>(from->day()) == 1 && is_last_of_month(*to);
  if (choice == "previous") {
    if (whole_months) {
      // Counts calendar months with both ends included, across years: 2025-11 to 2026-02 is 12 + 2
      // - 11 + 1 = 4.
      const int count = (static_cast<int>(to->year()) - static_cast<int>(from->year())) * 12 +
                        static_cast<int>(static_cast<unsigned>(to->month())) -
                        static_cast<int>(static_cast<unsigned>(from->month())) + 1;
      // Going back from the 1st cannot produce an invalid date, since every month has a 1st. For
      // 2026-01-01 to 2026-03-31 the count is 3, giving 2025-10-01 to 2025-12-31.
      const CalendarDate start = first_of_month(from->year() / from->month() / 1) - months{count};
      const CalendarDate end = last_of_month(first_of_month(*from) - months{1});
      return as_range(CalendarDate{start.year() / start.month() / 1}, end);
    }
    // The added day makes both ends count. 2026-03-10 to 2026-03-16 is 7 days, so the result is
    // 2026-03-03 to 2026-03-09, ending the day before the start.
    const days length = sys_days(*to) - sys_days(*from) + days{1};
    return as_range(CalendarDate{sys_days(*from) - length}, CalendarDate{sys_days(*from) - days{1}});
  }
  if (choice == "year") {
    // The month end is worked out anew in the earlier year instead of copying the day: February
    // 2025 ends on the 28th but maps to 2024-02-01 to 2024-02-29.
    if (whole_months) return as_range(first_of_month(year_before(*from)), last_of_month(year_before(first_of_month(*to))));
    return as_range(year_before(*from), year_before(*to));
  }
  if (choice == "year-weekday") {
    // 364 days are exactly 52 weeks, so both ends keep their weekday.
    return as_range(CalendarDate{sys_days(*from) - days{364}}, CalendarDate{sys_days(*to) - days{364}});
  }
  // Any other choice must be FROM..TO, split at the first "..". Both halves must parse and be in
  // order, and their texts are returned as given.
  const auto dots = choice.find("..");
  if (dots == std::string::npos) return std::nullopt;
  const DateRange explicit_range{choice.substr(0, dots), choice.substr(dots + 2)};
  const auto a = store::parse_iso_date(explicit_range.from);
  const auto b = store::parse_iso_date(explicit_range.to);
  if (!a || !b || sys_days(*a) > sys_days(*b)) return std::nullopt;
  return explicit_range;
}

const std::vector<CompareChoice>& compare_choices() {
  static const std::vector<CompareChoice> choices = {
      {"previous", "环比"}, {"year", "同比"}, {"year-weekday", "同比(按星期)"}};
  return choices;
}

bool compares_rows(const ReportDescriptor& report) { return report.matches_rows; }

// Walks the current rows first and the unmatched comparison rows second, which fixes the output
// order. The columns and key headings come from the current result, so the comparison should be a
// result of the same report.
ReportResult compared_result(const ReportDescriptor& report, const ReportResult& current,
                             const ReportResult& comparison, std::optional<int> places) {
  ReportResult result;
  for (const auto& column : current.columns) {
    result.columns.push_back(column);
    if (column.kind == ColumnKind::Text) continue;
    result.columns.push_back({column.heading + kCompared, column.kind});
    result.columns.push_back({column.heading + kChange, column.kind});
    // The percentage column is a Ratio even beside a Figure, since percentages of single rows
    // cannot be added up.
    result.columns.push_back({column.heading + kChangePercent, ColumnKind::Ratio});
  }
  const std::vector<std::string> keys = key_headings(report, current);
  const std::vector<std::string> now_keys = row_keys(current, keys);
  const std::vector<std::string> before_keys = row_keys(comparison, keys);
  std::map<std::string, std::size_t> before_at;
  // The turn number in each key makes the keys of one result unique, so no row is dropped by
  // emplace.
  for (std::size_t r = 0; r < before_keys.size(); ++r) before_at.emplace(before_keys[r], r);

  std::vector<bool> matched(before_keys.size(), false);
  for (std::size_t r = 0; r < now_keys.size(); ++r) {
    const auto found = before_at.find(now_keys[r]);
    const store::ReportRow* before = nullptr;
    if (found != before_at.end()) {
      before = &comparison.rows[found->second];
      matched[found->second] = true;
    }
    result.rows.push_back(joined_row(current.columns, &current.rows[r], before, places));
  }
  for (std::size_t r = 0; r < before_keys.size(); ++r) {
    if (!matched[r]) result.rows.push_back(joined_row(current.columns, nullptr, &comparison.rows[r], places));
  }
  // Numbered reports number the joined rows anew.
  if (current.column("序号")) {
    // Must run before the total row is appended, or the total would receive a number too.
    for (std::size_t r = 0; r < result.rows.size(); ++r) result.rows[r].set("序号", std::to_string(r + 1));
  }
  if (current.has_total_row || comparison.has_total_row) {
    // Relies on the total being the last row of its result. If one period has no total row,
    // joined_row treats its figures as 0.
    const store::ReportRow* now = current.has_total_row ? &current.rows.back() : nullptr;
    const store::ReportRow* before = comparison.has_total_row ? &comparison.rows.back() : nullptr;
    result.rows.push_back(joined_row(current.columns, now, before, places));
    result.has_total_row = true;
  }
  return result;
}

// Counts the expected store-days and subtracts those with a marker. Two stores from 2026-03-01 to
// 2026-03-31, with today 2026-03-10, expect 10 * 2 = 20; with 15 marked the answer is 5.
// Unreadable dates, no stores or a range starting after today give 0.
std::size_t missing_store_days(store::DatabaseManager& database, const ReportDescriptor& report,
                               const ReportQuery& query, const std::vector<std::string>& store_ids,
                               const CalendarDate& today) {
  const auto from = store::parse_iso_date(query.from);
  const auto to = store::parse_iso_date(query.to);
  if (!from || !to || store_ids.empty()) return 0;
  const CalendarDate last = sys_days(*to) > sys_days(today) ? today : *to;
  if (sys_days(*from) > sys_days(last)) return 0;
  store::MarkerTableOptions options;
  if (!report.marker_filter.empty()) {
    // Markers kept per value of a filter: the value asked for, else the filter's default.
    std::string value = query.filter(report.marker_filter).value_or("");
    for (const auto& filter : report.filters) {
      if (filter.key == report.marker_filter && value.empty() && !filter.choices.empty()) value = filter.choices.front();
    }
    // The key must carry the same value the markers were stored under, so an empty filter value is
    // replaced by the filter's first choice before the lookup.
    options.extra_key = std::pair{report.marker_filter, value};
  }
  const store::MarkerTable markers(database, report.marker_table, options);
  const auto marked = markers.marked_store_days(query.from, store::format_iso_date(last), store_ids);
  const auto day_count = static_cast<std::size_t>((sys_days(last) - sys_days(*from)).count() + 1);
  std::size_t present = 0;
  for (const auto& id : store_ids) {
    for (CalendarDate day = *from; sys_days(day) <= sys_days(last); day = store::next_day(day)) {
      present += marked.count({id, store::format_iso_date(day)});
    }
  }
  return day_count * store_ids.size() - present;
}

std::vector<std::string> stores_with_rows(store::DatabaseManager& database, const ReportDescriptor& report,
                                          const DateRange& range, const std::vector<std::string>& store_ids) {
  if (store_ids.empty() || report.data_table.empty()) return {};
  // The order of the parameters follows the placeholders in the statement: the store ids first,
  // then the two dates.
  std::vector<store::DbValue> params(store_ids.begin(), store_ids.end());
  params.emplace_back(range.from);
  params.emplace_back(range.to);
  // A table name cannot be a bound parameter, so it goes through checked_identifier before joining
  // the SQL text.
  const auto rows = database.query("SELECT DISTINCT store_id FROM " + store::checked_identifier(report.data_table) +
                                       " WHERE store_id IN (" + placeholders(store_ids.size()) +
                                       ") AND download_date BETWEEN ? AND ?",
                                   params);
  std::vector<std::string> found;
  // Looping over store_ids rather than the rows returns the stores in the caller's order, whatever
  // order the database gives.
  for (const auto& id : store_ids) {
    if (std::any_of(rows.begin(), rows.end(), [&](const store::DbRow& row) { return row.at(0).as_text() == id; })) {
      found.push_back(id);
    }
  }
  return found;
}

}  // namespace tabrix::reports
