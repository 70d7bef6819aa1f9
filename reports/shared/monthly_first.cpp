/*
 * Answers an aggregation from the monthly summary table when the range is exactly one calendar
 * month and every store has a summary there, and from the daily table otherwise.
 * aggregate_monthly_first makes the choice: whole_month_key tests the range,
 * monthly_summary_covers tests the stores, and the report's build callback supplies the statement
 * for the chosen table. An empty monthly answer also falls back to the daily rows. One database
 * lock is held from the first check to the last query.
 */
#include "reports/shared/monthly_first.h"

#include <charconv>
#include <set>

#include "common/json.h"
#include "common/log.h"

namespace tabrix::reports {

namespace {

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month indexes the table directly, so it must be 1 to 12; date_parts has checked that for its
// callers.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// Year, month and day of a "YYYY-MM-DD" text; nothing for any other text.
struct DateParts {
  int year = 0, month = 0, day = 0;
};
std::optional<DateParts> date_parts(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  DateParts parts;
  const auto read = [&](std::size_t at, std::size_t length, int& out) {
    const char* begin = text.data() + at;
    const auto result = std::from_chars(begin, begin + length, out);
    // from_chars stops at the first character that is not a digit and still reports success, so
    // the end pointer is compared too: "2a" fails here.
    return result.ec == std::errc() && result.ptr == begin + length;
  };
  if (!read(0, 4, parts.year) || !read(5, 2, parts.month) || !read(8, 2, parts.day)) return std::nullopt;
  // The day gets only a lower bound here; whole_month_key compares the end day with the real
  // length of the month.
  if (parts.month < 1 || parts.month > 12 || parts.day < 1) return std::nullopt;
  return parts;
}

std::vector<store::DbRow> run_logged(store::DatabaseManager& database, const std::string& operation,
                                     const std::string& source, const SourceQuery& query) {
  log_line("[SQL查询] " + operation + " (" + source + ")");
  log_line("[SQL] " + query.sql);
  log_line("[参数] " + describe_params(query.params));
  return database.query(query.sql, query.params);
}

}  // namespace

// 2024-02-01 to 2024-02-29 gives "2024-02"; ending on 2024-02-28 gives nothing, as 2024 is a leap
// year.
std::optional<std::string> whole_month_key(std::string_view start_date, std::string_view end_date) {
  const auto start = date_parts(start_date);
  const auto end = date_parts(end_date);
  if (!start || !end || start->day != 1 || start->year != end->year || start->month != end->month) return std::nullopt;
  if (end->day != days_in_month(end->year, end->month)) return std::nullopt;
  return std::string(start_date.substr(0, 7));
}

bool monthly_summary_covers(store::DatabaseManager& database, const std::string& monthly_table,
                            const std::string& month_key, const std::vector<std::string>& store_ids) {
  // The set drops repeated ids. COUNT(DISTINCT store_id) counts a store once, so for A, A, B the
  // result 2 must be compared with 2, not with the list's length of 3.
  const std::set<std::string> wanted(store_ids.begin(), store_ids.end());
  if (wanted.empty()) return false;
  std::vector<store::DbValue> params{month_key};
  for (const auto& id : wanted) params.emplace_back(id);
  const auto found = database.query_value("SELECT COUNT(DISTINCT store_id) FROM " +
                                              store::checked_identifier(monthly_table) +
                                              " WHERE month_key = ? AND store_id IN (" + placeholders(wanted.size()) + ")",
                                          params);
  return found.as_integer() == static_cast<long long>(wanted.size());
}

std::vector<store::DbRow> aggregate_monthly_first(store::DatabaseManager& database,
                                                  const MonthlyFirstAggregation& aggregation,
                                                  std::string_view start_date, std::string_view end_date) {
  auto hold = database.lock();  // the monthly check and both queries see one state of the file
  const std::string& operation = aggregation.operation;
  const auto month_key = whole_month_key(start_date, end_date);
  // This branch only logs; control then falls through to the daily query at the end.
  if (month_key && aggregation.filters_outside_summary_key) {
    log_line("[SQL查询] 筛选列不在月表键中，使用日表查询: " + *month_key);
  } else if (month_key) {
    log_line("[SQL查询] 检测到完整月份查询，优先查询月表: " + *month_key);
    if (monthly_summary_covers(database, aggregation.monthly_table, *month_key, aggregation.store_ids)) {
      auto rows = run_logged(database, operation, "月表", aggregation.build(true));
      log_line("[查询结果] 月表返回 " + std::to_string(rows.size()) + " 条记录");
      // Coverage shows only that each store has some row for the month. The report's own statement
      // can still find nothing, and then the daily table is asked.
      if (!rows.empty()) {
        log_line("[查询结果] 使用月表数据");
        log_line("[第一条记录示例] " + describe_row(rows.front()));
        return rows;
      }
      log_line("[查询结果] 月表无数据，回退到日表查询");
    } else {
      log_line("[查询结果] 月表未覆盖全部店铺，回退到日表查询");
    }
  }
  log_line("[SQL查询] 使用日表查询");
  auto rows = run_logged(database, operation, "日表", aggregation.build(false));
  log_line("[查询结果] 日表返回 " + std::to_string(rows.size()) + " 条记录");
  if (!rows.empty()) log_line("[第一条记录示例] " + describe_row(rows.front()));
  return rows;
}

std::string placeholders(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += i == 0 ? "?" : ", ?";
  return text;
}

}  // namespace tabrix::reports
