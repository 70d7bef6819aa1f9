/*
 * Pure helpers that turn a run's counts and elapsed time into a time-left estimate, a clock text
 * and a stop message; they share no state and need no call order.
 */
#include "store/download_progress.h"

#include <algorithm>
#include <cstdio>

namespace tabrix::store {

std::optional<std::chrono::milliseconds> estimate_remaining(std::chrono::milliseconds elapsed, std::size_t done,
                                                            std::size_t total) {
  // Zero would divide by zero, and done above total would wrap the unsigned subtraction. With 3 of
  // 12 done in 6000 ms, 6000 * 9 / 3 gives 18000 ms.
  if (done == 0 || done > total) return std::nullopt;
  const auto left = static_cast<long double>(total - done);
  return std::chrono::milliseconds(
      static_cast<long long>(static_cast<long double>(elapsed.count()) * left / static_cast<long double>(done)));
}

std::string format_duration(std::chrono::milliseconds duration) {
  // Part seconds are cut off, so 59999 ms shows as 00:59.
  const long long seconds = std::max<long long>(0, duration.count() / 1000);
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%02lld:%02lld", seconds / 60, seconds % 60);
  }
  return text;
}

std::string stopped_text(const DownloadProgress& progress) {
  const std::size_t left = progress.total > progress.done ? progress.total - progress.done : 0;
  return "已停止下载：已完成 " + std::to_string(progress.done) + " / " + std::to_string(progress.total) +
         " 店日，其余 " + std::to_string(left) + " 店日未下载。";
}

}  // namespace tabrix::store
