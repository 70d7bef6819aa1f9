/*
 * Runs the payment statistics screen: it reads the controls into a Query, has missing payment
 * lines downloaded, and shows the summed rows page by page. download_and_refresh takes the full
 * path, from date check through background download and completeness check to start_query; refresh
 * skips the download and asks again for the dates last shown. start_query works in the background
 * and posts its result to render, which is the one place that sets last_query_. Until a first
 * result has been rendered, refresh does nothing and export only shows a hint. Widgets are touched
 * on the GUI thread only, so background work gets copies of its inputs and posts its updates back.
 */
#include "reports/payments/ui/payment_statistics_frame.h"

#include <algorithm>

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
#include "app/gui/paging_bar.h"
#include "app/gui/query_bar.h"
#include "app/gui/report_table.h"
#include "app/gui/screen_parts.h"
#include "app/gui/store_text.h"
#include "app/gui/styles.h"
#include "common/log.h"
#include "reports/payments/payment_flow_data_service.h"

namespace tabrix::reports::payments {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// The order fixes each entry's index in filter_entries_, which current_query reads by number: 0
// payment method, 1 document type, 2 cashier, 3 till. Reordering the labels alone would send a
// text to the wrong filter.
const QString kFilterLabels[] = {QStringLiteral("付款方式："), QStringLiteral("单据类型："), QStringLiteral("收银员："),
                                 QStringLiteral("收银终端：")};

int column_width(const std::string& heading) {
  if (heading == "日期" || heading == "支付笔数") return 100;
  if (heading == "付款金额" || heading == "实付金额" || heading == "手续费") return 120;
  return 150;
}

// Blanks count as no filter: "  " gives nothing, while " 01 " gives "01".
std::optional<std::string> non_empty(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed.toStdString();
}

}  // namespace

// Each mode must be a name checked_grouping accepts, or set_columns throws when it is chosen. The
// labels must differ from one another, because grouping() finds the mode by the shown text.
const std::vector<std::pair<QString, std::string>>& statistics_grouping_labels() {
  static const std::vector<std::pair<QString, std::string>> labels = {
      {QStringLiteral("按支付方式统计"), "pay_name"},
      {QStringLiteral("按每日单据类型统计"), "sales_type"},
      {QStringLiteral("按每日收银员+支付方式统计"), "cashier_pay"},
      {QStringLiteral("按每日汇总统计"), "daily"},
      {QStringLiteral("按每日支付方式统计"), "daily_pay_name"},
      {QStringLiteral("按每日收银终端统计"), "posid"},
  };
  return labels;
}

// BaseMenuFrame is the first base and so is already constructed when the mixin receives a
// reference to it. The widget pointers are still null here; they are set in _build_widgets.
PaymentStatisticsFrame::PaymentStatisticsFrame(QWidget* parent, PaymentStatisticsDataService& service,
                                               PaymentFlowDataService* flow_service, api::ApiClient& api_client,
                                               gui::MainApplication* main_app)
    : gui::BaseMenuFrame(parent, api_client, main_app), gui::StoreSelectionMixin(static_cast<BaseMenuFrame&>(*this)),
      service_(service), flow_service_(flow_service) {
  _init_store_selection_state();
}

// Signals the token held by a running download, so that it can end early once the screen is gone.
PaymentStatisticsFrame::~PaymentStatisticsFrame() { stop_.request_stop(); }

// Order matters: the grouping box and the table must exist before set_columns, and the signals are
// connected last, so filling the controls does not start a query.
void PaymentStatisticsFrame::_build_widgets() {
  auto* bar = new gui::QueryBar(this);
  QGridLayout* grid = bar->grid();
  int column = create_store_controls(grid, 0, 0);
  const gui::DateEntries dates = gui::add_date_entries(bar, column, today());
  start_entry_ = dates.start;
  end_entry_ = dates.end;
  bar->add_label(0, column++, QStringLiteral("统计维度："));
  grouping_box_ = new QComboBox(bar);
  for (const auto& [label, mode] : statistics_grouping_labels()) grouping_box_->addItem(label);
  grouping_box_->setMinimumWidth(gui::char_width(grouping_box_, 20));
  grid->addWidget(grouping_box_, 0, column++);
  download_button_ = gui::action_button(bar, QStringLiteral("下载缺失并刷新"), gui::style::PrimaryAction);
  grid->addWidget(download_button_, 0, column++);
  // The empty stretching column takes the spare width and pushes the export button to the right
  // edge.
  grid->setColumnStretch(column++, 1);
  export_button_ = gui::action_button(bar, QStringLiteral("导出CSV"), gui::style::SecondaryAction);
  grid->addWidget(export_button_, 0, column++);

  int second = 0;
  for (const QString& label : kFilterLabels) {
    bar->add_label(1, second++, label);
    auto* entry = new QLineEdit(bar);
    entry->setFixedWidth(gui::char_width(entry, 15));
    entry->setEnabled(false);  // until a download has every store-day of the range
    gui::explain_filter_while_disabled(entry);
    grid->addWidget(entry, 1, second++);
    filter_entries_.push_back(entry);
    // A changed filter may leave fewer pages, so Enter starts again at page 1. The page count
    // shown stays until the answer brings the new one.
    connect(entry, &QLineEdit::returnPressed, this, [this] {
      paging_->set_pages(1, paging_->total_pages());
      refresh();
    });
  }
  body()->addWidget(bar);

  status_ = new gui::StatusLine(this, QStringLiteral("提示：收银统计数据来自收银流水汇总，请先下载收银流水数据。"));
  body()->addWidget(status_);
  const gui::PagedTable paged = gui::add_paged_table(this, body(), gui::kPageSizes, kDefaultPageSize);
  table_ = paged.table;
  paging_ = paged.paging;
  table_->report_model()->set_total_row_look(gui::blue_total_row_look());
  set_columns();

  gui::watch_date_entries(this, dates, [this] { return today(); }, [this] { download_and_refresh(); });
  connect(download_button_, &QPushButton::clicked, this, [this] { download_and_refresh(); });
  connect(export_button_, &QPushButton::clicked, this, [this] { export_csv(); });
  // Another grouping has other columns, so the old rows go at once. Data is fetched again only if
  // a result was shown before; merely choosing a grouping on a fresh screen downloads nothing.
  connect(grouping_box_, &QComboBox::currentIndexChanged, this, [this](int) {
    set_columns();
    if (last_query_) download_and_refresh();
  });
  connect(paging_, &gui::PagingBar::page_changed, this, [this](int) { refresh(); });
  connect(paging_, &gui::PagingBar::page_size_changed, this, [this](int) { refresh(); });
  gui::warn_when_page_out_of_range(this, paging_);
}

int PaymentStatisticsFrame::current_page() const { return paging_->current_page(); }
int PaymentStatisticsFrame::total_pages() const { return paging_->total_pages(); }

// Looks the mode up by the label currently shown and falls back to "pay_name" when none matches,
// so the result is always a name checked_grouping accepts.
std::string PaymentStatisticsFrame::grouping() const {
  for (const auto& [label, mode] : statistics_grouping_labels()) {
    if (label == grouping_box_->currentText()) return mode;
  }
  return "pay_name";
}

// Rows are cleared before the headings change because they were built for the old columns. render
// later lays out its rows by the headings set here.
void PaymentStatisticsFrame::set_columns() {
  QStringList headings;
  std::vector<std::pair<QString, int>> widths;
  for (const auto& heading : statistics_headings(checked_grouping(grouping()))) {
    headings << q(heading);
    widths.emplace_back(q(heading), column_width(heading));
  }
  table_->report_model()->clear_rows();
  table_->report_model()->set_headings(headings);
  table_->set_column_widths(widths, 120);
}

// The store objects the download needs, as opposed to the ids in Query. Empty for a screen that is
// not the head store's, or when the selection carries no stores.
std::vector<Json> PaymentStatisticsFrame::selected_store_list() const {
  if (!_is_head_store()) return {};
  return _get_selected_store_list().stores.value_or(std::vector<Json>{});
}

// Takes a snapshot of the controls, so it must run on the GUI thread before any background work.
// Dates and page come from the caller, since refresh and export use those of the last result
// rather than the date entries.
PaymentStatisticsFrame::Query PaymentStatisticsFrame::current_query(const std::string& start, const std::string& end,
                                                                   int page) const {
  Query query;
  query.start = start;
  query.end = end;
  if (_is_head_store()) {
    query.store_ids = _get_selected_store_list().ids;
  } else {
    // When no own store id is found, store_ids stays unset; callers then pass an empty list and
    // the service settles which stores are meant.
    try {
      const std::string own = api_client().auth().store_id;
      if (!own.empty()) query.store_ids = std::vector<std::string>{own};
    } catch (const std::exception&) {
      // Not logged in: the service reports it.
    }
  }
  query.grouping = grouping();
  query.filters.pay_name = non_empty(filter_entries_[0]->text());
  query.filters.sales_type = non_empty(filter_entries_[1]->text());
  query.filters.cashier_name = non_empty(filter_entries_[2]->text());
  query.filters.posid = non_empty(filter_entries_[3]->text());
  query.places = decimal_places;
  query.page = page;
  query.limit = paging_->page_size();
  return query;
}

// Only one download runs at a time; a second request is logged and dropped, not queued. The query
// is fixed before the download starts, so changes to the controls meanwhile do not alter what is
// shown at its end.
void PaymentStatisticsFrame::download_and_refresh() {
  const auto dates = gui::checked_date_texts(dialogs(), this, start_entry_, end_entry_, today());
  if (!dates) return;
  if (download_running_) {
    log_line("[下载忽略] 已有下载在进行中");
    return;
  }
  log_line("[下载缺失并刷新触发] start=" + dates->start + " end=" + dates->end);
  status_->setText(QStringLiteral("正在检查并下载缺失数据，请稍候..."));
  paging_->set_pages(1, paging_->total_pages());
  const Query query = current_query(dates->start, dates->end, 1);
  const std::vector<Json> store_list = selected_store_list();
  PaymentFlowDataService* flow = flow_service_;
  const std::stop_token stop = stop_.get_token();
  // Set before the background work starts and cleared in both posts that end it, on failure and on
  // completion. A new way out of the job must clear it as well, or every later download is
  // ignored.
  download_running_ = true;
  run_in_background(this, [=, this](const gui::UiPoster& post) {
    // Stays false without a flow service, which leads to the "not complete" warning below.
    bool complete = false;
    if (flow != nullptr) {
      post([this] { status_->setText(QStringLiteral("检查并下载缺失的收银流水数据...")); });
      try {
        // Called from the background job, so the text is copied into a post instead of being set
        // on the label directly.
        const auto progress = [post, this](const std::string& text) { post([this, text] { status_->setText(q(text)); }); };
        flow->ensure_daily_data(query.start, query.end, progress, store_list, stop);
        // A normal return of ensure_daily_data is not taken as success; the range is checked
        // separately, and statistics are queried only if it is whole, so partial sums are not
        // shown.
        complete = flow->is_range_downloaded(query.start, query.end,
                                             query.store_ids.value_or(std::vector<std::string>{}));
      } catch (const std::exception& error) {
        log_line(std::string("[下载收银流水数据失败] ") + error.what());
        const QString message = QStringLiteral("下载收银流水数据失败：") + q(error.what());
        post([this, message] {
          download_running_ = false;
          status_->setText(message);
          dialogs().error(this, QStringLiteral("错误"), message);
        });
        // Leaves before the completion post, so a failure shows one error and not a second
        // warning.
        return;
      }
    }
    post([this, complete, query] {
      download_running_ = false;
      if (!complete) {
        status_->setText(QStringLiteral("数据下载失败或未完成"));
        dialogs().warning(this, QStringLiteral("提示"), QStringLiteral("收银流水数据未下载完成，请稍后重试。"));
        return;
      }
      for (QLineEdit* entry : filter_entries_) entry->setEnabled(true);
      start_query(query);
    });
  });
}

// Reuses the dates of the last shown result, whose download was found complete. Dates typed since
// then take effect only through download_and_refresh; filters, grouping and page are read afresh.
void PaymentStatisticsFrame::refresh() {
  if (!last_query_) return;
  status_->setText(QStringLiteral("正在查询，请稍候..."));
  start_query(current_query(last_query_->start, last_query_->end, paging_->current_page()));
}

// Each query takes the next number, and its result is shown only if no later one has started. If
// query 1 answers after query 2 began, the counter is 2, 1 differs, and the late rows are dropped
// instead of replacing newer ones.
void PaymentStatisticsFrame::start_query(Query query) {
  const unsigned long long sequence = ++query_sequence_;
  PaymentStatisticsDataService* service = &service_;
  run_in_background(this, [=, this](const gui::UiPoster& post) {
    try {
      StatisticsResult result =
          service->get_statistics_data(query.start, query.end, query.store_ids.value_or(std::vector<std::string>{}),
                                       query.grouping, query.filters, query.places, query.page, query.limit);
      log_line("[查询完成] start=" + query.start + " end=" + query.end + " total=" + std::to_string(result.total));
      // The query travels with its result, so render records exactly what was asked, even if the
      // controls have changed since.
      post([this, result = std::move(result), query, sequence] {
        if (sequence != query_sequence_) return;  // a newer query is on its way
        render(result, query);
      });
    } catch (const std::exception& error) {
      log_line(std::string("[查询失败] ") + error.what());
      const QString message = QStringLiteral("查询失败：") + q(error.what());
      post([this, message] {
        status_->setText(message);
        dialogs().error(this, QStringLiteral("错误"), message);
      });
    }
  });
}

// last_query_ is set here and not when a query starts, so a failed or overtaken query leaves the
// previous one as the base for refresh and export.
void PaymentStatisticsFrame::render(const StatisticsResult& result, const Query& query) {
  last_query_ = query;
  current_rows_ = result.records;
  total_records_ = result.total;
  // Ordinary rows first, then the total row.
  std::vector<store::ReportRow> rows = result.records;
  // The stable form keeps the order the service gave the rows; a plain partition could shuffle
  // them. current_rows_ keeps the unpartitioned records.
  std::stable_partition(rows.begin(), rows.end(),
                        [](const store::ReportRow& row) { return !is_statistics_total_row(row); });
  table_->report_model()->set_rows(gui::table_rows(rows, table_->report_model()->headings(), is_statistics_total_row));
  status_->setText(QStringLiteral("%1 至 %2 共 %3 条记录（含合计）").arg(q(query.start), q(query.end)).arg(result.total));
  // The service may have clamped the page: asking for page 5 of a result with 3 pages returns page
  // 3, and the bar must show that one.
  paging_->set_pages(static_cast<int>(result.current), static_cast<int>(result.pages));
}

// Exports all rows, not the page on screen. Dates and stores are those of the last result, while
// grouping and filters are read from the controls at this moment.
void PaymentStatisticsFrame::export_csv() {
  if (!last_query_) {
    dialogs().information(this, QStringLiteral("提示"), QStringLiteral("请先查询数据。"));
    return;
  }
  const QString name =
      gui::default_export_file_name({_get_store_export_name(), menu_name(), grouping_box_->currentText(),
                                     gui::range_text(q(last_query_->start), q(last_query_->end))});
  auto path = dialogs().save_file(this, QStringLiteral("导出CSV"), name,
                                  QStringLiteral("CSV 文件 (*.csv);;所有文件 (*.*)"));
  // A cancelled dialog ends the export without a message.
  if (!path || path->isEmpty()) return;
  // "report" becomes "report.csv", while a name that already has an ending, such as "report.txt",
  // is kept.
  if (QFileInfo(*path).suffix().isEmpty()) *path += QStringLiteral(".csv");
  try {
    // current_query would bring the stores now selected, so they are replaced by those of the last
    // result. Its page size goes unused: the call below passes no limit, which asks for every row
    // plus the total row.
    Query query = current_query(last_query_->start, last_query_->end, 1);
    query.store_ids = last_query_->store_ids;
    const StatisticsResult all = service_.get_statistics_data(query.start, query.end,
                                                              query.store_ids.value_or(std::vector<std::string>{}),
                                                              query.grouping, query.filters, query.places, 1, std::nullopt);
    service_.export_to_csv(all.records, std::filesystem::path(path->toStdString()));
  } catch (const std::exception& error) {
    // A failure in the query or in writing the file ends here, so the success message is not
    // reached.
    dialogs().error(this, QStringLiteral("错误"), QStringLiteral("导出失败：") + q(error.what()));
    return;
  }
  dialogs().information(this, QStringLiteral("提示"), QStringLiteral("导出成功。"));
}

}  // namespace tabrix::reports::payments

#include "moc_payment_statistics_frame.cpp"  // meta-object code built here, not in a unit that parses Qt again
