#pragma once
// Syncs a file that is still being written to the disk on a thread of its own, so that the
// sync which completes the file waits only for what was written after the last one. On a
// virtual disk a sync makes the host write out everything of the file it still holds: for a
// file of a few hundred megabytes that is a tenth of a second at the end, unless it is paid
// along the way.
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tabrix::store {

class BackgroundFileSync {
 public:
  // `fd` must stay open until this is destroyed.
  explicit BackgroundFileSync(int fd);
  // Waits for a sync under way.
  ~BackgroundFileSync();
  BackgroundFileSync(const BackgroundFileSync&) = delete;
  BackgroundFileSync& operator=(const BackgroundFileSync&) = delete;

  // Starts a sync, or one more after the sync under way. A failed sync is not reported: the
  // sync that completes the file is the one that counts.
  void request();

 private:
  void run();

  int fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool requested_ = false;
  bool closing_ = false;
  std::thread thread_;  // last: it starts once everything above is set up
};

}  // namespace tabrix::store
