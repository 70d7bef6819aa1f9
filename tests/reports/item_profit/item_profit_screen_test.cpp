// The item profit screen offscreen: download then render with the total row on every page, the
// filters once the range is complete, the page kept across queries, and the export.
#include <QComboBox>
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
#include "item_profit_fixture.h"
#include "reports/item_profit/item_profit_rows.h"
#include "reports/item_profit/ui/profit_statistics_frame.h"
#include "reports/shared/item_rows.h"

namespace tabrix::reports::item_profit {
namespace {

using gui::ScriptedDialogs;

class ItemProfitScreenTest : public testing::ItemProfitStandinTest {
 protected:
  void SetUp() override {
    gui::testing::qt_app();
    ItemProfitStandinTest::SetUp();
    // The frame takes references to the service and client made by the base SetUp, so it is built
    // after that call and deleted before the base TearDown.
    screen_ = new ProfitStatisticsFrame(nullptr, *service_, *client_);
    gui::testing::build_test_screen(*screen_, dialogs_);
  }
  void TearDown() override {
    // A download may still be running when a test ends. Waiting here keeps a job from touching the
    // screen after the delete below.
    gui::wait_for_background_jobs();
    delete screen_;
    ItemProfitStandinTest::TearDown();
  }
  // Enters a date range and downloads it as a user would. The click starts background work, so the
  // wait is what lets the caller check the finished result on the next line.
  void run(const QString& start, const QString& end) {
    screen_->start_entry()->setText(start);
    screen_->end_entry()->setText(end);
    screen_->download_button()->click();
    gui::wait_for_background_jobs();
  }
  // Finds the column by its heading text, so tests don't depend on column order. A heading that is
  // not in the model gives index -1 and therefore an empty string, so an expected "" also needs
  // the heading spelled exactly.
  QString cell(int row, const char* heading) const {
    const auto& model = *screen_->table()->report_model();
    return model.rows().at(static_cast<std::size_t>(row)).cells.value(model.headings().indexOf(QString::fromUtf8(heading)));
  }
  int shown_rows() const { return static_cast<int>(screen_->table()->report_model()->rows().size()); }

  ScriptedDialogs dialogs_;
  ProfitStatisticsFrame* screen_ = nullptr;
};

TEST_F(ItemProfitScreenTest, DownloadRendersPagesWithTheTotalAndKeepsThePage) {
  EXPECT_EQ(screen_->menu_name(), QStringLiteral("商品毛利统计"));
  EXPECT_EQ(screen_->start_entry()->text(), "2024-06-01");
  // With nothing queried yet, export must stop at a message, and the filters stay disabled until a
  // range has been loaded.
  screen_->export_csv();
  EXPECT_EQ(dialogs_.last()->text, QStringLiteral("请先查询数据。"));
  EXPECT_FALSE(screen_->item_code_entry()->isEnabled());

  run("2024-05-01", "2024-05-03");
  const auto& rows = screen_->current_rows();
  // More than three rows means at least three items plus the total, enough for the order check
  // below to compare neighbours.
  ASSERT_GT(rows.size(), 3u);
  EXPECT_TRUE(is_item_total_row(rows.back()));
  // The total row is always last here, so the item count is one less than the row count. The
  // status line shows this smaller number.
  const auto data_rows = rows.size() - 1;
  EXPECT_EQ(screen_->status_line()->text(),
            QStringLiteral("2024-05-01 至 2024-05-03 共 %1 个商品（含合计行）").arg(data_rows));
  EXPECT_TRUE(screen_->item_code_entry()->isEnabled());
  EXPECT_TRUE(screen_->vendor_box()->isEnabled());
  // The vendor box needs an entry beyond its first one, because index 1 is selected further down.
  EXPECT_GT(screen_->vendor_box()->count(), 1);

  // Codes ascending as text; "序号" runs on across pages; the total row closes every page.
  for (std::size_t i = 1; i < data_rows; ++i) EXPECT_LE(rows[i - 1].get("商品条码"), rows[i].get("商品条码"));
  // With 20 items to a page, page 2 starts at item 20 + 1, hence the "21" expected below.
  screen_->paging_bar()->size_box()->setCurrentText("20");
  screen_->refresh_filters();
  ASSERT_GT(screen_->total_pages(), 1);
  screen_->paging_bar()->next_button()->click();
  EXPECT_EQ(screen_->current_page(), 2);
  EXPECT_EQ(cell(0, "序号"), "21");
  EXPECT_EQ(cell(shown_rows() - 1, "商品名称"), "总计");
  EXPECT_EQ(cell(shown_rows() - 1, "序号"), "");

  // A vendor choice narrows the rows and keeps the page (clamped into the new count).
  screen_->vendor_box()->setCurrentIndex(1);
  screen_->refresh_filters();
  // Writing the bound as i + 1 < size leaves out the closing total row, which belongs to no
  // vendor, and avoids unsigned wrap-around if the list were empty.
  for (std::size_t i = 0; i + 1 < screen_->current_rows().size(); ++i) {
    EXPECT_EQ(trimmed(screen_->current_rows()[i].get("供应商名称")), screen_->vendor_box()->currentText().toStdString());
  }
  EXPECT_LE(screen_->current_page(), screen_->total_pages());

  // Export of the shown page: numbered from the page's first row, then the total row.
  const auto path = dir_ / "page.csv";
  // Both answers must be queued before export_csv runs, since it asks while it is executing. No
  // leads to the export of the shown page only, and the path answers the file choice.
  dialogs_.answers.push_back(gui::Answer::No);
  dialogs_.paths.push_back(QString::fromStdString(path.string()));
  screen_->export_csv();
  EXPECT_EQ(dialogs_.last()->text, QStringLiteral("导出成功（第%1页）。").arg(screen_->current_page()));
  // Binary mode keeps the CR LF pairs as written, so they can be counted on every platform.
  std::ifstream in(path, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  std::size_t lines = 0;
  // Each search resumes two bytes on, past the pair just found, so every line end is counted once.
  for (std::size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++lines;
  // shown_rows() already includes the total row. A full page of 20 items gives 21 shown rows and
  // 22 lines with the headings.
  EXPECT_EQ(lines, static_cast<std::size_t>(shown_rows()) + 1);  // the headings, the page, the total row
}

TEST_F(ItemProfitScreenTest, AServiceFailureShowsTheQueryMessageAndKeepsTheRows) {
  run("2024-05-01", "2024-05-01");
  // A copy, not a reference, so the failed second run cannot change what it is compared with.
  const auto before = screen_->current_rows();
  standin_.add_fault(standin::kItemProfitPath, {.kind = standin::FaultKind::BusinessError, .times = -1, .code = 1,
                                                .msg = "服务暂停"});
  // Asks for a day the first run did not cover, so rows already stored for May 1 cannot answer it
  // and the fault is reached.
  run("2024-05-02", "2024-05-02");
  EXPECT_EQ(screen_->status_line()->text(), QStringLiteral("查询失败：服务暂停"));
  EXPECT_EQ(dialogs_.last()->text, QStringLiteral("查询失败：服务暂停"));
  EXPECT_EQ(screen_->current_rows().size(), before.size());
}

}  // namespace
}  // namespace tabrix::reports::item_profit
