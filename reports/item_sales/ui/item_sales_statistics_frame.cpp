#include "app/gui/month_range.h"
#include "reports/item_sales/ui/item_sales_statistics_frame.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/background_job.h"
#include "app/gui/charts/report_chart_panel.h"
#include "app/gui/dialogs.h"
#include "app/gui/download_progress_panel.h"
#include "app/gui/item_report_pages.h"
#include "app/gui/paging_bar.h"
#include "app/gui/query_bar.h"
#include "app/gui/report_table.h"
#include "app/gui/store_text.h"
#include "app/gui/styles.h"
#include "common/log.h"
#include "reports/item_sales/item_report_rows.h"
#include "reports/item_sales/item_sales_data_service.h"
#include "store/local_time.h"

namespace tabrix::reports::item_sales {

namespace {

using store::ReportRow;

QString q(const std::string& text) { return QString::fromStdString(text); }
std::string s(const QString& text) { return text.toStdString(); }

std::string iso(const QDate& date) { return s(date.toString(QStringLiteral("yyyy-MM-dd"))); }

QString month_of(const std::string& date) { return q(date.substr(0, 7)); }

std::string describe(const ReportRow& row) {
  Json object = Json::object();
  for (const auto& [heading, text] : row) object[heading] = text;
  return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string shown(const std::optional<std::string>& value) { return value ? *value : ""; }

// Every day of the range has a marker for every store (or the context's own store).
bool range_complete(ItemSalesDataService& service, const std::string& start, const std::string& end,
                    const std::optional<std::vector<std::string>>& store_ids) {
  if (!store::parse_iso_date(start) || !store::parse_iso_date(end)) return false;
  return service.is_range_downloaded(start, end, store_ids.value_or(std::vector<std::string>{}));
}

const std::vector<std::pair<QString, int>> kColumnWidths = {
    {QStringLiteral("序号"), 60},     {QStringLiteral("品牌"), 120},     {QStringLiteral("类别"), 120},
    {QStringLiteral("货号"), 120},    {QStringLiteral("供应商"), 120},   {QStringLiteral("商品名称"), 120},
    {QStringLiteral("商品条码"), 120}, {QStringLiteral("订单渠道"), 120}};

}  // namespace

ItemSalesStatisticsFrame::ItemSalesStatisticsFrame(QWidget* parent, ItemSalesDataService& service,
                                                   api::ApiClient& api_client, gui::MainApplication* main_app)
    : gui::BaseMenuFrame(parent, api_client, main_app), gui::StoreSelectionMixin(static_cast<BaseMenuFrame&>(*this)),
      service_(service) {
  _init_store_selection_state();
}

void ItemSalesStatisticsFrame::_build_widgets() {
  auto* bar = new gui::QueryBar(this);
  QGridLayout* grid = bar->grid();
  int column = create_store_controls(grid, 0, 0);

  const QDate now = today();
  const auto year_box = [&] {
    auto* box = new QComboBox(bar);
    for (int year = now.year() - 5; year <= now.year() + 1; ++year) box->addItem(QString::number(year));
    box->setCurrentText(QString::number(now.year()));
    box->setMinimumWidth(gui::char_width(box, 6));
    return box;
  };
  const auto month_box = [&] {
    auto* box = new QComboBox(bar);
    for (int month = 1; month <= 12; ++month) box->addItem(QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0')));
    box->setCurrentIndex(now.month() - 1);
    box->setMinimumWidth(gui::char_width(box, 4));
    return box;
  };
  const auto add_month_pickers = [&](const QString& label, QComboBox*& year, QComboBox*& month) {
    bar->add_label(0, column++, label);
    grid->addWidget(year = year_box(), 0, column++);
    grid->addWidget(new QLabel(QStringLiteral("年"), bar), 0, column++);
    grid->addWidget(month = month_box(), 0, column++);
    grid->addWidget(new QLabel(QStringLiteral("月"), bar), 0, column++);
  };
  add_month_pickers(QStringLiteral("开始月份："), start_year_, start_month_);
  add_month_pickers(QStringLiteral("结束月份："), end_year_, end_month_);

  bar->add_label(0, column++, QStringLiteral("商品条码："));
  item_code_entry_ = new QLineEdit(bar);
  item_code_entry_->setFixedWidth(gui::char_width(item_code_entry_, 15));
  item_code_entry_->setEnabled(false);
  grid->addWidget(item_code_entry_, 0, column++);

  download_button_ = new QPushButton(QStringLiteral("下载缺失并刷新"), bar);
  gui::set_style_class(download_button_, gui::style::PrimaryAction);
  grid->addWidget(download_button_, 0, column++);
  redownload_button_ = new QPushButton(QStringLiteral("重新下载"), bar);
  gui::set_style_class(redownload_button_, gui::style::SecondaryAction);
  grid->addWidget(redownload_button_, 0, column++);
  grid->setColumnStretch(column++, 1);
  export_buttons_ = new gui::ExportButtons(bar);
  grid->addWidget(export_buttons_, 0, column++);

  bar->add_label(1, 0, QStringLiteral("供应商："));
  vendor_box_ = new QComboBox(bar);
  vendor_box_->addItem(QString());
  vendor_box_->setMinimumWidth(gui::char_width(vendor_box_, 15));
  vendor_box_->setEnabled(false);
  grid->addWidget(vendor_box_, 1, 1, 1, 3);
  body()->addWidget(bar);
  body()->addSpacing(15);

  QString domain;
  try {
    domain = q(api_client().auth().api_domain);
  } catch (const std::exception&) {
    // Not logged in (tests, a screen built early): the prefix stays empty.
  }
  status_ = new gui::StatusLine(this, QStringLiteral("接口前缀：") + domain);
  body()->addWidget(status_);
  progress_ = new gui::DownloadProgressPanel(this, status_);
  body()->addWidget(progress_);

  auto* table_area = new QWidget(this);
  auto* table_layout = new QVBoxLayout(table_area);
  table_layout->setContentsMargins(0, 0, 0, 0);
  table_ = new gui::ReportTableView(table_area);
  QStringList headings;
  for (const char* heading : kItemReportHeadings) headings << QString::fromUtf8(heading);
  table_->report_model()->set_headings(headings);
  table_->set_column_widths(kColumnWidths, 90);
  log_line("[_build_widgets] 表格框架已创建");
  table_layout->addWidget(table_, 1);
  log_line("[_build_widgets] 表格已创建: 19 列");

  auto* separator = new QFrame(table_area);
  separator->setFrameShape(QFrame::HLine);
  table_layout->addWidget(separator);
  paging_ = new gui::PagingBar(table_area, {20, 50, 100, 200, 1000, 2000, 5000, 10000}, kDefaultPageSize);
  table_layout->addWidget(paging_);
  chart_ = new gui::ReportChartPanel(*this, gui::ReportChartPanel::Ranking::Bars, QStringLiteral("实收总额前20名商品"),
                                     QStringLiteral("每日实收总额"));
  body()->addWidget(new gui::ReportTabs(this, table_area, chart_), 1);
  log_line("[_build_widgets] 布局完成");

  connect(download_button_, &QPushButton::clicked, this, [this] { download(); });
  connect(redownload_button_, &QPushButton::clicked, this, [this] { redownload(); });
  connect(export_buttons_, &gui::ExportButtons::export_requested, this,
          [this](gui::ExportFormat format) { export_rows(format); });
  connect(item_code_entry_, &QLineEdit::editingFinished, this, [this] { refresh_filters(); });
  connect(vendor_box_, &QComboBox::activated, this, [this](int) { refresh_filters(); });
  connect(paging_, &gui::PagingBar::page_changed, this, [this](int) { render_page(); });
  connect(paging_, &gui::PagingBar::page_size_changed, this, [this](int) {
    if (!current_rows_.empty()) render_page();
  });
  connect(paging_, &gui::PagingBar::page_entry_out_of_range, this, [this](int pages) {
    dialogs().warning(this, QStringLiteral("提示"), QStringLiteral("页码必须在 1 到 %1 之间。").arg(pages));
  });
}

int ItemSalesStatisticsFrame::current_page() const { return paging_->current_page(); }
int ItemSalesStatisticsFrame::total_pages() const { return paging_->total_pages(); }

std::optional<ItemSalesStatisticsFrame::Range> ItemSalesStatisticsFrame::checked_range() {
  const auto span = gui::checked_month_range(dialogs(), this, {start_year_, start_month_, end_year_, end_month_}, today());
  if (!span) return std::nullopt;
  return Range{iso(span->start), iso(span->end)};
}

ItemSalesStatisticsFrame::Filters ItemSalesStatisticsFrame::read_filters() const {
  Filters filters;
  const QString code = item_code_entry_->text().trimmed();
  const QString vendor = vendor_box_->currentText().trimmed();
  if (!code.isEmpty()) filters.item_code = s(code);
  if (!vendor.isEmpty()) filters.vendor = s(vendor);
  return filters;
}

void ItemSalesStatisticsFrame::download() {
  if (const auto range = checked_range()) start_job(range->start, range->end, false);
}

void ItemSalesStatisticsFrame::redownload() {
  const auto range = checked_range();
  if (!range) return;
  const QString text = QStringLiteral("确定要重新下载 %1 至 %2 的数据吗？\n\n这将清除已下载的数据并重新下载，可能需要较长时间。")
                           .arg(month_of(range->start), month_of(range->end));
  if (dialogs().ask_yes_no(this, QStringLiteral("确认重新下载"), text) != gui::Answer::Yes) return;
  start_job(range->start, range->end, true);
}

void ItemSalesStatisticsFrame::start_job(const std::string& start, const std::string& end, bool force) {
  if (job_running_) {
    // One download per client at a time: a store switch changes the shared context.
    log_line("[下载忽略] 已有下载在进行中");
    return;
  }
  const Filters filters = read_filters();
  const char* tag = force ? "[重新下载触发]" : "[下载触发]";
  log_line(std::string(tag) + " start=" + start + " end=" + end + " item_code=" + shown(filters.item_code) +
           " vendor=" + shown(filters.vendor));
  status_->setText(force ? QStringLiteral("开始重新下载，请稍候...") : QStringLiteral("开始处理，请稍候..."));
  const gui::SelectedStores selection = _get_selected_store_list();
  const std::vector<Json> store_list = selection.stores.value_or(std::vector<Json>{});
  const std::optional<std::vector<std::string>> store_ids = selection.ids;
  const std::optional<int> places = decimal_places;
  job_running_ = true;
  const store::ProgressCallback progress = progress_->start();

  ItemSalesDataService* service = &service_;
  gui::run_in_background(this, [=, this](const gui::UiPoster& post) {
    const std::string done_tag = force ? "[重新下载完成]" : "[下载完成]";
    try {
      bool complete = true;
      if (force) {
        service->force_redownload_data(start, end, progress, store_list);
      } else {
        service->ensure_daily_data(start, end, progress, store_list);
        complete = range_complete(*service, start, end, store_ids);
      }
      post([this, complete] {
        set_filters_enabled(complete);
        if (complete) refresh_vendor_choices();
      });
      const Filters used = complete ? filters : Filters{};
      auto rows = service->get_aggregated_data(start, end, store_ids.value_or(std::vector<std::string>{}), places,
                                               store_list, used.item_code, used.vendor);
      log_line(done_tag + " start=" + start + " end=" + end + " rows=" + std::to_string(rows.size()) +
               " item_code=" + shown(used.item_code) + " vendor=" + shown(used.vendor));
      if (!rows.empty()) log_line(done_tag + " 第一条数据示例: " + describe(rows.front()));
      log_line(done_tag + " 准备调用 _render_rows 渲染 " + std::to_string(rows.size()) + " 条数据");
      post([this, rows = std::move(rows), start, end, store_ids, used]() mutable {
        progress_->finish();
        job_running_ = false;
        last_query_ = Range{start, end};
        last_store_ids_ = store_ids;
        last_filters_ = used;
        _render_rows(std::move(rows), start, end, /*first_page=*/true);
      });
    } catch (const store::DownloadCancelled& stopped) {
      const QString message = gui::DownloadProgressPanel::stopped_text(stopped);
      log_line("[下载停止] " + message.toStdString());
      post([this, message] {
        progress_->finish();
        job_running_ = false;
        status_->setText(message);
      });
    } catch (const api::ApiError& error) {
      const QString prefix = force ? QStringLiteral("重新下载失败：") : QStringLiteral("下载失败：");
      log_line(std::string(force ? "[重新下载失败] " : "[下载失败] ") + error.what());
      const QString message = prefix + q(error.what());
      post([this, message] {
        progress_->finish();
        job_running_ = false;
        status_->setText(message);
        dialogs().error(this, QStringLiteral("错误"), message);
      });
    } catch (const std::exception& error) {
      log_line(std::string("[处理异常] ") + error.what());
      const QString message = QStringLiteral("处理失败：") + q(error.what());
      post([this, message] {
        progress_->finish();
        job_running_ = false;
        status_->setText(message);
        dialogs().error(this, QStringLiteral("错误"), message);
      });
    }
  });
}

void ItemSalesStatisticsFrame::set_filters_enabled(bool enabled) {
  item_code_entry_->setEnabled(enabled);
  vendor_box_->setEnabled(enabled);
}

void ItemSalesStatisticsFrame::refresh_vendor_choices() {
  try {
    gui::set_vendor_choices(vendor_box_, service_.vendors().get_all_vendors());
  } catch (const std::exception& error) {
    log_line(std::string("[更新供应商列表失败] ") + error.what());
  }
}

void ItemSalesStatisticsFrame::refresh_filters() {
  if (!last_query_) return;
  const Filters filters = read_filters();
  try {
    auto rows = service_.get_aggregated_data(last_query_->start, last_query_->end,
                                             last_store_ids_.value_or(std::vector<std::string>{}), decimal_places, {},
                                             filters.item_code, filters.vendor);
    last_filters_ = filters;
    _render_rows(std::move(rows), last_query_->start, last_query_->end, true);
  } catch (const std::exception& error) {
    dialogs().error(this, QStringLiteral("错误"), QStringLiteral("刷新显示失败：") + q(error.what()));
  }
}

void ItemSalesStatisticsFrame::_on_decimal_places_updated() {
  if (!last_query_) return;
  try {
    const bool complete = range_complete(service_, last_query_->start, last_query_->end, last_store_ids_);
    set_filters_enabled(complete);
    if (complete) refresh_vendor_choices();
    const Filters filters = complete ? read_filters() : Filters{};
    auto rows = service_.get_aggregated_data(last_query_->start, last_query_->end,
                                             last_store_ids_.value_or(std::vector<std::string>{}), decimal_places, {},
                                             filters.item_code, filters.vendor);
    last_filters_ = filters;
    _render_rows(std::move(rows), last_query_->start, last_query_->end, false);
  } catch (const std::exception& error) {
    dialogs().error(this, QStringLiteral("错误"), QStringLiteral("刷新显示失败：") + q(error.what()));
  }
}

void ItemSalesStatisticsFrame::_render_rows(std::vector<ReportRow> rows, const std::string& start,
                                            const std::string& end, bool first_page) {
  log_line("[_render_rows] 接收到 " + std::to_string(rows.size()) + " 条数据");
  if (!rows.empty()) log_line("[_render_rows] 第一条数据: " + describe(rows.front()));
  current_rows_ = sort_item_rows_for_display(std::move(rows));
  log_line("[_render_rows] 排序后 " + std::to_string(current_rows_.size()) + " 条数据");
  current_start_month_ = month_of(start);
  current_end_month_ = month_of(end);
  if (first_page) paging_->set_pages(1, paging_->total_pages());
  render_page();
  update_chart();
}

void ItemSalesStatisticsFrame::update_chart() {
  chart_->set_ranking(gui::largest_items(current_rows_, "商品名称", "实收总额", 20, is_item_total_row));
  chart_->set_export_name(gui::default_export_file_name({_get_store_export_name(), menu_name(),
                                                         gui::range_text(current_start_month_, current_end_month_),
                                                         QStringLiteral("图表")})
                              .chopped(4));
  if (!last_query_) return;
  chart_->set_trend_source(
      [service = &service_, query = *last_query_, ids = last_store_ids_.value_or(std::vector<std::string>{}),
       places = decimal_places, filters = last_filters_] {
        return service->get_daily_series(query.start, query.end, ids, places, filters.item_code, filters.vendor);
      },
      gui::chart_store_names(_get_selected_store_list(), api_client()));
}

std::size_t ItemSalesStatisticsFrame::data_row_count() const {
  return current_rows_.size() - ((!current_rows_.empty() && is_item_total_row(current_rows_.back())) ? 1 : 0);
}

void ItemSalesStatisticsFrame::render_page() {
  const std::size_t data_rows = data_row_count();
  log_line("[_render_rows] 排除总计行后，数据行数: " + std::to_string(data_rows));
  const int size = paging_->page_size();
  const gui::PageWindow window = gui::page_window(static_cast<int>(data_rows), paging_->current_page(), size);
  log_line("[_render_rows] 当前页: " + std::to_string(window.page) + "/" + std::to_string(window.pages) +
           ", 每页: " + std::to_string(size) + ", 显示范围: " + std::to_string(window.first) + "-" +
           std::to_string(window.first + size) + ", 实际数据: " + std::to_string(window.end - window.first) + " 条");
  auto table_rows = gui::item_page_table_rows(current_rows_, window, table_->report_model()->headings());
  table_->report_model()->set_rows(std::move(table_rows));
  log_line("[_render_rows] 已插入 " + std::to_string(window.end - window.first) + " 条数据到表格");

  status_->setText(QStringLiteral("%1 至 %2 共 %3 个商品（含合计行）")
                       .arg(current_start_month_, current_end_month_)
                       .arg(data_rows));
  paging_->set_pages(window.page, window.pages);
}

QPushButton* ItemSalesStatisticsFrame::export_button() const { return export_buttons_->csv_button(); }
QPushButton* ItemSalesStatisticsFrame::excel_button() const { return export_buttons_->excel_button(); }

void ItemSalesStatisticsFrame::export_rows(gui::ExportFormat format) {
  if (current_rows_.empty()) {
    dialogs().information(this, QStringLiteral("提示"), QStringLiteral("请先下载并刷新数据。"));
    return;
  }
  const auto chosen = gui::ask_item_export(dialogs(), this, current_rows_, paging_->current_page(), paging_->page_size());
  if (!chosen) return;
  const QString& suffix = chosen->suffix;
  const QString name = gui::default_export_file_name(
      {_get_store_export_name(), menu_name(), gui::range_text(current_start_month_, current_end_month_), suffix});
  const auto path = gui::ask_export_path(dialogs(), this, format, name);
  if (!path) return;
  try {
    store::XlsxOptions sheet;
    sheet.sheet_name = menu_name().toStdString();
    sheet.is_total = is_item_total_row;
    const auto& rows = chosen->rows;
    gui::write_report_file(format, *path, item_report_headings(), rows, sheet,
                           [&] { service_.export_to_csv(rows, *path); });
  } catch (const std::exception& error) {
    dialogs().error(this, QStringLiteral("错误"), QStringLiteral("导出失败：") + q(error.what()));
    return;
  }
  dialogs().information(this, QStringLiteral("提示"), QStringLiteral("导出成功（%1）。").arg(suffix));
}

}  // namespace tabrix::reports::item_sales
