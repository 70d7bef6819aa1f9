#pragma once
// The lazily generated, cached ledgers of every store and day, and the windows
// of documents that report endpoints summarise.
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "standin/ledger.h"
#include "standin/merchant.h"

namespace tabrix::standin {

// The documents of one store between two instants (both included), cut at "now":
// the service knows nothing of the future.
class LedgerStore;

struct SalesWindow {
  const Merchant* merchant = nullptr;
  LedgerStore* ledger = nullptr;
  int store = 0;
  std::string first_date;
  std::int64_t from_ms = 0, to_ms = 0, now_ms = 0;
  std::vector<std::shared_ptr<const StoreDay>> days;
  std::set<std::string> voided;  // numbers of sales voided after the fact (LedgerStore::void_sale)

  bool includes(std::int64_t time_ms) const { return time_ms >= from_ms && time_ms <= to_ms && time_ms <= now_ms; }
  // Every document of the window; a sale voided after the fact shows as a void without payments.
  template <typename F>
  void for_each_sale(F&& f) const {
    for (const auto& day : days)
      for (const auto& doc : day->sales) {
        if (!includes(doc.time_ms)) continue;
        if (voided.empty() || voided.count(doc.number) == 0) {
          f(doc);
          continue;
        }
        SalesDocument cancelled = doc;
        cancelled.kind = DocKind::Void;
        cancelled.payments.clear();
        f(static_cast<const SalesDocument&>(cancelled));
      }
  }
  // The window's last day that has begun.
  const StoreDay* stock_day() const;
  // Stock at the end of that day (at "now" while it runs); nothing when no day has begun.
  std::optional<StockSnapshot> closing_stock() const;
};

class LedgerStore {
 public:
  explicit LedgerStore(std::uint64_t seed, MerchantShape shape = {});

  const Merchant& merchant() const { return merchant_; }

  // The ledger of a store (index into merchant().stores()) and day; generated once.
  std::shared_ptr<const StoreDay> day(int store, const std::string& date);

  // The stock of a store at an instant: the month's count plus every document up to the instant.
  // The last few are kept: a stock answer is paged, and each page asks for the same instant.
  StockSnapshot stock_at(int store, std::int64_t instant_ms);

  // The documents between two instants; a window spans at most max_window_days days.
  static constexpr int max_window_days = 93;
  SalesWindow window(int store, std::int64_t from_ms, std::int64_t to_ms);

  // A sale of that store and day voided after it was rung up: from now on every view shows it
  // as a void (no takings, no payment lines). False when the day has no sale of that number.
  bool void_sale(int store, const std::string& date, const std::string& number);
  void clear_voided_sales();

  // Big days sell the long tail of the catalogue on every store (answers must page).
  void set_big_days(std::set<std::string> dates);
  std::set<std::string> big_days() const;

  // Epoch milliseconds of "now"; the real clock unless a test sets one.
  void set_clock(std::function<std::int64_t()> now_ms);
  std::int64_t now_ms() const;

 private:
  Merchant merchant_;
  mutable std::mutex mutex_;
  std::map<std::pair<int, std::string>, std::shared_ptr<const StoreDay>> cache_;
  std::set<std::string> big_days_;
  std::map<std::pair<int, std::string>, std::set<std::string>> voided_;  // (store, date) -> sale numbers
  std::function<std::int64_t()> clock_;
  // (store, instant) -> stock, most recently asked first; emptied when the big days change.
  std::list<std::pair<std::pair<int, std::int64_t>, std::shared_ptr<const StockSnapshot>>> stock_cache_;
  std::uint64_t big_days_version_ = 0;

  StockSnapshot compute_stock_at(int store, std::int64_t instant_ms);
};

}  // namespace tabrix::standin
