/*
 * Runs fdatasync on a worker thread: request and the destructor set flags under the mutex and wake
 * run, which does the syncing.
 */
#include "store/background_file_sync.h"

#include <unistd.h>

namespace tabrix::store {

BackgroundFileSync::BackgroundFileSync(int fd) : fd_(fd), thread_([this] { run(); }) {}

BackgroundFileSync::~BackgroundFileSync() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BackgroundFileSync::request() {
  {
    std::lock_guard lock(mutex_);
    requested_ = true;
  }
  changed_.notify_all();
}

void BackgroundFileSync::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return closing_ || requested_; });
    // Closing wins over a request not yet started.
    if (closing_) return;
    // Cleared before the sync, so requests arriving during it lead to one more round, however many
    // they are.
    requested_ = false;
    lock.unlock();
    (void)::fdatasync(fd_);
    lock.lock();
  }
}

}  // namespace tabrix::store
