/*
 * Builds the descriptors of two reports, sales order lines and sales orders, each joining its
 * download, filters, table query and daily series. A table query reads rows through the report's
 * data service, numbers them and marks which columns are figures. A series query sums one amount
 * column per day straight from the stored table. Within a report both paths take their filters
 * from the same helper, so a change there reaches the table and the trend alike.
 */
#include "reports/orders/order_reports.h"

#include <algorithm>

#include "reports/orders/sales_detail_data_service.h"
#include "reports/orders/sales_detail_rows.h"
#include "reports/orders/sales_list_data_service.h"
#include "reports/orders/sales_list_rows.h"
#include "reports/orders/sales_order_schema.h"
#include "reports/shared/sql_filter.h"

namespace tabrix::reports::orders {

namespace {

// Every matching document as the screen's "export all" writes it: "序号" added last from 1.
std::vector<store::ReportRow> numbered_last(std::vector<store::ReportRow> rows) {
  // The counter follows the order of the rows as received, so any sorting has to come before this
  // call. Three rows get "1", "2" and "3", stored as text.
  long long number = 1;
  for (auto& row : rows) row.set("序号", std::to_string(number++));
  return rows;
}

// Puts the heading last, where numbered_last adds the value; the two must use the same name.
std::vector<std::string> with_number(std::vector<std::string> headings) {
  headings.emplace_back("序号");
  return headings;
}

// The summed amounts are figures, every other column text.
std::vector<ResultColumn> document_columns(const std::vector<std::string>& headings,
                                           const std::vector<std::string>& amounts) {
  // Only membership in amounts counts, not the content of a cell. For order lines "零售价" holds a
  // number but is not summed, so it goes to the texts, while "销售金额" stays a figure. The added "序号"
  // is text for the same reason.
  std::vector<std::string> texts;
  for (const auto& heading : headings) {
    if (std::find(amounts.begin(), amounts.end(), heading) == amounts.end()) texts.push_back(heading);
  }
  return result_columns(headings, texts);
}

// The names asked for here must equal the first field of the entries in the report's filter list.
// Note that "category_name" fills cate_name.
SalesDetailFilters line_filters(const ReportQuery& query) {
  SalesDetailFilters filters;
  filters.sales_no = query.filter("sales_no");
  filters.item_code = query.filter("item_code");
  filters.vendor_name = query.filter("vendor_name");
  filters.cate_name = query.filter("category_name");
  return filters;
}

// The service needs an API client to be constructed, but takes its store from that client only
// when the store list is empty.
ReportResult line_query(store::DatabaseManager& database, const ReportQuery& query) {
  SalesDetailDataService service(offline_reader_client(), database);
  auto rows = service.get_sales_detail_data(query.from, query.to, query.stores_or_own(), line_filters(query));
  return finished_result(document_columns(with_number(sales_detail_headings()), sales_detail_total_headings()),
                         numbered_last(std::move(rows)), {});
}

// Each day's 销售金额 of the matching lines, summed exactly.
DailySeries line_series(store::DatabaseManager& database, const ReportQuery& query) {
  // The column summed here is the one shown as "销售金额" in the table, which keeps the trend
  // comparable with the rows.
  SeriesSource source{kSalesDetailTable, "sales_amt", {}, {}, {}};
  const SalesDetailFilters filters = line_filters(query);
  // A filter the query does not carry adds no condition, so with none set the lines of all chosen
  // stores in the range are summed.
  if (filters.sales_no) source.filters.emplace_back("sales_no", *filters.sales_no);
  if (filters.item_code) source.filters.emplace_back("item_code", *filters.item_code);
  if (filters.vendor_name) source.filters.emplace_back("vendor_name", *filters.vendor_name);
  if (filters.cate_name) source.filters.emplace_back("cate_name", *filters.cate_name);
  return daily_series(database, source, query.from, query.to, query.stores_or_own(), std::nullopt);
}

// The filter called "member_card" travels as cust_no and is compared with the cust_code column in
// document_series; "payment" travels as pay_name and is searched in pay_info.
SalesListFilters document_filters(const ReportQuery& query) {
  SalesListFilters filters;
  filters.sales_no = query.filter("sales_no");
  filters.cust_no = query.filter("member_card");
  filters.pay_name = query.filter("payment");
  return filters;
}

ReportResult document_query(store::DatabaseManager& database, const ReportQuery& query) {
  SalesListDataService service(offline_reader_client(), database);
  // Asks for page 1 without a page size, since the result has to hold the matching documents in
  // full and not one screen page.
  auto page = service.get_sales_list_data(query.from, query.to, query.own_store_id, document_filters(query), 1,
                                          std::nullopt, query.stores_or_own());
  std::vector<std::string> amounts;
  // The list pairs a heading with its column; only the heading is needed to tell figures from
  // texts.
  for (const auto& [heading, column] : sales_list_total_headings()) amounts.push_back(heading);
  return finished_result(document_columns(with_number(sales_list_headings()), amounts),
                         numbered_last(std::move(page.records)), {});
}

// Each day's 销售总金额 of the matching documents, summed exactly.
DailySeries document_series(store::DatabaseManager& database, const ReportQuery& query) {
  SeriesSource source{kSalesListTable, "sales_amt", {}, {}, {}};
  const SalesListFilters filters = document_filters(query);
  if (filters.sales_no) source.filters.emplace_back("sales_no", *filters.sales_no);
  if (filters.cust_no) source.filters.emplace_back("cust_code", *filters.cust_no);
  if (filters.pay_name) {
    // Payment is a contains search, unlike the two filters above, so it needs its own predicate.
    // The text is bound to the placeholder, and the ESCAPE clause names the backslash so that an
    // escaped % or _ in the pattern is matched literally.
    source.predicates.emplace_back("pay_info LIKE ? ESCAPE '\\'", std::vector{like_contains_pattern(*filters.pay_name)});
  }
  return daily_series(database, source, query.from, query.to, query.stores_or_own(), std::nullopt);
}

}  // namespace

const ReportDescriptor& order_lines_report() {
  // Built once, on the first call, and kept until the program ends, so callers may hold on to the
  // reference.
  static const ReportDescriptor report = [] {
    ReportDescriptor r;
    r.id = "order-lines";
    r.title = "销售单明细";
    r.summary = "每张销售单的每一行商品";
    r.about = "输出「销售单明细」的全部匹配行，与界面「全部」导出相同（「序号」在最后，从 1 编号）。每个筛选都按整值匹配。";
    // The download is given the same marker table as marker_table below; the two have to stay
    // equal for the day markers to describe this report's data.
    r.downloads = {cached_download<SalesDetailDataService>(
        "销售单明细", kSalesDetailMarkerTable, "下载「销售单明细」（销售单的商品行）缺失的日期，其中的供应商名称加入供应商列表。")};
    r.marker_table = kSalesDetailMarkerTable;
    r.data_table = kSalesDetailTable;
    // The first field of each entry is the key line_filters looks up. Renaming it in one place
    // only would cut the filter off from the query.
    r.filters = {{"sales_no", "--sales-no", "单号", "销售单号", "只看这张销售单"},
                 {"item_code", "--item-code", "商品编码", "商品条码", "只看这个商品编码"},
                 {"vendor_name", "--vendor", "供应商", "供应商", "只看这个供应商"},
                 {"category_name", "--category", "分类名称", "商品类别", "只看这个分类（不论它以哪个分类编号保存）"}};
    r.query = line_query;
    // Names the figure that line_series sums, so it has to change together with the column chosen
    // there.
    r.series_figure = "销售金额";
    r.series = line_series;
    r.charts = {ChartKind::DailyTrend};
    r.tool_name = "query_order_lines";
    return r;
  }();
  return report;
}

const ReportDescriptor& orders_report() {
  static const ReportDescriptor report = [] {
    ReportDescriptor r;
    r.id = "orders";
    r.title = "销售单列表";
    r.summary = "每张销售单一行：金额、优惠、支付与会员";
    r.about = "输出「销售单列表」的全部匹配单据，与界面「全部」导出相同（「序号」在最后，从 1 编号，无合计行）。";
    r.downloads = {cached_download<SalesListDataService>("销售单列表", kSalesListMarkerTable)};
    r.marker_table = kSalesListMarkerTable;
    r.data_table = kSalesListTable;
    // The first two match whole values and the third matches part of the text, as document_series
    // does; the help texts state this difference to the user.
    r.filters = {{"sales_no", "--sales-no", "单号", "销售单号", "只看这张销售单（整值匹配）"},
                 {"member_card", "--member-card", "卡号", "会员卡号", "只看这张会员卡（整值匹配）"},
                 {"payment", "--payment", "文字", "付款方式", "付款方式中包含这段文字（% 和 _ 按字面匹配）"}};
    r.query = document_query;
    r.series_figure = "销售总金额";
    r.series = document_series;
    r.charts = {ChartKind::DailyTrend};
    r.tool_name = "query_orders";
    return r;
  }();
  return report;
}

}  // namespace tabrix::reports::orders
