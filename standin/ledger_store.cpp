/*
 * Generates store days on demand, keeps them, and hands them out as windows or replays them onto a
 * month's count to get the stock at an instant. One non-recursive mutex guards the caches, the big
 * days, the voided numbers and the clock, so a method must release it before calling another that
 * locks. Changing the big days drops the days affected and raises a version number, which keeps
 * stock worked out under the old dates from being cached.
 */
#include "standin/ledger_store.h"

#include <algorithm>
#include <chrono>

#include "standin/calendar.h"

namespace tabrix::standin {

// The days are in ascending order, so the last match is the latest day begun. The pointer belongs
// to the window's shared days and is valid only while they are held.
const StoreDay* SalesWindow::stock_day() const {
  const StoreDay* last = nullptr;
  for (const auto& day : days) {
    auto start = local_day_start_ms(day->date);
    if (start && *start <= now_ms) last = day.get();
  }
  return last;
}

std::optional<StockSnapshot> SalesWindow::closing_stock() const {
  const StoreDay* day = stock_day();
  if (!day || !ledger) return std::nullopt;
  const auto next_start = local_day_start_ms(next_date(day->date));
  // The last millisecond before the next midnight. For a finished day the minimum below picks
  // this, for a running day it picks now.
  const std::int64_t day_end = next_start ? *next_start - 1 : now_ms;
  return ledger->stock_at(store, std::min(day_end, now_ms));
}

LedgerStore::LedgerStore(std::uint64_t seed, MerchantShape shape) : merchant_(seed, shape) {}

StockSnapshot LedgerStore::stock_at(int store, std::int64_t instant_ms) {
  constexpr std::size_t kKept = 16;
  const auto key = std::make_pair(store, instant_ms);
  std::uint64_t version = 0;
  {
    std::lock_guard lock(mutex_);
    for (auto it = stock_cache_.begin(); it != stock_cache_.end(); ++it) {
      if (it->first != key) continue;
      // Moves the entry to the front without copying it, so the back of the list is the one unused
      // for longest.
      stock_cache_.splice(stock_cache_.begin(), stock_cache_, it);
      return *stock_cache_.front().second;
    }
    version = big_days_version_;
  }
  // Runs unlocked because compute_stock_at calls big_days() and day(), which take the mutex
  // themselves.
  auto stock = std::make_shared<const StockSnapshot>(compute_stock_at(store, instant_ms));
  std::lock_guard lock(mutex_);
  // If the big days changed during the computation, the result is still returned but not kept.
  if (version == big_days_version_) {
    stock_cache_.emplace_front(key, stock);
    if (stock_cache_.size() > kKept) stock_cache_.pop_back();
  }
  return *stock;
}

StockSnapshot LedgerStore::compute_stock_at(int store, std::int64_t instant_ms) {
  const std::string date = local_date_of(instant_ms);
  StockSnapshot stock;
  stock.month_first_date = date.substr(0, 8) + "01";
  const std::string month = date.substr(0, 7);
  int big_days_in_month = 0;
  // rfind at position 0 is a prefix test: "2024-03-17" counts for month "2024-03".
  for (const auto& big_day : big_days()) big_days_in_month += big_day.rfind(month, 0) == 0 ? 1 : 0;

  const auto& items = merchant_.items();
  const std::int64_t month_first_day = day_number(stock.month_first_date);
  stock.counted_milli.resize(items.size());
  for (size_t i = 0; i < items.size(); ++i)
    stock.counted_milli[i] = counted_stock_milli(merchant_, store, static_cast<int>(i), month_first_day, big_days_in_month);
  stock.qty_milli = stock.counted_milli;
  // Dates written YYYY-MM-DD compare as text in calendar order. On the last date the instant cuts
  // off later documents.
  for (std::string d = stock.month_first_date; d <= date; d = next_date(d))
    apply_stock_movements(*day(store, d), instant_ms, stock.qty_milli);
  // The open-price line is sold like an item, so the replay drives it below zero; it has no stock
  // and is put back to 0.
  for (size_t i = 0; i < items.size(); ++i)
    if (!is_stock_item(items[i])) stock.qty_milli[i] = 0;
  return stock;
}

// The lock is held while generating, so concurrent callers get the same day. Shared ownership lets
// a window keep its day after set_big_days erases it here.
std::shared_ptr<const StoreDay> LedgerStore::day(int store, const std::string& date) {
  std::lock_guard lock(mutex_);
  auto key = std::make_pair(store, date);
  auto found = cache_.find(key);
  if (found != cache_.end()) return found->second;
  auto start = local_day_start_ms(date).value_or(0);
  auto generated = std::make_shared<const StoreDay>(
      generate_store_day(merchant_, store, date, start, big_days_.count(date) > 0));
  cache_.emplace(key, generated);
  return generated;
}

SalesWindow LedgerStore::window(int store, std::int64_t from_ms, std::int64_t to_ms) {
  SalesWindow w;
  w.merchant = &merchant_;
  w.ledger = this;
  w.store = store;
  w.from_ms = from_ms;
  w.to_ms = to_ms;
  w.now_ms = now_ms();
  w.first_date = local_date_of(from_ms);
  const std::string last_date = local_date_of(to_ms);
  std::string date = w.first_date;
  // A longer span is cut to its first max_window_days days without an error.
  for (int n = 0; n < max_window_days && date <= last_date; ++n, date = next_date(date)) {
    w.days.push_back(day(store, date));
    // Locked only after day() has returned, since day() takes the same mutex.
    std::lock_guard lock(mutex_);
    if (auto found = voided_.find({store, date}); found != voided_.end())
      w.voided.insert(found->second.begin(), found->second.end());
  }
  return w;
}

bool LedgerStore::void_sale(int store, const std::string& date, const std::string& number) {
  const auto generated = day(store, date);
  const bool known = std::any_of(generated->sales.begin(), generated->sales.end(), [&](const SalesDocument& doc) {
    return doc.number == number && doc.kind == DocKind::Sale;
  });
  if (!known) return false;
  std::lock_guard lock(mutex_);
  // The generated day stays untouched; windows built from now on copy the number, and
  // for_each_sale shows the sale as a void. Voiding it twice changes nothing and still returns
  // true.
  voided_[{store, date}].insert(number);
  return true;
}

void LedgerStore::clear_voided_sales() {
  std::lock_guard lock(mutex_);
  voided_.clear();
}

void LedgerStore::set_big_days(std::set<std::string> dates) {
  std::lock_guard lock(mutex_);
  // Days already generated under the old rule are generated again.
  for (auto it = cache_.begin(); it != cache_.end();) {
    // Only dates whose big-day status flips are dropped; the others keep their generated day.
    const bool changed = big_days_.count(it->first.second) != dates.count(it->first.second);
    it = changed ? cache_.erase(it) : std::next(it);
  }
  if (dates != big_days_) {
    ++big_days_version_;
    stock_cache_.clear();
  }
  big_days_ = std::move(dates);
}

std::set<std::string> LedgerStore::big_days() const {
  std::lock_guard lock(mutex_);
  return big_days_;
}

void LedgerStore::set_clock(std::function<std::int64_t()> now_ms) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(now_ms);
}

std::int64_t LedgerStore::now_ms() const {
  std::function<std::int64_t()> clock;
  {
    std::lock_guard lock(mutex_);
    clock = clock_;
  }
  // Called outside the lock, so a clock that itself uses the store cannot deadlock.
  if (clock) return clock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace tabrix::standin
