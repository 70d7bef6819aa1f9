/*
 * Builds the descriptor under which the category sales report is registered, with its download,
 * filter, query and daily series. The two reading functions each create a short-lived data service
 * on offline_reader_client() and the given database, so their caller needs no client of its own.
 * Rows come from that service, are put into display order and leave as a finished result.
 */
#include "reports/category/category_report.h"

#include "reports/category/category_rows.h"
#include "reports/category/category_schema.h"
#include "reports/category/sales_data_service.h"

namespace tabrix::reports::category {

namespace {

// The descriptor registers the filter under this key and both reading functions look it up by the
// same key. If the two differed, the user's choice would never be found.
constexpr const char* kCategoryFilter = "category_name";

ReportResult query(store::DatabaseManager& database, const ReportQuery& query) {
  SalesDataService service(offline_reader_client(), database);
  auto rows = service.get_aggregated_data(query.from, query.to, query.stores_or_own(), query.decimal_places, query.store_list,
                                          query.filter(kCategoryFilter).value_or(""));
  // The rows are ordered before they are wrapped up, so the grand total stands last. is_total_row
  // goes along so that this row can be told from the categories.
  return finished_result(result_columns(category_headings(), {"一级分类", "分类编号", "分类名称", "订单渠道"},
                                        {"总金额占比%", "总毛利占比%", "毛利率", "客单价"}),
                         display_order(std::move(rows)), is_total_row);
}

DailySeries series(store::DatabaseManager& database, const ReportQuery& query) {
  SalesDataService service(offline_reader_client(), database);
  return service.get_daily_series(query.from, query.to, query.stores_or_own(), query.decimal_places,
                                  query.filter(kCategoryFilter).value_or(""));
}

}  // namespace

const ReportDescriptor& category_report() {
  // The lambda runs once, on the first call. Later calls return the same object, which keeps its
  // address stable for the registry and for the pointer comparison in bulk_download_jobs.
  static const ReportDescriptor report = [] {
    ReportDescriptor r;
    r.id = "category";
    r.title = "销售分类统计";
    r.summary = "按商品分类汇总销售、退货、成本、毛利、客单与库存";
    r.downloads = {cached_download<SalesDataService>("销售分类统计", kMarkerTable)};
    r.marker_table = kMarkerTable;
    r.data_table = kDailyTable;
    r.matches_rows = true;
    r.row_keys = {"一级分类", "分类名称"};
    r.about = "输出「销售分类统计」：与界面导出相同的行和顺序，最后一行为总计。默认输出对齐的表格。";
    r.filters = {{kCategoryFilter, "--filter", "分类名称", "分类名称", "只看这个分类（整名匹配）"}};
    r.query = query;
    r.series_figure = "总金额";
    r.series = series;
    r.charts = {ChartKind::Share, ChartKind::TopN, ChartKind::DailyTrend};
    r.tool_name = "query_category_sales";
    return r;
  }();
  return report;
}

}  // namespace tabrix::reports::category
