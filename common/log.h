#pragma once
#include <string_view>

namespace tabrix {
// Writes one diagnostic line to standard output and flushes it at once.
// Lines start with a bracketed tag such as "[下载完成]"; callers never pass secrets.
void log_line(std::string_view line);
}  // namespace tabrix
