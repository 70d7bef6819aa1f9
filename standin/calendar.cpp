/*
 * Converts between YYYY-MM-DD texts, epoch milliseconds and day counts. Two kinds of arithmetic
 * are kept apart: the local_* functions go through the C library and depend on the process's time
 * zone, while day_number and next_date use pure calendar arithmetic and do not. Texts coming in
 * pass through parse_date first.
 */
#include "standin/calendar.h"

#include <cstdio>
#include <ctime>

namespace tabrix::standin {

namespace {
bool parse_date(const std::string& date, int& y, int& m, int& d) {
  // Pins the shape before sscanf, which on its own would also accept a short text such as
  // 2024-1-5.
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
  if (std::sscanf(date.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3) return false;
  return m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

// Howard Hinnant's days-from-civil.
std::int64_t days_from_civil(int y, int m, int d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the year's end. For 2024-01-01 this gives year 2023, day 306 of that year and, in the
  // end, 19723.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = static_cast<unsigned>((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1);
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of days_from_civil: 19723 gives year 23 of its 400-year era, day 306, and so 2024-01-01.
std::string civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
  return text;
}
}  // namespace

std::optional<std::int64_t> local_day_start_ms(const std::string& date) {
  int y = 0, m = 0, d = 0;
  if (!parse_date(date, y, m, d)) return std::nullopt;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  // Negative lets mktime work out whether daylight saving applies on that day; a fixed 0 or 1
  // could shift midnight by an hour.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<std::int64_t>(t) * 1000;
}

std::string local_date_of(std::int64_t epoch_ms) {
  // Rounds down before the epoch too: -1 ms becomes second -1, where plain division would give 0
  // and so the wrong side of midnight.
  std::time_t t = static_cast<std::time_t>(epoch_ms >= 0 ? epoch_ms / 1000 : (epoch_ms - 999) / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return text;
}

std::string local_datetime_of(std::int64_t epoch_ms) {
  std::time_t t = static_cast<std::time_t>(epoch_ms >= 0 ? epoch_ms / 1000 : (epoch_ms - 999) / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

std::int64_t day_number(const std::string& date) {
  int y = 0, m = 0, d = 0;
  // A malformed text counts as day 0, the same as 1970-01-01, so next_date answers 1970-01-02 for
  // it.
  if (!parse_date(date, y, m, d)) return 0;
  return days_from_civil(y, m, d);
}

std::string next_date(const std::string& date) { return civil_from_days(day_number(date) + 1); }

}  // namespace tabrix::standin
