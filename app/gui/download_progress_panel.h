#pragma once
// The progress piece of every screen that downloads: a bar "已完成 n / N 店日", the
// cycle's current text (on the screen's status line), elapsed time, an estimate of the
// time left, and "停止下载", which stops the cycle before its next store-day (finished
// store-days stay stored and marked).
//
// Adopting it (a few lines per screen):
//
//   progress_ = new DownloadProgressPanel(this, status_line_);   // under the status line
//   body()->addWidget(progress_);
//   ...on the UI thread, when the download starts:
//   const store::ProgressCallback progress = progress_->start();
//   run_in_background(this, [=](const UiPoster& post) {
//     try {
//       service.ensure_daily_data(start, end, progress, store_list);   // or force_redownload_data
//       ... query ...
//       post([=] { progress_->finish(); render(...); });
//     } catch (const store::DownloadCancelled& stopped) {
//       post([=] { progress_->finish(); status_->setText(DownloadProgressPanel::stopped_text(stopped)); });
//     } catch (...) { post([=] { progress_->finish(); ...the Part's failure texts... }); }
//   });
//
// The worker only stores the latest state (a mutex and a copy); a 100 ms timer on the UI
// thread shows it, so a fast cached range never floods the event queue. The callback stays
// valid after the screen is gone.
#include <chrono>
#include <functional>
#include <memory>

#include <QFrame>
#include <QString>

#include "store/download_cycle.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tabrix::gui {

class StatusLine;

class DownloadProgressPanel : public QFrame {
  Q_OBJECT
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // status_line: where the cycle's texts go (absent: the panel's own text label).
  DownloadProgressPanel(QWidget* parent, StatusLine* status_line);
  ~DownloadProgressPanel() override;

  // UI thread: shows the panel for a new download and returns the callback its worker passes
  // as the progress callback (texts, counts and the stop check).
  store::ProgressCallback start();
  // UI thread: the download ended (done, failed or stopped). Call it first in the posted
  // function that shows the outcome; from then on the status line is the screen's again.
  void finish();
  bool running() const { return running_; }
  // Any thread: the same as pressing "停止下载".
  void request_stop();

  // "已停止下载：已完成 n / N 店日，其余 m 店日未下载。"
  static QString stopped_text(const store::DownloadCancelled& stopped);

  // Reads the latest state into the widgets; the timer calls it.
  void refresh();
  void set_clock(Clock clock) { clock_ = std::move(clock); }

  QProgressBar* bar() const { return bar_; }
  QLabel* text_label() const { return text_; }
  QLabel* time_label() const { return time_; }
  QPushButton* stop_button() const { return stop_button_; }

 private:
  struct Shared;

  StatusLine* status_line_;
  QProgressBar* bar_;
  QLabel* text_;
  QLabel* time_;
  QPushButton* stop_button_;
  QTimer* timer_;
  Clock clock_ = [] { return std::chrono::steady_clock::now(); };
  std::shared_ptr<Shared> shared_;
  std::chrono::steady_clock::time_point started_;
  bool running_ = false;
};

}  // namespace tabrix::gui
