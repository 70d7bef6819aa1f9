#pragma once
// Calendar days and local times as the report database stores them.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tabrix::store {

using CalendarDate = std::chrono::year_month_day;

// Strict YYYY-MM-DD of a real calendar day; empty otherwise.
std::optional<CalendarDate> parse_iso_date(std::string_view text);
std::string format_iso_date(const CalendarDate& date);
CalendarDate next_day(const CalendarDate& date);

// The epoch milliseconds of a local calendar day, 00:00:00.000 to 23:59:59.999 by the
// wall clock: a day with a daylight-saving change spans 23 or 25 hours.
struct DayRange {
  long long start_ms = 0;
  long long end_ms = 0;
};
DayRange local_day_range(const CalendarDate& date);

// The local calendar date of an instant, and its local "YYYY-MM-DD HH:MM:SS" (to the second).
CalendarDate local_date_of(long long epoch_ms);
std::string local_date_time_text(long long epoch_ms);

CalendarDate local_today();
// Local time now as YYYY-MM-DDTHH:MM:SS (whole seconds, no zone).
std::string local_iso_now();
// Local time now with a six-digit fraction of a second, dropped when it is zero.
std::string local_iso_now_micro();

}  // namespace tabrix::store
