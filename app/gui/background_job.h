#pragma once
// Running a job off the user-interface thread.
//
//   run_in_background(this, [=](const UiPoster& post) {
//     auto rows = service.get_aggregated_data(...);        // worker thread
//     post([this, rows] { model_->set_rows(rows); });       // runs on the UI thread,
//   });                                                     // only while `this` lives
//
// Workers never touch widgets: everything they produce goes through the
// poster, which drops it once the receiver (usually the screen) is destroyed.
// The job itself is not stopped when its screen goes; jobs that can stop early
// take a CancelFlag and check it between steps. There is no nested event loop.
#include <atomic>
#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>

class QThreadPool;

namespace tabrix::gui {

class UiPoster {
 public:
  explicit UiPoster(QObject* receiver) : receiver_(receiver) {}
  // Queues fn on the UI thread; it runs only if the receiver still exists then.
  void operator()(std::function<void()> fn) const;

 private:
  QPointer<QObject> receiver_;
};

// Shared stop request for a long job; copies share one flag.
class CancelFlag {
 public:
  void cancel() { flag_->store(true); }
  bool cancelled() const { return flag_->load(); }

 private:
  std::shared_ptr<std::atomic_bool> flag_ = std::make_shared<std::atomic_bool>(false);
};

// The pool every worker runs on (large enough that a long download never holds
// back a login or a store-list load).
QThreadPool& background_pool();

// Starts job on the pool with a poster aimed at receiver. An exception that
// escapes the job is logged and dropped: jobs report their own failures.
void run_in_background(QObject* receiver, std::function<void(const UiPoster&)> job);

// Tests: waits until every queued job has finished, then delivers what they posted.
void wait_for_background_jobs();

}  // namespace tabrix::gui
