/*
 * Reads stores, a range of whole months and a category name from the query bar, has the days
 * downloaded, and shows the aggregated rows as a table and charts or writes them to a file. A
 * click collects the input on the UI thread and hands copies to a background worker, which calls
 * the service and posts its results back. The rendered rows, their months and the last query stay
 * in members that export, charts and a change of decimal places work from. The query must be
 * stored before rendering, because rendering also refreshes the charts.
 */
#include "app/gui/month_range.h"
#include "reports/category/ui/sales_statistics_frame.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "api/api_client.h"
#include "app/gui/background_job.h"
#include "app/gui/charts/report_chart_panel.h"
#include "app/gui/dialogs.h"
#include "app/gui/download_progress_panel.h"
#include "app/gui/query_bar.h"
#include "app/gui/report_table.h"
#include "app/gui/screen_parts.h"
#include "app/gui/store_text.h"
#include "app/gui/styles.h"
#include "common/log.h"
#include "reports/category/category_rows.h"
#include "reports/category/sales_data_service.h"
#include "reports/shared/record_fields.h"

namespace tabrix::reports::category {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
// The day format the service calls take; with fixed widths, text order is also date order.
std::string iso(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")).toStdString(); }
QString month_text(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM")); }
QString error_text(const std::exception& error) { return QString::fromUtf8(error.what()); }

}  // namespace

SalesStatisticsFrame::SalesStatisticsFrame(QWidget* parent, SalesDataService& service, api::ApiClient& api_client,
                                           gui::MainApplication* main_app)
    : gui::BaseMenuFrame(parent, api_client, main_app), gui::StoreSelectionMixin(static_cast<gui::BaseMenuFrame&>(*this)),
      service_(service) {
  _init_store_selection_state();
}

void SalesStatisticsFrame::_build_widgets() {
  auto* bar = new gui::QueryBar(this);
  QGridLayout* grid = bar->grid();
  // The returned column is the first one free after the store controls, and the rest of the row is
  // placed relative to it. A month picker fills four columns, so the start picker takes column + 1
  // to column + 4, the next label column + 5, the end picker column + 6 to column + 9. Widening
  // the picker means moving everything behind it.
  int column = create_store_controls(grid, 0, 0);

  grid->addWidget(new QLabel(QStringLiteral("开始月份："), bar), 0, column);
  std::tie(start_year_, start_month_) = _create_month_picker(grid, 0, column + 1);
  grid->addWidget(new QLabel(QStringLiteral("结束月份："), bar), 0, column + 5);
  std::tie(end_year_, end_month_) = _create_month_picker(grid, 0, column + 6);

  grid->addWidget(new QLabel(QStringLiteral("分类名称："), bar), 0, column + 10);
  category_entry_ = new QLineEdit(bar);
  category_entry_->setFixedWidth(gui::char_width(category_entry_, 15));
  // Stays disabled until a query finds its whole range downloaded; _process and
  // _on_decimal_places_updated switch it.
  category_entry_->setEnabled(false);
  gui::explain_filter_while_disabled(category_entry_);
  // The handler holds its own shared_ptr to the text and writes under the mutex, because a worker
  // may read the text at the same moment from another thread.
  connect(category_entry_, &QLineEdit::textChanged, this, [filter = filter_](const QString& text) {
    std::lock_guard guard(filter->mutex);
    filter->text = text;
  });
  grid->addWidget(category_entry_, 0, column + 11);

  download_button_ = new QPushButton(QStringLiteral("下载缺失并刷新"), bar);
  gui::set_style_class(download_button_, gui::style::PrimaryAction);
  connect(download_button_, &QPushButton::clicked, this, &SalesStatisticsFrame::_on_download_clicked);
  auto* download_cell = new QWidget(bar);
  auto* download_layout = new QHBoxLayout(download_cell);
  download_layout->setContentsMargins(20, 0, 0, 0);
  download_layout->addWidget(download_button_);
  grid->addWidget(download_cell, 0, column + 12);

  redownload_button_ = new QPushButton(QStringLiteral("重新下载"), bar);
  gui::set_style_class(redownload_button_, gui::style::SecondaryAction);
  connect(redownload_button_, &QPushButton::clicked, this, &SalesStatisticsFrame::_on_redownload_clicked);
  grid->addWidget(redownload_button_, 0, column + 13);

  export_buttons_ = new gui::ExportButtons(bar);
  connect(export_buttons_, &gui::ExportButtons::export_requested, this,
          [this](gui::ExportFormat format) { export_rows(format); });
  // Column 50 lies far beyond the other controls and takes all the stretch, which keeps the export
  // buttons at the right edge however wide the window is.
  grid->addWidget(export_buttons_, 0, 50, Qt::AlignRight);
  grid->setColumnStretch(50, 1);
  body()->addWidget(bar);
  body()->addSpacing(15);

  status_line_ = gui::api_prefix_status_line(this, api_client());
  body()->addWidget(status_line_);
  progress_ = new gui::DownloadProgressPanel(this, status_line_);
  body()->addWidget(progress_);

  table_ = new gui::ReportTableView(this);
  QStringList headings;
  for (const auto& heading : category_headings()) headings << qt(heading);
  // Headings come from category_headings(), the same list _render_rows uses to fill the cells, so
  // columns and cells cannot drift apart.
  table_->report_model()->set_headings(headings);
  table_->set_column_widths({{QStringLiteral("一级分类"), 120},
                             {QStringLiteral("分类名称"), 120},
                             {QStringLiteral("订单渠道"), 120},
                             {QStringLiteral("分类编号"), 100}},
                            90);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  table_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  chart_ = new gui::ReportChartPanel(*this, gui::ReportChartPanel::Ranking::Pie, QStringLiteral("总金额占比（前10类）"),
                                     QStringLiteral("每日总金额"));
  body()->addWidget(new gui::ReportTabs(this, table_, chart_), 1);
}

// Adds a year box, 年, a month box and 月 in four neighbouring columns from the given one, preset to
// the current month, and returns the two boxes. Their parent is the widget that owns the grid,
// which also deletes them.
std::pair<QComboBox*, QComboBox*> SalesStatisticsFrame::_create_month_picker(QGridLayout* grid, int row, int column) {
  QWidget* owner = grid->parentWidget();
  const QDate today = today_();
  auto* year = new QComboBox(owner);
  // Five years back to one year ahead: with today in 2024 the list runs from 2019 to 2025. The
  // current year has to be in it, or setCurrentText below would find nothing to select.
  for (int y = today.year() - 5; y <= today.year() + 1; ++y) year->addItem(QString::number(y));
  year->setCurrentText(QString::number(today.year()));
  year->setMinimumWidth(gui::char_width(year, 6) + 24);
  auto* month = new QComboBox(owner);
  // Padded to two digits, 01 to 12, in calendar order, so the index of a month is its number less
  // one.
  for (int m = 1; m <= 12; ++m) month->addItem(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
  month->setCurrentIndex(today.month() - 1);
  month->setMinimumWidth(gui::char_width(month, 4) + 24);
  grid->addWidget(year, row, column);
  grid->addWidget(new QLabel(QStringLiteral("年"), owner), row, column + 1);
  grid->addWidget(month, row, column + 2);
  grid->addWidget(new QLabel(QStringLiteral("月"), owner), row, column + 3);
  return {year, month};
}

std::optional<SalesStatisticsFrame::MonthRange> SalesStatisticsFrame::read_range() {
  // The pickers can form a range that is not acceptable, so the check gets the dialogs and today's
  // date. An empty result ends the click handlers before they change the status or start a worker.
  const auto span = gui::checked_month_range(dialogs(), this, {start_year_, start_month_, end_year_, end_month_}, today_());
  if (!span) return std::nullopt;
  return MonthRange{span->start, span->end};
}

void SalesStatisticsFrame::_on_download_clicked() {
  const auto range = read_range();
  if (!range) return;
  log_line("[下载触发] start=" + iso(range->start) + " end=" + iso(range->end));
  set_status(QStringLiteral("开始处理，请稍候..."));
  start_worker(Mode::Download, *range);
}

void SalesStatisticsFrame::_on_redownload_clicked() {
  const auto range = read_range();
  if (!range) return;
  const QString question = QStringLiteral("确定要重新下载 %1 至 %2 的数据吗？\n\n这将清除已下载的数据并重新下载，可能需要较长时间。")
                               .arg(month_text(range->start), month_text(range->end));
  // Anything but an explicit yes leaves the stored data alone. The range is checked before the
  // question, so the months shown in it are the ones that will be downloaded again.
  if (dialogs().ask_yes_no(this, QStringLiteral("确认重新下载"), question) != gui::Answer::Yes) return;
  log_line("[重新下载触发] start=" + iso(range->start) + " end=" + iso(range->end));
  set_status(QStringLiteral("开始重新下载，请稍候..."));
  start_worker(Mode::Redownload, *range);
}

void SalesStatisticsFrame::start_worker(Mode mode, const MonthRange& range) {
  // One download of this screen at a time; other screens' store-switched downloads are kept
  // apart by the client's session lock.
  set_busy(true);
  // Stores and decimal places are read from the widgets here, on the UI thread, and copied into
  // the job. The worker thus keeps working on the input as it was at the click, even if the user
  // changes the controls meanwhile.
  const gui::SelectedStores stores = _get_selected_store_list();
  const int places = get_decimal_places();
  const store::ProgressCallback progress = progress_->start();
  // The job owns a reference to the filter text through the shared_ptr, but only borrows the
  // service, which must therefore outlive the job.
  gui::run_in_background(this, [this, &service = service_, filter = filter_, mode, range, stores, places,
                                progress](const gui::UiPoster& post) {
    _process(this, service, *filter, mode, range, stores, places, progress, post);
    // Posted after _process whatever the outcome, since that function turns standard exceptions
    // into messages; otherwise the buttons would stay disabled after a failure. The functions
    // posted by _process call finish() too, so it has to accept a repeated call.
    post([this] {
      progress_->finish();
      set_busy(false);
    });
  });
}

// Downloads, aggregates, then posts either the rows or a message. All work on widgets and members
// goes through post, because Qt widgets may be touched on the UI thread only.
void SalesStatisticsFrame::_process(SalesStatisticsFrame* self, SalesDataService& service, const FilterText& filter_text, Mode mode,
                                    const MonthRange& range, const gui::SelectedStores& stores, int places,
                                    const store::ProgressCallback& progress, const gui::UiPoster& post) {
  const bool redownload = mode == Mode::Redownload;
  const std::string start = iso(range.start);
  const std::string end = iso(range.end);
  // No selected list becomes an empty one, which the service takes as the context's own store.
  const std::vector<api::StoreRecord> store_list = stores.stores.value_or(std::vector<api::StoreRecord>{});
  const std::vector<std::string> store_ids = stores.ids.value_or(std::vector<std::string>{});
  try {
    if (redownload) {
      service.force_redownload_data(start, end, progress, store_list);
    } else {
      service.ensure_daily_data(start, end, progress, store_list);
    }
    // A forced download that returned without throwing counts as complete; the || then skips the
    // check. After an ordinary download the service is asked whether the range is really covered.
    const bool complete = redownload || service.is_range_downloaded(start, end, store_ids);
    post([self, complete] { self->category_entry_->setEnabled(complete); });
    // Read after the download, so text typed while it ran still counts. On an incomplete range the
    // filter is dropped and the rows cover all categories.
    const std::string filter = complete ? filter_text.trimmed() : std::string();
    auto rows = service.get_aggregated_data(start, end, store_ids, places, store_list, filter);
    log_line(std::string(redownload ? "[重新下载完成]" : "[下载完成]") + " start=" + start + " end=" + end +
             " rows=" + std::to_string(rows.size()));
    // The lambda is mutable so that the captured rows can be moved on into the table instead of
    // being copied again.
    post([self, rows = std::move(rows), range, store_ids, filter]() mutable {
      self->progress_->finish();
      // Has to precede _render_rows, whose update_chart builds the daily trend from last_query_;
      // the other way round the chart would show the previous query.
      self->last_query_ = LastQuery{range.start, range.end, store_ids, filter};
      self->_render_rows(std::move(rows), range.start, range.end);
    });
  } catch (const store::DownloadCancelled& stopped) {
    // A stop is the user's or the download's normal end, so it shows in the status line without an
    // error dialog. The rows and the last query on screen stay as they were, as they do after the
    // failures below.
    const QString text = gui::DownloadProgressPanel::stopped_text(stopped);
    log_line("[下载停止] " + text.toStdString());
    post([self, text] {
      self->progress_->finish();
      self->set_status(text);
    });
  } catch (const api::ApiError& error) {
    // ApiError needs its handler before the std::exception one, which would otherwise catch it too
    // and lose the wording for failed downloads.
    const QString prefix = redownload ? QStringLiteral("重新下载失败：") : QStringLiteral("下载失败：");
    log_line(std::string(redownload ? "[重新下载失败] " : "[下载失败] ") + error.what());
    const QString text = prefix + error_text(error);
    post([self, text] {
      self->progress_->finish();
      self->set_status(text);
      self->dialogs().error(self, QStringLiteral("错误"), text);
    });
  } catch (const std::exception& error) {
    log_line(std::string("[处理异常] ") + error.what());
    const QString text = QStringLiteral("处理失败：") + error_text(error);
    post([self, text] {
      self->progress_->finish();
      self->set_status(text);
      self->dialogs().error(self, QStringLiteral("错误"), text);
    });
  }
}

bool SalesStatisticsFrame::_check_data_downloaded(const QDate& start, const QDate& end,
                                                  const std::vector<std::string>& store_ids) {
  return service_.is_range_downloaded(iso(start), iso(end), store_ids);
}

// Puts the rows in display order, fills the table model and keeps the rows for export and charts.
// Must run on the UI thread.
void SalesStatisticsFrame::_render_rows(std::vector<store::ReportRow> rows, const QDate& start, const QDate& end) {
  rows = display_order(std::move(rows));
  std::vector<gui::TableRow> lines;
  lines.reserve(rows.size());
  for (const auto& row : rows) {
    gui::TableRow line;
    for (const auto& heading : category_headings()) line.cells << qt(row.get(heading));
    line.is_total = is_total_row(row);
    lines.push_back(std::move(line));
  }
  table_->report_model()->set_rows(std::move(lines));
  // Moved only after the table lines are built from the rows. The rows and both month texts have
  // to be in place before update_chart, which reads all three.
  current_rows_ = std::move(rows);
  current_start_month_ = month_text(start);
  current_end_month_ = month_text(end);
  update_chart();
  // The total row is not counted: 13 rows give 12 categories. The empty case is split off because
  // size() - 1 on an unsigned zero would wrap to a huge number.
  const std::size_t categories = current_rows_.empty() ? 0 : current_rows_.size() - 1;
  set_status(QStringLiteral("%1 至 %2 共 %3 个分类（含合计行）")
                 .arg(current_start_month_, current_end_month_)
                 .arg(categories));
}

void SalesStatisticsFrame::_on_export_clicked() { export_rows(gui::ExportFormat::Csv); }

// Writes current_rows_, the rows last rendered, so the file matches the table and not whatever the
// pickers say by now.
void SalesStatisticsFrame::export_rows(gui::ExportFormat format) {
  if (current_rows_.empty()) {
    dialogs().information(this, QStringLiteral("提示"), QStringLiteral("请先下载并刷新数据。"));
    return;
  }
  // Named after the months of the rendered rows, which may differ from those now chosen in the
  // pickers.
  const QString proposed = gui::default_export_file_name(
      {_get_store_export_name(), menu_name(), gui::range_text(current_start_month_, current_end_month_)});
  const auto path = gui::ask_export_path(dialogs(), this, format, proposed);
  // No path means nothing is written and no message appears.
  if (!path) return;
  try {
    store::XlsxOptions sheet;
    sheet.sheet_name = menu_name().toStdString();
    sheet.is_total = is_total_row;
    gui::write_report_file(format, *path, category_headings(), current_rows_, sheet,
                           [&] { SalesDataService::export_to_csv(current_rows_, *path); });
  } catch (const std::exception& error) {
    dialogs().error(this, QStringLiteral("错误"), QStringLiteral("导出失败：") + error_text(error));
    // Returns here so that the success message cannot follow a failed export.
    return;
  }
  dialogs().information(this, QStringLiteral("提示"), QStringLiteral("导出成功。"));
}

QPushButton* SalesStatisticsFrame::export_button() const { return export_buttons_->csv_button(); }
QPushButton* SalesStatisticsFrame::excel_button() const { return export_buttons_->excel_button(); }

// Aggregates the last query again with the new number of places, directly in this call and without
// a worker or a download. Before the first query there is nothing to refresh.
void SalesStatisticsFrame::_on_decimal_places_updated() {
  if (!last_query_) return;
  try {
    const std::string start = iso(last_query_->start);
    const std::string end = iso(last_query_->end);
    // Checked anew, since the stored days may have changed since the rows were rendered.
    const bool complete = service_.is_range_downloaded(start, end, last_query_->store_ids);
    category_entry_->setEnabled(complete);
    const std::string filter = complete ? filter_->trimmed() : std::string();
    const gui::SelectedStores stores = _get_selected_store_list();
    auto rows = service_.get_aggregated_data(start, end, last_query_->store_ids, get_decimal_places(),
                                             stores.stores.value_or(std::vector<api::StoreRecord>{}), filter);
    // The entry may hold new text by now. Recording the filter actually used keeps the chart's
    // daily figures on the same categories as the table.
    last_query_->filter = filter;
    _render_rows(std::move(rows), last_query_->start, last_query_->end);
  } catch (const std::exception& error) {
    dialogs().error(this, QStringLiteral("错误"), QStringLiteral("刷新显示失败：") + error_text(error));
  }
}

void SalesStatisticsFrame::update_chart() {
  // Ten largest categories, with 其他 as the label for the rest. The total row has to be recognised,
  // because as a slice of its own it would count every amount twice.
  chart_->set_ranking(gui::largest_items(current_rows_, "分类名称", "总金额", 10, is_total_row, QStringLiteral("其他")));
  // Cuts the last four characters off the proposed name, the length of an extension such as .csv.
  chart_->set_export_name(gui::default_export_file_name({_get_store_export_name(), menu_name(),
                                                         gui::range_text(current_start_month_, current_end_month_),
                                                         QStringLiteral("图表")})
                              .chopped(4));
  if (!last_query_) return;
  // The source captures the query and the places by value, so it can run later without reading
  // this screen's members; the service is held by reference.
  chart_->set_trend_source(
      [&service = service_, query = *last_query_, places = get_decimal_places()] {
        return service.get_daily_series(iso(query.start), iso(query.end), query.store_ids, places, query.filter);
      },
      gui::chart_store_names(_get_selected_store_list(), api_client()));
}

void SalesStatisticsFrame::set_busy(bool busy) {
  download_button_->setEnabled(!busy);
  redownload_button_->setEnabled(!busy);
}

std::string SalesStatisticsFrame::FilterText::trimmed() const {
  // Locks against the textChanged handler, which may be replacing the string while a worker reads
  // it. The mutex is mutable so that this const method can take it.
  std::lock_guard guard(mutex);
  return reports::trimmed(text.toStdString());
}

void SalesStatisticsFrame::set_status(const QString& text) { status_line_->setText(text); }

}  // namespace tabrix::reports::category

#include "moc_sales_statistics_frame.cpp"  // meta-object code built here, not in a unit that parses Qt again
