/*
 * Helpers for range queries: one recognises a date range covering exactly one calendar month, the
 * other writes the placeholders of an IN list. The month test splits both dates with date_parts
 * and then compares the end day with the month's length.
 */
#include "reports/shared/query_support.h"

#include <charconv>


namespace tabrix::reports {

namespace {

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, as it indexes the table; date_parts has checked that.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// Year, month and day of a "YYYY-MM-DD" text; nothing for any other text.
struct DateParts {
  int year = 0, month = 0, day = 0;
};
// The day's upper limit is not checked here, so "2024-04-31" still yields parts; whole_month_key
// turns it down by comparing with the exact month length.
std::optional<DateParts> date_parts(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  DateParts parts;
  const auto read = [&](std::size_t at, std::size_t length, int& out) {
    const char* begin = text.data() + at;
    const auto result = std::from_chars(begin, begin + length, out);
    // Requiring the whole field to be consumed rejects texts such as "1x", where from_chars would
    // stop after the 1 and still succeed.
    return result.ec == std::errc() && result.ptr == begin + length;
  };
  if (!read(0, 4, parts.year) || !read(5, 2, parts.month) || !read(8, 2, parts.day)) return std::nullopt;
  if (parts.month < 1 || parts.month > 12 || parts.day < 1) return std::nullopt;
  return parts;
}

}  // namespace

std::optional<std::string> whole_month_key(std::string_view start_date, std::string_view end_date) {
  const auto start = date_parts(start_date);
  const auto end = date_parts(end_date);
  if (!start || !end || start->day != 1 || start->year != end->year || start->month != end->month) return std::nullopt;
  // 2024-02-01 to 2024-02-29 gives "2024-02", while an end of 2024-02-28 gives nothing because
  // 2024 is a leap year.
  if (end->day != days_in_month(end->year, end->month)) return std::nullopt;
  return std::string(start_date.substr(0, 7));
}

std::string placeholders(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += i == 0 ? "?" : ", ?";
  return text;
}

}  // namespace tabrix::reports
