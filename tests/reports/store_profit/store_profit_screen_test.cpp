// The store profit screen offscreen: the date checks, download then query, paging by the
// local read with the range's total line on every page, and the export of the shown page.
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "app/gui/background_job.h"
#include "app/gui/paging_bar.h"
#include "app/gui/query_bar.h"
#include "app/gui/report_table.h"
#include "app/gui/scripted_dialogs.h"
#include "app/qt_test_app.h"
#include "reports/store_profit/ui/store_profit_statistics_frame.h"
#include "store/csv_writer.h"
#include "store_profit_fixture.h"

namespace tabrix::reports::store_profit {
namespace {

using gui::ScriptedDialogs;

class StoreProfitScreenTest : public testing::StoreProfitStandinTest {
 protected:
  void SetUp() override {
    gui::testing::qt_app();
    // The base class makes the service and the client that the screen is built on, so it has to
    // run first.
    StoreProfitStandinTest::SetUp();
    screen_ = new StoreProfitStatisticsFrame(nullptr, *service_, *client_);
    gui::testing::build_test_screen(*screen_, dialogs_);
  }
  void TearDown() override {
    // The order matters: jobs may still report to the screen, and the screen uses the service that
    // the base class takes down.
    settle();
    delete screen_;
    StoreProfitStandinTest::TearDown();
  }
  // Downloads end by starting a query: let both workers finish.
  void settle() {
    // One wait is not enough, as a finished download starts a query; the extra round does no harm
    // when nothing is running.
    for (int i = 0; i < 3; ++i) gui::wait_for_background_jobs();
  }
  void set_range(const QString& start, const QString& end) {
    screen_->start_entry()->setText(start);
    screen_->end_entry()->setText(end);
  }
  QString cell(int row, int column) const {
    // The total line counts as a row here and is the last one, so on a page with five stores it is
    // row 5.
    return screen_->table()->report_model()->rows().at(static_cast<std::size_t>(row)).cells.value(column);
  }
  int shown_rows() const { return static_cast<int>(screen_->table()->report_model()->rows().size()); }

  ScriptedDialogs dialogs_;
  StoreProfitStatisticsFrame* screen_ = nullptr;
};

TEST_F(StoreProfitScreenTest, DateChecksRefuseBeforeAnyWork) {
  // The starting range runs from the first of the month to the current day, which is 2024-06-30 in
  // this fixture.
  EXPECT_EQ(screen_->start_entry()->text(), "2024-06-01");
  EXPECT_EQ(screen_->end_entry()->text(), "2024-06-30");
  // The three ranges fail for a month without its leading zero, a start after the end, and an end
  // one day past the current day.
  const std::vector<std::pair<std::pair<QString, QString>, QString>> cases = {
      {{"2024-5-01", "2024-05-02"}, QStringLiteral("请选择有效的日期格式（yyyy-mm-dd）。")},
      {{"2024-05-03", "2024-05-02"}, QStringLiteral("开始日期不能晚于结束日期。")},
      {{"2024-06-01", "2024-07-01"}, QStringLiteral("结束日期不能大于当前日期（2024-06-30）。")},
  };
  for (const auto& [range, message] : cases) {
    set_range(range.first, range.second);
    screen_->download_button()->click();
    ASSERT_NE(dialogs_.last(), nullptr);
    EXPECT_EQ(dialogs_.last()->text, message);
    screen_->query_button()->click();
    EXPECT_EQ(dialogs_.last()->text, message);
  }
  // Waits first, so that a job started by mistake would have sent its request before the check.
  settle();
  EXPECT_TRUE(standin_.requests_to(standin::kStoreProfitPath).empty());

  // Leaving an entry that holds no date puts today into it; an empty entry is left alone.
  screen_->start_entry()->setText("2024-13-01");
  // The event is sent by hand, because offscreen the entry does not lose focus by itself.
  QFocusEvent leave(QEvent::FocusOut);
  QCoreApplication::sendEvent(screen_->start_entry(), &leave);
  EXPECT_EQ(dialogs_.last()->text, QStringLiteral("日期格式不正确，请使用 yyyy-mm-dd 格式。"));
  EXPECT_EQ(screen_->start_entry()->text(), "2024-06-30");
  // Comparing the number of boxes shows that the empty entry raised none; the text of the last box
  // could not tell.
  const auto boxes = dialogs_.shown.size();
  screen_->end_entry()->clear();
  QCoreApplication::sendEvent(screen_->end_entry(), &leave);
  EXPECT_EQ(dialogs_.shown.size(), boxes);

  screen_->export_csv();
  EXPECT_EQ(dialogs_.last()->text, QStringLiteral("没有数据可导出，请先查询数据。"));
}

TEST_F(StoreProfitScreenTest, DownloadQueriesPagesAndExportsTheShownPage) {
  set_range("2024-05-01", "2024-05-03");
  screen_->download_button()->click();
  settle();
  ASSERT_TRUE(screen_->current_data());
  // The total counts stores, not days or the total line: three days of one store give one record
  // and two rows.
  EXPECT_EQ(screen_->current_data()->total, 1);
  EXPECT_EQ(screen_->status_line()->text(), QStringLiteral("2024-05-01 至 2024-05-03 共 1 条记录"));
  ASSERT_EQ(shown_rows(), 2);
  EXPECT_EQ(cell(1, 0), QStringLiteral("合计"));
  // With a single store, its sales and the total must be equal.
  EXPECT_EQ(cell(0, 1), cell(1, 1));

  // Twenty-four more stores stored earlier (another login on this machine): a head store
  // without a selection sees them all, twenty per page, the range's totals on every page.
  for (int n = 0; n < 24; ++n) {
    // Sales run from 0 to 23 and profit is sales less a cost of 1, so 外店0 has no sales and a
    // profit of -1.
    service_->tables().upsert_store_profit_records(
        "X" + std::to_string(n), "外店" + std::to_string(n), "2024-05-02",
        {{{"storeName", "外店"}, {"salesAmt", n == 0 ? 0 : n}, {"costAmt", 1}, {"profitAmt", n - 1}}});
  }
  screen_->query_button()->click();
  settle();
  // 24 added stores and the downloaded one make 25, so the first page has 20 stores plus the total
  // line.
  EXPECT_EQ(screen_->current_data()->total, 25);
  ASSERT_EQ(shown_rows(), 21);
  EXPECT_TRUE(screen_->table()->report_model()->rows().back().is_total);
  // Kept to compare with the second page, where a total over that page alone would differ.
  const QString total_sales = cell(20, 1);
  EXPECT_EQ(screen_->paging_bar()->pages_label()->text(), QStringLiteral("页，共 2 页"));

  screen_->paging_bar()->last_button()->click();
  settle();
  EXPECT_EQ(screen_->paging_bar()->current_page(), 2);
  // 25 - 20 = 5 stores are left, plus the total line.
  ASSERT_EQ(shown_rows(), 6);
  EXPECT_EQ(cell(5, 1), total_sales);
  EXPECT_EQ(cell(4, 0), QStringLiteral("外店0"));  // least sales last
  // With no sales there is nothing to divide by, and the cell shows 0.0%; the total line leaves
  // this column empty.
  EXPECT_EQ(cell(4, 5), QStringLiteral("0.0%"));
  EXPECT_EQ(cell(5, 5), "");

  const auto path = dir_ / "out.csv";
  // The path is queued before the export asks where to save.
  dialogs_.paths.push_back(QString::fromStdString(path.string()));
  screen_->export_csv();
  // The save box is not the last one shown, as the success box follows it, so it is searched for
  // by kind.
  const auto save = std::find_if(dialogs_.shown.begin(), dialogs_.shown.end(),
                                 [](const auto& shown) { return shown.kind == ScriptedDialogs::Kind::SaveFile; });
  ASSERT_NE(save, dialogs_.shown.end());
  EXPECT_EQ(save->text, QStringLiteral("店铺毛利统计_2024-05-01_2024-05-03.csv"));
  EXPECT_EQ(dialogs_.last()->title, QStringLiteral("成功"));
  EXPECT_EQ(dialogs_.last()->text, QStringLiteral("数据已导出到：") + QString::fromStdString(path.string()));
  std::ifstream written(path, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(written), {});
  // Only the shown page is written: 1 + 5 + 1 = 7 lines, not all 25 stores.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 7);  // headings, five store lines, the total line
}

TEST_F(StoreProfitScreenTest, RedownloadAsksFirstAndAFailureReachesTheUser) {
  set_range("2024-05-01", "2024-05-01");
  screen_->redownload_button()->click();  // the box answers No
  settle();
  EXPECT_EQ(dialogs_.last()->title, QStringLiteral("确认重新下载"));
  EXPECT_TRUE(standin_.requests_to(standin::kStoreProfitPath).empty());

  // No condition is set on the fault, so it applies to any store and day asked for.
  standin_.add_fault(standin::kStoreProfitPath, {.kind = standin::FaultKind::BusinessError, .code = 1, .msg = "维护中"});
  // One Yes is queued for the next question; with nothing queued the box answered No above.
  dialogs_.answers.push_back(gui::Answer::Yes);
  screen_->redownload_button()->click();
  settle();
  EXPECT_EQ(dialogs_.last()->title, QStringLiteral("错误"));
  // The range is a single day, so the message counts one failed day and names it.
  EXPECT_TRUE(dialogs_.last()->text.startsWith(QStringLiteral("重新下载失败：1 天下载失败（2024-05-01）")))
      << dialogs_.last()->text.toStdString();
  // The failure also stays in the status line once the box is closed.
  EXPECT_EQ(screen_->status_line()->text(), dialogs_.last()->text);
}

}  // namespace
}  // namespace tabrix::reports::store_profit
