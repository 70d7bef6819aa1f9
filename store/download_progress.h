#pragma once
// What a download cycle tells its caller while it runs, and how the caller asks it to stop.
//
// ProgressCallback stays a function taking one status text (any lambda taking a
// std::string converts to it), and may also carry
//   - a counts observer: the store-days done and to check, the current store and day,
//     how many were fetched and how many came from the cache;
//   - a stop check, asked before every store-day.
// A screen or a command builds one with all three and passes it where the status text
// went; every report service forwards it to the cycle unchanged, so each report gets the
// progress bar and the stop without code of its own:
//
//   store::ProgressCallback progress(
//       [](const std::string& text) { ... },            // the status texts, unchanged
//       [](const store::DownloadProgress& now) { ... }, // the counts
//       [flag] { return flag->load(); });               // true: stop before the next store-day
//   service.ensure_daily_data(start, end, progress, store_list);
//
// Everything is called on the cycle's thread; keep the observers cheap (store the latest
// state and let the UI read it on a timer).
#include <chrono>
#include <concepts>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace tabrix::store {

struct DownloadProgress {
  std::size_t done = 0;     // store-days finished (fetched or found in the cache)
  std::size_t total = 0;    // store-days the cycle checks in this range
  std::size_t fetched = 0;  // of done: downloaded from the service
  std::size_t cached = 0;   // of done: already marked, skipped
  std::string store_name;   // the store-day in hand (or the last one when done == total)
  std::string date;         // YYYY-MM-DD
  bool operator==(const DownloadProgress&) const = default;
};

class ProgressCallback {
 public:
  using TextFunction = std::function<void(const std::string&)>;
  using CountsFunction = std::function<void(const DownloadProgress&)>;
  using StopCheck = std::function<bool()>;

  ProgressCallback() = default;
  // Any function taking one status text.
  template <typename Function>
    requires(std::invocable<Function&, const std::string&> &&
             !std::same_as<std::remove_cvref_t<Function>, ProgressCallback>)
  ProgressCallback(Function text) : text_(std::move(text)) {}  // NOLINT: converts like std::function
  ProgressCallback(TextFunction text, CountsFunction counts, StopCheck stop = {})
      : text_(std::move(text)), counts_(std::move(counts)), stop_(std::move(stop)) {}

  // The status text; nothing when no text function was given.
  void operator()(const std::string& text) const {
    if (text_) text_(text);
  }
  void counts(const DownloadProgress& progress) const {
    if (counts_) counts_(progress);
  }
  bool stop_requested() const { return stop_ && stop_(); }
  explicit operator bool() const { return text_ || counts_ || stop_; }

 private:
  TextFunction text_;
  CountsFunction counts_;
  StopCheck stop_;
};

// Time left when done of total store-days took elapsed, at the same pace; nothing before
// the first store-day is done.
std::optional<std::chrono::milliseconds> estimate_remaining(std::chrono::milliseconds elapsed, std::size_t done,
                                                            std::size_t total);
// "mm:ss", or "h:mm:ss" from one hour on.
std::string format_duration(std::chrono::milliseconds duration);
// "已停止下载：已完成 {done} / {total} 店日，其余 {total - done} 店日未下载。"
std::string stopped_text(const DownloadProgress& progress);

}  // namespace tabrix::store
