/*
 * Runs a report's date-range screen: it downloads store-days, queries them page by page, fills the
 * table and writes CSV files. Downloads and queries take a Snapshot of the widgets, hand it by
 * value to a background job and post the outcome back to the screen. A successful answer ends in
 * render(), which keeps the page, its dates and its page size; refresh() and both exports work
 * from these and so need an earlier query. query_sequence_ decides which answer may still be
 * rendered, and download_running_ admits one download at a time.
 */
#include "app/gui/paged_document_frame.h"

#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "api/api_client.h"
#include "app/gui/background_job.h"
#include "app/gui/date_range.h"
#include "app/gui/dialogs.h"
#include "app/gui/paging_bar.h"
#include "app/gui/query_bar.h"
#include "app/gui/qt_text.h"
#include "app/gui/report_table.h"
#include "app/gui/screen_parts.h"
#include "app/gui/store_text.h"
#include "app/gui/styles.h"
#include "common/log.h"

namespace tabrix::gui {

namespace {

const QString kCsvFilter = QStringLiteral("CSV 文件 (*.csv);;所有文件 (*.*)");
const QString kNumberHeading = QStringLiteral("序号");

// Adds the ending only when there is none: "report" becomes "report.csv", while "report.txt"
// stays. Text after the last dot counts as an ending, so "sales.2024" stays too.
QString with_csv_suffix(QString path) {
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".csv");
  return path;
}

// Works on its own copy of the rows, so the kept answer stays as the source gave it and can be
// numbered again for an export.
std::vector<store::ReportRow> numbered(std::vector<store::ReportRow> rows, long long first_number) {
  for (auto& row : rows) row.set("序号", std::to_string(first_number++));
  return rows;
}

}  // namespace

std::string two_places(const store::Decimal& value) {
  std::string text = value.round_half_up(2).to_plain_string();
  const auto point = text.find('.');
  if (point == std::string::npos) return text + ".00";
  // Fills up with zeros: "12.3" has one digit after the point and gets one more. The min() keeps
  // the unsigned subtraction from wrapping round if there were ever more than two digits.
  text.append(2 - std::min<std::size_t>(2, text.size() - point - 1), '0');
  return text;
}

// The widget pointers stay null until _build_widgets() has run, so query() and download() need a
// built screen.
PagedDocumentFrame::PagedDocumentFrame(QWidget* parent, api::ApiClient& api_client, MainApplication* main_app,
                                       DocumentScreenSpec spec, DocumentListSource source)
    : BaseMenuFrame(parent, api_client, main_app), StoreSelectionMixin(static_cast<BaseMenuFrame&>(*this)),
      spec_(std::move(spec)), source_(std::move(source)) {
  _init_store_selection_state();
}

PagedDocumentFrame::~PagedDocumentFrame() {
  // A download of a screen that is gone stops between store-days; what finished stays.
  stop_.request_stop();
}

void PagedDocumentFrame::_build_widgets() {
  auto* bar = new QueryBar(this);
  QGridLayout* grid = bar->grid();
  int column = create_store_controls(grid, 0, 0);

  const DateEntries dates = add_date_entries(bar, column, today());
  start_entry_ = dates.start;
  end_entry_ = dates.end;

  // First-line filters go on counting in column, while the others start at 0 on the second line.
  // Each filter takes two columns, label then entry, so two second-line filters fill 0-1 and 2-3.
  int second_line_column = 0;
  for (const auto& filter : spec_.filters) {
    auto* entry = new QLineEdit(bar);
    entry->setFixedWidth(char_width(entry, 15));
    entry->setEnabled(false);  // until a download has every store-day of the range
    explain_filter_while_disabled(entry);
    if (filter.line == 0) {
      bar->add_label(0, column++, filter.label);
      grid->addWidget(entry, 0, column++);
    } else {
      bar->add_label(1, second_line_column++, filter.label);
      grid->addWidget(entry, 1, second_line_column++);
    }
    filter_entries_.emplace_back(filter.key, entry);
    // paging_ is still null at this point; the lambda reads it only when Enter is pressed, after
    // the build. A new filter can leave fewer pages, so the search starts again at page 1.
    connect(entry, &QLineEdit::returnPressed, this, [this] {
      paging_->set_pages(1, paging_->total_pages());
      refresh();
    });
  }

  download_button_ = action_button(bar, QStringLiteral("下载缺失并刷新"), style::PrimaryAction);
  grid->addWidget(download_button_, 0, column++);
  redownload_button_ = action_button(bar, QStringLiteral("重新下载"), style::SecondaryAction);
  grid->addWidget(redownload_button_, 0, column++);
  // The empty stretching column takes the spare width and pushes the export button to the right
  // end.
  grid->setColumnStretch(column++, 1);
  export_button_ = action_button(bar, QStringLiteral("导出CSV"), style::SecondaryAction);
  grid->addWidget(export_button_, 0, column++);
  body()->addWidget(bar);

  status_ = api_prefix_status_line(this, api_client());
  body()->addWidget(status_);

  const PagedTable paged = add_paged_table(this, body(), kPageSizes, kDefaultPageSize);
  table_ = paged.table;
  paging_ = paged.paging;
  QStringList headings;
  for (const auto& [heading, width] : spec_.columns) headings << heading;
  // render() reads these headings back and matches totals to them by exact name, so a heading
  // renamed only here loses its total.
  table_->report_model()->set_headings(headings);
  table_->report_model()->set_total_row_look(blue_total_row_look());
  table_->set_column_widths(spec_.columns, 80);

  // today is handed over as a function, so a screen left open past midnight, or a later
  // set_today(), is followed.
  watch_date_entries(this, dates, [this] { return today(); }, [this] { query(); });
  connect(download_button_, &QPushButton::clicked, this, [this] { download(); });
  connect(redownload_button_, &QPushButton::clicked, this, [this] { redownload(); });
  connect(export_button_, &QPushButton::clicked, this, [this] { export_csv(); });
  // The number in either signal is ignored: refresh() reads the page from the paging bar, and
  // snapshot() reads the page size there.
  connect(paging_, &PagingBar::page_changed, this, [this](int) { refresh(); });
  connect(paging_, &PagingBar::page_size_changed, this, [this](int) { refresh(); });
  warn_when_page_out_of_range(this, paging_);
}

int PagedDocumentFrame::current_page() const { return paging_->current_page(); }
int PagedDocumentFrame::total_pages() const { return paging_->total_pages(); }

// Gives null for a key the spec does not list, and for every key before the widgets are built.
QLineEdit* PagedDocumentFrame::filter_entry(const std::string& key) const {
  for (const auto& [name, entry] : filter_entries_) {
    if (name == key) return entry;
  }
  return nullptr;
}

// Must run on the user-interface thread, because it reads entries and the paging bar. A missing
// selection becomes empty lists; whether there is a store to query is judged by store_id alone.
PagedDocumentFrame::Snapshot PagedDocumentFrame::snapshot() const {
  Snapshot snap;
  const SelectedStores selection = _get_selected_store_list();
  snap.store_list = selection.stores.value_or(std::vector<Json>{});
  snap.store_ids = selection.ids.value_or(std::vector<std::string>{});
  try {
    snap.store_id = api_client().auth().store_id;
    // A head store with exactly one store chosen queries that store.
    if (_is_head_store() && !select_all_stores && selected_store_ids.size() == 1) {
      snap.store_id = selected_store_ids.front();
    }
  } catch (const std::exception&) {
    // An empty store_id is the sign for "no store" that start_download(), start_query() and
    // export_all() test before they query.
    snap.store_id.clear();
  }
  for (const auto& [key, entry] : filter_entries_) snap.filters.emplace_back(key, entry->text().trimmed().toStdString());
  snap.page_size = paging_->page_size();
  return snap;
}

std::optional<std::pair<std::string, std::string>> PagedDocumentFrame::checked_dates() {
  const auto dates = checked_date_texts(dialogs(), this, start_entry_, end_entry_, today());
  if (!dates) return std::nullopt;
  return std::make_pair(dates->start, dates->end);
}

void PagedDocumentFrame::download() {
  if (const auto dates = checked_dates()) start_download(Flow::Download, dates->first, dates->second);
}

// The dates are checked first because the question names them. Any answer other than Yes leaves
// the data alone.
void PagedDocumentFrame::redownload() {
  const auto dates = checked_dates();
  if (!dates) return;
  const QString text = QStringLiteral("确定要重新下载 %1 至 %2 的数据吗？\n\n这将清除已下载的数据并重新下载，可能需要较长时间。")
                           .arg(q(dates->first), q(dates->second));
  if (dialogs().ask_yes_no(this, QStringLiteral("确认重新下载"), text) != Answer::Yes) return;
  start_download(Flow::Redownload, dates->first, dates->second);
}

// Downloads and then queries page 1 in the same job. A forced download counts as complete when it
// returns without an exception; a normal one must also pass is_range_downloaded(). If that fails,
// the filters are locked and the last query's page is refreshed instead.
void PagedDocumentFrame::start_download(Flow flow, const std::string& start, const std::string& end) {
  const bool force = flow == Flow::Redownload;
  if (download_running_) {
    // One download per client at a time: a store switch changes the shared context.
    log_line("[下载忽略] 已有下载在进行中");
    return;
  }
  log_line(std::string(force ? "[重新下载触发]" : "[下载触发]") + " start=" + start + " end=" + end);
  status_->setText(force ? QStringLiteral("开始重新下载，请稍候...") : QStringLiteral("开始处理，请稍候..."));
  const Snapshot snap = snapshot();
  // Raising the number here makes answers already on their way stale. If this download gets 5 and
  // the user then starts a query, that gets 6, and the download's own page is dropped on arrival.
  const unsigned long long sequence = ++query_sequence_;
  download_running_ = true;
  // The job works on copies and uses the frame only inside posted functions. The service behind a
  // source made by document_list_source() is held by reference, so it must outlive the job.
  const DocumentListSource source = source_;
  // The token shares ownership of the stop state, so the job can still see the destructor's
  // request after stop_ is gone.
  const std::stop_token stop = stop_.get_token();

  run_in_background(this, [=, this](const UiPoster& post) {
    // fail is used only within the job body, so it may capture by reference; the function it posts
    // runs later and carries its own copy of the message. That function must clear
    // download_running_, or one failure would block all later downloads.
    const auto fail = [&](const std::string& tag, const QString& prefix, const std::string& error) {
      log_line(tag + error);
      const QString message = prefix + q(error);
      post([this, message] {
        download_running_ = false;
        status_->setText(message);
        dialogs().error(this, QStringLiteral("错误"), message);
      });
    };
    try {
      const auto progress = [post, this](const std::string& text) { post([this, text] { status_->setText(q(text)); }); };
      bool complete = true;
      if (force) {
        source.force_redownload_data(start, end, progress, snap.store_list, stop);
      } else {
        source.ensure_daily_data(start, end, progress, snap.store_list, stop);
        complete = source.is_range_downloaded(start, end, snap.store_ids);
      }
      // Posted before the page query, so a slow or failed query does not hold up the next
      // download.
      post([this, complete] {
        download_running_ = false;
        set_filters_enabled(complete);
        if (!complete) refresh();  // the current page again, when there was a query
      });
      // The posted refresh() takes over for an incomplete range. If nothing was queried before, it
      // does nothing and the status line keeps the last progress text.
      if (!complete) return;
      if (snap.store_id.empty()) {
        post([this] { status_->setText(QStringLiteral("请选择店铺")); });
        return;
      }
      const char* done_tag = force ? "[重新下载完成并查询]" : "[下载完成并查询]";
      try {
        // Stores, filters and page size are those from the moment the download was started; later
        // changes count from the next query on.
        DocumentPageRequest request{start, end, snap.store_id, snap.store_ids, snap.filters, 1, snap.page_size};
        DocumentPageAnswer answer = source.query(request);
        log_line(std::string(done_tag) + " start=" + start + " end=" + end + " total=" + std::to_string(answer.total));
        const LastQuery query{start, end, snap.store_id};
        post([this, answer = std::move(answer), query, sequence, page_size = snap.page_size] {
          if (sequence != query_sequence_) return;  // a newer query is on its way
          render(answer, query, page_size);
        });
      } catch (const std::exception& error) {
        // The download itself succeeded: the failed query shows on the status line only.
        log_line(std::string("[查询失败] ") + error.what());
        const QString message = QStringLiteral("查询失败：") + q(error.what());
        post([this, message] { status_->setText(message); });
      }
    } catch (const api::ApiError& error) {
      fail(force ? "[重新下载失败] " : "[下载失败] ", force ? QStringLiteral("重新下载失败：") : QStringLiteral("下载失败："),
           error.what());
    } catch (const std::exception& error) {
      fail("[处理异常] ", QStringLiteral("处理失败："), error.what());
    }
  });
}

void PagedDocumentFrame::query() {
  const auto dates = checked_dates();
  if (!dates) return;
  log_line("[查询触发] start=" + dates->first + " end=" + dates->second);
  // Only the page number is reset; the old page count stays until render() brings the new one.
  paging_->set_pages(1, paging_->total_pages());
  start_query(dates->first, dates->second, 1, "[查询完成]", true);
}

// Takes the dates from the last rendered query, not from the entries, so half-typed dates cannot
// slip in while paging. Store, filters and page size are read afresh by snapshot().
void PagedDocumentFrame::refresh() {
  if (!last_query_) return;
  start_query(last_query_->start, last_query_->end, paging_->current_page(), "[查询完成]", true);
}

void PagedDocumentFrame::start_query(const std::string& start, const std::string& end, int page,
                                     const char* done_tag, bool box_on_failure) {
  status_->setText(QStringLiteral("正在查询，请稍候..."));
  const Snapshot snap = snapshot();
  if (snap.store_id.empty()) {
    status_->setText(QStringLiteral("请选择店铺"));
    dialogs().warning(this, QStringLiteral("提示"), QStringLiteral("请选择店铺。"));
    return;
  }
  // Raised only once a store is known: a query refused above leaves an earlier one valid, and its
  // answer is still shown.
  const unsigned long long sequence = ++query_sequence_;
  const DocumentListSource source = source_;
  const std::string tag = done_tag;
  run_in_background(this, [=, this](const UiPoster& post) {
    const auto fail = [&](const std::string& log_tag, const QString& prefix, const std::string& error) {
      log_line(log_tag + error);
      const QString message = prefix + q(error);
      post([this, message, box_on_failure] {
        status_->setText(message);
        if (box_on_failure) dialogs().error(this, QStringLiteral("错误"), message);
      });
    };
    try {
      DocumentPageRequest request{start, end, snap.store_id, snap.store_ids, snap.filters, page, snap.page_size};
      DocumentPageAnswer answer = source.query(request);
      log_line(tag + " start=" + start + " end=" + end + " total=" + std::to_string(answer.total));
      const LastQuery query{start, end, snap.store_id};
      // The page size travels with the answer, because the paging bar may show another size by the
      // time it arrives and the row numbers would then be wrong.
      post([this, answer = std::move(answer), query, sequence, page_size = snap.page_size] {
        if (sequence != query_sequence_) return;  // a newer query is on its way
        render(answer, query, page_size);
      });
    } catch (const api::ApiError& error) {
      fail("[查询失败] ", QStringLiteral("查询失败："), error.what());
    } catch (const std::exception& error) {
      fail("[处理异常] ", QStringLiteral("处理失败："), error.what());
    }
  });
}

// Replaces the kept page, its query and its page size together, so that exports match what the
// table shows. It runs only for successful answers; after a failure the previous page stays in the
// table and can still be exported.
void PagedDocumentFrame::render(const DocumentPageAnswer& answer, const LastQuery& query, int page_size) {
  log_line("[_render_rows] 接收到数据，total=" + std::to_string(answer.total));
  last_query_ = query;
  current_data_ = answer;
  rendered_page_size_ = page_size;

  QStringList headings = table_->report_model()->headings();
  // Running numbers continue across pages: page 3 with 20 rows a page starts at (3 - 1) * 20 + 1 =
  // 41.
  std::vector<TableRow> rows = table_rows(
      numbered(answer.rows, (answer.current - 1) * static_cast<long long>(page_size) + 1), headings, {});
  // Counted before the total row is added, so the log gives data rows only.
  const std::size_t inserted = rows.size();
  // Tests the count of all matching lines, not the rows of this page. Headings without a total get
  // an empty cell, which keeps the cells in line with the columns.
  if (spec_.total_row && answer.total != 0) {
    TableRow total;
    total.is_total = true;
    for (const QString& heading : headings) {
      QString cell;
      if (heading == kNumberHeading) cell = QStringLiteral("合计");
      for (const auto& [name, sum] : answer.totals) {
        if (q(name) == heading) cell = q(two_places(sum));
      }
      total.cells << cell;
    }
    rows.push_back(std::move(total));
  }
  table_->report_model()->set_rows(std::move(rows));
  log_line("[_render_rows] 已插入 " + std::to_string(inserted) + " 条数据到表格");
  status_->setText(QStringLiteral("%1 至 %2 共 %3 条记录").arg(q(query.start), q(query.end)).arg(answer.total));
  // The bar follows the page the source answered, not the one that was asked for.
  paging_->set_pages(static_cast<int>(answer.current), static_cast<int>(answer.pages));
}

// Locking only stops typing: text already in an entry stays there, and snapshot() still passes it
// on.
void PagedDocumentFrame::set_filters_enabled(bool enabled) {
  for (const auto& [key, entry] : filter_entries_) entry->setEnabled(enabled);
}

// Needs a last query; export_csv() checks for one before either export gets here.
QString PagedDocumentFrame::file_name_range() const {
  return range_text(q(last_query_->start), q(last_query_->end));
}

void PagedDocumentFrame::export_csv() {
  // export_page() and file_name_range() read these values without a check of their own, so this
  // test has to come first.
  if (!current_data_ || current_data_->rows.empty() || !last_query_) {
    dialogs().information(this, QStringLiteral("提示"), QStringLiteral("请先查询数据。"));
    return;
  }
  const QString question = QStringLiteral(
      "是否导出全部数据？\n\n点击'是'导出全部数据（需要多次查询）\n点击'否'仅导出当前页数据\n点击'取消'取消导出");
  const Answer answer = dialogs().ask_yes_no_cancel(this, QStringLiteral("导出选项"), question);
  if (answer == Answer::Cancel) return;
  if (answer == Answer::Yes) {
    export_all();
  } else {
    export_page();
  }
}

// Queries again without a row limit, for the last query's dates but with the stores and filters as
// they are once the file is chosen. It leaves query_sequence_ alone, so the table and any running
// query are not disturbed.
void PagedDocumentFrame::export_all() {
  const QString name = default_export_file_name(
      {_get_store_export_name(), spec_.menu_name, file_name_range(), QStringLiteral("全部")});
  auto path = dialogs().save_file(this, QStringLiteral("导出CSV（全部数据）"), name, kCsvFilter);
  if (!path || path->isEmpty()) return;
  const std::filesystem::path target(with_csv_suffix(*path).toStdString());
  status_->setText(QStringLiteral("正在导出全部数据，请稍候..."));
  const Snapshot snap = snapshot();
  const std::optional<LastQuery> last = last_query_;
  const DocumentListSource source = source_;
  run_in_background(this, [=, this](const UiPoster& post) {
    const auto box = [&](const QString& text) {
      post([this, text] { dialogs().error(this, QStringLiteral("错误"), text); });
    };
    if (!last) return box(QStringLiteral("缺少查询条件。"));
    if (snap.store_id.empty()) return box(QStringLiteral("请选择店铺。"));
    try {
      post([this] { status_->setText(QStringLiteral("正在查询所有数据...")); });
      const DocumentPageAnswer all =
          source.query({last->start, last->end, snap.store_id, snap.store_ids, snap.filters, 1, std::nullopt});
      if (all.total == 0 || all.rows.empty()) {
        post([this] { dialogs().information(this, QStringLiteral("提示"), QStringLiteral("没有数据可导出。")); });
        return;
      }
      post([this] { status_->setText(QStringLiteral("正在生成CSV文件...")); });
      source.export_csv(numbered(all.rows, 1), target);
      // Only the count goes to the user-interface thread, which spares a copy of all the rows.
      const auto count = static_cast<long long>(all.rows.size());
      post([this, count] {
        status_->setText(QStringLiteral("导出完成：共 %1 条数据").arg(count));
        dialogs().information(this, QStringLiteral("提示"), QStringLiteral("导出成功！共导出 %1 条数据。").arg(count));
      });
    } catch (const std::exception& error) {
      log_line(std::string("[导出全部数据失败] ") + error.what());
      const QString message = QStringLiteral("导出失败：") + q(error.what());
      post([this, message] {
        status_->setText(message);
        dialogs().error(this, QStringLiteral("错误"), message);
      });
    }
  });
}

// Writes the kept page without a new query. Page number and page size come from the rendered
// answer, not the paging bar, so page 2 at 20 rows starts at 21 as in the table. The total row is
// not written, since it exists only in the table.
void PagedDocumentFrame::export_page() {
  const long long page = current_data_->current;
  const QString name = default_export_file_name(
      {_get_store_export_name(), spec_.menu_name, file_name_range(), QStringLiteral("第%1页").arg(page)});
  auto path = dialogs().save_file(this, QStringLiteral("导出CSV"), name, kCsvFilter);
  if (!path || path->isEmpty()) return;
  try {
    source_.export_csv(numbered(current_data_->rows, (page - 1) * static_cast<long long>(rendered_page_size_) + 1),
                       std::filesystem::path(with_csv_suffix(*path).toStdString()));
  } catch (const std::exception& error) {
    dialogs().error(this, QStringLiteral("错误"), QStringLiteral("导出失败：") + q(error.what()));
    return;
  }
  dialogs().information(this, QStringLiteral("提示"), QStringLiteral("导出成功（第%1页）。").arg(page));
}

}  // namespace tabrix::gui

#include "moc_paged_document_frame.cpp"  // meta-object code built here, not in a unit that parses Qt again
