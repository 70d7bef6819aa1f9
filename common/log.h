#pragma once
#include <cstdio>
#include <string_view>

namespace tabrix {
// Writes one diagnostic line to standard output and flushes it at once.
// Lines start with a bracketed tag such as "[下载完成]"; callers never pass secrets.
void log_line(std::string_view line);
// Where the lines go: standard output unless a tool keeps that for its results (tabrix-cli
// printing a report sends them to standard error).
void set_log_output(std::FILE* stream);
}  // namespace tabrix
