/*
 * Builds the descriptor under which the gross-profit report is registered: its texts, tables,
 * columns, charts and the two functions that read stored data. One returns all store lines with
 * the total line, the other the daily sales figures behind the trend. Both choose their stores
 * through query_stores, where an empty result stands for every stored store.
 */
#include "reports/store_profit/store_profit_report.h"

#include <limits>

#include "reports/store_profit/store_profit_data_service.h"
#include "reports/store_profit/store_profit_rows.h"
#include "reports/store_profit/store_profit_schema.h"

namespace tabrix::reports::store_profit {

namespace {

// Without store ids a head store reads every store stored for the range, a branch its own.
std::vector<std::string> query_stores(const ReportQuery& query) {
  return query.store_ids.empty() && !query.head_store ? query.stores_or_own() : query.store_ids;
}

ReportResult query(store::DatabaseManager& database, const ReportQuery& query) {
  // The service cannot be built without a client, but read_store_profit makes no use of it.
  StoreProfitDataService service(offline_reader_client(), database);
  // Page 1 with the largest int as its size puts all store lines on one page.
  const auto page = service.read_store_profit(query.from, query.to, 1, std::numeric_limits<int>::max(), query_stores(query));
  return finished_result(result_columns(store_profit_headings(), {"门店名称"}, {"毛利率"}), page_rows(page),
                         is_total_line);
}

// Each day's 销售总金额 over the stores, each store's figure with the report's two decimals.
DailySeries series(store::DatabaseManager& database, const ReportQuery& query) {
  std::vector<std::string> ids = query_stores(query);
  // An empty list has to be spelled out here, so the stores that have rows in the range are looked
  // up.
  if (ids.empty()) {
    const auto stored = database.query(std::string("SELECT DISTINCT store_id FROM ") + kDailyTable +
                                           " WHERE download_date BETWEEN ? AND ? ORDER BY store_id",
                                       {query.from, query.to});
    for (const auto& row : stored) ids.push_back(row["store_id"].as_text());
  }
  // With nothing stored in the range the lookup finds no ids either; the own store then keeps the
  // list from being empty.
  if (ids.empty()) ids.push_back(query.own_store_id);
  return daily_series(database, SeriesSource{kDailyTable, "sales_amt", {"store_id"}, {}, {}}, query.from, query.to,
                      ids, 2);
}

}  // namespace

const ReportDescriptor& store_profit_report() {
  // Built once, on the first call; the returned reference stays valid afterwards.
  static const ReportDescriptor report = [] {
    ReportDescriptor r;
    r.id = "store-profit";
    r.title = "店铺毛利统计";
    r.summary = "按门店汇总销售金额、成本、毛利与毛利率，金额固定两位小数";
    r.about =
        "输出「店铺毛利统计」：每个店铺一行（按销售额从高到低），最后一行为合计；金额固定两位小数。"
        "不带 --stores 时，总店账号看范围内已下载的全部店铺，分店只看本店。";
    r.downloads = {cached_download<StoreProfitDataService>(
        "店铺毛利统计", kMarkerTable,
        "下载「店铺毛利统计」缺失的日期。登录店铺的下载遇到失败的日期会继续，结束时列出失败的日期并以 1 退出"
        "（下次重新下载）。")};
    r.marker_table = kMarkerTable;
    r.data_table = kDailyTable;
    r.matches_rows = true;
    r.row_keys = {"门店名称"};
    r.default_decimal_places = 2;
    r.fixed_decimal_places = true;
    r.query = query;
    // Has to match the column that series reads: this heading belongs to sales_amt.
    r.series_figure = "销售总金额";
    r.series = series;
    r.charts = {ChartKind::Share, ChartKind::TopN, ChartKind::DailyTrend};
    r.tool_name = "query_store_profit";
    return r;
  }();
  return report;
}

}  // namespace tabrix::reports::store_profit
