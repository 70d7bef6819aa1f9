// The download progress piece: counts and times from a worker, the stop button, the status line.
#include <gtest/gtest.h>

#include <thread>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "app/gui/download_progress_panel.h"
#include "app/gui/query_bar.h"
#include "qt_test_app.h"

namespace tabrix::gui {
namespace {

using namespace std::chrono_literals;

struct PanelTest : ::testing::Test {
  PanelTest() { panel.set_clock([this] { return now; }); }
  QApplication& app = testing::qt_app();  // before any widget
  QWidget screen;
  StatusLine* status = new StatusLine(&screen, QStringLiteral("开始处理，请稍候..."));
  DownloadProgressPanel panel{&screen, status};
  std::chrono::steady_clock::time_point now{};
};

TEST_F(PanelTest, ShowsWhatTheWorkerReportedOnTheNextRefresh) {
  EXPECT_TRUE(panel.isHidden());
  const store::ProgressCallback progress = panel.start();
  EXPECT_FALSE(panel.isHidden());
  std::thread worker([&] {
    progress("检查 2024-05-03 - 甲店 (1/2)...");
    progress.counts({25, 100, 5, 20, "甲店", "2024-05-03"});
  });
  worker.join();
  EXPECT_EQ(status->text(), QStringLiteral("开始处理，请稍候..."));  // nothing until the UI reads it
  now += 10s;
  panel.refresh();
  EXPECT_EQ(panel.bar()->text(), QStringLiteral("已完成 25 / 100 店日"));
  EXPECT_EQ(panel.bar()->value(), 25);
  EXPECT_EQ(status->text(), QStringLiteral("检查 2024-05-03 - 甲店 (1/2)..."));
  EXPECT_EQ(panel.time_label()->text(), QStringLiteral("已用 00:10，预计剩余 00:30"));

  // After finish the status line belongs to the screen again, and a late refresh keeps it.
  panel.finish();
  EXPECT_TRUE(panel.isHidden());
  status->setText(QStringLiteral("2024-05 至 2024-05 共 3 个分类（含合计行）"));
  progress("late");
  panel.refresh();
  EXPECT_EQ(status->text(), QStringLiteral("2024-05 至 2024-05 共 3 个分类（含合计行）"));
}

TEST_F(PanelTest, StopButtonAsksTheRunningDownloadOnlyToStop) {
  const store::ProgressCallback first = panel.start();
  EXPECT_FALSE(first.stop_requested());
  EXPECT_EQ(panel.time_label()->text(), QString());
  panel.refresh();
  EXPECT_EQ(panel.time_label()->text(), QStringLiteral("已用 00:00，预计剩余 --:--"));
  panel.stop_button()->click();
  EXPECT_TRUE(first.stop_requested());
  panel.refresh();
  EXPECT_FALSE(panel.stop_button()->isEnabled());
  panel.finish();

  // The next download starts unstopped; the old callback stays stopped.
  const store::ProgressCallback second = panel.start();
  EXPECT_FALSE(second.stop_requested());
  EXPECT_TRUE(first.stop_requested());
  EXPECT_TRUE(panel.stop_button()->isEnabled());
  EXPECT_EQ(panel.stop_button()->text(), QStringLiteral("停止下载"));
}

TEST_F(PanelTest, CallbackOutlivesThePanel) {
  auto* owned = new DownloadProgressPanel(nullptr, nullptr);
  const store::ProgressCallback progress = owned->start();
  delete owned;
  progress("检查 2024-05-03 数据...");
  progress.counts({1, 2, 1, 0, "甲店", "2024-05-03"});
  EXPECT_FALSE(progress.stop_requested());
}

}  // namespace
}  // namespace tabrix::gui
