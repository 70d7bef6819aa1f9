/*
 * Converts between calendar dates, epoch milliseconds and fixed-width text, using the process's
 * local time zone through localtime_r and mktime. A date becomes an instant in
 * local_epoch_seconds; an instant becomes local fields in local_tm, which iso_seconds can then
 * write as text. Nothing is stored here, but results depend on the zone in force at the call.
 */
#include "store/local_time.h"

#include <cstdio>
#include <ctime>

namespace tabrix::store {
namespace {

std::tm local_tm(std::time_t seconds) {
  std::tm fields{};
  localtime_r(&seconds, &fields);
  return fields;
}

long long local_epoch_seconds(const CalendarDate& date, int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = static_cast<int>(date.year()) - 1900;
  fields.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  fields.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;  // let the zone decide whether that wall-clock time is summer time
  return static_cast<long long>(std::mktime(&fields));
}

std::string iso_seconds(const std::tm& fields) {
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", fields.tm_year + 1900, fields.tm_mon + 1,
                fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
  return text;
}

}  // namespace

std::optional<CalendarDate> parse_iso_date(std::string_view text) {
  // The length check has to come first: it keeps the fixed offsets used here and in the loop
  // inside the text.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8};
  const std::size_t lengths[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i) {
    for (std::size_t k = 0; k < lengths[i]; ++k) {
      const char c = text[starts[i] + k];
      if (c < '0' || c > '9') return std::nullopt;
      parts[i] = parts[i] * 10 + (c - '0');
    }
  }
  const CalendarDate date{std::chrono::year(parts[0]), std::chrono::month(static_cast<unsigned>(parts[1])),
                          std::chrono::day(static_cast<unsigned>(parts[2]))};
  // Digits alone do not make a date: 2023-02-29 is refused here, while 2024-02-29 passes.
  if (!date.ok()) return std::nullopt;
  return date;
}

std::string format_iso_date(const CalendarDate& date) {
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

CalendarDate next_day(const CalendarDate& date) {
  // Counting in sys_days carries over month and year ends, so 2024-12-31 becomes 2025-01-01.
  return CalendarDate{std::chrono::sys_days(date) + std::chrono::days(1)};
}

DayRange local_day_range(const CalendarDate& date) {
  // Each end is converted on its own, so each gets the offset valid at that moment; adding 24
  // hours to the start would miss the end on a clock-change day. The 999 makes the end inclusive
  // to the last millisecond.
  return DayRange{local_epoch_seconds(date, 0, 0, 0) * 1000, local_epoch_seconds(date, 23, 59, 59) * 1000 + 999};
}

CalendarDate local_date_of(long long epoch_ms) {
  // Division truncates toward zero, so instants before the epoch are shifted to round down: -1 ms
  // gives -1000 / 1000 = -1, the second before the epoch, not second 0.
  const std::tm fields = local_tm(static_cast<std::time_t>(epoch_ms >= 0 ? epoch_ms / 1000 : (epoch_ms - 999) / 1000));
  return CalendarDate{std::chrono::year(fields.tm_year + 1900), std::chrono::month(static_cast<unsigned>(fields.tm_mon + 1)),
                      std::chrono::day(static_cast<unsigned>(fields.tm_mday))};
}

std::string local_date_time_text(long long epoch_ms) {
  std::string text = iso_seconds(local_tm(static_cast<std::time_t>(epoch_ms >= 0 ? epoch_ms / 1000 : (epoch_ms - 999) / 1000)));
  // Index 10 is the T that follows a ten-character date.
  text[10] = ' ';
  return text;
}

CalendarDate local_today() { return local_date_of(static_cast<long long>(std::time(nullptr)) * 1000); }

std::string local_iso_now() { return iso_seconds(local_tm(std::time(nullptr))); }

std::string local_iso_now_micro() {
  const auto now = std::chrono::system_clock::now();
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  const auto seconds = static_cast<std::time_t>(micros / 1000000);
  const long long fraction = micros % 1000000;
  std::string text = iso_seconds(local_tm(seconds));
  if (fraction != 0) {
    char digits[32];
    // The zero padding keeps the place value: 1500 microseconds become .001500.
    std::snprintf(digits, sizeof digits, ".%06lld", fraction);
    text += digits;
  }
  return text;
}

}  // namespace tabrix::store
