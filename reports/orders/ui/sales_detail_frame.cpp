/*
 * Runs the screen for sales order lines: it downloads a date range for the selected stores, then
 * filters, pages, totals and exports the result. start_download reads the widgets first, works in
 * a background job and posts every widget change back to the screen. show_result stores the rows,
 * their query and the totals; render_page and export_csv work from that stored state.
 * apply_filters asks the service again for the last range with the current filters. _build_widgets
 * creates the widgets that all of this uses, so it has to run first.
 */
#include "reports/orders/ui/sales_detail_frame.h"

#include <QComboBox>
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
#include "app/gui/paged_document_frame.h"
#include "app/gui/paging_bar.h"
#include "app/gui/qt_text.h"
#include "app/gui/query_bar.h"
#include "app/gui/report_table.h"
#include "app/gui/screen_parts.h"
#include "app/gui/store_text.h"
#include "app/gui/styles.h"
#include "common/log.h"
#include "reports/orders/sales_detail_data_service.h"
#include "reports/orders/sales_detail_rows.h"
#include "store/number_format.h"

namespace tabrix::reports::orders {

namespace {

using gui::q;

// The row number column is added here because it is not one of the service's headings;
// numbered_rows fills it. Widths are matched on the exact heading text, so a renamed heading falls
// back to 80.
std::vector<std::pair<QString, int>> detail_columns() {
  std::vector<std::pair<QString, int>> columns = {{QStringLiteral("序号"), 60}};
  for (const auto& heading : sales_detail_headings()) {
    int width = 80;
    if (heading == "备注" || heading == "支付信息") width = 150;
    for (const char* wide : {"品牌", "货号", "供应商", "会员名称", "会员电话", "商品名称", "商品条码", "商品类别", "订单渠道",
                             "销售单号"}) {
      if (heading == wide) width = 120;
    }
    columns.emplace_back(q(heading), width);
  }
  return columns;
}

// Blank input means no filter. " 6901 " filters by "6901", and spaces alone give nullopt.
std::optional<std::string> entry_filter(const QString& text) {
  const std::string trimmed_text = text.trimmed().toStdString();
  if (trimmed_text.empty()) return std::nullopt;
  return trimmed_text;
}

// The rows [first, first + count) with "序号" from first + 1 (added as the last key).
std::vector<store::ReportRow> numbered_rows(const std::vector<store::ReportRow>& rows, std::size_t first,
                                            std::size_t count) {
  std::vector<store::ReportRow> out;
  out.reserve(count);
  // Also stops at the end of the rows: with 35 rows, first 20 and count 20, it returns 15 rows
  // numbered 21 to 35.
  for (std::size_t i = first; i < first + count && i < rows.size(); ++i) {
    // The number is set on a copy, so the caller's rows stay unnumbered and a row's number follows
    // from its position in the result.
    out.push_back(rows[i]);
    out.back().set("序号", std::to_string(i + 1));
  }
  return out;
}

}  // namespace

SalesDetailFrame::SalesDetailFrame(QWidget* parent, SalesDetailDataService& service, api::ApiClient& api_client,
                                   gui::MainApplication* main_app)
    : BaseMenuFrame(parent, api_client, main_app),
      StoreSelectionMixin(static_cast<BaseMenuFrame&>(*this)),
      service_(service) {
  _init_store_selection_state();
}

SalesDetailFrame::~SalesDetailFrame() {
  // A download of a screen that is gone stops between store-days; what finished stays.
  stop_.request_stop();
}

void SalesDetailFrame::_build_widgets() {
  auto* bar = new gui::QueryBar(this);
  QGridLayout* grid = bar->grid();
  // Returns the column from which the rest of the first grid row continues; each later control
  // takes the next one through column++.
  int column = create_store_controls(grid, 0, 0);

  const gui::DateEntries dates = gui::add_date_entries(bar, column, today());
  start_entry_ = dates.start;
  end_entry_ = dates.end;
  // Each pair holds the address of a member pointer, so one loop creates both entries and stores
  // them in the frame.
  for (auto [label, entry] : {std::pair{QStringLiteral("销售单号："), &sales_no_entry_},
                              std::pair{QStringLiteral("商品条码："), &item_code_entry_}}) {
    bar->add_label(0, column++, label);
    *entry = new QLineEdit(bar);
    (*entry)->setFixedWidth(gui::char_width(*entry, 15));
    (*entry)->setEnabled(false);  // until a download has every store-day of the range
    gui::explain_filter_while_disabled(*entry);
    grid->addWidget(*entry, 0, column++);
    connect(*entry, &QLineEdit::returnPressed, this, [this] { apply_filters(); });
  }
  download_button_ = gui::action_button(bar, QStringLiteral("下载缺失并刷新"), gui::style::PrimaryAction);
  grid->addWidget(download_button_, 0, column++);
  redownload_button_ = gui::action_button(bar, QStringLiteral("重新下载"), gui::style::SecondaryAction);
  grid->addWidget(redownload_button_, 0, column++);
  grid->setColumnStretch(column++, 1);
  export_button_ = gui::action_button(bar, QStringLiteral("导出CSV"), gui::style::SecondaryAction);
  grid->addWidget(export_button_, 0, column++);

  int second = 0;
  // Both boxes start with a single empty item, which entry_filter reads as no filter. They stay
  // disabled until a download has covered the range.
  for (auto [label, box] : {std::pair{QStringLiteral("供应商："), &vendor_box_},
                            std::pair{QStringLiteral("商品分类："), &category_box_}}) {
    bar->add_label(1, second++, label);
    *box = new QComboBox(bar);
    (*box)->setEditable(false);
    (*box)->setFixedWidth(gui::char_width(*box, 15));
    (*box)->addItem(QString());
    (*box)->setEnabled(false);
    gui::explain_filter_while_disabled(*box);
    grid->addWidget(*box, 1, second++);
    // activated is emitted when the user picks an item, not when code changes the box, so
    // refilling the choices does not start a query.
    connect(*box, &QComboBox::activated, this, [this](int) { apply_filters(); });
  }
  body()->addWidget(bar);

  status_ = gui::api_prefix_status_line(this, api_client());
  body()->addWidget(status_);

  const gui::PagedTable paged = gui::add_paged_table(this, body(), gui::kPageSizes, kDefaultPageSize);
  table_ = paged.table;
  paging_ = paged.paging;
  const auto columns = detail_columns();
  QStringList headings;
  for (const auto& [heading, width] : columns) headings << heading;
  // render_page reads these headings back from the model to lay out its cells, so they must be set
  // before any rows are shown.
  table_->report_model()->set_headings(headings);
  table_->report_model()->set_total_row_look(gui::blue_total_row_look());
  table_->set_column_widths(columns, 80);

  // Today is passed as a function rather than a value, so a screen left open past midnight can
  // still get the current date.
  gui::watch_date_entries(this, dates, [this] { return today(); }, [this] { download(); });
  connect(download_button_, &QPushButton::clicked, this, [this] { download(); });
  connect(redownload_button_, &QPushButton::clicked, this, [this] { redownload(); });
  connect(export_button_, &QPushButton::clicked, this, [this] { export_csv(); });
  // Page changes show the rows in memory; nothing is queried again.
  connect(paging_, &gui::PagingBar::page_changed, this, [this](int) { render_page(); });
  connect(paging_, &gui::PagingBar::page_size_changed, this, [this](int) { render_page(); });
  gui::warn_when_page_out_of_range(this, paging_);
}

int SalesDetailFrame::current_page() const { return paging_->current_page(); }
int SalesDetailFrame::total_pages() const { return paging_->total_pages(); }

// Reads widgets, so it belongs on the UI thread; start_download calls it before the background job
// begins.
SalesDetailFilters SalesDetailFrame::read_filters() const {
  SalesDetailFilters filters;
  filters.sales_no = entry_filter(sales_no_entry_->text());
  filters.item_code = entry_filter(item_code_entry_->text());
  filters.vendor_name = entry_filter(vendor_box_->currentText());
  // A category is chosen by its name: one name may be stored under several codes.
  filters.cate_name = entry_filter(category_box_->currentText());
  return filters;
}

void SalesDetailFrame::download() { start_download(Flow::Download); }

void SalesDetailFrame::redownload() {
  // The dates are checked before the question, so nobody is asked to confirm an invalid range.
  // start_download then reads and checks the entries again for itself.
  const auto dates = gui::checked_date_texts(dialogs(), this, start_entry_, end_entry_, today());
  if (!dates) return;
  const QString text = QStringLiteral("确定要重新下载 %1 至 %2 的数据吗？\n\n这将清除已下载的数据并重新下载，可能需要较长时间。")
                           .arg(q(dates->start), q(dates->end));
  if (dialogs().ask_yes_no(this, QStringLiteral("确认重新下载"), text) != gui::Answer::Yes) return;
  start_download(Flow::Redownload);
}

// Both download buttons end here, and flow decides between filling gaps and fetching the whole
// range anew. Dates, stores and filters are read once up front, so later edits on the screen do
// not affect a running job.
void SalesDetailFrame::start_download(Flow flow) {
  const auto dates = gui::checked_date_texts(dialogs(), this, start_entry_, end_entry_, today());
  if (!dates) return;
  const bool force = flow == Flow::Redownload;
  // The flag is set below just before the job starts and cleared in the posted callbacks, so every
  // way out of the job has to post one that clears it.
  if (download_running_) {
    // One download per client at a time: a store switch changes the shared context.
    log_line("[下载忽略] 已有下载在进行中");
    return;
  }
  const std::string start = dates->start, end = dates->end;
  log_line(std::string(force ? "[重新下载触发]" : "[下载触发]") + " start=" + start + " end=" + end);
  status_->setText(force ? QStringLiteral("开始重新下载，请稍候...") : QStringLiteral("开始处理，请稍候..."));
  const gui::SelectedStores selection = _get_selected_store_list();
  const std::vector<Json> store_list = selection.stores.value_or(std::vector<Json>{});
  const std::vector<std::string> store_ids = selection.ids.value_or(std::vector<std::string>{});
  const SalesDetailFilters filters = read_filters();
  const std::stop_token stop = stop_.get_token();
  download_running_ = true;

  // The locals are captured by copy because this function has returned by the time the job uses
  // them. The service is captured by reference and has to outlive the job.
  gui::run_in_background(this, [=, this, &service = service_](const gui::UiPoster& post) {
    try {
      // The text reaches the status line through post, since widgets may only be touched on the UI
      // thread.
      const auto progress = [post, this](const std::string& text) { post([this, text] { status_->setText(q(text)); }); };
      bool complete = true;
      // A forced run counts as complete once it returns without throwing. Filling gaps can end
      // with store-days still missing, so that branch checks the range afterwards.
      if (force) {
        service.force_redownload_data(start, end, progress, store_list, stop);
      } else {
        service.ensure_daily_data(start, end, progress, store_list, stop);
        complete = service.is_range_downloaded(start, end, store_ids);
      }
      std::optional<FilterChoices> choices;
      if (complete) {
        // A failure to read the choices is only logged and does not fail the download. choices
        // then stays empty, and the boxes keep the items they had.
        try {
          choices = FilterChoices{service.tables().get_all_vendors(), service.tables().get_all_categories()};
        } catch (const std::exception& error) {
          log_line(std::string("[更新过滤列表失败] ") + error.what());
        }
      }
      post([this, complete, choices] {
        download_running_ = false;
        set_filters_enabled(complete, choices);
      });
      // Without every store-day the filters are off: the whole range is shown.
      std::vector<store::ReportRow> rows =
          service.get_sales_detail_data(start, end, store_ids, complete ? filters : SalesDetailFilters{});
      log_line(std::string(force ? "[重新下载完成]" : "[下载完成]") + " start=" + start + " end=" + end +
               " rows=" + std::to_string(rows.size()));
      // The lambda is mutable so that it can move the rows on to show_result; in a const lambda
      // the captured vector would be copied.
      post([this, rows = std::move(rows), query = LastQuery{start, end, store_ids}]() mutable {
        show_result(std::move(rows), query);
      });
    } catch (const api::ApiError& error) {
      // The two handlers differ in wording, but both clear download_running_. Otherwise a single
      // failure would block every later download on this screen.
      log_line(std::string(force ? "[重新下载失败] " : "[下载失败] ") + error.what());
      const QString message = (force ? QStringLiteral("重新下载失败：") : QStringLiteral("下载失败：")) + q(error.what());
      post([this, message] {
        download_running_ = false;
        status_->setText(message);
        dialogs().error(this, QStringLiteral("错误"), message);
      });
    } catch (const std::exception& error) {
      log_line(std::string("[处理异常] ") + error.what());
      const QString message = QStringLiteral("处理失败：") + q(error.what());
      post([this, message] {
        download_running_ = false;
        status_->setText(message);
        dialogs().error(this, QStringLiteral("错误"), message);
      });
    }
  });
}

void SalesDetailFrame::set_filters_enabled(bool enabled, const std::optional<FilterChoices>& choices) {
  sales_no_entry_->setEnabled(enabled);
  item_code_entry_->setEnabled(enabled);
  // The items are replaced only when fresh choices came with the download. Disabling the filters
  // leaves the old items and the typed text in place.
  if (enabled && choices) {
    gui::set_choices(vendor_box_, choices->vendors);
    gui::set_choices(category_box_, choices->categories);
  }
  vendor_box_->setEnabled(enabled);
  category_box_->setEnabled(enabled);
}

// Does nothing before the first result. It uses the stored range and stores, not what the entries
// say now, so a changed date takes effect only with the next download. If the query throws,
// show_result is not reached and the old rows stay on screen.
void SalesDetailFrame::apply_filters() {
  if (!last_query_) return;
  try {
    std::vector<store::ReportRow> rows =
        service_.get_sales_detail_data(last_query_->start, last_query_->end, last_query_->store_ids, read_filters());
    show_result(std::move(rows), *last_query_);
  } catch (const std::exception& error) {
    dialogs().error(this, QStringLiteral("错误"), QStringLiteral("刷新显示失败：") + q(error.what()));
  }
}

void SalesDetailFrame::show_result(std::vector<store::ReportRow> rows, const LastQuery& query) {
  log_line("[_render_rows] 接收到 " + std::to_string(rows.size()) + " 条数据");
  // apply_filters passes *last_query_ itself, so this can be a self-assignment, which leaves the
  // query unchanged.
  last_query_ = query;
  current_rows_ = std::move(rows);
  // The total row sums every row of the result once; paging only shows it again.
  totals_.clear();
  for (const auto& heading : sales_detail_total_headings()) {
    // Adding as Decimal avoids the rounding drift of binary floating point. Each sum is kept with
    // its heading, by which render_page finds the right column.
    store::Decimal sum;
    for (const auto& row : current_rows_) sum += store::_to_decimal(row.get(heading));
    totals_.emplace_back(heading, sum);
  }
  log_line("[_render_rows] 排序后 " + std::to_string(current_rows_.size()) + " 条数据");
  log_line("[_render_rows] 数据行数: " + std::to_string(current_rows_.size()));
  render_page();
}

void SalesDetailFrame::render_page() {
  if (!last_query_) return;
  const int size = paging_->page_size();
  // first counts from 0 and end is exclusive: page 3 of 45 rows at 20 per page runs from 40 to 45,
  // which shows 5 rows and is logged as 41-45.
  const auto window = gui::page_window(static_cast<int>(current_rows_.size()), paging_->current_page(), size);
  const auto shown = static_cast<std::size_t>(window.end - window.first);
  log_line("[_render_rows] 当前页: " + std::to_string(window.page) + "/" + std::to_string(window.pages) +
           ", 每页: " + std::to_string(size) + ", 显示范围: " + std::to_string(window.first + 1) + "-" +
           std::to_string(window.end) + ", 实际数据: " + std::to_string(shown) + " 条");

  const QStringList headings = table_->report_model()->headings();
  std::vector<gui::TableRow> rows =
      gui::table_rows(numbered_rows(current_rows_, static_cast<std::size_t>(window.first), shown), headings, {});
  log_line("[_render_rows] 已插入 " + std::to_string(shown) + " 条数据到表格");
  // An empty result gets no total row, so the table is simply cleared.
  if (!current_rows_.empty()) {
    gui::TableRow total;
    total.is_total = true;
    // Adds one cell for each table heading, empty where there is no total, because a skipped cell
    // would shift the sums under the wrong columns. The row number column carries the label
    // instead.
    for (const QString& heading : headings) {
      QString cell;
      if (heading == QStringLiteral("序号")) cell = QStringLiteral("合计");
      for (const auto& [name, sum] : totals_) {
        if (q(name) == heading) cell = q(gui::two_places(sum));
      }
      total.cells << cell;
    }
    rows.push_back(std::move(total));
    log_line("[_render_rows] 已插入总计行");
  }
  table_->report_model()->set_rows(std::move(rows));
  status_->setText(QStringLiteral("%1 至 %2 共 %3 条记录")
                       .arg(q(last_query_->start), q(last_query_->end))
                       .arg(current_rows_.size()));
  // Hands the page that was actually shown back to the bar, together with the page count for the
  // current result and page size.
  paging_->set_pages(window.page, window.pages);
}

// Exports from the rows in memory, so the file holds the last result with its filters. The rows
// passed on carry their numbers but no total row, which render_page builds only for the table.
void SalesDetailFrame::export_csv() {
  if (current_rows_.empty() || !last_query_) {
    dialogs().information(this, QStringLiteral("提示"), QStringLiteral("请先下载并刷新数据。"));
    return;
  }
  const QString question =
      QStringLiteral("是否导出全部数据？\n\n点击'是'导出全部数据\n点击'否'仅导出当前页数据\n点击'取消'取消导出");
  const gui::Answer answer = dialogs().ask_yes_no_cancel(this, QStringLiteral("导出选项"), question);
  if (answer == gui::Answer::Cancel) return;
  std::vector<store::ReportRow> rows;
  QString suffix;
  if (answer == gui::Answer::Yes) {
    rows = numbered_rows(current_rows_, 0, current_rows_.size());
    suffix = QStringLiteral("全部");
  } else {
    // Takes the same inputs as render_page, so the export holds the rows on screen with the same
    // numbers; page 2 at 20 per page starts at 21.
    const auto window =
        gui::page_window(static_cast<int>(current_rows_.size()), paging_->current_page(), paging_->page_size());
    rows = numbered_rows(current_rows_, static_cast<std::size_t>(window.first),
                         static_cast<std::size_t>(window.end - window.first));
    suffix = QStringLiteral("第%1页").arg(window.page);
  }
  // The range in the file name comes from the last query, since the date entries may have changed
  // after the rows were loaded.
  const QString name = gui::default_export_file_name(
      {_get_store_export_name(), menu_name(), gui::range_text(q(last_query_->start), q(last_query_->end)), suffix});
  const auto path =
      dialogs().save_file(this, QStringLiteral("导出CSV"), name, QStringLiteral("CSV 文件 (*.csv);;所有文件 (*.*)"));
  // No path or an empty one means that the dialog was cancelled, which ends the export without a
  // message.
  if (!path || path->isEmpty()) return;
  QString target = *path;
  // The extension is added only when there is none: "report" becomes "report.csv", while
  // "report.txt" stays as typed.
  if (QFileInfo(target).suffix().isEmpty()) target += QStringLiteral(".csv");
  try {
    service_.export_to_csv(rows, std::filesystem::path(target.toStdString()));
  } catch (const std::exception& error) {
    dialogs().error(this, QStringLiteral("错误"), QStringLiteral("导出失败：") + q(error.what()));
    return;
  }
  dialogs().information(this, QStringLiteral("提示"), QStringLiteral("导出成功（%1）。").arg(suffix));
}

}  // namespace tabrix::reports::orders

#include "moc_sales_detail_frame.cpp"  // meta-object code built here, not in a unit that parses Qt again
