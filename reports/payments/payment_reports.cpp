/*
 * Defines the two report descriptors, one for single payment lines and one for their per-day
 * statistics, tying titles, filters and charts to the code that runs them. Each descriptor holds a
 * query function for the rows and a series function for the daily chart; both take the shared
 * database and a ReportQuery and read its filters through one common helper, so table and chart
 * start from the same filter values. Both reports name the payment lines' marker table, and the
 * statistics report registers no download of its own.
 */
#include "reports/payments/payment_reports.h"

#include <algorithm>

#include "reports/payments/payment_flow_data_service.h"
#include "reports/payments/payment_rows.h"
#include "reports/payments/payment_schema.h"
#include "reports/payments/payment_statistics_data_service.h"
#include "reports/payments/payment_statistics_query.h"
#include "reports/shared/sql_filter.h"

namespace tabrix::reports::payments {

namespace {

// Types the columns by exclusion: a heading not listed in figures is passed on as a text column.
// For the pay_name grouping the texts are 店铺名称 and 支付方式, while the four figures stay out. A figure
// spelled differently from its heading would silently become text.
std::vector<ResultColumn> columns_with_figures(const std::vector<std::string>& headings,
                                               const std::vector<std::string>& figures) {
  std::vector<std::string> texts;
  for (const auto& heading : headings) {
    if (std::find(figures.begin(), figures.end(), heading) == figures.end()) texts.push_back(heading);
  }
  return result_columns(headings, texts);
}

// Maps the report's filter keys to the fields of the local query. sales_type stays unset, as this
// report declares no such filter.
PaymentLineFilters line_filters(const ReportQuery& query) {
  PaymentLineFilters filters;
  filters.sales_no = query.filter("sales_no");
  filters.pay_name = query.filter("pay_name");
  filters.pos_id = query.filter("posid");
  filters.cashier_name = query.filter("cashier");
  return filters;
}

// Every matching line, numbered from 1, as the screen's "export all" writes them.
ReportResult lines_query(store::DatabaseManager& database, const ReportQuery& query) {
  PaymentFlowDataService service(offline_reader_client(), database);
  // Page 1 without a limit asks for every matching line at once, so the numbering below runs over
  // the whole result.
  auto page = service.get_payment_flow_data(query.from, query.to, query.own_store_id, line_filters(query), 1,
                                            std::nullopt, query.stores_or_own());
  long long number = 1;
  for (auto& row : page.records) row.set("序号", std::to_string(number++));
  return finished_result(columns_with_figures(payment_flow_headings(), {"付款金额", "实付金额", "手续费"}),
                         std::move(page.records), {});
}

// Each day's 付款金额 of the matching lines, summed exactly.
DailySeries lines_series(store::DatabaseManager& database, const ReportQuery& query) {
  SeriesSource source{kFlowTable, "pay_amt", {}, {}, {}};
  const PaymentLineFilters filters = line_filters(query);
  if (filters.sales_no) source.filters.emplace_back("sales_no", *filters.sales_no);
  if (filters.pos_id) source.filters.emplace_back("posid", *filters.pos_id);
  if (filters.pay_name) source.filters.emplace_back("pay_name", *filters.pay_name);
  if (filters.cashier_name) {
    // Matches part of the stored name. The ESCAPE clause is needed because SQLite's LIKE has no
    // escape character by default.
    source.predicates.emplace_back("cashier_name LIKE ? ESCAPE '\\'", std::vector{like_contains_pattern(*filters.cashier_name)});
  }
  return daily_series(database, source, query.from, query.to, query.stores_or_own(), std::nullopt);
}

StatisticsFilters statistics_filters(const ReportQuery& query) {
  StatisticsFilters filters;
  filters.pay_name = query.filter("pay_name");
  filters.sales_type = query.filter("sales_type");
  filters.cashier_name = query.filter("cashier");
  filters.posid = query.filter("posid");
  return filters;
}

ReportResult statistics_query(store::DatabaseManager& database, const ReportQuery& query) {
  PaymentStatisticsDataService service(database);
  // Without a choice the first grouping name applies, here and in the service, which receives the
  // same text.
  const std::string group_by = query.filter("group_by").value_or(grouping_names().front());
  auto result = service.get_statistics_data(query.from, query.to, query.stores_or_own(), group_by,
                                            statistics_filters(query), query.decimal_places);
  // The headings come from the same group_by that shaped the rows, so columns and cells agree. The
  // predicate tells the closing 合计 row from the data rows; an empty result has no such row.
  return finished_result(
      columns_with_figures(statistics_headings(checked_grouping(group_by)), {"支付笔数", "付款金额", "实付金额", "手续费"}),
      std::move(result.records), is_statistics_total_row);
}

// Each day's 付款金额 over the matching statistics, summed exactly and shown with the places.
DailySeries statistics_series(store::DatabaseManager& database, const ReportQuery& query) {
  SeriesSource source{kStatisticsTable, "total_pay_amt", {}, {}, {}};
  // group_by is not read here: the series is per day whatever grouping the table shows.
  const StatisticsFilters filters = statistics_filters(query);
  if (filters.pay_name) source.filters.emplace_back("pay_name", *filters.pay_name);
  if (filters.sales_type) source.filters.emplace_back("sales_type", *filters.sales_type);
  if (filters.posid) source.filters.emplace_back("posid", *filters.posid);
  if (filters.cashier_name) {
    source.predicates.emplace_back("cashier_name LIKE ? ESCAPE '\\'", std::vector{like_contains_pattern(*filters.cashier_name)});
  }
  return daily_series(database, source, query.from, query.to, query.stores_or_own(), query.decimal_places);
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference; C++
// runs the initializer once even when first calls coincide.
const ReportDescriptor& payments_report() {
  static const ReportDescriptor report = [] {
    ReportDescriptor r;
    r.id = "payments";
    r.title = "收银流水";
    r.summary = "每一笔收款：单号、支付方式、金额、手续费与收银员";
    r.about = "输出「收银流水」的全部匹配行，与界面「全部」导出相同（从 1 编号，无合计行）。";
    r.downloads = {cached_download<PaymentFlowDataService>("收银流水", kFlowMarkerTable,
                                                           "下载「收银流水」缺失的日期（「收银统计」由它汇总而来）。")};
    r.marker_table = kFlowMarkerTable;
    r.data_table = kFlowTable;
    // The first text of each entry is the key that line_filters looks up, so the two have to
    // change together.
    r.filters = {{"sales_no", "--sales-no", "单号", "销售单号", "只看这张销售单"},
                 {"pay_name", "--pay-name", "付款方式", "付款方式", "只看这种付款方式"},
                 {"posid", "--posid", "收银机号", "收银机号", "只看这台收银机"},
                 {"cashier", "--cashier", "收银员", "收银员", "收银员名字中包含这段文字"}};
    r.query = lines_query;
    r.series_figure = "付款金额";
    r.series = lines_series;
    r.charts = {ChartKind::DailyTrend};
    r.tool_name = "query_payments";
    return r;
  }();
  return report;
}

const ReportDescriptor& payment_statistics_report() {
  static const ReportDescriptor report = [] {
    ReportDescriptor r;
    r.id = "payment-stats";
    r.title = "收银统计";
    r.summary = "按支付方式、单据类型、收银员、日期或收银机汇总收款";
    r.marker_table = kFlowMarkerTable;  // read from the payment lines' downloads
    r.data_table = kStatisticsTable;
    r.matches_rows = true;  // by the grouping's columns
    r.about = "输出「收银统计」：按所选方式分组的全部行和合计行（由已下载的收银流水汇总，先运行 download payments）。";
    // group_by picks the row layout instead of narrowing the rows; the other four keys are the
    // ones statistics_filters reads.
    r.filters = {{"group_by", "--group-by", "方式", "统计维度",
                  "pay_name（默认，按付款方式）、sales_type、cashier_pay、daily、daily_pay_name 或 posid",
                  grouping_names()},
                 {"pay_name", "--pay-name", "付款方式", "付款方式", "只看这种付款方式"},
                 {"sales_type", "--sales-type", "类型编码", "销售类型", "只看这种销售类型"},
                 {"cashier", "--cashier", "收银员", "收银员", "收银员名字中包含这段文字"},
                 {"posid", "--posid", "收银机号", "收银机号", "只看这台收银机"}};
    r.query = statistics_query;
    r.series_figure = "付款金额";
    r.series = statistics_series;
    r.charts = {ChartKind::Share, ChartKind::TopN, ChartKind::DailyTrend};
    r.tool_name = "query_payment_stats";
    return r;
  }();
  return report;
}

}  // namespace tabrix::reports::payments
