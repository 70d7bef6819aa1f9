/*
 * Runs a report screen in which UI actions start workers and the workers' results come back to the
 * UI thread. An action validates the dates, collects a QueryScope from the widgets and hands it by
 * copy to a background job, which works through the screen's hooks. The job posts its results
 * back, and those posted steps are what change last_query_, current_data_ and the widgets. A
 * finished download leads into a query of page 1. Paging, filter changes and exports depend on
 * last_query_, so they do nothing useful until one query has succeeded.
 */
#include "app/gui/paged_report_frame.h"

#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "api/api_client.h"
#include "app/gui/background_job.h"
#include "app/gui/date_range.h"
#include "app/gui/dialogs.h"
#include "app/gui/download_progress_panel.h"
#include "app/gui/paging_bar.h"
#include "app/gui/query_bar.h"
#include "app/gui/qt_text.h"
#include "app/gui/report_table.h"
#include "app/gui/screen_parts.h"
#include "app/gui/styles.h"
#include "common/log.h"

namespace tabrix::gui {

// BaseMenuFrame comes first in the base list, so it is already constructed when the mixin receives
// a reference to it.
PagedReportFrame::PagedReportFrame(QWidget* parent, api::ApiClient& api_client, MainApplication* main_app)
    : BaseMenuFrame(parent, api_client, main_app), StoreSelectionMixin(static_cast<BaseMenuFrame&>(*this)) {
  _init_store_selection_state();
}

void PagedReportFrame::_build_widgets() {
  auto* bar = new QueryBar(this);
  QGridLayout* grid = bar->grid();
  // column carries the next free grid column from one group of controls to the next, so a hook
  // that adds controls must return the column after its last one.
  int column = create_store_controls(grid, 0, 0);
  const DateEntries dates = add_date_entries(bar, column, today());
  start_entry_ = dates.start;
  end_entry_ = dates.end;
  column = add_query_controls(grid, column);
  download_button_ = action_button(bar, QStringLiteral("下载缺失并刷新"), style::PrimaryAction);
  grid->addWidget(download_button_, 0, column++);
  redownload_button_ = action_button(bar, QStringLiteral("重新下载"), style::SecondaryAction);
  grid->addWidget(redownload_button_, 0, column++);
  query_button_ = action_button(bar, QStringLiteral("查询"), style::PrimaryAction);
  grid->addWidget(query_button_, 0, column++);
  // This empty column takes all spare width, which pushes the export buttons to the right edge.
  grid->setColumnStretch(column++, 1);
  export_buttons_ = new ExportButtons(bar);
  grid->addWidget(export_buttons_, 0, column++);
  add_filter_controls(grid);
  body()->addWidget(bar);

  status_ = new StatusLine(this, initial_status());
  body()->addWidget(status_);
  // The panel is given the status line, so status_ has to exist before it.
  progress_ = new DownloadProgressPanel(this, status_);
  body()->addWidget(progress_);

  const PagedTable paged = add_paged_table(this, body(), kShortPageSizes, kDefaultPageSize);
  table_ = paged.table;
  paging_ = paged.paging;
  QStringList names;
  for (const auto& heading : headings()) names << q(heading);
  table_->report_model()->set_headings(names);
  table_->report_model()->set_total_row_look(blue_total_row_look());
  table_->set_column_widths(column_widths(), 110);

  connect(download_button_, &QPushButton::clicked, this, [this] { download(); });
  connect(redownload_button_, &QPushButton::clicked, this, [this] { redownload(); });
  connect(query_button_, &QPushButton::clicked, this, [this] { query(); });
  connect(export_buttons_, &ExportButtons::export_requested, this, [this](ExportFormat format) { export_rows(format); });
  // The date is passed as a function, not a value, so a screen left open past midnight, or a later
  // set_today(), is not stuck with the date of construction.
  watch_date_entries(this, dates, [this] { return today(); }, [this] { download(); });
  // Paging reuses the dates of the last successful query instead of reading the entries, so dates
  // edited but not yet queried cannot mix into the pages.
  connect(paging_, &PagingBar::page_changed, this, [this](int page) {
    if (last_query_) run_query(last_query_->start, last_query_->end, page);
  });
  // The size argument is ignored because run_query reads it from the bar. Page 1 is requested
  // since the old page number means other rows under a new size.
  connect(paging_, &PagingBar::page_size_changed, this, [this](int) {
    if (last_query_) run_query(last_query_->start, last_query_->end, 1);
  });
}

// Uses the selection only at a head store and only when both of its lists are present. Blank ids
// are dropped. If no id remains, the logged-in store takes over, and without a login both lists
// stay empty.
QueryScope PagedReportFrame::store_scope() const {
  QueryScope scope;
  if (_is_head_store()) {
    const SelectedStores selection = _get_selected_store_list();
    if (selection.stores && selection.ids) {
      scope.stores = *selection.stores;
      for (const auto& id : *selection.ids) {
        if (!id.empty()) scope.store_ids.push_back(id);
      }
    }
  }
  if (scope.store_ids.empty()) {
    // A selection holding only blank ids has already filled stores, so it is cleared to keep the
    // own store from being appended to it.
    scope.stores.clear();
    try {
      const api::AuthContext own = api_client().auth();
      if (!own.store_id.empty()) {
        scope.stores.push_back(
            Json{{"id", own.store_id}, {"storeName", own.store_name}, {"storeSysCode", own.store_sys_code}});
        scope.store_ids.push_back(own.store_id);
      }
    } catch (const api::ApiError&) {
      // Not logged in: no store at all.
    }
  }
  return scope;
}

std::optional<std::pair<std::string, std::string>> PagedReportFrame::checked_range() {
  const auto range = checked_date_texts(dialogs(), this, start_entry_, end_entry_, today());
  if (!range) return std::nullopt;
  return std::make_pair(range->start, range->end);
}

void PagedReportFrame::show_failure(const QString& text) {
  status_->setText(text);
  dialogs().error(this, QStringLiteral("错误"), text);
}

void PagedReportFrame::query() {
  const auto range = checked_range();
  if (!range) return;
  status_->setText(QStringLiteral("正在查询，请稍候..."));
  run_query(range->first, range->second, 1);
}

void PagedReportFrame::download() {
  const auto range = checked_range();
  if (!range) return;
  status_->setText(QStringLiteral("正在检查并下载缺失数据，请稍候..."));
  run_download(range->first, range->second, false);
}

void PagedReportFrame::redownload() {
  // The confirmation comes before the date check, so declining leaves without any message about
  // the dates.
  if (dialogs().ask_yes_no(this, QStringLiteral("确认重新下载"), redownload_question()) != Answer::Yes) return;
  const auto range = checked_range();
  if (!range) return;
  status_->setText(QStringLiteral("正在重新下载数据，请稍候..."));
  run_download(range->first, range->second, true);
}

// Starts the download worker. download_running_ is read here and cleared in posted steps, all on
// the UI thread, so it needs no lock. Each of the three outcomes below must finish the panel and
// clear the flag, or later downloads would be ignored.
void PagedReportFrame::run_download(const std::string& start, const std::string& end, bool force) {
  if (download_running_) {
    // One download per client at a time: a store switch changes the shared context.
    log_line("[下载忽略] 已有下载在进行中");
    return;
  }
  // The scope is completed before the worker starts because it reads widgets; the worker then uses
  // its own copy.
  QueryScope scope = store_scope();
  scope.start = start;
  scope.end = end;
  scope.kind = scope_kind();
  download_running_ = true;
  const store::ProgressCallback progress = progress_->start();
  run_in_background(this, [this, scope, force, progress](const UiPoster& post) {
    try {
      download_range(scope, progress, force);
      post([this, scope] {
        progress_->finish();
        download_running_ = false;
        status_->setText(QStringLiteral("正在查询，请稍候..."));
        // The query takes its dates from the finished download, even if the entries were edited
        // meanwhile.
        run_query(scope.start, scope.end, 1);
      });
    } catch (const store::DownloadCancelled& stopped) {
      // A stopped download is logged and shown in the status line only; the error box is kept for
      // real failures.
      const QString text = DownloadProgressPanel::stopped_text(stopped);
      log_line("[下载停止] " + s(text));
      post([this, text] {
        progress_->finish();
        download_running_ = false;
        status_->setText(text);
      });
    } catch (const std::exception& error) {
      const QString text = (force ? QStringLiteral("重新下载失败：") : QStringLiteral("下载失败：")) + q(error.what());
      log_line(s(text));
      post([this, text] {
        progress_->finish();
        download_running_ = false;
        show_failure(text);
      });
    }
  });
}

// Loads one page in two independent steps: first the filter state, then the rows. Each step has
// its own try block, so a failure in the filter step still lets the page load.
void PagedReportFrame::run_query(const std::string& start, const std::string& end, int page) {
  QueryScope scope = store_scope();
  scope.start = start;
  scope.end = end;
  scope.kind = scope_kind();
  scope.page = page;
  scope.page_size = paging_->page_size();
  auto fetch = page_query();
  run_in_background(this, [this, scope, fetch](const UiPoster& post) {
    bool complete = false;
    std::vector<std::string> choices;
    std::optional<std::string> filter_failure;
    try {
      // With no store the completeness check is skipped and the filters get the incomplete state.
      complete = !scope.store_ids.empty() && range_complete(scope);
      if (complete) choices = filter_choices(scope);
    } catch (const std::exception& error) {
      filter_failure = error.what();
      // filter_choices may throw after complete was set to true, so it is reset to keep the
      // filters from being enabled without choices.
      complete = false;
    }
    post([this, complete, choices, filter_failure] {
      if (filter_failure) log_filter_failure(*filter_failure);
      apply_filter_state(complete, choices);
    });
    try {
      // The page is fetched even when the range is incomplete; completeness affects only the
      // filters.
      Json page_map = fetch(scope);
      post([this, scope, page_map = std::move(page_map)] {
        // Recorded only on success, so after a failed query paging dates and export still refer to
        // the last one that worked.
        last_query_ = scope;
        current_data_ = page_map;
        render(current_data_);
      });
    } catch (const std::exception& error) {
      const QString text = QStringLiteral("查询失败：") + q(error.what());
      log_line(s(text));
      post([this, text] { show_failure(text); });
    }
  });
}

void PagedReportFrame::requery_first_page(const QString& status) {
  if (!last_query_) return;
  status_->setText(status);
  run_query(last_query_->start, last_query_->end, 1);
}

void PagedReportFrame::render(const Json& page_map) {
  const long long current = page_map.value("current", 1LL);
  const long long size = page_map.value("size", static_cast<long long>(kDefaultPageSize));
  // Row numbers continue across pages: page 3 with size 20 starts at (3 - 1) * 20 + 1 = 41.
  const auto rows = page_rows(page_map, (current - 1) * size + 1);
  QStringList names;
  for (const auto& heading : headings()) names << q(heading);
  table_->report_model()->set_rows(table_rows(rows, names, [this](const store::ReportRow& row) { return is_total_row(row); }));
  status_->setText(rendered_status(page_map));
  paging_->set_pages(static_cast<int>(current), static_cast<int>(page_map.value("pages", 1LL)));
}

void PagedReportFrame::_on_decimal_places_updated() {
  // current_data_ is not an object until the first page arrives, so an earlier change of decimal
  // places draws nothing. Later ones redraw from the stored map without a new query.
  if (current_data_.is_object()) render(current_data_);
}

QPushButton* PagedReportFrame::export_button() const { return export_buttons_->csv_button(); }
QPushButton* PagedReportFrame::excel_button() const { return export_buttons_->excel_button(); }

// Asks for a path and writes the rows supplied by the export_rows() hook, the overload without
// arguments. Cancelling the path dialog ends quietly.
void PagedReportFrame::export_rows(ExportFormat format) {
  if (!last_query_) {
    dialogs().warning(this, QStringLiteral("提示"), QStringLiteral("没有数据可导出，请先查询数据。"));
    return;
  }
  const auto path = ask_export_path(dialogs(), this, format, export_file_name());
  if (!path) return;
  try {
    // Collecting the rows sits inside the try block too, so a failure there shows the same box as
    // a failed write and the success message is not reached.
    const std::vector<store::ReportRow> rows = export_rows();
    store::XlsxOptions sheet;
    sheet.sheet_name = s(menu_name());
    sheet.is_total = [this](const store::ReportRow& row) { return is_total_row(row); };
    // The lambda holds rows and path by reference, so it must run before this block ends.
    write_report_file(format, *path, headings(), rows, sheet, [&] { write_export(rows, path->string()); });
  } catch (const std::exception& error) {
    dialogs().error(this, QStringLiteral("错误"), QStringLiteral("导出失败：") + q(error.what()));
    return;
  }
  dialogs().information(this, QStringLiteral("成功"), QStringLiteral("数据已导出到：") + q(path->string()));
}

}  // namespace tabrix::gui

#include "moc_paged_report_frame.cpp"  // meta-object code built here, not in a unit that parses Qt again
