#pragma once
// Writes pages on a thread of their own, so that the next page's request goes out while the
// last pages are read and written. Pages are written in the order they were handed over, and
// only a few wait, so memory stays bounded however fast the pages arrive.
//
// The writer is woken once for a few pages rather than for every page: on a virtual machine
// each wake costs the fetching thread tens of microseconds, and the pages wait for a next answer
// that takes far longer than writing them.
//
// A page is any movable type with clear(); a written page's memory is handed back to be filled
// again.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tabrix::reports::stock_export {

template <typename Page>
class BackgroundPageWriter {
 public:
  using Write = std::function<void(Page&)>;

  static constexpr std::size_t kPagesPerWake = 4;
  static constexpr std::size_t kMostWaiting = kPagesPerWake + 1;

  explicit BackgroundPageWriter(Write write) : write_(std::move(write)), thread_([this] { run(); }) {}
  // Pages not written yet are dropped; the thread is joined.
  ~BackgroundPageWriter() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
      waiting_.clear();
    }
    changed_.notify_all();
    thread_.join();
  }
  BackgroundPageWriter(const BackgroundPageWriter&) = delete;
  BackgroundPageWriter& operator=(const BackgroundPageWriter&) = delete;

  // Takes the page and leaves `page` empty (holding the memory of a page written earlier, to be
  // filled again). Waits while the most pages are already waiting. Rethrows the error of an
  // earlier page's write: after a failed write nothing more is written.
  void hand_over(Page& page) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return error_ || waiting_.size() < kMostWaiting; });
    if (error_) std::rethrow_exception(error_);
    waiting_.push_back(std::move(page));
    if (spare_.empty()) {
      page = Page();
    } else {
      page = std::move(spare_.back());
      spare_.pop_back();
    }
    const bool wake = waiting_.size() >= kPagesPerWake || finishing_;
    lock.unlock();
    if (wake) changed_.notify_all();
  }

  // Waits until every page handed over is written; rethrows the error of a failed write.
  void finish() {
    std::unique_lock lock(mutex_);
    finishing_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return error_ || (waiting_.empty() && !writing_); });
    if (error_) std::rethrow_exception(error_);
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] {
        return closing_ || (!waiting_.empty() && (finishing_ || waiting_.size() >= kPagesPerWake));
      });
      if (closing_) return;
      // Once awake, every page that waits is written, those handed over meanwhile too.
      while (!waiting_.empty() && !closing_) {
        Page page = std::move(waiting_.front());
        waiting_.pop_front();
        writing_ = true;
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
          changed_.notify_all();
          return;
        }
      }
      changed_.notify_all();  // a finish may wait for the last page
    }
  }

  Write write_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Page> waiting_;
  std::vector<Page> spare_;  // written pages whose memory is handed back
  bool writing_ = false;
  bool finishing_ = false;
  bool closing_ = false;
  std::exception_ptr error_;
  std::thread thread_;  // last: it starts once everything above is set up
};

}  // namespace tabrix::reports::stock_export
