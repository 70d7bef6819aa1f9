/*
 * Turns a date range and a choice of stores into a paged table of profit sums per store, and
 * downloads the underlying days on request. The query and paging controls end in run_query, the
 * two download buttons in start_download; both do the slow work on a background worker and post
 * the outcome back to the UI thread. A query's result passes through _render_rows, and a
 * successful download starts a new query. last_query_ and current_data_ keep the range and page
 * last shown for paging and export, while query_sequence_ and download_running_ settle overlapping
 * requests.
 */
#include "reports/store_profit/ui/store_profit_statistics_frame.h"

#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/gui/background_job.h"
#include "app/gui/date_range.h"
#include "app/gui/dialogs.h"
#include "app/gui/paging_bar.h"
#include "app/gui/query_bar.h"
#include "app/gui/report_table.h"
#include "app/gui/screen_parts.h"
#include "app/gui/store_text.h"
#include "app/gui/styles.h"
#include "common/log.h"
#include "reports/store_profit/store_profit_rows.h"

namespace tabrix::reports::store_profit {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// Each width is paired with a heading text, not a position, so a reworded heading has to be
// changed here too.
const std::vector<std::pair<QString, int>> kColumnWidths = {
    {QStringLiteral("门店名称"), 200},   {QStringLiteral("销售总金额"), 120}, {QStringLiteral("销售总数量"), 100},
    {QStringLiteral("成本总金额"), 120}, {QStringLiteral("毛利"), 120},       {QStringLiteral("毛利率"), 100},
    {QStringLiteral("无税成本总金额"), 120}, {QStringLiteral("成本税额"), 100}, {QStringLiteral("无税销售总金额"), 120},
    {QStringLiteral("销售税额"), 100}};

}  // namespace

// Bases are built in declaration order, so BaseMenuFrame already exists when the mixin receives a
// reference to it. The service is held by reference and must outlive the frame.
StoreProfitStatisticsFrame::StoreProfitStatisticsFrame(QWidget* parent, StoreProfitDataService& service,
                                                       api::ApiClient& api_client, gui::MainApplication* main_app)
    : gui::BaseMenuFrame(parent, api_client, main_app), gui::StoreSelectionMixin(static_cast<BaseMenuFrame&>(*this)),
      service_(service) {
  _init_store_selection_state();
}

// The widget pointers are null until this has run, so the actions that use them must come later.
void StoreProfitStatisticsFrame::_build_widgets() {
  auto* bar = new gui::QueryBar(this);
  QGridLayout* grid = bar->grid();
  int column = create_store_controls(grid, 0, 0);
  // The service's figures are shown with two decimals here, whatever the control says.
  decimal_places_spinbox()->setToolTip(QStringLiteral("店铺毛利统计的金额固定保留两位小数，小数位设置不影响本页。"));

  const gui::DateEntries dates = gui::add_date_entries(bar, column, today());
  start_entry_ = dates.start;
  end_entry_ = dates.end;
  // Passing today as a function lets the date be worked out at each call, which matters for a
  // frame left open past midnight.
  gui::watch_date_entries(this, dates, [this] { return today(); }, [this] { query(); });

  download_button_ = gui::action_button(bar, QStringLiteral("下载缺失并刷新"), gui::style::PrimaryAction);
  grid->addWidget(download_button_, 0, column++);
  redownload_button_ = gui::action_button(bar, QStringLiteral("重新下载"), gui::style::SecondaryAction);
  grid->addWidget(redownload_button_, 0, column++);
  query_button_ = gui::action_button(bar, QStringLiteral("查询"), gui::style::PrimaryAction);
  grid->addWidget(query_button_, 0, column++);
  // The empty stretching column takes up the spare width and so pushes the export button to the
  // right edge.
  grid->setColumnStretch(column++, 1);
  export_button_ = gui::action_button(bar, QStringLiteral("导出CSV"), gui::style::SecondaryAction);
  grid->addWidget(export_button_, 0, column++);
  body()->addWidget(bar);
  body()->addSpacing(15);

  status_ = gui::api_prefix_status_line(this, api_client());
  body()->addWidget(status_);

  const gui::PagedTable paged = gui::add_paged_table(this, body(), gui::kShortPageSizes, kDefaultPageSize);
  table_ = paged.table;
  paging_ = paged.paging;
  QStringList headings;
  for (const char* heading : kStoreProfitHeadings) headings << QString::fromUtf8(heading);
  table_->report_model()->set_headings(headings);
  table_->report_model()->set_total_row_look(gui::blue_total_row_look());
  table_->set_column_widths(kColumnWidths, 100);

  connect(download_button_, &QPushButton::clicked, this, [this] { download(); });
  connect(redownload_button_, &QPushButton::clicked, this, [this] { redownload(); });
  connect(query_button_, &QPushButton::clicked, this, [this] { query(); });
  connect(export_button_, &QPushButton::clicked, this, [this] { export_csv(); });
  // Each page is read again for the remembered range; a page number out of range only resets the entry.
  connect(paging_, &gui::PagingBar::page_changed, this, [this](int page) {
    // Before the first successful query there is no remembered range, so a page change does
    // nothing.
    if (last_query_) run_query(*last_query_, page);
  });
  connect(paging_, &gui::PagingBar::page_size_changed, this, [this](int) {
    // A new size moves the page boundaries, so reading restarts at page 1: page 3 begins at record
    // 41 with 20 per page, but at record 101 with 50.
    if (last_query_) run_query(*last_query_, 1);
  });
}

// Returns nullopt when the entries are refused; callers then stop without a message of their own.
std::optional<StoreProfitStatisticsFrame::Range> StoreProfitStatisticsFrame::checked_range() {
  const auto span = gui::checked_date_texts(dialogs(), this, start_entry_, end_entry_, today());
  if (!span) return std::nullopt;
  return Range{span->start, span->end};
}

// An empty result is what the table read takes as every store. It arises outside the head store
// and when nothing is selected. Blank ids are dropped, so {"A", "", "B"} becomes {"A", "B"}.
std::vector<std::string> StoreProfitStatisticsFrame::chosen_store_ids() const {
  if (!_is_head_store()) return {};
  std::vector<std::string> ids = _get_selected_store_list().ids.value_or(std::vector<std::string>{});
  std::erase_if(ids, [](const std::string& id) { return id.empty(); });
  return ids;
}

void StoreProfitStatisticsFrame::query() {
  const auto range = checked_range();
  if (!range) return;
  log_line("[查询触发] start=" + range->start + " end=" + range->end);
  run_query(*range, 1);
}

void StoreProfitStatisticsFrame::run_query(const Range& range, int page) {
  status_->setText(QStringLiteral("正在查询，请稍候..."));
  // The selection and page size are read before the worker starts, because Qt widgets may only be
  // used on the UI thread.
  const std::vector<std::string> store_ids = chosen_store_ids();
  const int size = paging_->page_size();
  // Two quick queries get, say, 1 and 2. If the first finishes last, its 1 no longer equals
  // query_sequence_ and its rows are dropped.
  const int sequence = ++query_sequence_;
  StoreProfitDataService* service = &service_;
  // range is a reference parameter, but [=] copies the Range itself, so the worker keeps its dates
  // after the caller returns or last_query_ is replaced.
  gui::run_in_background(this, [=, this](const gui::UiPoster& post) {
    try {
      StoreProfitPage result = service->get_store_profit_data(range.start, range.end, page, size, store_ids);
      log_line("[查询完成] start=" + range.start + " end=" + range.end + " total=" + std::to_string(result.total));
      // mutable is needed to move the captured result out, since captures are const otherwise.
      post([this, result = std::move(result), range, store_ids, sequence]() mutable {
        if (sequence != query_sequence_) return;  // a later query owns the table now
        // Set before rendering, because _render_rows builds the status text from last_query_. A
        // failed query leaves the remembered range and page as they were.
        last_query_ = range;
        last_store_ids_ = store_ids;
        current_data_ = std::move(result);
        _render_rows(*current_data_);
      });
    } catch (const std::exception& error) {
      log_line(std::string("[查询失败] ") + error.what());
      // The text is copied here because the exception no longer exists when the posted function
      // runs.
      const QString message = QStringLiteral("查询失败：") + q(error.what());
      post([this, message] {
        status_->setText(message);
        dialogs().error(this, QStringLiteral("错误"), message);
      });
    }
  });
}

void StoreProfitStatisticsFrame::download() {
  const auto range = checked_range();
  if (!range) return;
  log_line("[下载触发] start=" + range->start + " end=" + range->end);
  start_download(*range, false);
}

void StoreProfitStatisticsFrame::redownload() {
  // Any answer but Yes ends here, before the dates are checked or anything is started.
  if (dialogs().ask_yes_no(this, QStringLiteral("确认重新下载"),
                           QStringLiteral("重新下载将清除已下载的数据并重新从服务器获取，确定要继续吗？")) !=
      gui::Answer::Yes) {
    return;
  }
  const auto range = checked_range();
  if (!range) return;
  log_line("[重新下载触发] start=" + range->start + " end=" + range->end);
  start_download(*range, true);
}

void StoreProfitStatisticsFrame::start_download(const Range& range, bool force) {
  if (download_running_) {
    // One download per client at a time: a store switch changes the shared context.
    log_line("[下载忽略] 已有下载在进行中");
    return;
  }
  status_->setText(force ? QStringLiteral("正在重新下载数据，请稍候...") : QStringLiteral("正在下载数据，请稍候..."));
  // Downloads take the full store records, while queries take ids alone. Outside the head store
  // the list is empty.
  const std::vector<Json> store_list =
      _is_head_store() ? _get_selected_store_list().stores.value_or(std::vector<Json>{}) : std::vector<Json>{};
  // Set and cleared on the UI thread only, so it needs no lock. Both outcomes below must clear it,
  // or later downloads would be ignored.
  download_running_ = true;
  StoreProfitDataService* service = &service_;
  gui::run_in_background(this, [=, this](const gui::UiPoster& post) {
    try {
      // Progress arrives on the worker, so the text is captured by value and the label is changed
      // in a posted call.
      const auto progress = [post, this](const std::string& text) { post([this, text] { status_->setText(q(text)); }); };
      if (force) {
        service->force_redownload_data(range.start, range.end, progress, store_list);
      } else {
        service->ensure_daily_data(range.start, range.end, progress, store_list);
      }
      post([this] {
        download_running_ = false;
        query();  // reads the entries again and starts at page 1
      });
    } catch (const std::exception& error) {
      const char* tag = force ? "[重新下载失败] " : "[下载失败] ";
      log_line(tag + std::string(error.what()));
      const QString message = (force ? QStringLiteral("重新下载失败：") : QStringLiteral("下载失败：")) + q(error.what());
      post([this, message] {
        download_running_ = false;
        status_->setText(message);
        dialogs().error(this, QStringLiteral("错误"), message);
      });
    }
  });
}

void StoreProfitStatisticsFrame::_render_rows(const StoreProfitPage& page) {
  log_line("[_render_rows] 接收到数据，total=" + std::to_string(page.total));
  const QStringList headings = table_->report_model()->headings();
  table_->report_model()->set_rows(gui::table_rows(page_rows(page), headings, is_total_line));
  log_line("[_render_rows] 已插入 " + std::to_string(page.records.size()) + " 条数据到表格");
  log_line("[_render_rows] 已插入合计行");
  if (last_query_) {
    // The first arg call fills %1 and %2 in one pass, and the second fills the remaining %3 with
    // the count over all pages.
    status_->setText(QStringLiteral("%1 至 %2 共 %3 条记录")
                         .arg(q(last_query_->start), q(last_query_->end))
                         .arg(page.total));
  }
  paging_->set_pages(page.current, static_cast<int>(page.pages));
}

void StoreProfitStatisticsFrame::export_csv() {
  // Export works from the page already in memory, so it needs a successful query that returned at
  // least one store.
  if (!current_data_ || current_data_->records.empty() || !last_query_) {
    dialogs().warning(this, QStringLiteral("提示"), QStringLiteral("没有数据可导出，请先查询数据。"));
    return;
  }
  // Named after the remembered range, since the date entries may have been edited after the query.
  const QString name = gui::default_export_file_name({menu_name(), q(last_query_->start), q(last_query_->end)});
  auto path = dialogs().save_file(this, QStringLiteral("导出CSV"), name, QStringLiteral("CSV文件 (*.csv)"));
  if (!path || path->isEmpty()) return;
  // Only a name without a suffix is extended: "profit" becomes "profit.csv", while "profit.txt"
  // stays.
  if (QFileInfo(*path).suffix().isEmpty()) *path += QStringLiteral(".csv");
  try {
    // The shown page only, then the totals of the whole range.
    service_.export_to_csv(page_rows(*current_data_), std::filesystem::path(path->toStdString()));
  } catch (const std::exception& error) {
    dialogs().error(this, QStringLiteral("错误"), QStringLiteral("导出失败：") + q(error.what()));
    return;
  }
  dialogs().information(this, QStringLiteral("成功"), QStringLiteral("数据已导出到：%1").arg(*path));
}

}  // namespace tabrix::reports::store_profit

#include "moc_store_profit_statistics_frame.cpp"  // meta-object code built here, not in a unit that parses Qt again
