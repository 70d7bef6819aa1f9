/*
 * Turns the raw arguments of a tool call into values a query can use: store ids, a row limit and a
 * date range. Blanks around ids and dates are dropped, bad dates throw std::invalid_argument, and
 * limits outside the range are pulled into it instead of refused. check_date_range writes the
 * trimmed dates back into its arguments, so the caller goes on with those.
 */
#include "ai_bridge/tool_args.h"

#include <algorithm>
#include <stdexcept>

namespace tabrix::bridge {

namespace {
std::string_view trim_view(std::string_view text) {
  const char* blanks = " \t\r\n\f\v";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
}  // namespace

std::vector<std::string> split_store_ids(std::string_view text) {
  std::vector<std::string> ids;
  size_t begin = 0;
  while (begin <= text.size()) {
    size_t end = text.find_first_of(",;", begin);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = trim_view(text.substr(begin, end - begin));
    if (!part.empty()) ids.emplace_back(part);
    // After the last part this gives size + 1, which ends the loop. For "a;" one more pass sees an
    // empty part and drops it.
    begin = end + 1;
  }
  return ids;
}

int clamp_limit(long long requested, int max_rows) {
  // With max_rows 200, both 0 and 500 give 200, and -3 gives 1.
  long long wanted = requested == 0 ? max_rows : requested;
  return static_cast<int>(std::max(1LL, std::min<long long>(wanted, max_rows)));
}

std::string parse_iso_date(std::string_view text) {
  std::string_view date = trim_view(text);
  auto bad_format = [&] { return std::invalid_argument("Invalid isoformat string: '" + std::string(text) + "'"); };
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') throw bad_format();
  // number() subtracts '0' unchecked, so the digits are proved first.
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (date[i] < '0' || date[i] > '9') throw bad_format();
  }
  auto number = [&](size_t pos, size_t len) {
    int value = 0;
    for (size_t i = pos; i < pos + len; ++i) value = value * 10 + (date[i] - '0');
    return value;
  };
  int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  if (year < 1) throw std::invalid_argument("year " + std::to_string(year) + " is out of range");
  if (month < 1 || month > 12) throw std::invalid_argument("month must be in 1..12");
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // February has 29 days in 2024 and 2000, but 28 in 1900.
  int days = kDays[month - 1] + (month == 2 && is_leap(year) ? 1 : 0);
  if (day < 1 || day > days) throw std::invalid_argument("day is out of range for month");
  return std::string(date);
}

void check_date_range(std::string& start, std::string& end) {
  start = parse_iso_date(start);
  end = parse_iso_date(end);
  // Fixed-width ISO dates order like the calendar.
  if (start > end) throw std::invalid_argument("start 不能晚于 end");
}

}  // namespace tabrix::bridge
