/*
 * Answers the item profit report from the database and describes it in a single descriptor. query
 * takes the aggregate rows, sorts them for display and numbers them; series works out the daily
 * sales figure separately, from the daily table, under the same two filters. The descriptor ties
 * both functions to the filters, charts and download that go with them.
 */
#include "reports/item_profit/item_profit_report.h"

#include "reports/item_profit/item_profit_rows.h"
#include "reports/item_profit/item_profit_schema.h"
#include "reports/item_profit/profit_data_service.h"
#include "reports/shared/item_rows.h"
#include "reports/shared/record_fields.h"
#include "reports/shared/vendor_register.h"

namespace tabrix::reports::item_profit {

namespace {

// Inside the body the name query means the parameter, not this function. The whole sorted list is
// numbered as one window, from offset 0 to its size, so nothing is paged here.
ReportResult query(store::DatabaseManager& database, const ReportQuery& query) {
  ProfitDataService service(offline_reader_client(), database);
  const auto rows = sort_item_rows_for_display(
      service.get_aggregated_data(query.from, query.to, query.stores_or_own(), query.decimal_places, query.store_list,
                                  query.filter("item_code"), query.filter("vendor_name")));
  return finished_result(
      result_columns(profit_report_headings(),
                     {"序号", "商品名称", "商品条码", "供应商名称", "货号", "类别编号", "商品类别", "订单渠道", "统计日期"},
                     {"销售价", "成本单价", "毛利率"}),
      numbered_item_rows(rows, 0, rows.size()), is_item_total_row);
}

// Each day's 销售总金额: the items of the day as the report groups them (by code), each figure
// rounded as shown, then summed.
DailySeries series(store::DatabaseManager& database, const ReportQuery& query) {
  // The filter names read here and in query must stay the same as the first entries of r.filters
  // in the descriptor.
  SeriesSource source{kDailyTable, "sales_amt", {"item_code"}, {}, {}};
  if (const auto code = query.filter("item_code")) source.filters.emplace_back("item_code", *code);
  if (const auto vendor = query.filter("vendor_name")) source.filters.emplace_back(kTrimmedVendorColumn, *vendor);
  return daily_series(database, source, query.from, query.to, query.stores_or_own(), query.decimal_places);
}

}  // namespace

const ReportDescriptor& item_profit_report() {
  // Built once, on the first call, and shared by later calls, so the returned reference stays
  // valid until the program ends.
  static const ReportDescriptor report = [] {
    ReportDescriptor r;
    r.id = "item-profit";
    r.title = "商品毛利统计";
    r.summary = "按商品汇总销售金额、成本、毛利与毛利率（含税与无税）";
    r.downloads = {cached_download<ProfitDataService>("商品毛利统计", kMarkerTable)};
    r.marker_table = kMarkerTable;
    r.data_table = kDailyTable;
    r.matches_rows = true;
    r.row_keys = {"商品条码"};
    r.about = "输出「商品毛利统计」：每个商品编码一行，含毛利和毛利率，从 1 编号，最后一行为总计。";
    r.filters = {{"item_code", "--item-code", "商品编码", "商品条码", "只看这个商品编码"},
                 {"vendor_name", "--vendor", "供应商", "供应商", "只看这个供应商（整名匹配）"}};
    r.query = query;
    r.series_figure = "销售总金额";
    r.series = series;
    r.charts = {ChartKind::Share, ChartKind::TopN, ChartKind::DailyTrend};
    r.tool_name = "query_profit";
    return r;
  }();
  return report;
}

}  // namespace tabrix::reports::item_profit
