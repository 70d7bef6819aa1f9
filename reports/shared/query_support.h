#pragma once
// What the reports' range queries share: the whole-month test, the placeholders of an IN list
// and the log forms of bound parameters and rows.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/database_manager.h"

namespace tabrix::reports {

// "YYYY-MM" when start is the 1st and end the last day of the same month, else nothing.
std::optional<std::string> whole_month_key(std::string_view start_date, std::string_view end_date);

// "?, ?, ?" for n bound values of an IN list (n >= 1).
std::string placeholders(std::size_t count);

// Log forms of bound parameters and of one result row.
using store::describe_params;
using store::describe_row;

}  // namespace tabrix::reports
