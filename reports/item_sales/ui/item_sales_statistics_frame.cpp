/*
 * Supplies the month-based parts of the item sales screen on top of the shared item report frame.
 * Two year and month pairs are turned into a first and last date, which the frame's query uses.
 * The table sits in its own widget, shown as a tab beside the chart. After the rows are rendered,
 * the ranking is taken from them, while the daily trend is asked from the data service through a
 * stored callback. The boxes must exist before the range is checked, and the chart before rows are
 * rendered.
 */
#include "reports/item_sales/ui/item_sales_statistics_frame.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/gui/charts/report_chart_panel.h"
#include "app/gui/month_range.h"
#include "app/gui/qt_text.h"
#include "app/gui/query_bar.h"
#include "app/gui/store_text.h"
#include "reports/item_sales/item_report_rows.h"
#include "reports/item_sales/item_sales_data_service.h"

namespace tabrix::reports::item_sales {

namespace {

std::string iso_date(const QDate& date) { return gui::s(date.toString(QStringLiteral("yyyy-MM-dd"))); }

gui::ItemScreenSpec item_sales_screen() {
  gui::ItemScreenSpec spec;
  spec.menu_name = QStringLiteral("商品销售统计");
  spec.headings = item_report_headings();
  spec.columns = {{QStringLiteral("序号"), 60},      {QStringLiteral("品牌"), 120},     {QStringLiteral("类别"), 120},
                  {QStringLiteral("货号"), 120},     {QStringLiteral("供应商"), 120},   {QStringLiteral("商品名称"), 120},
                  {QStringLiteral("商品条码"), 120}, {QStringLiteral("订单渠道"), 120}};
  spec.starting = QStringLiteral("开始处理，请稍候...");
  spec.done_tag = "[下载完成]";
  spec.failed_tag = "[下载失败] ";
  spec.failed = QStringLiteral("下载失败：");
  spec.nothing_to_export = QStringLiteral("请先下载并刷新数据。");
  spec.redownload_question =
      QStringLiteral("确定要重新下载 %1 至 %2 的数据吗？\n\n这将清除已下载的数据并重新下载，可能需要较长时间。");
  spec.detailed_log = true;
  spec.new_rows_show_page_one = true;
  spec.item_code_applies_on_leave = true;
  return spec;
}

}  // namespace

// The base class is built before service_, so its source is made from the constructor parameter;
// service_ keeps the same service for the trend callback in rows_rendered.
ItemSalesStatisticsFrame::ItemSalesStatisticsFrame(QWidget* parent, ItemSalesDataService& service,
                                                   api::ApiClient& api_client, gui::MainApplication* main_app)
    : ItemReportFrame(parent, api_client, main_app, item_sales_screen(), gui::item_report_source(service)),
      service_(service) {}

int ItemSalesStatisticsFrame::add_range_controls(gui::QueryBar* bar, int column) {
  QGridLayout* grid = bar->grid();
  const QDate now = today();
  const auto year_box = [&] {
    auto* box = new QComboBox(bar);
    // Offers seven years around the current one: in 2024 the list runs from 2019 to 2025. The
    // current year is then picked by its text.
    for (int year = now.year() - 5; year <= now.year() + 1; ++year) box->addItem(QString::number(year));
    box->setCurrentText(QString::number(now.year()));
    box->setMinimumWidth(gui::char_width(box, 6));
    return box;
  };
  const auto month_box = [&] {
    auto* box = new QComboBox(bar);
    // Months are padded to two digits, "01" to "12", in calendar order, so the index is the month
    // minus one and March is index 2.
    for (int month = 1; month <= 12; ++month) box->addItem(QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0')));
    box->setCurrentIndex(now.month() - 1);
    box->setMinimumWidth(gui::char_width(box, 4));
    return box;
  };
  // The pointers are taken by reference so that the members themselves are set, and column is
  // shared with the enclosing method. Each call uses five grid columns, so two calls move column
  // on by ten and the method returns the next free one.
  const auto add_month_pickers = [&](const QString& label, QComboBox*& year, QComboBox*& month) {
    bar->add_label(0, column++, label);
    grid->addWidget(year = year_box(), 0, column++);
    grid->addWidget(new QLabel(QStringLiteral("年"), bar), 0, column++);
    grid->addWidget(month = month_box(), 0, column++);
    grid->addWidget(new QLabel(QStringLiteral("月"), bar), 0, column++);
  };
  add_month_pickers(QStringLiteral("开始月份："), start_year_, start_month_);
  add_month_pickers(QStringLiteral("结束月份："), end_year_, end_month_);
  return column;
}

std::optional<gui::ItemRange> ItemSalesStatisticsFrame::checked_range() {
  const auto span = gui::checked_month_range(dialogs(), this, {start_year_, start_month_, end_year_, end_month_}, today());
  // No range from the month check means no query range either; the caller gets an empty optional.
  if (!span) return std::nullopt;
  return gui::ItemRange{iso_date(span->start), iso_date(span->end)};
}

// Keeps the year and month of an ISO date: "2024-03-31" becomes "2024-03".
QString ItemSalesStatisticsFrame::range_label(const std::string& date) const { return gui::q(date.substr(0, 7)); }

QVBoxLayout* ItemSalesStatisticsFrame::table_layout() {
  table_area_ = new QWidget(this);
  auto* layout = new QVBoxLayout(table_area_);
  layout->setContentsMargins(0, 0, 0, 0);
  return layout;
}

void ItemSalesStatisticsFrame::table_placed() {
  // Needs table_area_ from table_layout, because the tabs take that widget together with the
  // chart.
  chart_ = new gui::ReportChartPanel(*this, gui::ReportChartPanel::Ranking::Bars, QStringLiteral("实收总额前20名商品"),
                                     QStringLiteral("每日实收总额"));
  body()->addWidget(new gui::ReportTabs(this, table_area_, chart_), 1);
}

void ItemSalesStatisticsFrame::rows_rendered() {
  // The limit of 20 has to agree with the "前20名" in the panel title set in table_placed.
  chart_->set_ranking(gui::largest_items(current_rows(), "商品名称", "实收总额", 20, is_item_total_row));
  chart_->set_export_name(
      gui::default_export_file_name({_get_store_export_name(), menu_name(), export_range_text(), QStringLiteral("图表")})
          .chopped(4));
  // Before any query has run there is nothing to draw a trend for, so only the ranking and the
  // export name are set.
  if (!last_query()) return;
  // The query, stores, decimal places and filters are captured by value, so the trend keeps
  // matching the rows shown even if the controls change afterwards. The service is held by pointer
  // and must outlive the callback.
  chart_->set_trend_source(
      [service = &service_, query = *last_query(), ids = last_store_ids(), places = decimal_places,
       filters = last_filters()] {
        return service->get_daily_series(query.start, query.end, ids, places, filters.item_code, filters.vendor);
      },
      gui::chart_store_names(_get_selected_store_list(), api_client()));
}

}  // namespace tabrix::reports::item_sales

#include "moc_item_sales_statistics_frame.cpp"  // meta-object code built here, not in a unit that parses Qt again
