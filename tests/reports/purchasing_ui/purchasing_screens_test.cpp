// The vendor purchase and item flow screens offscreen against the stand-in: input checks, the
// download-then-query flow, paging with the total row on every page, filters, decimal places,
// export, and the reconciliation from the screen.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/gui/background_job.h"
#include "app/gui/paging_bar.h"
#include "app/gui/query_bar.h"
#include "app/gui/report_table.h"
#include "app/gui/scripted_dialogs.h"
#include "app/qt_test_app.h"
#include "purchasing_fixture.h"
#include "reports/item_flow/ui/item_flow_statistics_frame.h"
#include "reports/vendor_purchase/ui/vendor_purchase_statistics_frame.h"
#include "store/csv_writer.h"

namespace tabrix::reports {
namespace {

using gui::ScriptedDialogs;

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Workers may start further workers (a download, then its query): wait until all are done.
void settle() {
  for (int round = 0; round < 4; ++round) gui::wait_for_background_jobs();
}

template <typename Screen>
struct ScreenFixture {
  ScriptedDialogs dialogs;
  Screen* screen = nullptr;
  ~ScreenFixture() {
    settle();
    delete screen;
  }
  QString cell(int row, int column) const {
    return screen->table()->report_model()->rows().at(static_cast<std::size_t>(row)).cells.value(column);
  }
  int rows() const { return static_cast<int>(screen->table()->report_model()->rows().size()); }
  void range(const QString& start, const QString& end) {
    screen->start_entry()->setText(start);
    screen->end_entry()->setText(end);
  }
};

class PurchasingScreensTest : public testing::PurchasingStandinTest {
 protected:
  void SetUp() override {
    gui::testing::qt_app();
    PurchasingStandinTest::SetUp();
  }
  template <typename Screen, typename Service>
  void open(ScreenFixture<Screen>& fixture, Service& service) {
    fixture.screen = new Screen(nullptr, service, *client_);
    fixture.screen->set_dialogs(&fixture.dialogs);
    fixture.screen->set_today([] { return QDate(2024, 6, 30); });
    fixture.screen->build();
  }
};

TEST_F(PurchasingScreensTest, VendorScreenDownloadsQueriesFiltersAndExports) {
  ScreenFixture<vendor_purchase::VendorPurchaseStatisticsFrame> f;
  open(f, *purchase_);
  EXPECT_EQ(f.screen->start_entry()->text(), "2024-06-01");
  EXPECT_EQ(f.screen->end_entry()->text(), "2024-06-30");

  // Refused before any work.
  f.range("2024-05-01", "2024-07-01");
  f.screen->download();
  EXPECT_EQ(f.dialogs.last()->text, QStringLiteral("结束日期不能大于当前日期（2024-06-30）。"));
  f.range("2024-05-02", "2024-05-01");
  f.screen->query();
  EXPECT_EQ(f.dialogs.last()->text, QStringLiteral("开始日期不能晚于结束日期。"));
  f.range("2024-5-1", "2024-05-01");
  f.screen->redownload();  // the question comes first: unanswered means No
  EXPECT_EQ(f.dialogs.last()->kind, ScriptedDialogs::Kind::YesNo);
  f.screen->query();
  EXPECT_EQ(f.dialogs.last()->text, QStringLiteral("请选择有效的日期格式（yyyy-mm-dd）。"));
  f.screen->export_csv();
  EXPECT_EQ(f.dialogs.last()->text, QStringLiteral("没有数据可导出，请先查询数据。"));
  settle();
  EXPECT_TRUE(standin_.requests_to(standin::kVendorPurchasePath).empty());

  // Download, then page 1 of the whole month with its total row.
  f.range("2024-05-01", "2024-05-31");
  EXPECT_FALSE(f.screen->vendor_box()->isEnabled());
  f.screen->download();
  settle();
  const Json& data = f.screen->current_data();
  const int total = data["total"].get<int>();
  ASSERT_GT(total, 3);
  EXPECT_EQ(f.screen->status_line()->text(), QStringLiteral("2024-05-01 至 2024-05-31 共 %1 条（按出入库时间）").arg(total));
  ASSERT_EQ(f.rows(), total + 1);
  EXPECT_EQ(f.cell(0, 0), "1");
  EXPECT_EQ(f.cell(total, 1), QStringLiteral("合计"));
  EXPECT_TRUE(f.screen->table()->report_model()->rows().back().is_total);
  const QString cost = f.cell(0, 6);
  EXPECT_EQ(cost.section('.', 1).size(), 3) << cost.toStdString();  // three places by default
  ASSERT_TRUE(f.screen->vendor_box()->isEnabled());
  ASSERT_EQ(f.screen->vendor_box()->count(), total + 1);  // the empty choice first

  // Fewer places re-render the kept page without a query.
  const auto requests = standin_.requests().size();
  f.screen->decimal_places = 0;
  f.screen->_on_decimal_places_updated();
  EXPECT_EQ(f.cell(0, 6).indexOf('.'), -1);
  EXPECT_EQ(standin_.requests().size(), requests);

  // One vendor.
  const QString vendor = f.cell(0, 2);
  f.screen->vendor_box()->setCurrentText(vendor);
  emit f.screen->vendor_box()->activated(f.screen->vendor_box()->currentIndex());
  settle();
  ASSERT_EQ(f.rows(), 2);
  EXPECT_EQ(f.cell(0, 2), vendor);

  // Export: every row of the last query with the current filter, numbered, then the total.
  const auto path = dir_ / "vendors.csv";
  f.dialogs.paths.push_back(QString::fromStdString(path.string()));
  f.screen->export_csv();
  EXPECT_EQ(f.dialogs.last()->title, QStringLiteral("成功"));
  const auto save = std::find_if(f.dialogs.shown.begin(), f.dialogs.shown.end(),
                                 [](const auto& shown) { return shown.kind == ScriptedDialogs::Kind::SaveFile; });
  EXPECT_EQ(save->text, QStringLiteral("供应商进货汇总_2024-05-01_2024-05-31.csv"));
  const std::string bytes = read_bytes(path);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 3);
}

TEST_F(PurchasingScreensTest, ItemFlowScreenPagesByOrderTypeAndReconciles) {
  ScreenFixture<item_flow::ItemFlowStatisticsFrame> f;
  open(f, *flow_);
  f.range("2024-05-01", "2024-05-31");
  f.screen->download();
  settle();
  const int total = f.screen->current_data()["total"].get<int>();
  ASSERT_GT(total, 20);
  EXPECT_EQ(f.screen->status_line()->text(),
            QStringLiteral("2024-05-01 至 2024-05-31 [门店进退货单] 共 %1 条（出入库时间）").arg(total));
  ASSERT_EQ(f.rows(), 21);
  EXPECT_EQ(f.cell(20, 1), QStringLiteral("合计"));
  EXPECT_TRUE(f.cell(20, 15).endsWith('%'));
  EXPECT_EQ(f.cell(20, 10), "");  // no average price in the total row
  f.screen->paging_bar()->next_button()->click();
  settle();
  EXPECT_EQ(f.cell(0, 0), "21");
  EXPECT_EQ(f.cell(f.rows() - 1, 1), QStringLiteral("合计"));
  EXPECT_TRUE(f.screen->item_entry()->isEnabled());

  // Another order type is only used by the next query; its label and rows follow.
  f.screen->order_type_box()->setCurrentText(QStringLiteral("供应商退货"));
  f.screen->query();
  settle();
  EXPECT_TRUE(f.screen->status_line()->text().contains(QStringLiteral("[供应商退货]")));
  EXPECT_FALSE(f.screen->item_entry()->isEnabled());  // that type is not downloaded yet

  // "普通出库单" cannot be reconciled: a warning, no save dialog.
  f.screen->order_type_box()->setCurrentText(QStringLiteral("普通出库单"));
  f.screen->reconcile();
  EXPECT_EQ(f.dialogs.last()->kind, ScriptedDialogs::Kind::Warning);
  EXPECT_TRUE(f.dialogs.last()->text.startsWith(QStringLiteral("普通出库单不在供应商进货汇总范围内，无法对账。\n")));

  // Everything agrees: no file, even though a name was chosen.
  purchase_->ensure_daily_data("2024-05-01", "2024-05-31");
  f.screen->order_type_box()->setCurrentText(QStringLiteral("门店进退货单"));
  const auto clean = dir_ / "clean.csv";
  f.dialogs.paths.push_back(QString::fromStdString(clean.string()));
  f.screen->reconcile();
  settle();
  EXPECT_FALSE(std::filesystem::exists(clean));
  EXPECT_EQ(f.dialogs.last()->title, QStringLiteral("对账完成"));
  EXPECT_TRUE(f.screen->status_line()->text().endsWith(QStringLiteral("天，数量和金额均一致。")));

  // A vendor name that could not be part of a file name is made safe in the proposal.
  f.screen->vendor_box()->addItem(QStringLiteral("A/B:C"));
  f.screen->vendor_box()->setCurrentText(QStringLiteral("A/B:C"));
  f.screen->reconcile();  // cancelled at the dialog
  EXPECT_EQ(f.dialogs.last()->text,
            QStringLiteral("货流与供应商进货对账_门店进退货单_2024-05-01_2024-05-31_A_B_C.csv"));
}

TEST_F(PurchasingScreensTest, ADifferenceIsWrittenToTheTwoSectionFile) {
  const std::string own = client_->auth().store_id;
  std::string planted;
  for (const auto& date : testing::dates_between("2024-05-01", "2024-05-10")) {
    if (standin_.item_flow_records(own, date, "CIn").size() > 1) planted = date;
  }
  ASSERT_FALSE(planted.empty());
  standin_.plant_purchase_difference({standin::PlantKind::FlowQtyBeyond, own, planted});
  purchase_->ensure_daily_data("2024-05-01", "2024-05-10");
  flow_->ensure_daily_data("2024-05-01", "2024-05-10", "CIn");

  ScreenFixture<item_flow::ItemFlowStatisticsFrame> f;
  open(f, *flow_);
  f.range("2024-05-01", "2024-05-10");
  f.screen->order_type_box()->setCurrentText(QStringLiteral("门店进货单"));
  const auto path = dir_ / "diff.csv";
  f.dialogs.paths.push_back(QString::fromStdString(path.string()));
  f.screen->reconcile();
  settle();
  const auto expected = flow_->reconcile_with_vendor_purchase("2024-05-01", "2024-05-10", "CIn", {own}, {},
                                                              {{own, client_->auth().store_name}}, "门店进货单");
  ASSERT_EQ(expected.rows.size(), 1u);
  EXPECT_EQ(f.screen->status_line()->text(),
            QStringLiteral("2024-05-01 至 2024-05-10 [门店进货单] 天差异 1、供应商差异 %1，已导出。")
                .arg(expected.vendor_rows.size()));
  EXPECT_TRUE(f.dialogs.last()->text.endsWith(QStringLiteral("已导出到：") + QString::fromStdString(path.string())));
  EXPECT_EQ(read_bytes(path),
            store::encode_csv(item_flow::reconcile_csv_text(expected.rows, expected.vendor_rows),
                              store::CsvEncoding::Gb18030));
}

}  // namespace
}  // namespace tabrix::reports
