/*
 * The statistics screen of the item flow: it adds the order type, vendor and item controls to the
 * shared paged report frame and answers that frame's questions about downloading, querying,
 * rendering and exporting. The order type chosen in the box becomes the kind of a query scope, and
 * the service calls take it from there. Labels and exports go by the last query, while
 * reconciliation reads the controls afresh. Reconciliation is the screen's own action and runs in
 * a background job, which reaches the widgets only through posted functions.
 */
#include "reports/item_flow/ui/item_flow_statistics_frame.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/gui/background_job.h"
#include "app/gui/dialogs.h"
#include "app/gui/query_bar.h"
#include "app/gui/screen_parts.h"
#include "app/gui/store_text.h"
#include "app/gui/styles.h"
#include "common/log.h"
#include "reports/item_flow/item_flow_data_service.h"
#include "reports/item_flow/item_flow_rows.h"
#include "store/download_cycle.h"

namespace tabrix::reports::item_flow {

namespace {
QString q(const std::string& text) { return QString::fromStdString(text); }

// Lists the same eighteen headings as item_flow_headings, in the same order; a heading renamed or
// added there has to be changed here too.
const std::vector<std::pair<QString, int>> kWidths = {
    {QStringLiteral("序号"), 60},          {QStringLiteral("店铺名称"), 140}, {QStringLiteral("商品条码"), 120},
    {QStringLiteral("商品名称"), 140},      {QStringLiteral("货号"), 100},     {QStringLiteral("规格"), 100},
    {QStringLiteral("分类"), 120},          {QStringLiteral("供应商"), 140},   {QStringLiteral("数量"), 100},
    {QStringLiteral("单位"), 60},           {QStringLiteral("平均价"), 100},   {QStringLiteral("成本价"), 100},
    {QStringLiteral("总成本"), 100},        {QStringLiteral("总金额"), 100},   {QStringLiteral("利润"), 100},
    {QStringLiteral("毛利率"), 100},        {QStringLiteral("无税总成本金额"), 120}, {QStringLiteral("总成本税额"), 120}};
}  // namespace

ItemFlowStatisticsFrame::ItemFlowStatisticsFrame(QWidget* parent, ItemFlowDataService& service,
                                                 api::ApiClient& api_client, gui::MainApplication* main_app)
    : gui::PagedReportFrame(parent, api_client, main_app), service_(service) {}

QString ItemFlowStatisticsFrame::initial_status() const {
  return QStringLiteral(
      "提示：按出入库时间统计已完成货单；当天每次下载强制重拉。可用「与供应商进货汇总对账」按天找出数量/金额不一致的日期。");
}

std::vector<std::string> ItemFlowStatisticsFrame::headings() const { return item_flow_headings(); }

std::vector<std::pair<QString, int>> ItemFlowStatisticsFrame::column_widths() const { return kWidths; }

// Fills grid row 0 from the given column and returns the next free one, so that whatever is added
// after it does not land on these controls.
int ItemFlowStatisticsFrame::add_query_controls(QGridLayout* grid, int column) {
  QWidget* bar = grid->parentWidget();
  grid->addWidget(gui::make_search_label(bar, QStringLiteral("统计方式：")), 0, column++);
  order_type_box_ = new QComboBox(bar);
  // The entries come from order_types, so scope_kind can always turn the shown label back into its
  // value. The first entry, "门店进退货单", is the initial choice.
  for (const auto& type : order_types()) order_type_box_->addItem(QString::fromUtf8(type.label));
  order_type_box_->setMinimumWidth(gui::char_width(order_type_box_, 14));
  grid->addWidget(order_type_box_, 0, column++);
  grid->addWidget(new QLabel(QStringLiteral("时间：出入库时间"), bar), 0, column++);
  return column;
}

// Fills grid row 1. Vendor and item search start disabled and are opened by apply_filter_state
// once the range is complete; the reconcile button does not depend on that.
void ItemFlowStatisticsFrame::add_filter_controls(QGridLayout* grid) {
  QWidget* bar = grid->parentWidget();
  grid->addWidget(gui::make_search_label(bar, QStringLiteral("供应商：")), 1, 0);
  vendor_box_ = new QComboBox(bar);
  // The blank first entry stands for all vendors; vendor_filter turns it into no filter.
  vendor_box_->addItem(QString());
  vendor_box_->setMinimumWidth(gui::char_width(vendor_box_, 24));
  vendor_box_->setEnabled(false);
  gui::explain_filter_while_disabled(vendor_box_);
  grid->addWidget(vendor_box_, 1, 1);
  grid->addWidget(gui::make_search_label(bar, QStringLiteral("商品：")), 1, 2);
  item_entry_ = new QLineEdit(bar);
  item_entry_->setFixedWidth(gui::char_width(item_entry_, 20));
  item_entry_->setEnabled(false);
  gui::explain_filter_while_disabled(item_entry_);
  grid->addWidget(item_entry_, 1, 3);
  reconcile_button_ = new QPushButton(QStringLiteral("与供应商进货汇总对账"), bar);
  gui::set_style_class(reconcile_button_, gui::style::SecondaryAction);
  grid->addWidget(reconcile_button_, 1, 4);

  // A changed filter restarts at the first page, since the old page number may lie beyond the end
  // of a shorter result.
  const auto refilter = [this] { requery_first_page(QStringLiteral("正在筛选，请稍候...")); };
  // activated fires only when the user picks an entry, so refilling the box from code does not
  // start another query.
  connect(vendor_box_, &QComboBox::activated, this, [refilter](int) { refilter(); });
  connect(item_entry_, &QLineEdit::returnPressed, this, refilter);
  connect(reconcile_button_, &QPushButton::clicked, this, [this] { reconcile(); });
}

QString ItemFlowStatisticsFrame::redownload_question() const {
  return QStringLiteral("重新下载将清除当前统计方式的已下载标记并重新获取，确定继续吗？");
}

// The scope carries the stored value, such as "CIn", and not the label on the screen.
std::string ItemFlowStatisticsFrame::scope_kind() const {
  return order_type_of_label(order_type_box_->currentText().toStdString());
}

std::optional<std::string> ItemFlowStatisticsFrame::vendor_filter() const {
  const QString text = vendor_box_->currentText().trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text.toStdString();
}

// Blank input has to become nullopt: an empty text would otherwise count as a search that was
// given.
std::optional<std::string> ItemFlowStatisticsFrame::item_search() const {
  const QString text = item_entry_->text().trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text.toStdString();
}

// Names the order type of the last query, not the one now in the box, so the status keeps
// describing the rows on screen after the box is changed. Before the first query it falls back to
// "门店进退货单".
QString ItemFlowStatisticsFrame::last_label() const {
  const auto query = last_query();
  return q(order_type_label(query ? query->kind : "CInReturn"));
}

// Downloads are given the full store records in scope.stores, whereas the queries below need only
// scope.store_ids.
void ItemFlowStatisticsFrame::download_range(const gui::QueryScope& scope,
                                             const store::ProgressCallback& progress, bool force) {
  if (force) {
    service_.force_redownload_data(scope.start, scope.end, scope.kind, progress, scope.stores);
  } else {
    service_.ensure_daily_data(scope.start, scope.end, scope.kind, progress, scope.stores);
  }
}

// Reads the filter widgets now and returns a function that holds copies and the service pointer.
// That function touches no widget, so it may run outside the interface thread; the service must
// outlive it.
std::function<Json(const gui::QueryScope&)> ItemFlowStatisticsFrame::page_query() {
  ItemFlowDataService* service = &service_;
  const auto vendor = vendor_filter();
  const auto search = item_search();
  return [service, vendor, search](const gui::QueryScope& scope) {
    return service->get_aggregated_data(scope.start, scope.end, scope.kind, scope.store_ids, scope.page,
                                        scope.page_size, vendor, search);
  };
}

bool ItemFlowStatisticsFrame::range_complete(const gui::QueryScope& scope) {
  return service_.is_range_downloaded(scope.start, scope.end, scope.kind, scope.store_ids);
}

std::vector<std::string> ItemFlowStatisticsFrame::filter_choices(const gui::QueryScope& scope) {
  return service_.get_vendor_filter_options(scope.start, scope.end, scope.kind, scope.store_ids);
}

// An incomplete range only locks the two filters and leaves their contents alone, because a vendor
// list drawn from part of the days would lack names. The choices are replaced before the box is
// enabled, so the user never opens an outdated list.
void ItemFlowStatisticsFrame::apply_filter_state(bool complete, const std::vector<std::string>& choices) {
  if (!complete) {
    vendor_box_->setEnabled(false);
    item_entry_->setEnabled(false);
    return;
  }
  gui::set_choices(vendor_box_, choices);
  vendor_box_->setEnabled(true);
  item_entry_->setEnabled(true);
}

void ItemFlowStatisticsFrame::log_filter_failure(const std::string& text) { log_line("[更新筛选控件失败] " + text); }

// first_number lets "序号" run on across pages instead of starting again at 1. A page map without a
// summary yields rows without a total row.
std::vector<store::ReportRow> ItemFlowStatisticsFrame::page_rows(const Json& page_map, long long first_number) {
  const Json& records = page_map.at("records");
  return item_flow_rows(std::vector<Json>(records.begin(), records.end()), page_map.value("summary", Json()),
                        decimal_places, first_number);
}

bool ItemFlowStatisticsFrame::is_total_row(const store::ReportRow& row) const { return is_item_flow_total_row(row); }

QString ItemFlowStatisticsFrame::rendered_status(const Json& page_map) const {
  const auto query = last_query();
  return QStringLiteral("%1 至 %2 [%3] 共 %4 条（出入库时间）")
      .arg(q(query ? query->start : ""), q(query ? query->end : ""), last_label())
      .arg(page_map.value("total", 0LL));
}

QString ItemFlowStatisticsFrame::export_file_name() const {
  const auto query = last_query();
  const QString label = query ? last_label() : QStringLiteral("货流统计");
  return QStringLiteral("商品货流统计_%1_%2_%3.csv").arg(label, q(query->start), q(query->end));
}

// Queries the tables again instead of reusing the page on screen, so the export holds every
// matching row, numbered from 1. Range, order type and stores come from the last query; vendor and
// item search are read from the controls.
std::vector<store::ReportRow> ItemFlowStatisticsFrame::export_rows() {
  const auto query = last_query();
  const FlowFilter filter{query->start, query->end, query->kind, query->store_ids, vendor_filter(), item_search()};
  auto& tables = service_.tables();
  return item_flow_rows(tables.get_item_flow_records(filter), tables.get_item_flow_summary(filter), decimal_places, 1);
}

void ItemFlowStatisticsFrame::write_export(const std::vector<store::ReportRow>& rows, const std::string& path) {
  service_.export_to_csv(rows, path);
}

// Checks the input and asks for a file on the interface thread, then compares in the background.
// The order type, range and vendor come from the current controls, so no earlier query is needed;
// the item search is not applied.
void ItemFlowStatisticsFrame::reconcile() {
  const auto range = checked_range();
  if (!range) return;
  const std::string order_type = scope_kind();
  // Stopped before the file dialog, so the user does not choose a file for a comparison that
  // cannot be made.
  if (order_type == "COut") {
    dialogs().warning(this, QStringLiteral("提示"),
                      QStringLiteral("普通出库单不在供应商进货汇总范围内，无法对账。\n"
                                     "请改用「门店进退货单」「门店进货单」或「供应商退货」。"));
    return;
  }
  const QString label = q(order_type_label(order_type));
  const auto vendor = vendor_filter();
  // The vendor's name becomes part of a file name: characters a path cannot hold become "_".
  QString name = QStringLiteral("货流与供应商进货对账_%1_%2_%3").arg(label, q(range->first), q(range->second));
  if (vendor) name += QStringLiteral("_") + gui::sanitize_file_name_part(q(*vendor));
  auto path = dialogs().save_file(this, QStringLiteral("保存对账结果"), name + QStringLiteral(".csv"),
                                  QStringLiteral("CSV文件 (*.csv)"));
  // A cancelled dialog ends the action before the status line changes or any work starts.
  if (!path || path->isEmpty()) return;
  // A name typed without an extension gets one: "result" becomes "result.csv", while "result.txt"
  // is kept.
  if (QFileInfo(*path).suffix().isEmpty()) *path += QStringLiteral(".csv");

  status_line()->setText(QStringLiteral("正在按天对账，请稍候..."));
  const gui::QueryScope scope = store_scope();
  // Maps store id to store name for the service. Stores without an id are left out, as there would
  // be nothing to look them up by.
  std::map<std::string, std::string> names;
  for (const auto& store : scope.stores) {
    const std::string id = store::store_record_text(store, "id");
    if (!id.empty()) names[id] = store::store_record_text(store, "storeName");
  }
  const std::string start = range->first, end = range->second, file = path->toStdString();
  ItemFlowDataService* service = &service_;
  // The job captures its inputs by value, because the locals of this method are gone by the time
  // it runs. Everything it needs from the widgets was read above.
  gui::run_in_background(this, [=, this](const gui::UiPoster& post) {
    try {
      const ReconcileResult result = service->reconcile_with_vendor_purchase(start, end, order_type, scope.store_ids,
                                                                             vendor, names, label.toStdString());
      const QString span = QStringLiteral("%1 至 %2 [%3]").arg(q(start), q(end), label);
      // Both lists must be empty for a match: differences between vendors can cancel out within a
      // day, so equal day totals alone prove nothing. On a match no file is written, although a
      // path was chosen.
      if (result.rows.empty() && result.vendor_rows.empty()) {
        post([this, span, result] {
          status_line()->setText(span + QStringLiteral(" 已核对 %1 天，数量和金额均一致。").arg(result.checked));
          dialogs().information(this, QStringLiteral("对账完成"),
                                QStringLiteral("已按天核对 %1 条（店铺×日期）、%2 条（店铺×日期×供应商）。\n"
                                               "货流数量/总成本 与 供应商进货对应口径均一致。")
                                    .arg(result.checked)
                                    .arg(result.checked_vendor));
        });
        return;
      }
      // Written in the background job before the message is posted, so the dialog names a file
      // that is already there. A failed write ends in the handler below and not in a success
      // message.
      service->export_reconcile_csv(result.rows, result.vendor_rows, file);
      const auto days = static_cast<long long>(result.rows.size());
      const auto vendors = static_cast<long long>(result.vendor_rows.size());
      post([this, span, days, vendors, file] {
        status_line()->setText(span + QStringLiteral(" 天差异 %1、供应商差异 %2，已导出。").arg(days).arg(vendors));
        // The path is inserted last, so a "%1" inside a file name cannot be taken for a place
        // marker by a later arg call.
        dialogs().information(this, QStringLiteral("对账完成"),
                              QStringLiteral("按天差异 %1 条（店铺×日期），\n按供应商差异 %2 条（店铺×日期×供应商）。\n已导出到：%3")
                                  .arg(days)
                                  .arg(vendors)
                                  .arg(q(file)));
      });
    } catch (const std::exception& error) {
      // Failures of the comparison and of the file writing both arrive here. The text is logged
      // from the job, but shown through post, since widgets belong to the interface thread.
      const QString text = QStringLiteral("对账失败：") + q(error.what());
      log_line(text.toStdString());
      post([this, text] { show_failure(text); });
    }
  });
}

}  // namespace tabrix::reports::item_flow

#include "moc_item_flow_statistics_frame.cpp"  // meta-object code built here, not in a unit that parses Qt again
