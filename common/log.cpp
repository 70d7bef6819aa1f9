/*
 * Writes each diagnostic line whole to one switchable stream, under a mutex shared with the
 * switch.
 */
#include "common/log.h"

#include <cstdio>
#include <mutex>

namespace tabrix {
namespace {
std::mutex log_mutex;
std::FILE* log_stream = nullptr;  // standard output until set
}  // namespace

void log_line(std::string_view line) {
  std::lock_guard lock(log_mutex);
  std::FILE* stream = log_stream ? log_stream : stdout;
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

void set_log_output(std::FILE* stream) {
  std::lock_guard lock(log_mutex);
  // Null restores standard output; the old stream is not closed here, and the new one must stay
  // open while in use.
  log_stream = stream;
}
}  // namespace tabrix
