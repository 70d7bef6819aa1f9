/*
 * Carries progress from a download worker to the widgets without letting the worker touch them.
 * start() makes a fresh shared state and hands out callbacks that write to it; a timer on the UI
 * thread calls refresh(), which copies the state under the mutex and draws it. The stop request
 * travels the other way as an atomic flag that the worker polls. finish() draws the state one last
 * time, stops the timer and hides the panel.
 */
#include "app/gui/download_progress_panel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "app/gui/query_bar.h"
#include "app/gui/styles.h"

namespace tabrix::gui {

namespace {
constexpr int kRefreshMilliseconds = 100;
// Shorter than the refresh interval, so each redraw still finds fairly recent counts.
constexpr auto kCountsInterval = std::chrono::milliseconds(20);
const QString kStopText = QStringLiteral("停止下载");
}  // namespace

// What the worker writes and the UI thread reads; one per download.
struct DownloadProgressPanel::Shared {
  std::mutex mutex;
  std::string text;
  bool text_changed = false;
  store::DownloadProgress counts;
  std::atomic_bool stop{false};
  // Worker side only: when the counts were last handed over. A cached range reports
  // thousands of store-days a second; the bar redraws ten times a second at most.
  std::chrono::steady_clock::time_point counts_published{};
};

DownloadProgressPanel::DownloadProgressPanel(QWidget* parent, StatusLine* status_line)
    : QFrame(parent),
      status_line_(status_line),
      bar_(new QProgressBar(this)),
      text_(new QLabel(this)),
      time_(new QLabel(this)),
      stop_button_(new QPushButton(kStopText, this)),
      timer_(new QTimer(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  bar_->setMinimumWidth(260);
  bar_->setTextVisible(true);
  layout->addWidget(bar_, 1);
  // With a status line the cycle's texts go there, and the panel's own label stays hidden.
  text_->setVisible(status_line_ == nullptr);
  layout->addWidget(text_, 1);
  time_->setFont(ui_font(8));
  layout->addWidget(time_);
  set_style_class(stop_button_, style::SecondaryAction);
  layout->addWidget(stop_button_);
  connect(stop_button_, &QPushButton::clicked, this, [this] { request_stop(); });
  timer_->setInterval(kRefreshMilliseconds);
  connect(timer_, &QTimer::timeout, this, [this] { refresh(); });
  setVisible(false);
}

DownloadProgressPanel::~DownloadProgressPanel() = default;

store::ProgressCallback DownloadProgressPanel::start() {
  // A new state for each download: a late report or an old stop flag from the previous one cannot
  // reach this one. The store is atomic because request_stop() may load the pointer from another
  // thread.
  std::atomic_store(&shared_, std::make_shared<Shared>());
  started_ = clock_();
  running_ = true;
  stop_button_->setEnabled(true);
  stop_button_->setText(kStopText);
  // A range of 0 to 0 would make Qt show a busy animation, so the empty bar starts as 0 of 1.
  bar_->setRange(0, 1);
  bar_->setValue(0);
  bar_->setFormat(QStringLiteral("已完成 0 / 0 店日"));
  time_->clear();
  text_->clear();
  setVisible(true);
  timer_->start();
  // The callbacks capture this copy and not the panel, which may be gone while the worker still
  // runs.
  std::shared_ptr<Shared> shared = shared_;
  return store::ProgressCallback(
      [shared](const std::string& text) {
        std::lock_guard guard(shared->mutex);
        shared->text = text;
        shared->text_changed = true;
      },
      [shared](const store::DownloadProgress& counts) {
        const auto now = std::chrono::steady_clock::now();
        // The first and last counts skip the throttle. With reports every 5 ms after one at 0 ms,
        // those at 5, 10 and 15 are dropped and the one at 20 passes; without this test a final
        // 100 of 100 could be dropped too, leaving the bar short.
        const bool first_or_last = counts.done == 0 || counts.done >= counts.total;
        if (!first_or_last && now - shared->counts_published < kCountsInterval) return;
        shared->counts_published = now;
        std::lock_guard guard(shared->mutex);
        shared->counts = counts;
      },
      [shared] { return shared->stop.load(); });
}

void DownloadProgressPanel::request_stop() {
  if (auto shared = std::atomic_load(&shared_)) shared->stop = true;
}

void DownloadProgressPanel::refresh() {
  // Nothing to show before the first start().
  if (!shared_) return;
  std::string text;
  bool text_changed = false;
  store::DownloadProgress counts;
  {
    std::lock_guard guard(shared_->mutex);
    counts = shared_->counts;
    text_changed = shared_->text_changed;
    // The text is copied only when new, and the flag is cleared under the same lock, so a text
    // written in between is not lost.
    if (text_changed) text = shared_->text;
    shared_->text_changed = false;
  }
  const int total = static_cast<int>(counts.total);
  bar_->setRange(0, std::max(total, 1));
  bar_->setValue(static_cast<int>(counts.done));
  bar_->setFormat(QStringLiteral("已完成 %1 / %2 店日").arg(counts.done).arg(counts.total));
  // finish() clears running_ before its last refresh, so a pending worker text is taken but not
  // shown over the screen's own message.
  if (text_changed && running_) {
    const QString shown = QString::fromStdString(text);
    if (status_line_ != nullptr) {
      status_line_->setText(shown);
    } else {
      text_->setText(shown);
    }
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock_() - started_);
  // Without an estimate the label shows dashes in place of a time.
  const auto left = store::estimate_remaining(elapsed, counts.done, counts.total);
  time_->setText(QStringLiteral("已用 %1，预计剩余 %2")
                     .arg(QString::fromStdString(store::format_duration(elapsed)),
                          left ? QString::fromStdString(store::format_duration(*left)) : QStringLiteral("--:--")));
  // The flag may be set from any thread, so the button changes here, on the UI thread, at the next
  // tick. It stays disabled until start() enables it again.
  if (shared_->stop && running_) {
    stop_button_->setEnabled(false);
    stop_button_->setText(QStringLiteral("正在停止..."));
  }
}

void DownloadProgressPanel::finish() {
  // A second call, or one without a start(), does nothing.
  if (!running_) return;
  // The screen shows the outcome next: from here on the status line is its own.
  running_ = false;
  refresh();
  timer_->stop();
  setVisible(false);
}

QString DownloadProgressPanel::stopped_text(const store::DownloadCancelled& stopped) {
  return QString::fromStdString(store::stopped_text(stopped.progress()));
}

}  // namespace tabrix::gui

#include "moc_download_progress_panel.cpp"  // meta-object code built here, not in a unit that parses Qt again
