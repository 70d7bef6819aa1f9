#include "reports/item_profit/ui/profit_statistics_frame.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/background_job.h"
#include "app/gui/date_range.h"
#include "app/gui/dialogs.h"
#include "app/gui/download_progress_panel.h"
#include "app/gui/item_report_pages.h"
#include "app/gui/paging_bar.h"
#include "app/gui/query_bar.h"
#include "app/gui/report_table.h"
#include "app/gui/store_text.h"
#include "app/gui/styles.h"
#include "common/log.h"
#include "reports/item_profit/item_profit_rows.h"
#include "reports/item_profit/profit_data_service.h"
#include "reports/shared/item_rows.h"

namespace tabrix::reports::item_profit {

namespace {

using store::ReportRow;

QString q(const std::string& text) { return QString::fromStdString(text); }
std::string s(const QString& text) { return text.toStdString(); }

// Every day of the range has a marker for every store (or the context's own store).
bool range_complete(ProfitDataService& service, const std::string& start, const std::string& end,
                    const std::optional<std::vector<std::string>>& store_ids) {
  return service.is_range_downloaded(start, end, store_ids.value_or(std::vector<std::string>{}));
}

const std::vector<std::pair<QString, int>> kColumnWidths = {
    {QStringLiteral("序号"), 60},       {QStringLiteral("货号"), 120},     {QStringLiteral("商品名称"), 120},
    {QStringLiteral("商品条码"), 120},  {QStringLiteral("商品类别"), 120}, {QStringLiteral("统计日期"), 120},
    {QStringLiteral("订单渠道"), 120},  {QStringLiteral("供应商名称"), 120}};

}  // namespace

ProfitStatisticsFrame::ProfitStatisticsFrame(QWidget* parent, ProfitDataService& service, api::ApiClient& api_client,
                                             gui::MainApplication* main_app)
    : gui::BaseMenuFrame(parent, api_client, main_app), gui::StoreSelectionMixin(static_cast<BaseMenuFrame&>(*this)),
      service_(service) {
  _init_store_selection_state();
}

void ProfitStatisticsFrame::_build_widgets() {
  auto* bar = new gui::QueryBar(this);
  QGridLayout* grid = bar->grid();
  int column = create_store_controls(grid, 0, 0);

  const QDate now = today();
  const auto date_entry = [&](const QString& label, const QDate& date) {
    bar->add_label(0, column++, label);
    QLineEdit* entry = gui::make_date_entry(bar, date);
    grid->addWidget(entry, 0, column++);
    connect(entry, &QLineEdit::returnPressed, this, [this] { download(); });
    return entry;
  };
  start_entry_ = date_entry(QStringLiteral("开始日期："), QDate(now.year(), now.month(), 1));
  end_entry_ = date_entry(QStringLiteral("结束日期："), now);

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

  table_ = new gui::ReportTableView(this);
  QStringList headings;
  for (const char* heading : kProfitReportHeadings) headings << QString::fromUtf8(heading);
  table_->report_model()->set_headings(headings);
  table_->set_column_widths(kColumnWidths, 90);
  body()->addWidget(table_, 1);

  auto* separator = new QFrame(this);
  separator->setFrameShape(QFrame::HLine);
  body()->addWidget(separator);
  paging_ = new gui::PagingBar(this, {20, 50, 100, 200, 1000, 2000, 5000, 10000}, kDefaultPageSize);
  body()->addWidget(paging_);

  connect(download_button_, &QPushButton::clicked, this, [this] { download(); });
  connect(redownload_button_, &QPushButton::clicked, this, [this] { redownload(); });
  connect(export_buttons_, &gui::ExportButtons::export_requested, this,
          [this](gui::ExportFormat format) { export_rows(format); });
  connect(vendor_box_, &QComboBox::activated, this, [this](int) { refresh_filters(); });
  connect(paging_, &gui::PagingBar::page_changed, this, [this](int) {
    if (!current_rows_.empty()) render_page();
  });
  connect(paging_, &gui::PagingBar::page_size_changed, this, [this](int) {
    if (!current_rows_.empty()) render_page();
  });
  connect(paging_, &gui::PagingBar::page_entry_out_of_range, this, [this](int pages) {
    dialogs().warning(this, QStringLiteral("提示"), QStringLiteral("页码必须在 1 到 %1 之间。").arg(pages));
  });
}

int ProfitStatisticsFrame::current_page() const { return paging_->current_page(); }
int ProfitStatisticsFrame::total_pages() const { return paging_->total_pages(); }

std::optional<ProfitStatisticsFrame::Range> ProfitStatisticsFrame::checked_range() {
  const auto dates = gui::checked_date_texts(dialogs(), this, start_entry_, end_entry_, today());
  if (!dates) return std::nullopt;
  return Range{dates->start, dates->end};
}

ProfitStatisticsFrame::Filters ProfitStatisticsFrame::read_filters() const {
  Filters filters;
  const QString code = item_code_entry_->text().trimmed();
  const QString vendor = vendor_box_->currentText().trimmed();
  if (!code.isEmpty()) filters.item_code = s(code);
  if (!vendor.isEmpty()) filters.vendor = s(vendor);
  return filters;
}

void ProfitStatisticsFrame::download() {
  if (const auto range = checked_range()) start_job(*range, false);
}

void ProfitStatisticsFrame::redownload() {
  const auto range = checked_range();
  if (!range) return;
  const QString text =
      QStringLiteral("确定要重新下载 %1 至 %2 的数据吗？\n\n这将清除已缓存的数据并重新下载，可能需要一定时间。")
          .arg(q(range->start), q(range->end));
  if (dialogs().ask_yes_no(this, QStringLiteral("确认重新下载"), text) != gui::Answer::Yes) return;
  start_job(*range, true);
}

void ProfitStatisticsFrame::start_job(const Range& range, bool force) {
  if (job_running_) {
    // One download per client at a time: a store switch changes the shared context.
    log_line("[下载忽略] 已有下载在进行中");
    return;
  }
  const Filters filters = read_filters();
  status_->setText(force ? QStringLiteral("开始重新下载，请稍候...") : QStringLiteral("开始查询，请稍候..."));
  const gui::SelectedStores selection = _get_selected_store_list();
  const std::vector<Json> store_list = selection.stores.value_or(std::vector<Json>{});
  const std::optional<std::vector<std::string>> store_ids = selection.ids;
  const std::optional<int> places = decimal_places;
  job_running_ = true;
  const store::ProgressCallback progress = progress_->start();

  ProfitDataService* service = &service_;
  gui::run_in_background(this, [=, this](const gui::UiPoster& post) {
    // Shown after the worker's texts: the panel owns the status line until finish().
    const auto fail = [&](const QString& message) {
      post([this, message] {
        progress_->finish();
        job_running_ = false;
        status_->setText(message);
        dialogs().error(this, QStringLiteral("错误"), message);
      });
    };
    try {
      bool complete = true;
      if (force) {
        service->force_redownload_data(range.start, range.end, progress, store_list);
      } else {
        service->ensure_daily_data(range.start, range.end, progress, store_list);
        complete = range_complete(*service, range.start, range.end, store_ids);
      }
      post([this, complete] {
        set_filters_enabled(complete);
        if (complete) refresh_vendor_choices();
      });
      const Filters used = complete ? filters : Filters{};
      auto rows = service->get_aggregated_data(range.start, range.end, store_ids.value_or(std::vector<std::string>{}),
                                               places, store_list, used.item_code, used.vendor);
      log_line(std::string(force ? "[重新下载完成]" : "[查询完成]") + " start=" + range.start + " end=" + range.end +
               " rows=" + std::to_string(rows.size()));
      post([this, rows = std::move(rows), range, store_ids]() mutable {
        progress_->finish();
        job_running_ = false;
        last_query_ = range;
        last_store_ids_ = store_ids;
        _render_rows(std::move(rows), range.start, range.end);
      });
    } catch (const store::DownloadCancelled& stopped) {
      const QString message = gui::DownloadProgressPanel::stopped_text(stopped);
      post([this, message] {
        progress_->finish();
        job_running_ = false;
        status_->setText(message);
      });
    } catch (const api::ApiError& error) {
      log_line(std::string(force ? "[重新下载失败] " : "[查询失败] ") + error.what());
      fail((force ? QStringLiteral("重新下载失败：") : QStringLiteral("查询失败：")) + q(error.what()));
    } catch (const std::exception& error) {
      log_line(std::string("[处理异常] ") + error.what());
      fail(QStringLiteral("处理失败：") + q(error.what()));
    }
  });
}

void ProfitStatisticsFrame::set_filters_enabled(bool enabled) {
  item_code_entry_->setEnabled(enabled);
  vendor_box_->setEnabled(enabled);
}

void ProfitStatisticsFrame::refresh_vendor_choices() {
  try {
    gui::set_vendor_choices(vendor_box_, service_.vendors().get_all_vendors());
  } catch (const std::exception& error) {
    log_line(std::string("[更新供应商列表失败] ") + error.what());
  }
}

void ProfitStatisticsFrame::refresh_filters() {
  if (!last_query_) return;
  const Filters filters = read_filters();
  try {
    auto rows = service_.get_aggregated_data(last_query_->start, last_query_->end,
                                             last_store_ids_.value_or(std::vector<std::string>{}), decimal_places, {},
                                             filters.item_code, filters.vendor);
    _render_rows(std::move(rows), last_query_->start, last_query_->end);
  } catch (const std::exception& error) {
    dialogs().error(this, QStringLiteral("错误"), QStringLiteral("刷新显示失败：") + q(error.what()));
  }
}

void ProfitStatisticsFrame::_on_decimal_places_updated() {
  if (!last_query_) return;
  try {
    const bool complete = range_complete(service_, last_query_->start, last_query_->end, last_store_ids_);
    set_filters_enabled(complete);
    if (complete) refresh_vendor_choices();
    const Filters filters = complete ? read_filters() : Filters{};
    auto rows = service_.get_aggregated_data(last_query_->start, last_query_->end,
                                             last_store_ids_.value_or(std::vector<std::string>{}), decimal_places, {},
                                             filters.item_code, filters.vendor);
    _render_rows(std::move(rows), last_query_->start, last_query_->end);
  } catch (const std::exception& error) {
    dialogs().error(this, QStringLiteral("错误"), QStringLiteral("刷新显示失败：") + q(error.what()));
  }
}

void ProfitStatisticsFrame::_render_rows(std::vector<ReportRow> rows, const std::string& start,
                                         const std::string& end) {
  current_rows_ = sort_item_rows_for_display(std::move(rows));
  last_query_ = Range{start, end};
  render_page();
}

void ProfitStatisticsFrame::render_page() {
  const std::size_t data_rows = item_data_row_count(current_rows_);
  const gui::PageWindow window =
      gui::page_window(static_cast<int>(data_rows), paging_->current_page(), paging_->page_size());
  table_->report_model()->set_rows(gui::item_page_table_rows(current_rows_, window, table_->report_model()->headings()));
  if (last_query_) {
    status_->setText(QStringLiteral("%1 至 %2 共 %3 个商品（含合计行）")
                         .arg(q(last_query_->start), q(last_query_->end))
                         .arg(data_rows));
  }
  paging_->set_pages(window.page, window.pages);
}

QPushButton* ProfitStatisticsFrame::export_button() const { return export_buttons_->csv_button(); }
QPushButton* ProfitStatisticsFrame::excel_button() const { return export_buttons_->excel_button(); }

void ProfitStatisticsFrame::export_rows(gui::ExportFormat format) {
  if (current_rows_.empty()) {
    dialogs().information(this, QStringLiteral("提示"), QStringLiteral("请先查询数据。"));
    return;
  }
  const auto chosen = gui::ask_item_export(dialogs(), this, current_rows_, paging_->current_page(), paging_->page_size());
  if (!chosen) return;
  // Named after the entries as they read now, while the rows are those of the last query.
  const QString range = gui::range_text(start_entry_->text().trimmed(), end_entry_->text().trimmed());
  const QString name = gui::default_export_file_name({_get_store_export_name(), menu_name(), range, chosen->suffix});
  const auto path = gui::ask_export_path(dialogs(), this, format, name);
  if (!path) return;
  try {
    store::XlsxOptions sheet;
    sheet.sheet_name = menu_name().toStdString();
    sheet.is_total = is_item_total_row;
    gui::write_report_file(format, *path, profit_report_headings(), chosen->rows, sheet,
                           [&] { service_.export_to_csv(chosen->rows, *path); });
  } catch (const std::exception& error) {
    dialogs().error(this, QStringLiteral("错误"), QStringLiteral("导出失败：") + q(error.what()));
    return;
  }
  dialogs().information(this, QStringLiteral("提示"), QStringLiteral("导出成功（%1）。").arg(chosen->suffix));
}

}  // namespace tabrix::reports::item_profit
