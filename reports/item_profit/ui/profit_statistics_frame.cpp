/*
 * Supplies what the shared item report screen needs to become the profit screen: its texts and
 * columns, two date entries and the range read from them. The constructor passes the spec and the
 * service, wrapped as a report source, to ItemReportFrame. The entry pointers are null until
 * add_range_controls has run, so checked_range and export_range_text may be called only after it.
 */
#include "reports/item_profit/ui/profit_statistics_frame.h"

#include <QGridLayout>
#include <QLineEdit>

#include "app/gui/date_range.h"
#include "app/gui/qt_text.h"
#include "app/gui/query_bar.h"
#include "app/gui/store_text.h"
#include "reports/item_profit/item_profit_rows.h"
#include "reports/item_profit/profit_data_service.h"

namespace tabrix::reports::item_profit {

namespace {

gui::ItemScreenSpec item_profit_screen() {
  gui::ItemScreenSpec spec;
  spec.menu_name = QStringLiteral("商品毛利统计");
  spec.headings = profit_report_headings();
  spec.columns = {{QStringLiteral("序号"), 60},       {QStringLiteral("货号"), 120},     {QStringLiteral("商品名称"), 120},
                  {QStringLiteral("商品条码"), 120},  {QStringLiteral("商品类别"), 120}, {QStringLiteral("统计日期"), 120},
                  {QStringLiteral("订单渠道"), 120},  {QStringLiteral("供应商名称"), 120}};
  spec.starting = QStringLiteral("开始查询，请稍候...");
  spec.done_tag = "[查询完成]";
  spec.failed_tag = "[查询失败] ";
  spec.failed = QStringLiteral("查询失败：");
  spec.nothing_to_export = QStringLiteral("请先查询数据。");
  // Keep both %1 and %2 when rewording: they mark where the two ends of the range go.
  spec.redownload_question =
      QStringLiteral("确定要重新下载 %1 至 %2 的数据吗？\n\n这将清除已缓存的数据并重新下载，可能需要一定时间。");
  return spec;
}

}  // namespace

ProfitStatisticsFrame::ProfitStatisticsFrame(QWidget* parent, ProfitDataService& service, api::ApiClient& api_client,
                                             gui::MainApplication* main_app)
    : ItemReportFrame(parent, api_client, main_app, item_profit_screen(), gui::item_report_source(service)) {}

int ProfitStatisticsFrame::add_range_controls(gui::QueryBar* bar, int column) {
  const QDate now = today();
  // Captures column by reference, so each call uses up two grid columns. Starting from 0, the
  // labels land in 0 and 2, the entries in 1 and 3, and 4 is returned as the next free column.
  const auto date_entry = [&](const QString& label, const QDate& date) {
    bar->add_label(0, column++, label);
    QLineEdit* entry = gui::make_date_entry(bar, date);
    bar->grid()->addWidget(entry, 0, column++);
    connect(entry, &QLineEdit::returnPressed, this, [this] { download(); });
    return entry;
  };
  // The range starts as the current month up to today; on the first of a month both entries show
  // the same day.
  start_entry_ = date_entry(QStringLiteral("开始日期："), QDate(now.year(), now.month(), 1));
  end_entry_ = date_entry(QStringLiteral("结束日期："), now);
  return column;
}

std::optional<gui::ItemRange> ProfitStatisticsFrame::checked_range() {
  const auto dates = gui::checked_date_texts(dialogs(), this, start_entry_, end_entry_, today());
  // Without a pair of dates from the check there is no range to hand on, and the empty result says
  // so.
  if (!dates) return std::nullopt;
  return gui::ItemRange{dates->start, dates->end};
}

QString ProfitStatisticsFrame::range_label(const std::string& date) const { return gui::q(date); }

QString ProfitStatisticsFrame::export_range_text() const {
  return gui::range_text(start_entry_->text().trimmed(), end_entry_->text().trimmed());
}

}  // namespace tabrix::reports::item_profit

#include "moc_profit_statistics_frame.cpp"  // meta-object code built here, not in a unit that parses Qt again
