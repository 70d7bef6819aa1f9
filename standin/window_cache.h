#pragma once
// What a view built for one window, kept for the next requests of the same window: a client
// pages through a day one request at a time, and each page would otherwise build the whole
// day again. An entry answers only a window of the same store and bounds over the same
// documents: the same generated days (an entry holds them, so they stay what they were), the
// same sales voided since, the same documents reached by "now", and the same view options.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "standin/ledger_store.h"

namespace tabrix::standin {

struct WindowKey {
  int store = 0;
  std::int64_t from_ms = 0, to_ms = 0;
  std::size_t documents = 0;  // inside the bounds and reached by "now"
  std::vector<std::shared_ptr<const StoreDay>> days;
  std::set<std::string> voided;
  int options = 0;

  bool operator==(const WindowKey&) const = default;
};

WindowKey window_key(const SalesWindow& window, int options);

template <typename Value>
class WindowCache {
 public:
  explicit WindowCache(std::size_t capacity = 8) : capacity_(capacity) {}

  // The value built for this window and options, building it (outside the lock) when none is kept.
  std::shared_ptr<const Value> get(const SalesWindow& window, int options, const std::function<Value()>& build) {
    WindowKey key = window_key(window, options);
    {
      std::lock_guard lock(mutex_);
      for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (!(it->first == key)) continue;
        entries_.splice(entries_.begin(), entries_, it);
        return entries_.front().second;
      }
    }
    auto value = std::make_shared<const Value>(build());
    std::lock_guard lock(mutex_);
    entries_.emplace_front(std::move(key), value);
    if (entries_.size() > capacity_) entries_.pop_back();
    return value;
  }

 private:
  std::size_t capacity_;
  std::mutex mutex_;
  std::list<std::pair<WindowKey, std::shared_ptr<const Value>>> entries_;  // most recently used first
};

}  // namespace tabrix::standin
