// "销售单列表" offscreen against the stand-in: the download and query flows, every page closed by
// the same total row over all matching documents, the payment filter, the exports.
#include <QLineEdit>
#include <QPushButton>
#include <QStringDecoder>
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
#include "order_standin_fixture.h"
#include "reports/orders/sales_list_rows.h"
#include "reports/orders/ui/sales_list_frame.h"

namespace tabrix::reports::orders {
namespace {

using gui::ScriptedDialogs;

// Every worker, including those started by what earlier workers posted (a download followed
// by its query).
void settle_workers() {
  // One wait covers the jobs already running, but their results can start new ones, so the wait is
  // repeated. The number of rounds is a fixed bound: a screen flow with longer chains of jobs
  // needs more rounds here.
  for (int round = 0; round < 3; ++round) gui::wait_for_background_jobs();
}

// Binary mode keeps the CR LF, and the cut is made on the raw bytes before decoding. That works
// because no multi-byte GB 18030 character contains either of those byte values.
std::string first_line(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  QStringDecoder gb18030("GB18030");
  const QString text = gb18030(QByteArray::fromStdString(bytes.substr(0, bytes.find("\r\n"))));
  return text.toStdString();
}

class SalesListScreenTest : public testing::OrderStandinTest {
 protected:
  // Widgets need the Qt application object, so it comes first. The base set-up must precede the
  // screen because its constructor is given *list_ and *client_.
  void SetUp() override {
    gui::testing::qt_app();
    OrderStandinTest::SetUp();
    screen_ = new SalesListFrame(nullptr, *list_, *client_);
    gui::testing::build_test_screen(*screen_, dialogs_);
  }
  // The reverse of SetUp, after a wait so that no worker is still running when the screen it may
  // report to is deleted.
  void TearDown() override {
    gui::wait_for_background_jobs();
    delete screen_;
    OrderStandinTest::TearDown();
  }
  const gui::TableRow& row(int index) const {
    return screen_->table()->report_model()->rows().at(static_cast<std::size_t>(index));
  }
  int shown_rows() const { return static_cast<int>(screen_->table()->report_model()->rows().size()); }
  // Looks the column up by its heading, so the checks do not depend on column order.
  int column(const char* heading) const {
    return static_cast<int>(screen_->table()->report_model()->headings().indexOf(QString::fromUtf8(heading)));
  }

  ScriptedDialogs dialogs_;
  SalesListFrame* screen_ = nullptr;
};

TEST_F(SalesListScreenTest, EveryPageEndsWithTheTotalOverAllMatchingDocuments) {
  SalesListFrame& screen = *screen_;
  EXPECT_EQ(screen.menu_name(), QStringLiteral("销售单列表"));
  // The 45 headings of the export plus the running number, which the screen shows in column 0 and
  // the export puts last.
  ASSERT_EQ(screen.table()->report_model()->headings().size(), 46);
  // Filters stay disabled until a download has finished; the same check after the download expects
  // them enabled.
  EXPECT_FALSE(screen.filter_entry("pay_name")->isEnabled());
  screen.start_entry()->setText("2024-05-01");
  screen.end_entry()->setText("2024-05-02");
  screen.download();
  settle_workers();
  ASSERT_TRUE(screen.filter_entry("cust_no")->isEnabled());

  const auto raw = documents_of({client_->auth().store_id}, testing::days(1, 2));
  // More than 40 documents at 20 a page give at least three pages, so the loop meets a first, a
  // middle and a last page.
  ASSERT_GT(raw.size(), 40u);
  EXPECT_EQ(screen.status_line()->text(), QStringLiteral("2024-05-01 至 2024-05-02 共 %1 条记录").arg(raw.size()));
  store::Decimal sales, points;
  for (const auto& r : raw) {
    sales += store::_to_decimal(r.value("salesAmt", Json()));
    points += store::_to_decimal(r.value("ttlpointValue", Json()));
  }
  const int pages = screen.total_pages();
  ASSERT_GE(pages, 3);
  for (int page = 1; page <= pages; ++page) {
    // Page 1 is already shown after the download, so only later pages need a click.
    if (page > 1) {
      screen.paging_bar()->next_button()->click();
      settle_workers();
    }
    ASSERT_EQ(screen.current_page(), page);
    // The running number continues across pages: page 3 starts at (3 - 1) * 20 + 1 = 41.
    EXPECT_EQ(row(0).cells.value(0).toStdString(), std::to_string((page - 1) * 20 + 1));
    const auto& total = row(shown_rows() - 1);
    ASSERT_TRUE(total.is_total);
    EXPECT_EQ(total.cells.value(0), QStringLiteral("合计"));
    EXPECT_EQ(total.cells.value(column("销售总金额")).toStdString(), gui::two_places(sales));
    EXPECT_EQ(total.cells.value(column("积分")).toStdString(), gui::two_places(points));
    // A column that is not summed stays empty in the total row.
    EXPECT_EQ(total.cells.value(column("销售单号")), QString());
  }

  // The payment filter narrows the page and the total row alike; % and _ are literal.
  long long with_underscore = 0;
  store::Decimal filtered_sales;
  for (const auto& r : raw) {
    if (testing::payment_text(r).find('_') == std::string::npos) continue;
    ++with_underscore;
    filtered_sales += store::_to_decimal(r.value("salesAmt", Json()));
  }
  ASSERT_GT(with_underscore, 0);
  // In an SQL LIKE pattern a bare _ matches any one character, so an unescaped filter would count
  // far more than the with_underscore documents.
  screen.filter_entry("pay_name")->setText("_");
  QTest::keyClick(screen.filter_entry("pay_name"), Qt::Key_Return);
  settle_workers();
  // The screen stood on the last page; a new filter goes back to page 1, since the narrower result
  // may have fewer pages.
  EXPECT_EQ(screen.current_page(), 1);
  EXPECT_EQ(screen.total_records(), with_underscore);
  EXPECT_EQ(row(shown_rows() - 1).cells.value(column("销售总金额")).toStdString(), gui::two_places(filtered_sales));

  // Export of every matching document: the 45 headings then "序号".
  const auto all = dir_ / "all.csv";
  // Answer and path are queued before the export because the scripted dialogs take them from here.
  dialogs_.answers.push_back(gui::Answer::Yes);
  dialogs_.paths.push_back(QString::fromStdString(all.string()));
  screen.export_csv();
  settle_workers();
  // The payment filter is still set, so the export holds the filtered documents of all pages, not
  // the whole download.
  EXPECT_EQ(dialogs_.last()->text, QStringLiteral("导出成功！共导出 %1 条数据。").arg(with_underscore));
  std::string headings;
  for (const auto& heading : sales_list_headings()) headings += heading + ",";
  EXPECT_EQ(first_line(all), headings + "序号");

  // A sales number that matches nothing: no total row, one page.
  screen.filter_entry("pay_name")->clear();
  // The payment filter was emptied just before, so the empty result is due to the sales number
  // alone.
  screen.filter_entry("sales_no")->setText("NO-SUCH");
  QTest::keyClick(screen.filter_entry("sales_no"), Qt::Key_Return);
  settle_workers();
  EXPECT_EQ(screen.status_line()->text(), QStringLiteral("2024-05-01 至 2024-05-02 共 0 条记录"));
  // Zero records still count as one page.
  EXPECT_EQ(screen.paging_bar()->pages_label()->text(), QStringLiteral("页，共 1 页"));
  EXPECT_EQ(shown_rows(), 0);
}

}  // namespace
}  // namespace tabrix::reports::orders
