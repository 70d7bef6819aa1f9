#include "app/gui/background_job.h"

#include <exception>
#include <string>

#include <QCoreApplication>
#include <QThreadPool>

#include "common/log.h"

namespace tabrix::gui {

void UiPoster::operator()(std::function<void()> fn) const {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  // Posted to the application object (it outlives every screen); the guard is
  // read on the UI thread, where screens are destroyed, so there is no race.
  QMetaObject::invokeMethod(
      app,
      [receiver = receiver_, fn = std::move(fn)] {
        if (receiver) fn();
      },
      Qt::QueuedConnection);
}

QThreadPool& background_pool() {
  static QThreadPool* pool = [] {
    auto* created = new QThreadPool;
    created->setMaxThreadCount(16);
    return created;
  }();
  return *pool;
}

void run_in_background(QObject* receiver, std::function<void(const UiPoster&)> job) {
  UiPoster poster(receiver);
  background_pool().start([poster, job = std::move(job)] {
    try {
      job(poster);
    } catch (const std::exception& error) {
      log_line(std::string("[后台任务异常] ") + error.what());
    } catch (...) {
      log_line("[后台任务异常] unknown error");
    }
  });
}

void wait_for_background_jobs() {
  background_pool().waitForDone();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

}  // namespace tabrix::gui
