// "销售单明细" offscreen against the stand-in: the download fills memory once, pages come from it
// with running numbers and the total row over every line, filters (the category by name) query
// again, and the page export writes "序号" last.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/gui/background_job.h"
#include "app/gui/paged_document_frame.h"
#include "app/gui/paging_bar.h"
#include "app/gui/query_bar.h"
#include "app/gui/report_table.h"
#include "app/gui/scripted_dialogs.h"
#include "app/qt_test_app.h"
#include "order_standin_fixture.h"
#include "reports/orders/sales_detail_data_service.h"
#include "reports/orders/ui/sales_detail_frame.h"

namespace tabrix::reports::orders {
namespace {

void settle_detail_workers() {
  for (int round = 0; round < 3; ++round) gui::wait_for_background_jobs();
}

// Exports are GB18030 with CRLF line ends, so the bytes are read unchanged and decoded before
// splitting. Empty parts are skipped, which keeps the final line break from counting as another
// line.
std::vector<QString> csv_lines(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  QStringDecoder gb18030("GB18030");
  const QString text = gb18030(QByteArray::fromStdString(bytes));
  std::vector<QString> lines;
  for (const auto& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) lines.push_back(line);
  return lines;
}

class SalesDetailScreenTest : public testing::OrderStandinTest {
 protected:
  void SetUp() override {
    // Qt needs its application object before the first widget is created.
    gui::testing::qt_app();
    OrderStandinTest::SetUp();
    detail_ = std::make_unique<SalesDetailDataService>(*client_, *db_);
    detail_->set_today([] { return today(); });
    // The frame has no parent that would delete it, so TearDown has to.
    screen_ = new SalesDetailFrame(nullptr, *detail_, *client_);
    gui::testing::build_test_screen(*screen_, dialogs_);
  }
  void TearDown() override {
    // Running jobs may still use the screen or the service, so they are waited for first. Then the
    // screen goes before the service it refers to, and the service before the base fixture's
    // database.
    gui::wait_for_background_jobs();
    delete screen_;
    detail_.reset();
    OrderStandinTest::TearDown();
  }
  // The index counts from 0 within the shown page, including the total row. An index out of range
  // throws instead of reading past the end.
  const gui::TableRow& row(int index) const {
    return screen_->table()->report_model()->rows().at(static_cast<std::size_t>(index));
  }
  int shown_rows() const { return static_cast<int>(screen_->table()->report_model()->rows().size()); }
  // Gives -1 for a heading the table does not have.
  int column(const char* heading) const {
    return static_cast<int>(screen_->table()->report_model()->headings().indexOf(QString::fromUtf8(heading)));
  }

  gui::ScriptedDialogs dialogs_;
  std::unique_ptr<SalesDetailDataService> detail_;
  SalesDetailFrame* screen_ = nullptr;
};

TEST_F(SalesDetailScreenTest, PagesFromMemoryWithTheTotalOfEveryLineFiltersAndExportsAPage) {
  SalesDetailFrame& screen = *screen_;
  EXPECT_EQ(screen.menu_name(), QStringLiteral("销售单明细"));
  ASSERT_EQ(screen.table()->report_model()->headings().size(), 47);
  // Before a download there is nothing to filter, so the category box starts disabled.
  EXPECT_FALSE(screen.category_box()->isEnabled());
  screen.start_entry()->setText("2024-05-01");
  screen.end_entry()->setText("2024-05-02");
  screen.download();
  settle_detail_workers();
  ASSERT_TRUE(screen.category_box()->isEnabled());
  ASSERT_TRUE(screen.sales_no_entry()->isEnabled());

  std::vector<Json> raw;
  for (const auto& date : testing::days(1, 2)) {
    for (auto& r : standin_.sales_line_records(client_->auth().store_id, date)) raw.push_back(std::move(r));
  }
  ASSERT_GT(raw.size(), 101u);
  store::Decimal amount, qty;
  for (const auto& r : raw) {
    amount += store::_to_decimal(r.value("salesAmt", Json()));
    qty += store::_to_decimal(r.value("salesQty", Json()));
  }
  EXPECT_EQ(screen.status_line()->text(), QStringLiteral("2024-05-01 至 2024-05-02 共 %1 条记录").arg(raw.size()));
  // Every line is held in memory, not just the 50 of the shown page.
  ASSERT_EQ(screen.current_rows().size(), raw.size());

  // Page 3 of 50: rows 101.. numbered on, then the total over every line. No query is made.
  standin_.clear_requests();
  screen.paging_bar()->last_button()->click();
  const int pages = screen.total_pages();
  // Rounds up: 101 lines give (101 + 49) / 50 = 3 pages.
  EXPECT_EQ(pages, static_cast<int>((raw.size() + 49) / 50));
  screen.paging_bar()->first_button()->click();
  screen.paging_bar()->next_button()->click();
  screen.paging_bar()->next_button()->click();
  ASSERT_EQ(screen.current_page(), 3);
  EXPECT_EQ(row(0).cells.value(0), QStringLiteral("101"));
  // The total is an extra last row of the shown page, behind the numbered ones.
  const auto& total = row(shown_rows() - 1);
  ASSERT_TRUE(total.is_total);
  EXPECT_EQ(total.cells.value(0), QStringLiteral("合计"));
  EXPECT_EQ(total.cells.value(column("销售金额")).toStdString(), gui::two_places(amount));
  EXPECT_EQ(total.cells.value(column("销售数量")).toStdString(), gui::two_places(qty));
  // Columns that are not summed stay empty in the total row.
  EXPECT_EQ(total.cells.value(column("商品名称")), QString());
  EXPECT_TRUE(standin_.requests().empty());

  // Page 2 exported: 50 rows numbered 51..100 in the last column.
  screen.paging_bar()->previous_button()->click();
  const auto page_file = dir_ / "page.csv";
  // Answering No exports the shown page only, as the message with 第2页 confirms. Answer and path
  // are queued before export_csv, which asks for them.
  dialogs_.answers.push_back(gui::Answer::No);
  dialogs_.paths.push_back(QString::fromStdString(page_file.string()));
  screen.export_csv();
  EXPECT_EQ(dialogs_.last()->text, QStringLiteral("导出成功（第2页）。"));
  const auto lines = csv_lines(page_file);
  // One heading line and the 50 rows of the page. The total row is not written.
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral(",序号")));
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral(",51")));
  EXPECT_TRUE(lines[50].endsWith(QStringLiteral(",100")));

  // A category chosen by name shows the lines of all its codes, from page 1 of the new result.
  std::string category;
  for (const auto& r : raw) {
    if (testing::field(r, "cateCode").rfind("L", 0) == 0) category = testing::field(r, "cateName");
  }
  ASSERT_FALSE(category.empty());
  long long in_category = 0;
  for (const auto& r : raw) in_category += testing::field(r, "cateName") == category ? 1 : 0;
  const int index = screen.category_box()->findText(QString::fromStdString(category));
  // findText gives -1 if the box lacks the category, so this also shows that the download filled
  // the list.
  ASSERT_GE(index, 0);
  screen.category_box()->setCurrentIndex(index);
  screen.apply_filters();
  // The rows are read straight after apply_filters without waiting for jobs, so the new result has
  // to be in place when the call returns.
  EXPECT_EQ(static_cast<long long>(screen.current_rows().size()), in_category);
  // The page shown before is kept within the new page count.
  EXPECT_EQ(screen.current_page(), std::min<long long>(2, std::max<long long>(1, (in_category + 49) / 50)));
}

}  // namespace
}  // namespace tabrix::reports::orders
