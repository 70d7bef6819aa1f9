#pragma once
// Writes pages of stock records on a thread of its own, so that the next page's request goes
// out while the last page's lines are formatted and written. Pages are written in the order
// they were handed over; at most one waits besides the one being written, so memory stays
// bounded however fast the pages arrive.
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "reports/stock_export/stock_endpoint.h"

namespace tabrix::reports::stock_export {

class BackgroundPageWriter {
 public:
  using Write = std::function<void(const StockRecords&)>;

  explicit BackgroundPageWriter(Write write);
  // Pages not written yet are dropped; the thread is joined.
  ~BackgroundPageWriter();
  BackgroundPageWriter(const BackgroundPageWriter&) = delete;
  BackgroundPageWriter& operator=(const BackgroundPageWriter&) = delete;

  // Takes the page's records and leaves `records` empty (holding the memory of a page written
  // earlier, to be filled again). Waits while a page is already waiting. Rethrows the error of
  // an earlier page's write: after a failed write nothing more is written.
  void hand_over(StockRecords& records);
  // Waits until every page handed over is written; rethrows the error of a failed write.
  void finish();

 private:
  void run();

  Write write_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<StockRecords> waiting_;
  std::vector<StockRecords> spare_;  // written pages whose memory is handed back
  bool writing_ = false;
  bool closing_ = false;
  std::exception_ptr error_;
  std::thread thread_;  // last: it starts once everything above is set up
};

}  // namespace tabrix::reports::stock_export
