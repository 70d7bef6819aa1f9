/*
 * Hands pages from the calling thread to one writer thread through a queue guarded by `mutex_`,
 * with `changed_` signalling every change of state. Written pages return through `spare_` for
 * reuse. A failed write stops the thread and leaves `error_` set, so later calls to hand_over and
 * finish throw it again.
 */
#include "reports/stock_export/background_page_writer.h"

#include <utility>

namespace tabrix::reports::stock_export {

namespace {
constexpr std::size_t kMostWaiting = 1;
}

BackgroundPageWriter::BackgroundPageWriter(Write write) : write_(std::move(write)), thread_([this] { run(); }) {}

BackgroundPageWriter::~BackgroundPageWriter() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so the writer cannot miss it between its check and its wait. A write
    // already under way still completes before the join returns.
    closing_ = true;
    waiting_.clear();
  }
  changed_.notify_all();
  thread_.join();
}

void BackgroundPageWriter::hand_over(StockRecords& records) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return error_ || waiting_.size() < kMostWaiting; });
  // Thrown before the move, so the caller's records are untouched.
  if (error_) std::rethrow_exception(error_);
  waiting_.push_back(std::move(records));
  if (spare_.empty()) {
    records = StockRecords();
  } else {
    records = std::move(spare_.back());
    spare_.pop_back();
  }
  lock.unlock();
  changed_.notify_all();
}

void BackgroundPageWriter::finish() {
  std::unique_lock lock(mutex_);
  // An empty queue is not enough: the last page leaves it before it is written, and `writing_`
  // covers that gap.
  changed_.wait(lock, [&] { return error_ || (waiting_.empty() && !writing_); });
  if (error_) std::rethrow_exception(error_);
}

void BackgroundPageWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return closing_ || !waiting_.empty(); });
    if (closing_) return;
    StockRecords page = std::move(waiting_.front());
    waiting_.pop_front();
    writing_ = true;
    // The write runs unlocked, so the caller can queue the next page meanwhile.
    lock.unlock();
    changed_.notify_all();  // room for the next page
    std::exception_ptr failure;
    try {
      write_(page);
    } catch (...) {
      failure = std::current_exception();
    }
    page.clear();
    lock.lock();
    writing_ = false;
    spare_.push_back(std::move(page));
    if (failure) {
      error_ = failure;
      waiting_.clear();
    }
    changed_.notify_all();
    if (failure) return;
  }
}

}  // namespace tabrix::reports::stock_export
