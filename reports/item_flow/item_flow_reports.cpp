/*
 * Describes two reports to the rest of the program: the item flow and its reconciliation with
 * vendor purchases. Each descriptor carries its texts, filters and a query function that turns a
 * ReportQuery into result tables read from the database. Only the item flow has a download and a
 * daily series; the reconciliation works on days already stored. Both take the order type from the
 * same filter definition and fall back to the same default.
 */
#include "reports/item_flow/item_flow_reports.h"

#include <map>
#include <stdexcept>

#include "reports/item_flow/flow_reconciliation.h"
#include "reports/item_flow/item_flow_data_service.h"
#include "reports/item_flow/item_flow_rows.h"
#include "reports/item_flow/item_flow_schema.h"
#include "reports/item_flow/item_flow_tables.h"
#include "reports/shared/sql_filter.h"
#include "store/download_cycle.h"

namespace tabrix::reports::item_flow {

namespace {

constexpr const char* kDefaultOrderType = "CInReturn";

std::vector<std::string> order_type_values() {
  std::vector<std::string> values;
  for (const auto& type : order_types()) values.emplace_back(type.value);
  return values;
}

// The key "order_type" is also what order_type_of() and the download's option lookup ask for, so
// it has to change in all three places together.
FilterSpec order_type_filter() {
  return {"order_type", "--order-type", "类型", "单据类型",
          "CInReturn（门店进退货单，默认）、CIn（门店进货单）、CReturn（供应商退货）或 COut（普通出库单）；"
          "每种类型分别记录已下载日期",
          order_type_values()};
}

std::string order_type_of(const ReportQuery& query) { return query.filter("order_type").value_or(kDefaultOrderType); }

// The fields are filled by position, so their order must follow FlowFilter's declaration.
FlowFilter flow_filter(const ReportQuery& query) {
  return {query.from, query.to, order_type_of(query), query.stores_or_own(), query.filter("vendor_name"),
          query.filter("search")};
}

// One row per store and item (variants merged) numbered from 1, then the total row.
ReportResult flow_query(store::DatabaseManager& database, const ReportQuery& query) {
  ItemFlowTables tables(database);
  const FlowFilter filter = flow_filter(query);
  return finished_result(
      result_columns(item_flow_headings(), {"序号", "店铺名称", "商品条码", "商品名称", "货号", "规格", "分类", "供应商", "单位"},
                     {"平均价", "成本价", "毛利率"}),
      item_flow_rows(tables.get_item_flow_records(filter), tables.get_item_flow_summary(filter), query.decimal_places, 1),
      is_item_flow_total_row);
}

// Each day's 总金额: the day's rows grouped as the report groups them, each rounded as shown.
DailySeries flow_series(store::DatabaseManager& database, const ReportQuery& query) {
  // Grouping before rounding makes a day's figure equal the sum of the rows a reader sees. With
  // two decimals, two groups of 1.004 each show 1.00 and add up to 2.00, whereas rounding their
  // sum of 2.008 would give 2.01.
  SeriesSource source{kDailyTable,
                      "total_amt",
                      {"store_name", "item_code", "item_name", "self_num", "specification", "cate_name", "vendor_name"},
                      {},
                      {{"order_type", order_type_of(query)}}};
  if (const auto vendor = query.filter("vendor_name")) source.filters.emplace_back("vendor_name", *vendor);
  if (const auto search = query.filter("search")) {
    // The pattern is bound three times, once per placeholder. The C++ literal '\\' reaches SQL as
    // a single backslash, which lets a % or _ preceded by one match literally.
    const std::string pattern = like_contains_pattern(*search);
    source.predicates.emplace_back(
        "(item_code LIKE ? ESCAPE '\\' OR item_name LIKE ? ESCAPE '\\' OR self_num LIKE ? ESCAPE '\\')",
        std::vector{pattern, pattern, pattern});
  }
  return daily_series(database, source, query.from, query.to, query.stores_or_own(), query.decimal_places);
}

// Cells are picked by heading, so the headings decide which keys are shown and in which order they
// are set. A key absent from a row is read as null and becomes an empty cell.
std::vector<store::ReportRow> reconcile_rows(const std::vector<Json>& rows, const std::vector<std::string>& headings) {
  std::vector<store::ReportRow> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    store::ReportRow cells;
    for (const auto& heading : headings) cells.set(heading, reconcile_cell_text(row.value(heading, Json())));
    out.push_back(std::move(cells));
  }
  return out;
}

ResultTable reconcile_table(const char* key, const char* title, const std::vector<std::string>& headings,
                            const std::vector<Json>& rows) {
  ResultTable table;
  table.key = key;
  table.title = title;
  table.columns = result_columns(headings, {"日期", "店铺名称", "供应商名称", "统计方式", "对比口径_数量", "对比口径_金额",
                                            "货流_已下载", "供应商进货_已下载", "不一致原因"});
  table.rows = reconcile_rows(rows, headings);
  table.empty_text = "无差异";
  return table;
}

// The store-days whose figures differ, then the store-day-vendors that differ.
ReportResult reconcile_query(store::DatabaseManager& database, const ReportQuery& query) {
  // The service requires a client, but reconciling uses it only to look up the own store id, and
  // only when stores_or_own() gives no store. The figures come from the database.
  ItemFlowDataService service(offline_reader_client(), database);
  const std::string type = order_type_of(query);
  // Refused before any table is read: these documents are outside the vendor purchase summary, so
  // there is nothing to compare them with.
  if (type == "COut") throw std::invalid_argument("普通出库单不在供应商进货汇总范围内，无法对账。");
  std::map<std::string, std::string> names;
  // Records without an id are skipped, as the map could not be looked up by them. If an id occurs
  // twice, the later name wins.
  for (const auto& store : query.store_list) {
    const std::string id = store::store_record_text(store, "id");
    if (!id.empty()) names[id] = store::store_record_text(store, "storeName");
  }
  const ReconcileResult reconciled = service.reconcile_with_vendor_purchase(
      query.from, query.to, type, query.stores_or_own(), query.filter("vendor_name"), names, order_type_label(type));
  ReportResult result;
  // ReportResult is itself a ResultTable, so assigning through the base fills the first table in
  // place, and the vendor table follows in more_tables.
  static_cast<ResultTable&>(result) =
      reconcile_table("days", "【按天对账（店铺×日期）】", reconcile_day_headings(), reconciled.rows);
  result.more_tables.push_back(
      reconcile_table("vendors", "【按天对账（店铺×日期×供应商）】", reconcile_vendor_headings(), reconciled.vendor_rows));
  return result;
}

}  // namespace

const ReportDescriptor& item_flow_report() {
  // Built once, on the first call, and kept until the program ends, so callers may hold on to the
  // reference.
  static const ReportDescriptor report = [] {
    ReportDescriptor r;
    r.id = "item-flow";
    r.title = "商品货流统计";
    r.summary = "按门店和商品汇总一种单据类型的货流数量、成本、金额与毛利";
    DownloadSpec download;
    download.label = "商品货流统计";
    download.about = "下载「商品货流统计」缺失的日期。";
    download.marker_table = kMarkerTable;
    download.options = {order_type_filter()};
    // The service lives for a single run. The references it takes to the client and database
    // therefore only need to last as long as this call.
    download.run = [](api::ApiClient& client, store::DatabaseManager& database, const DownloadRequest& request) {
      ItemFlowDataService service(client, database);
      const auto found = request.options.find("order_type");
      // A missing option and an empty one both mean the default type. The end() test must come
      // first, because found->second may not be read otherwise.
      const std::string type = found == request.options.end() || found->second.empty() ? kDefaultOrderType : found->second;
      if (request.force) {
        service.force_redownload_data(request.from, request.to, type, request.progress, request.store_list,
                                      request.stop);
      } else {
        service.ensure_daily_data(request.from, request.to, type, request.progress, request.store_list, request.stop);
      }
    };
    r.downloads = {download};
    r.marker_table = kMarkerTable;
    // All order types share one marker table, so a day counts as downloaded only for the type its
    // marker names.
    r.marker_filter = "order_type";
    r.data_table = kDailyTable;
    r.matches_rows = true;
    // The display headings of the seven fields flow_series() groups by, in the same order; keep
    // the two lists in step.
    r.row_keys = {"店铺名称", "商品条码", "商品名称", "货号", "规格", "分类", "供应商"};
    r.about = "输出「商品货流统计」：每个店铺和商品一行，从 1 编号，最后一行为合计。";
    // order_type_filter() returns a fresh value, so making this copy required leaves the download
    // option and the reconciliation's filter optional.
    FilterSpec order_type = order_type_filter();
    order_type.required = true;  // each type is its own report: the reader names the one meant
    r.filters = {order_type,
                 {"vendor_name", "--vendor", "供应商", "供应商", "只看这个供应商（整名匹配）"},
                 {"search", "--search", "文字", "搜索", "条码、商品名称或货号中包含这段文字"}};
    r.query = flow_query;
    // Must name the heading whose column flow_series() adds up, total_amt.
    r.series_figure = "总金额";
    r.series = flow_series;
    r.charts = {ChartKind::Share, ChartKind::TopN, ChartKind::DailyTrend};
    r.tool_name = "query_item_flow";
    return r;
  }();
  return report;
}

const ReportDescriptor& reconcile_report() {
  static const ReportDescriptor report = [] {
    ReportDescriptor r;
    r.id = "reconcile";
    r.title = "货流与供应商进货对账";
    r.summary = "逐店逐日比较商品货流与供应商进货汇总，列出不一致的天与供应商";
    // The markers are those the item flow download writes; this report sets no download of its
    // own.
    r.marker_table = kMarkerTable;
    r.about =
        "按天核对商品货流与供应商进货汇总：按店铺×日期和店铺×日期×供应商列出数量或金额不一致的行，"
        "每段一张表；没有差异时显示「无差异」。普通出库单（COut）无法对账。";
    r.filters = {order_type_filter(), {"vendor_name", "--vendor", "供应商", "供应商", "只看这个供应商（整名匹配）"}};
    r.query = reconcile_query;
    r.tool_name = "reconcile_flow_vs_purchase";
    return r;
  }();
  return report;
}

}  // namespace tabrix::reports::item_flow
