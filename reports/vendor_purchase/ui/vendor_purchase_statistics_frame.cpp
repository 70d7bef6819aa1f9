/*
 * Fills in the vendor purchase screen for the paged report base: its texts, its vendor filter, and
 * the calls that download, read and export. Downloads and page reads go through the data service,
 * and the resulting JSON page becomes table rows in page_rows. The vendor box is the state these
 * steps share: vendor_filter reads it for page queries and exports, and apply_filter_state fills
 * and enables it once a range is complete.
 */
#include "reports/vendor_purchase/ui/vendor_purchase_statistics_frame.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

#include "app/gui/query_bar.h"
#include "app/gui/screen_parts.h"
#include "common/log.h"
#include "reports/vendor_purchase/vendor_purchase_data_service.h"
#include "reports/vendor_purchase/vendor_purchase_rows.h"

namespace tabrix::reports::vendor_purchase {

namespace {
QString q(const std::string& text) { return QString::fromStdString(text); }

const std::vector<std::pair<QString, int>> kWidths = {
    {QStringLiteral("序号"), 70},           {QStringLiteral("店铺名称"), 150},     {QStringLiteral("供应商名称"), 150},
    {QStringLiteral("供应商编号"), 110},     {QStringLiteral("进货次数"), 70},      {QStringLiteral("退货金额（进货）"), 120},
    {QStringLiteral("退货销售金额"), 120},   {QStringLiteral("无税成本总额"), 120}, {QStringLiteral("无税退货总额"), 120},
    {QStringLiteral("无税合计总额"), 120}};
}  // namespace

// The service is held by reference and must outlive the frame. vendor_box_ stays null until
// add_filter_controls has run.
VendorPurchaseStatisticsFrame::VendorPurchaseStatisticsFrame(QWidget* parent, VendorPurchaseDataService& service,
                                                             api::ApiClient& api_client, gui::MainApplication* main_app)
    : gui::PagedReportFrame(parent, api_client, main_app), service_(service) {}

QString VendorPurchaseStatisticsFrame::initial_status() const {
  return QStringLiteral("提示：按出入库时间统计；当天每次下载会强制重新拉取。下载后可筛选供应商。");
}

std::vector<std::string> VendorPurchaseStatisticsFrame::headings() const { return vendor_purchase_headings(); }

std::vector<std::pair<QString, int>> VendorPurchaseStatisticsFrame::column_widths() const { return kWidths; }

// Returns the next free column, so a label placed in column 4 gives back 5.
int VendorPurchaseStatisticsFrame::add_query_controls(QGridLayout* grid, int column) {
  grid->addWidget(new QLabel(QStringLiteral("时间类型：出入库时间"), grid->parentWidget()), 0, column++);
  return column;
}

void VendorPurchaseStatisticsFrame::add_filter_controls(QGridLayout* grid) {
  grid->addWidget(gui::make_search_label(grid->parentWidget(), QStringLiteral("供应商：")), 1, 0);
  vendor_box_ = new QComboBox(grid->parentWidget());
  // The blank first item stands for no filter; vendor_filter turns it into nullopt.
  vendor_box_->addItem(QString());
  vendor_box_->setMinimumWidth(gui::char_width(vendor_box_, 28));
  // Disabled until apply_filter_state reports a complete range, as choices from a partly
  // downloaded range could lack vendors.
  vendor_box_->setEnabled(false);
  gui::explain_filter_while_disabled(vendor_box_);
  grid->addWidget(vendor_box_, 1, 1, 1, 3);
  // activated fires only when the user picks an item, so filling the box from code does not start
  // a query. A pick restarts at the first page because the filter changes how many rows there are.
  connect(vendor_box_, &QComboBox::activated, this,
          [this](int) { requery_first_page(QStringLiteral("正在按供应商筛选，请稍候...")); });
}

QString VendorPurchaseStatisticsFrame::redownload_question() const {
  return QStringLiteral("重新下载将清除已下载标记并重新从服务器获取，确定要继续吗？");
}

// Needs the box to exist. Surrounding blanks are trimmed, so a text of spaces also means no
// filter.
std::optional<std::string> VendorPurchaseStatisticsFrame::vendor_filter() const {
  const QString text = vendor_box_->currentText().trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text.toStdString();
}

void VendorPurchaseStatisticsFrame::download_range(const gui::QueryScope& scope,
                                                   const store::ProgressCallback& progress, bool force) {
  if (force) {
    service_.force_redownload_data(scope.start, scope.end, progress, scope.stores);
  } else {
    service_.ensure_daily_data(scope.start, scope.end, progress, scope.stores);
  }
}

// The vendor is read from the box now and captured by value, so the returned function touches no
// widget and can run away from the UI thread. It captures a pointer to the service, which must
// still exist when it runs.
std::function<Json(const gui::QueryScope&)> VendorPurchaseStatisticsFrame::page_query() {
  VendorPurchaseDataService* service = &service_;
  const auto vendor = vendor_filter();
  return [service, vendor](const gui::QueryScope& scope) {
    return service->get_aggregated_data(scope.start, scope.end, scope.store_ids, scope.page, scope.page_size, vendor);
  };
}

bool VendorPurchaseStatisticsFrame::range_complete(const gui::QueryScope& scope) {
  return service_.is_range_downloaded(scope.start, scope.end, scope.store_ids);
}

std::vector<std::string> VendorPurchaseStatisticsFrame::filter_choices(const gui::QueryScope& scope) {
  return service_.get_vendor_filter_options(scope.start, scope.end, scope.store_ids);
}

// With an incomplete range the choices are ignored and the box is only disabled. Otherwise the
// choices are put in before the box is enabled.
void VendorPurchaseStatisticsFrame::apply_filter_state(bool complete, const std::vector<std::string>& choices) {
  if (!complete) {
    vendor_box_->setEnabled(false);
    return;
  }
  gui::set_choices(vendor_box_, choices);
  vendor_box_->setEnabled(true);
}

void VendorPurchaseStatisticsFrame::log_filter_failure(const std::string& text) {
  log_line("[更新供应商筛选失败] " + text);
}

// A page map without "records" throws, while a missing "summary" is passed on as null.
// first_number lets numbering continue from page to page.
std::vector<store::ReportRow> VendorPurchaseStatisticsFrame::page_rows(const Json& page_map, long long first_number) {
  const Json& records = page_map.at("records");
  return vendor_purchase_rows(std::vector<Json>(records.begin(), records.end()), page_map.value("summary", Json()),
                              decimal_places, first_number);
}

bool VendorPurchaseStatisticsFrame::is_total_row(const store::ReportRow& row) const {
  return is_vendor_purchase_total_row(row);
}

// Without a last query the dates are shown as empty texts. The long long default also sets the
// type in which the total is read.
QString VendorPurchaseStatisticsFrame::rendered_status(const Json& page_map) const {
  const auto query = last_query();
  return QStringLiteral("%1 至 %2 共 %3 条（按出入库时间）")
      .arg(q(query ? query->start : ""), q(query ? query->end : ""))
      .arg(page_map.value("total", 0LL));
}

// Requires a last query, as the optional is dereferenced directly; export_rows has the same
// precondition.
QString VendorPurchaseStatisticsFrame::export_file_name() const {
  const auto query = last_query();
  return QStringLiteral("供应商进货汇总_%1_%2.csv").arg(q(query->start), q(query->end));
}

// Reads the whole range again instead of using the shown page, so numbering starts at 1. Dates and
// stores come from the last query, the vendor from the box.
std::vector<store::ReportRow> VendorPurchaseStatisticsFrame::export_rows() {
  const auto query = last_query();
  const auto vendor = vendor_filter();
  auto& tables = service_.tables();
  auto grouped = tables.get_vendor_purchase_records_with_summary(query->start, query->end, query->store_ids, vendor);
  return vendor_purchase_rows(std::move(grouped.records), grouped.summary, decimal_places, 1);
}

void VendorPurchaseStatisticsFrame::write_export(const std::vector<store::ReportRow>& rows, const std::string& path) {
  service_.export_to_csv(rows, path);
}

}  // namespace tabrix::reports::vendor_purchase

#include "moc_vendor_purchase_statistics_frame.cpp"  // meta-object code built here, not in a unit that parses Qt again
