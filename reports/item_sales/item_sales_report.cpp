/*
 * Describes the item sales report to the shared report code through one descriptor. Its query and
 * series callbacks each build a short-lived data service over the caller's database with the
 * offline reader client, then hand on the range, stores, decimal places and filters of the query.
 * Both must pass the same values, or the daily series would no longer belong to the rows of the
 * table.
 */
#include "reports/item_sales/item_sales_report.h"

#include "reports/item_sales/item_report_rows.h"
#include "reports/item_sales/item_sales_data_service.h"
#include "reports/item_sales/item_sales_schema.h"
#include "reports/shared/item_rows.h"

namespace tabrix::reports::item_sales {

namespace {

ReportResult query(store::DatabaseManager& database, const ReportQuery& query) {
  ItemSalesDataService service(offline_reader_client(), database);
  // Sorting comes before numbering, so the numbers follow the order shown.
  const auto rows = sort_item_rows_for_display(
      service.get_aggregated_data(query.from, query.to, query.stores_or_own(), query.decimal_places, query.store_list,
                                  query.filter("item_code"), query.filter("vendor_name")));
  // Data rows numbered from 1, then the total row, as the screen's "全部" export writes them.
  return finished_result(result_columns(item_report_headings(),
                                        {"序号", "商品名称", "商品条码", "货号", "类别", "单位", "供应商", "品牌", "订单渠道"},
                                        {"连带率", "销售平均价", "实收占比%", "平均折扣率", "成本平均价"}),
                         numbered_item_rows(rows, 0, rows.size()), is_item_total_row);
}

DailySeries series(store::DatabaseManager& database, const ReportQuery& query) {
  ItemSalesDataService service(offline_reader_client(), database);
  return service.get_daily_series(query.from, query.to, query.stores_or_own(), query.decimal_places,
                                  query.filter("item_code"), query.filter("vendor_name"));
}

}  // namespace

const ReportDescriptor& item_sales_report() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const ReportDescriptor report = [] {
    ReportDescriptor r;
    r.id = "item-sales";
    r.title = "商品销售统计";
    r.summary = "按商品汇总销售数量、成本、实收与利润";
    r.downloads = {cached_download<ItemSalesDataService>("商品销售统计", kMarkerTable)};
    r.marker_table = kMarkerTable;
    r.data_table = kDailyTable;
    r.matches_rows = true;
    r.row_keys = {"商品条码"};
    r.about = "输出「商品销售统计」：与界面「全部」导出相同，数据行从 1 编号，最后一行为总计。";
    // The first member of each filter is the key that query and series look up; a rename here has
    // to be made there too.
    r.filters = {{"item_code", "--item-code", "商品编码", "商品条码", "只看这个商品编码"},
                 {"vendor_name", "--vendor", "供应商", "供应商", "只看这个供应商（整名匹配）"}};
    r.query = query;
    r.series_figure = "实收总额";
    r.series = series;
    r.charts = {ChartKind::Share, ChartKind::TopN, ChartKind::DailyTrend};
    r.tool_name = "query_item_sales";
    return r;
  }();
  return report;
}

}  // namespace tabrix::reports::item_sales
