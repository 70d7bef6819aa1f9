#pragma once
// Local calendar days and their epoch-millisecond windows, as the client computes them.
#include <cstdint>
#include <optional>
#include <string>

namespace tabrix::standin {

// Epoch milliseconds of local 00:00:00.000 of a YYYY-MM-DD day; nothing for a malformed text.
std::optional<std::int64_t> local_day_start_ms(const std::string& date);
// The local YYYY-MM-DD day holding the instant.
std::string local_date_of(std::int64_t epoch_ms);
// The local "YYYY-MM-DD HH:MM:SS" of the instant, as the service writes times.
std::string local_datetime_of(std::int64_t epoch_ms);
// The day after (calendar arithmetic, independent of the time zone).
std::string next_date(const std::string& date);
// Days since 1970-01-01 of a YYYY-MM-DD text, for seeding.
std::int64_t day_number(const std::string& date);

}  // namespace tabrix::standin
