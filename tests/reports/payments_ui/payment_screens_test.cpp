// The two payment screens offscreen against the stand-in: date checks, the download and query
// flows, paging with running numbers and the total row, filters, groupings and the exports.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/gui/background_job.h"
#include "app/gui/paging_bar.h"
#include "app/gui/query_bar.h"
#include "app/gui/report_table.h"
#include "app/gui/scripted_dialogs.h"
#include "app/qt_test_app.h"
#include "payment_standin_fixture.h"
#include "reports/payments/ui/payment_flow_frame.h"
#include "reports/payments/ui/payment_statistics_frame.h"

namespace tabrix::reports::payments {
namespace {

using gui::ScriptedDialogs;

// Reads in binary so that the CRLF endings reach the search on every platform, and splits at
// "\r\n" alone: a bare "\n" stays inside its line. "a\r\nb\r\n" gives two lines, with no empty one
// after the final ending, and a last line without an ending is still returned.
std::vector<std::string> file_lines(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto end = bytes.find("\r\n", at);
    // Without a further "\r\n", end is npos and the length is far too large; substr cuts it to
    // what is left.
    lines.push_back(bytes.substr(at, end - at));
    at = end == std::string::npos ? bytes.size() : end + 2;
  }
  return lines;
}

// Every worker, including those started by what earlier workers posted (a download followed
// by its query).
void settle() {
  // The number of rounds is fixed, so a flow that chains more jobs than three waits cover would be
  // checked too early.
  for (int round = 0; round < 3; ++round) gui::wait_for_background_jobs();
}

// Each test builds the screen it needs through a helper, once: the pointer keeps the latest screen
// and TearDown deletes just that one.
class PaymentScreensTest : public testing::PaymentStandinTest {
 protected:
  void SetUp() override {
    // Qt needs its application object before the first widget is constructed, so this comes first.
    gui::testing::qt_app();
    PaymentStandinTest::SetUp();
  }
  void TearDown() override {
    // Jobs finish before the screens go, since a running one may still report to its screen. The
    // screens in turn go before the base fixture, whose services they were given by reference.
    // Deleting the screen a test never built is a no-op on nullptr.
    gui::wait_for_background_jobs();
    delete flow_screen_;
    delete statistics_screen_;
    PaymentStandinTest::TearDown();
  }
  PaymentFlowFrame& flow_screen() {
    flow_screen_ = new PaymentFlowFrame(nullptr, *flow_, *client_);
    gui::testing::build_test_screen(*flow_screen_, dialogs_);
    return *flow_screen_;
  }
  // Here flow may be null, unlike on the flow screen: the statistics screen then has nothing to
  // download with, which the last test relies on.
  PaymentStatisticsFrame& statistics_screen(PaymentFlowDataService* flow) {
    statistics_screen_ = new PaymentStatisticsFrame(nullptr, *statistics_, flow, *client_);
    gui::testing::build_test_screen(*statistics_screen_, dialogs_);
    return *statistics_screen_;
  }
  // The index counts from 0 within the rows now shown, not over all pages; at() throws for an
  // index outside them, negative ones included.
  static const gui::TableRow& row(const gui::ReportTableView* table, int index) {
    return table->report_model()->rows().at(static_cast<std::size_t>(index));
  }
  // Counts the total row too, so a full page of twenty lines gives 21.
  static int shown_rows(const gui::ReportTableView* table) {
    return static_cast<int>(table->report_model()->rows().size());
  }
  // Searches backwards because a success message follows the save dialog, so last() would return
  // that message instead. The result is null when no save dialog was shown.
  const ScriptedDialogs::Shown* last_save() const {
    for (auto it = dialogs_.shown.rbegin(); it != dialogs_.shown.rend(); ++it) {
      if (it->kind == ScriptedDialogs::Kind::SaveFile) return &*it;
    }
    return nullptr;
  }

  // Answers and paths must be queued before the action that asks for them; what was shown is read
  // back afterwards.
  ScriptedDialogs dialogs_;
  PaymentFlowFrame* flow_screen_ = nullptr;
  PaymentStatisticsFrame* statistics_screen_ = nullptr;
};

TEST_F(PaymentScreensTest, FlowScreenDownloadsPagesFiltersAndExports) {
  PaymentFlowFrame& screen = flow_screen();
  // A range ending tomorrow is refused before anything runs; export needs a query.
  screen.end_entry()->setText("2024-07-01");
  screen.download();
  EXPECT_EQ(dialogs_.last()->text, QStringLiteral("结束日期不能大于当前日期（2024-06-30）。"));
  screen.export_csv();
  EXPECT_EQ(dialogs_.last()->text, QStringLiteral("请先查询数据。"));
  // Waiting first gives the check below its meaning: a job started despite the refusal would have
  // sent its request by now.
  settle();
  EXPECT_TRUE(standin_.requests_to(standin::kPaymentFlowPath).empty());

  EXPECT_FALSE(screen.filter_entry("pay_name")->isEnabled());
  screen.start_entry()->setText("2024-05-01");
  screen.end_entry()->setText("2024-05-02");
  screen.download();
  settle();
  ASSERT_TRUE(screen.filter_entry("pay_name")->isEnabled());
  const std::string own = client_->auth().store_id;
  const auto lines = lines_of({own}, testing::days(1, 2));
  // More than 40 lines at twenty a page means at least three pages, so page 2 is full and its
  // first line exists.
  ASSERT_GT(lines.size(), 40u);
  EXPECT_EQ(screen.status_line()->text(), QStringLiteral("2024-05-01 至 2024-05-02 共 %1 条记录").arg(lines.size()));

  // Page 1: twenty lines numbered 1.., then the total row over every line.
  const auto* table = screen.table();
  ASSERT_EQ(shown_rows(table), 21);
  EXPECT_EQ(row(table, 0).cells.value(0), "1");
  const auto& total = row(table, 20);
  EXPECT_TRUE(total.is_total);
  EXPECT_EQ(total.cells.value(0), QStringLiteral("合计"));
  store::Decimal paid;
  for (const auto& line : lines) paid += store::_to_decimal(line.value("payAmt", Json()));
  EXPECT_EQ(total.cells.value(7).toStdString(), gui::two_places(paid));
  screen.paging_bar()->next_button()->click();
  settle();
  EXPECT_EQ(screen.current_page(), 2);
  // The running number continues over the pages: 20 lines on page 1, so page 2 starts at 21.
  EXPECT_EQ(row(table, 0).cells.value(0), "21");

  // A page number out of range: the warning with the page count, the entry back.
  const int pages = screen.total_pages();
  QLineEdit* entry = screen.paging_bar()->page_entry();
  entry->setText(QString::number(pages + 6));
  QTest::keyClick(entry, Qt::Key_Return);
  EXPECT_EQ(dialogs_.last()->text, QStringLiteral("页码必须在 1 到 %1 之间。").arg(pages));
  EXPECT_EQ(entry->text(), "2");

  // A payment filter with % in it: Enter goes back to page 1 with only those lines.
  long long stored_value = 0;
  // Counts by plain equality. If the screen's filter took % as a wildcard, any other name starting
  // with 会员储值 and ending in 卡 would be found as well and the counts would differ.
  for (const auto& line : lines) stored_value += testing::field(line, "payName") == "会员储值%卡" ? 1 : 0;
  ASSERT_GT(stored_value, 0);
  screen.filter_entry("pay_name")->setText(QStringLiteral("会员储值%卡"));
  QTest::keyClick(screen.filter_entry("pay_name"), Qt::Key_Return);
  settle();
  EXPECT_EQ(screen.current_page(), 1);
  EXPECT_EQ(screen.total_records(), stored_value);

  // Export all matching lines, numbered from 1.
  const auto all = dir_ / "all.csv";
  // The export asks a question before it asks for a path; Yes leads to the export of all matching
  // lines, as the title and file name below show.
  dialogs_.answers.push_back(gui::Answer::Yes);
  dialogs_.paths.push_back(QString::fromStdString(all.string()));
  screen.export_csv();
  settle();
  EXPECT_EQ(dialogs_.last()->text, QStringLiteral("导出成功！共导出 %1 条数据。").arg(stored_value));
  EXPECT_EQ(last_save()->title, QStringLiteral("导出CSV（全部数据）"));
  EXPECT_EQ(last_save()->text, QStringLiteral("维尔莫拉总店_收银流水_2024-05-01至2024-05-02_全部.csv"));
  const auto exported = file_lines(all);
  // One line more than the records, for the headings; exported[1] is therefore the first record.
  ASSERT_EQ(exported.size(), static_cast<std::size_t>(stored_value) + 1);
  EXPECT_EQ(exported[1].substr(0, 2), "1,");
  // The comma belongs to the comparison: with 12 records the last line must start with "12,",
  // which "120," would not satisfy.
  EXPECT_EQ(exported.back().substr(0, std::to_string(stored_value).size() + 1), std::to_string(stored_value) + ",");

  // A range with nothing stored: 0 records and 0 pages.
  screen.start_entry()->setText("2024-06-10");
  screen.end_entry()->setText("2024-06-10");
  QTest::keyClick(screen.start_entry(), Qt::Key_Return);
  settle();
  EXPECT_EQ(screen.status_line()->text(), QStringLiteral("2024-06-10 至 2024-06-10 共 0 条记录"));
  EXPECT_EQ(screen.paging_bar()->pages_label()->text(), QStringLiteral("页，共 0 页"));
  // An empty result has no total row either, otherwise one row would be shown.
  EXPECT_EQ(shown_rows(table), 0);
}

TEST_F(PaymentScreensTest, StatisticsScreenGroupsPagesAndExportsEveryRow) {
  PaymentStatisticsFrame& screen = statistics_screen(flow_.get());
  // An end date after today is refused like on the flow screen.
  screen.end_entry()->setText("2024-07-01");
  screen.download_and_refresh();
  EXPECT_EQ(dialogs_.last()->text, QStringLiteral("结束日期不能大于当前日期（2024-06-30）。"));

  screen.start_entry()->setText("2024-05-01");
  screen.end_entry()->setText("2024-05-03");
  screen.download_and_refresh();
  settle();
  const long long methods = screen.total_records();
  ASSERT_GT(methods, 2);
  EXPECT_EQ(screen.status_line()->text(), QStringLiteral("2024-05-01 至 2024-05-03 共 %1 条记录（含合计）").arg(methods));
  EXPECT_TRUE(row(screen.table(), shown_rows(screen.table()) - 1).is_total);

  // Another grouping rebuilds the columns and queries again.
  screen.grouping_box()->setCurrentText(QStringLiteral("按每日汇总统计"));
  settle();
  EXPECT_EQ(screen.table()->report_model()->headings(),
            (QStringList{"店铺名称", "日期", "支付笔数", "付款金额", "实付金额", "手续费"}));
  // One record for each of the three days. The total row is shown as a fourth row but not counted
  // here.
  EXPECT_EQ(screen.total_records(), 3);
  ASSERT_EQ(shown_rows(screen.table()), 4);
  EXPECT_EQ(row(screen.table(), 0).cells.value(1), "2024-05-01");

  const auto path = dir_ / "stats.csv";
  // Only a path is queued, as this export asks no question first. It also finishes before
  // export_csv() returns, so the file is read without settle().
  dialogs_.paths.push_back(QString::fromStdString(path.string()));
  screen.export_csv();
  EXPECT_EQ(dialogs_.last()->text, QStringLiteral("导出成功。"));
  EXPECT_EQ(last_save()->text, QStringLiteral("维尔莫拉总店_收银统计_按每日汇总统计_2024-05-01至2024-05-03.csv"));
  const auto exported = file_lines(path);
  ASSERT_EQ(exported.size(), 5u);  // headings, three days, the total row
}

TEST_F(PaymentScreensTest, StatisticsScreenWarnsWhenTheRangeIsNotDownloaded) {
  // With no flow service the missing days cannot be fetched, so the screen has to warn and leave
  // the table empty rather than show statistics for part of the range.
  PaymentStatisticsFrame& screen = statistics_screen(nullptr);
  screen.start_entry()->setText("2024-05-01");
  screen.end_entry()->setText("2024-05-03");
  screen.download_and_refresh();
  settle();
  EXPECT_EQ(dialogs_.last()->text, QStringLiteral("收银流水数据未下载完成，请稍后重试。"));
  EXPECT_EQ(screen.status_line()->text(), QStringLiteral("数据下载失败或未完成"));
  EXPECT_EQ(shown_rows(screen.table()), 0);
}

}  // namespace
}  // namespace tabrix::reports::payments
