/*
 * Drives an item report screen from query bar to paged table and export. A click checks the range,
 * reads the widgets on the UI thread and starts a worker, which downloads, queries the rows and
 * posts the results back. _render_rows() sorts and keeps the rows; render_page() cuts the visible
 * page from them, so paging and export work from memory. Filters and decimal places use requery(),
 * which reads the last range again without a download. The texts and options that differ between
 * screens come from spec_, and the data from source_.
 */
#include "app/gui/item_report_frame.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "api/api_client.h"
#include "app/gui/background_job.h"
#include "app/gui/dialogs.h"
#include "app/gui/download_progress_panel.h"
#include "app/gui/item_report_pages.h"
#include "app/gui/paging_bar.h"
#include "app/gui/qt_text.h"
#include "app/gui/query_bar.h"
#include "app/gui/report_table.h"
#include "app/gui/screen_parts.h"
#include "app/gui/store_text.h"
#include "app/gui/styles.h"
#include "common/log.h"
#include "reports/shared/item_rows.h"
#include "store/local_time.h"

namespace tabrix::gui {

namespace {

using store::ReportRow;

std::string row_as_json(const ReportRow& row) {
  Json object = Json::object();
  for (const auto& [heading, text] : row) object[heading] = text;
  // Bytes that are not valid UTF-8 are replaced; the default handler would throw, and writing a
  // log line would then end the job.
  return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// An unset filter is logged as an empty value.
std::string shown_filter(const std::optional<std::string>& value) { return value ? *value : ""; }

std::string filters_text(const ItemFilters& filters) {
  return " item_code=" + shown_filter(filters.item_code) + " vendor=" + shown_filter(filters.vendor);
}

// Every day of the range has a marker for every store (or the context's own store).
bool range_complete(const ItemReportSource& source, const std::string& start, const std::string& end,
                    const std::optional<std::vector<std::string>>& store_ids) {
  // A malformed date makes the range incomplete before the source is asked.
  if (!store::parse_iso_date(start) || !store::parse_iso_date(end)) return false;
  return source.is_range_downloaded(start, end, store_ids.value_or(std::vector<std::string>{}));
}

}  // namespace

ItemReportFrame::ItemReportFrame(QWidget* parent, api::ApiClient& api_client, MainApplication* main_app,
                                 ItemScreenSpec spec, ItemReportSource source)
    : BaseMenuFrame(parent, api_client, main_app), StoreSelectionMixin(static_cast<BaseMenuFrame&>(*this)),
      spec_(std::move(spec)), source_(std::move(source)) {
  _init_store_selection_state();
}

void ItemReportFrame::_build_widgets() {
  auto* bar = new QueryBar(this);
  QGridLayout* grid = bar->grid();
  // Holds the next free column after the store and range controls; each control added to the first
  // row moves it on by one.
  int column = add_range_controls(bar, create_store_controls(grid, 0, 0));

  bar->add_label(0, column++, QStringLiteral("商品条码："));
  item_code_entry_ = new QLineEdit(bar);
  item_code_entry_->setFixedWidth(char_width(item_code_entry_, 15));
  // Both filters start disabled and are enabled once a range is known to be complete.
  item_code_entry_->setEnabled(false);
  explain_filter_while_disabled(item_code_entry_);
  grid->addWidget(item_code_entry_, 0, column++);

  download_button_ = action_button(bar, QStringLiteral("下载缺失并刷新"), style::PrimaryAction);
  grid->addWidget(download_button_, 0, column++);
  redownload_button_ = action_button(bar, QStringLiteral("重新下载"), style::SecondaryAction);
  grid->addWidget(redownload_button_, 0, column++);
  grid->setColumnStretch(column++, 1);
  export_buttons_ = new ExportButtons(bar);
  grid->addWidget(export_buttons_, 0, column++);

  bar->add_label(1, 0, QStringLiteral("供应商："));
  vendor_box_ = new QComboBox(bar);
  // The blank first entry means no vendor filter; read_filters() leaves the vendor unset for it.
  vendor_box_->addItem(QString());
  vendor_box_->setMinimumWidth(char_width(vendor_box_, 15));
  vendor_box_->setEnabled(false);
  explain_filter_while_disabled(vendor_box_);
  grid->addWidget(vendor_box_, 1, 1, 1, 3);
  body()->addWidget(bar);
  body()->addSpacing(15);

  status_ = api_prefix_status_line(this, api_client());
  body()->addWidget(status_);
  // The panel gets status_, so download texts appear there and not in a second label.
  progress_ = new DownloadProgressPanel(this, status_);
  body()->addWidget(progress_);

  QVBoxLayout* layout = table_layout();
  const PagedTable paged = add_paged_table(layout->parentWidget(), layout, kPageSizes, kDefaultPageSize);
  table_ = paged.table;
  paging_ = paged.paging;
  QStringList headings;
  for (const std::string& heading : spec_.headings) headings << q(heading);
  // render_page() reads these headings back from the model to build the table rows, so they must
  // be set before the first page is shown.
  table_->report_model()->set_headings(headings);
  table_->set_column_widths(spec_.columns, 90);
  if (spec_.detailed_log) {
    log_line("[_build_widgets] 表格框架已创建");
    log_line("[_build_widgets] 表格已创建: " + std::to_string(headings.size()) + " 列");
  }
  table_placed();
  if (spec_.detailed_log) log_line("[_build_widgets] 布局完成");

  connect(download_button_, &QPushButton::clicked, this, [this] { download(); });
  connect(redownload_button_, &QPushButton::clicked, this, [this] { redownload(); });
  connect(export_buttons_, &ExportButtons::export_requested, this, [this](ExportFormat format) { export_rows(format); });
  if (spec_.item_code_applies_on_leave) {
    // Qt emits editingFinished on Enter as well as when the field loses the focus.
    connect(item_code_entry_, &QLineEdit::editingFinished, this, [this] { refresh_filters(); });
  }
  // activated fires for a choice made by the user and not for one set in code, so refilling the
  // list does not start another query.
  connect(vendor_box_, &QComboBox::activated, this, [this](int) { refresh_filters(); });
  // Page changes show the rows in memory; nothing is queried again.
  for (auto signal : {&PagingBar::page_changed, &PagingBar::page_size_changed}) {
    connect(paging_, signal, this, [this](int) {
      // Before the first result there are no rows, and a page change must not write a status text
      // for a range that was never queried.
      if (!current_rows_.empty()) render_page();
    });
  }
  warn_when_page_out_of_range(this, paging_);
}

int ItemReportFrame::current_page() const { return paging_->current_page(); }
int ItemReportFrame::total_pages() const { return paging_->total_pages(); }

// Text is trimmed and a blank field leaves its filter unset: " 690 " filters by "690", while a
// field of spaces filters nothing.
ItemFilters ItemReportFrame::read_filters() const {
  ItemFilters filters;
  const QString code = item_code_entry_->text().trimmed();
  const QString vendor = vendor_box_->currentText().trimmed();
  if (!code.isEmpty()) filters.item_code = s(code);
  if (!vendor.isEmpty()) filters.vendor = s(vendor);
  return filters;
}

// A range that fails the check comes back empty, and no job starts.
void ItemReportFrame::download() {
  if (const auto range = checked_range()) start_job(*range, false);
}

void ItemReportFrame::redownload() {
  const auto range = checked_range();
  if (!range) return;
  const QString text = spec_.redownload_question.arg(range_label(range->start), range_label(range->end));
  // The question comes before anything changes; any answer but Yes leaves the screen as it was.
  if (dialogs().ask_yes_no(this, QStringLiteral("确认重新下载"), text) != Answer::Yes) return;
  start_job(*range, true);
}

void ItemReportFrame::start_job(const ItemRange& range, bool force) {
  // The flag needs no lock: it is set here and cleared in posted functions, all on the UI thread.
  if (job_running_) {
    // One download per client at a time: a store switch changes the shared context.
    log_line("[下载忽略] 已有下载在进行中");
    return;
  }
  // Filters, stores and decimal places are read now because the worker must not touch widgets;
  // edits made during the download do not affect this job.
  const ItemFilters filters = read_filters();
  if (spec_.detailed_log) {
    log_line(std::string(force ? "[重新下载触发]" : "[下载触发]") + " start=" + range.start + " end=" + range.end +
             filters_text(filters));
  }
  status_->setText(force ? QStringLiteral("开始重新下载，请稍候...") : spec_.starting);
  const SelectedStores selection = _get_selected_store_list();
  // The worker needs the selection in two forms: the store objects for the download and the ids
  // for the completeness check. Both go to the row query, and an absent selection becomes an empty
  // list.
  const std::vector<Json> store_list = selection.stores.value_or(std::vector<Json>{});
  const std::optional<std::vector<std::string>> store_ids = selection.ids;
  const std::optional<int> places = decimal_places;
  // Each ending posted below must clear this again, or every later click would be ignored.
  job_running_ = true;
  const store::ProgressCallback progress = progress_->start();
  // The worker may outlive the screen: it holds copies, never the screen's members.
  const ItemReportSource source = source_;
  const bool detailed_log = spec_.detailed_log;
  const std::string done_tag = force ? "[重新下载完成]" : spec_.done_tag;
  const std::string failed_tag = force ? "[重新下载失败] " : spec_.failed_tag;
  const QString failed = force ? QStringLiteral("重新下载失败：") : spec_.failed;

  // The worker body uses this only inside the functions it posts, which run on the UI thread.
  run_in_background(this, [=, this](const UiPoster& post) {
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
      // Stays true after a forced download, which counts as complete once it returns without
      // throwing.
      bool complete = true;
      if (force) {
        source.force_redownload_data(range.start, range.end, progress, store_list);
      } else {
        source.ensure_daily_data(range.start, range.end, progress, store_list);
        // The download can return with some store-days still lacking a marker, so completeness is
        // checked again and not assumed.
        complete = range_complete(source, range.start, range.end, store_ids);
      }
      // Posted ahead of the rows, so the filters already match the new range when the table is
      // filled.
      post([this, complete] {
        set_filters_enabled(complete);
        if (complete) refresh_vendor_choices();
      });
      // Over an incomplete range the filters read at the click are dropped and all rows are
      // queried, in line with the disabled controls.
      const ItemFilters used = complete ? filters : ItemFilters{};
      auto rows = source.rows(range.start, range.end, store_ids.value_or(std::vector<std::string>{}), places,
                              store_list, used);
      log_line(done_tag + " start=" + range.start + " end=" + range.end + " rows=" + std::to_string(rows.size()) +
               (detailed_log ? filters_text(used) : ""));
      if (detailed_log) {
        if (!rows.empty()) log_line(done_tag + " 第一条数据示例: " + row_as_json(rows.front()));
        log_line(done_tag + " 准备调用 _render_rows 渲染 " + std::to_string(rows.size()) + " 条数据");
      }
      // mutable lets the captured rows be moved on to _render_rows(); in a const closure they
      // would be copied.
      post([this, rows = std::move(rows), range, store_ids, used]() mutable {
        progress_->finish();
        job_running_ = false;
        // Recorded only on success, so after a failed or stopped job a requery still belongs to
        // the rows on screen.
        last_query_ = range;
        last_store_ids_ = store_ids;
        last_filters_ = used;
        _render_rows(std::move(rows), range.start, range.end, spec_.new_rows_show_page_one);
      });
    } catch (const store::DownloadCancelled& stopped) {
      const QString message = DownloadProgressPanel::stopped_text(stopped);
      if (detailed_log) log_line("[下载停止] " + s(message));
      post([this, message] {
        progress_->finish();
        job_running_ = false;
        status_->setText(message);
      });
    } catch (const api::ApiError& error) {
      // Service errors get the wording of the chosen action; everything else derived from
      // std::exception is reported below as a processing failure.
      log_line(failed_tag + error.what());
      fail(failed + q(error.what()));
    } catch (const std::exception& error) {
      log_line(std::string("[处理异常] ") + error.what());
      fail(QStringLiteral("处理失败：") + q(error.what()));
    }
  });
}

void ItemReportFrame::set_filters_enabled(bool enabled) {
  item_code_entry_->setEnabled(enabled);
  vendor_box_->setEnabled(enabled);
}

// A failure is only logged and does not leave this function, so the caller still goes on to show
// its rows.
void ItemReportFrame::refresh_vendor_choices() {
  try {
    set_choices(vendor_box_, source_.vendor_names());
  } catch (const std::exception& error) {
    log_line(std::string("[更新供应商列表失败] ") + error.what());
  }
}

// Applies the filters as entered, without checking the range again or changing whether they are
// enabled.
void ItemReportFrame::refresh_filters() { requery(spec_.new_rows_show_page_one, false); }

// New decimal places alter the cell texts and not the set of items, so the current page is kept.
void ItemReportFrame::_on_decimal_places_updated() { requery(false, true); }

// The last range again on the UI thread; with only_while_complete the filters are enabled and
// used only while every store-day of the range is downloaded.
void ItemReportFrame::requery(bool first_page, bool only_while_complete) {
  // Nothing to repeat before the first successful job.
  if (!last_query_) return;
  try {
    ItemFilters filters = read_filters();
    if (only_while_complete) {
      const bool complete = range_complete(source_, last_query_->start, last_query_->end, last_store_ids_);
      set_filters_enabled(complete);
      if (complete) refresh_vendor_choices();
      // The controls keep their text while disabled, so the values just read must be discarded
      // here.
      if (!complete) filters = ItemFilters{};
    }
    // The range is that of the last job; dates edited since then have no effect until the next
    // download.
    auto rows = source_.rows(last_query_->start, last_query_->end, last_store_ids(), decimal_places, {}, filters);
    last_filters_ = filters;
    _render_rows(std::move(rows), last_query_->start, last_query_->end, first_page);
  } catch (const std::exception& error) {
    dialogs().error(this, QStringLiteral("错误"), QStringLiteral("刷新显示失败：") + q(error.what()));
  }
}

void ItemReportFrame::_render_rows(std::vector<ReportRow> rows, const std::string& start, const std::string& end,
                                   bool first_page) {
  if (spec_.detailed_log) {
    log_line("[_render_rows] 接收到 " + std::to_string(rows.size()) + " 条数据");
    if (!rows.empty()) log_line("[_render_rows] 第一条数据: " + row_as_json(rows.front()));
  }
  // The sorted rows replace the old ones as a whole, and both paging and export read from this
  // copy.
  current_rows_ = reports::sort_item_rows_for_display(std::move(rows));
  if (spec_.detailed_log) log_line("[_render_rows] 排序后 " + std::to_string(current_rows_.size()) + " 条数据");
  // Kept apart from the range controls, so the status text and the export name describe the rows
  // shown even after the dates are edited.
  shown_range_ = ItemRange{start, end};
  // Must come before render_page(), which asks the bar for the current page. The old page total is
  // passed for now and corrected there.
  if (first_page) paging_->set_pages(1, paging_->total_pages());
  render_page();
  rows_rendered();
}

void ItemReportFrame::render_page() {
  // The total row is left out of the count, so it does not take up a place in the paging.
  const std::size_t data_rows = reports::item_data_row_count(current_rows_);
  if (spec_.detailed_log) log_line("[_render_rows] 排除总计行后，数据行数: " + std::to_string(data_rows));
  const int size = paging_->page_size();
  const PageWindow window = page_window(static_cast<int>(data_rows), paging_->current_page(), size);
  // The logged range runs to first plus the page size and can pass the last row: with first 40,
  // end 45 and size 20 it reads 40-60, followed by the true count of 5.
  if (spec_.detailed_log) {
    log_line("[_render_rows] 当前页: " + std::to_string(window.page) + "/" + std::to_string(window.pages) +
             ", 每页: " + std::to_string(size) + ", 显示范围: " + std::to_string(window.first) + "-" +
             std::to_string(window.first + size) + ", 实际数据: " + std::to_string(window.end - window.first) + " 条");
  }
  table_->report_model()->set_rows(item_page_table_rows(current_rows_, window, table_->report_model()->headings()));
  if (spec_.detailed_log) log_line("[_render_rows] 已插入 " + std::to_string(window.end - window.first) + " 条数据到表格");
  // The two-argument arg fills %1 and %2 in one pass, which leaves %3 for the count.
  status_->setText(QStringLiteral("%1 至 %2 共 %3 个商品（含合计行）")
                       .arg(range_label(shown_range_.start), range_label(shown_range_.end))
                       .arg(data_rows));
  // The bar takes its page and total from the window, so it agrees with what was drawn when the
  // row count or the page size has changed.
  paging_->set_pages(window.page, window.pages);
}

QString ItemReportFrame::export_range_text() const {
  return range_text(range_label(shown_range_.start), range_label(shown_range_.end));
}

QPushButton* ItemReportFrame::export_button() const { return export_buttons_->csv_button(); }
QPushButton* ItemReportFrame::excel_button() const { return export_buttons_->excel_button(); }

void ItemReportFrame::export_rows(ExportFormat format) {
  // Export uses the rows in memory and queries nothing, so without a result there is nothing to
  // ask about.
  if (current_rows_.empty()) {
    dialogs().information(this, QStringLiteral("提示"), spec_.nothing_to_export);
    return;
  }
  // The current page and its size go along with all rows, and the answer brings back the chosen
  // rows and a suffix for the file name. Cancelling here or at the path question ends the export
  // without a message.
  const auto chosen = ask_item_export(dialogs(), this, current_rows_, paging_->current_page(), paging_->page_size());
  if (!chosen) return;
  const QString name =
      default_export_file_name({_get_store_export_name(), menu_name(), export_range_text(), chosen->suffix});
  const auto path = ask_export_path(dialogs(), this, format, name);
  if (!path) return;
  try {
    store::XlsxOptions sheet;
    sheet.sheet_name = s(menu_name());
    // Lets the sheet writer tell total rows from item rows.
    sheet.is_total = reports::is_item_total_row;
    gui::write_report_file(format, *path, spec_.headings, chosen->rows, sheet,
                           [&] { source_.export_csv(chosen->rows, *path); });
  } catch (const std::exception& error) {
    dialogs().error(this, QStringLiteral("错误"), QStringLiteral("导出失败：") + q(error.what()));
    // Returning here keeps the success message from following the error box.
    return;
  }
  dialogs().information(this, QStringLiteral("提示"), QStringLiteral("导出成功（%1）。").arg(chosen->suffix));
}

}  // namespace tabrix::gui

#include "moc_item_report_frame.cpp"  // meta-object code built here, not in a unit that parses Qt again
