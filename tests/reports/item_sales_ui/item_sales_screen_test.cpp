// The item sales screen offscreen: range checks, the filters' enabling, paging with running
// numbers and the total row on every page, the page entry and the export of one page.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "store/export_compare.h"

#include "app/gui/background_job.h"
#include "app/gui/paging_bar.h"
#include "app/gui/query_bar.h"
#include "app/gui/report_table.h"
#include "app/gui/scripted_dialogs.h"
#include "app/qt_test_app.h"
#include "reports/item_sales/item_aggregate.h"
#include "reports/item_sales/item_sales_data_service.h"
#include "reports/item_sales/ui/item_sales_statistics_frame.h"
#include "item_standin_fixture.h"

namespace tabrix::reports::item_sales {
namespace {

using gui::ScriptedDialogs;

class ItemScreenTest : public testing::ItemStandinTest {
 protected:
  // The Qt application must exist before any widget is made, and the base set-up must run before
  // the screen because the screen is given the service and the client.
  void SetUp() override {
    gui::testing::qt_app();
    ItemStandinTest::SetUp();
    screen_ = new ItemSalesStatisticsFrame(nullptr, *service_, *client_);
    gui::testing::build_test_screen(*screen_, dialogs_);
  }
  // Background jobs are waited for first, since they may still use the screen. The screen goes
  // before the base tear-down, which ends the service and client it was built on.
  void TearDown() override {
    gui::wait_for_background_jobs();
    delete screen_;
    ItemStandinTest::TearDown();
  }
  // The month boxes count from 0, so May is index 4. The years are chosen by their text.
  void choose_months(const QString& start_year, int start_month, const QString& end_year, int end_month) {
    screen_->start_year_box()->setCurrentText(start_year);
    screen_->start_month_box()->setCurrentIndex(start_month - 1);
    screen_->end_year_box()->setCurrentText(end_year);
    screen_->end_month_box()->setCurrentIndex(end_month - 1);
  }
  // Reads the table's model, so nothing has to be painted. A row out of range throws, while a
  // missing column gives an empty text.
  QString cell(int row, int column) const {
    return screen_->table()->report_model()->rows().at(static_cast<std::size_t>(row)).cells.value(column);
  }
  int shown_rows() const { return static_cast<int>(screen_->table()->report_model()->rows().size()); }

  ScriptedDialogs dialogs_;
  ItemSalesStatisticsFrame* screen_ = nullptr;
};

TEST_F(ItemScreenTest, RangeChecksRefuseBeforeAnyWork) {
  // The screen takes June 2024 as the current month, so an end in July is refused. The second
  // range ends in April, before its start in May.
  choose_months("2024", 5, "2024", 7);
  screen_->download();
  ASSERT_NE(dialogs_.last(), nullptr);
  EXPECT_EQ(dialogs_.last()->text, QStringLiteral("结束月份不能大于当前月份（2024-06）。"));
  choose_months("2024", 5, "2024", 4);
  screen_->download();
  EXPECT_EQ(dialogs_.last()->text, QStringLiteral("开始月份不能晚于结束月份。"));
  // A job started in spite of the refusal would get to send its requests here, so that the check
  // below could see them.
  gui::wait_for_background_jobs();
  EXPECT_TRUE(standin_.requests_to(standin::kItemSummaryPath).empty());
  screen_->export_csv();
  EXPECT_EQ(dialogs_.last()->text, QStringLiteral("请先下载并刷新数据。"));
}

TEST_F(ItemScreenTest, DownloadPagesWithRunningNumbersAndExportsOnePage) {
  // The filters stay disabled until the chosen range has been downloaded.
  EXPECT_FALSE(screen_->item_code_entry()->isEnabled());
  choose_months("2024", 5, "2024", 5);
  screen_->download();
  gui::wait_for_background_jobs();
  ASSERT_TRUE(screen_->item_code_entry()->isEnabled());
  EXPECT_TRUE(screen_->vendor_box()->isEnabled());
  EXPECT_GT(screen_->vendor_box()->count(), 1);

  // The screen's rows include the total row, which is not an item.
  const int items = static_cast<int>(screen_->current_rows().size()) - 1;
  // More than 100 items make at least three pages, so page 2 is a full page in the middle.
  ASSERT_GT(items, 100);
  EXPECT_EQ(screen_->status_line()->text(), QStringLiteral("2024-05 至 2024-05 共 %1 个商品（含合计行）").arg(items));
  // A page shows 50 items and then the total row, which therefore has index 50.
  ASSERT_EQ(shown_rows(), 51);
  EXPECT_EQ(cell(0, 0), "1");
  EXPECT_EQ(cell(50, 1), QStringLiteral("总计"));
  EXPECT_TRUE(screen_->table()->report_model()->rows().back().is_total);
  // The screen orders items by code, unlike the service's order by amount. Compared as text, "10"
  // comes before "9".
  EXPECT_LE(cell(0, 2), cell(1, 2));  // item codes as text

  screen_->paging_bar()->next_button()->click();
  EXPECT_EQ(screen_->current_page(), 2);
  // Numbers run on across the pages: page 1 ends at 50, so page 2 starts at 51. The total row has
  // no number.
  EXPECT_EQ(cell(0, 0), "51");
  EXPECT_EQ(cell(shown_rows() - 1, 1), QStringLiteral("总计"));
  EXPECT_EQ(cell(shown_rows() - 1, 0), "");

  QLineEdit* entry = screen_->paging_bar()->page_entry();
  entry->setText("0");
  QTest::keyClick(entry, Qt::Key_Return);
  EXPECT_EQ(dialogs_.last()->text, QStringLiteral("页码必须在 1 到 %1 之间。").arg(screen_->total_pages()));
  // The number of dialogs is kept to show that a text which is no number opens none. The entry
  // just returns to the current page, while the 0 above was answered with a message.
  const auto boxes = dialogs_.shown.size();
  entry->setText("abc");
  QTest::keyClick(entry, Qt::Key_Return);
  EXPECT_EQ(dialogs_.shown.size(), boxes);
  EXPECT_EQ(entry->text(), "2");

  // "否": this page only, numbered as shown, then the total row.
  const auto path = dir_ / "page.csv";
  // The answer and the path are queued before the export, which takes them when it asks whether to
  // export all pages and where to save.
  dialogs_.answers.push_back(gui::Answer::No);
  dialogs_.paths.push_back(QString::fromStdString(path.string()));
  screen_->export_csv();
  EXPECT_EQ(dialogs_.last()->text, QStringLiteral("导出成功（第2页）。"));
  // Only the CSV export has asked for a file so far, so the first save dialog is its own. The
  // suggested name carries the store, both months and the page.
  const auto save = std::find_if(dialogs_.shown.begin(), dialogs_.shown.end(),
                                 [](const auto& shown) { return shown.kind == ScriptedDialogs::Kind::SaveFile; });
  ASSERT_NE(save, dialogs_.shown.end());
  EXPECT_EQ(save->text, QStringLiteral("维尔莫拉总店_商品销售统计_2024-05_2024-05_第2页.csv"));
  EXPECT_TRUE(std::filesystem::exists(path));

  // "导出Excel" of the same page: the workbook shows the CSV's cells, figures as numbers.
  const auto book = dir_ / "page.xlsx";
  dialogs_.answers.push_back(gui::Answer::No);
  dialogs_.paths.push_back(QString::fromStdString(book.string()));
  screen_->excel_button()->click();
  EXPECT_EQ(dialogs_.last()->text, QStringLiteral("导出成功（第2页）。"));
  EXPECT_GT(tabrix::testing::expect_workbook_shows_csv(book.string(), path.string()), 0);

  // One store-day losing its marker: the next refresh disables the filters.
  db_->execute("DELETE FROM item_sales_daily_downloads WHERE download_date = '2024-05-07'");
  screen_->decimal_places = 2;
  // The update runs the check of the range again. One missing marker among the 31 days of May is
  // enough to disable both filters.
  screen_->_on_decimal_places_updated();
  EXPECT_FALSE(screen_->item_code_entry()->isEnabled());
  EXPECT_FALSE(screen_->vendor_box()->isEnabled());
}

}  // namespace
}  // namespace tabrix::reports::item_sales
