/*
 * Describes the vendor purchase report to the shared report code: one descriptor ties together the
 * download, the two tables, the vendor filter, the row query and the daily series. The row query
 * and the series take the same range, stores, vendor filter and decimal places, but they round at
 * different points, so their totals can differ slightly.
 */
#include "reports/vendor_purchase/vendor_purchase_report.h"

#include "reports/shared/vendor_register.h"
#include "reports/vendor_purchase/vendor_purchase_data_service.h"
#include "reports/vendor_purchase/vendor_purchase_rows.h"
#include "reports/vendor_purchase/vendor_purchase_schema.h"
#include "reports/vendor_purchase/vendor_purchase_tables.h"

namespace tabrix::reports::vendor_purchase {

namespace {

// One row per store and vendor numbered from 1, then the total row, as the screen exports them.
ReportResult query(store::DatabaseManager& database, const ReportQuery& query) {
  VendorPurchaseTables tables(database);
  // Rows and totals come from one read, so the total row cannot reflect a different state of the
  // table than the rows above it.
  auto grouped = tables.get_vendor_purchase_records_with_summary(query.from, query.to, query.stores_or_own(),
                                                                 query.filter("vendor_name"));
  return finished_result(result_columns(vendor_purchase_headings(), {"序号", "店铺名称", "供应商名称", "供应商编号"}),
                         vendor_purchase_rows(std::move(grouped.records), grouped.summary, query.decimal_places, 1),
                         is_vendor_purchase_total_row);
}

// Each day's 进货成本: the store-vendor rows of the day, each rounded as shown, then summed.
DailySeries series(store::DatabaseManager& database, const ReportQuery& query) {
  // Rounding comes before adding here: a vendor with 1.004 on three days gives 1.00 a day, 3.00
  // together, while the row query adds first and shows 3.01.
  SeriesSource source{kDailyTable, "cost_amt", {"vendor_id"}, {}, {}};
  if (const auto vendor = query.filter("vendor_name")) source.filters.emplace_back("vendor_name", *vendor);
  return daily_series(database, source, query.from, query.to, query.stores_or_own(), query.decimal_places);
}

}  // namespace

const ReportDescriptor& vendor_purchase_report() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const ReportDescriptor report = [] {
    ReportDescriptor r;
    r.id = "vendor-purchase";
    r.title = "供应商进货汇总";
    r.summary = "按门店和供应商汇总进货、退货的数量与金额（按库存变动时间）";
    r.downloads = {cached_download<VendorPurchaseDataService>("供应商进货汇总", kMarkerTable)};
    r.marker_table = kMarkerTable;
    r.data_table = kDailyTable;
    r.matches_rows = true;
    r.row_keys = {"店铺名称", "供应商名称"};
    r.about = "输出「供应商进货汇总」（按出入库时间）：每个店铺和供应商一行，从 1 编号，最后一行为合计。";
    r.filters = {{"vendor_name", "--vendor", "供应商", "供应商", "只看这个供应商（整名匹配）"}};
    r.query = query;
    r.series_figure = "进货成本";
    r.series = series;
    r.charts = {ChartKind::Share, ChartKind::TopN, ChartKind::DailyTrend};
    r.tool_name = "query_vendor_purchase";
    return r;
  }();
  return report;
}

}  // namespace tabrix::reports::vendor_purchase
