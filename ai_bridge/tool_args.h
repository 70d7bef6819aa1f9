#pragma once
// Argument rules shared by the bridge's query tools.
#include <string>
#include <string_view>
#include <vector>

namespace tabrix::bridge {

// "a; b,c" -> {"a", "b", "c"}: ";" counts as ",", parts are trimmed, empty parts dropped.
std::vector<std::string> split_store_ids(std::string_view text);

// The requested row limit, or max_rows when none (0) was asked, kept within 1..max_rows.
int clamp_limit(long long requested, int max_rows);

// Reads a trimmed YYYY-MM-DD calendar date; throws std::invalid_argument with the reason otherwise.
std::string parse_iso_date(std::string_view text);

// Both dates checked; throws std::invalid_argument "start 不能晚于 end" when start > end.
void check_date_range(std::string& start, std::string& end);

}  // namespace tabrix::bridge
