/*
 * Joins the sales document list to the shared day download, the local tables and the cloud. The
 * constructor gives the base class callbacks that fetch one day's records and store them. Queries
 * then answer from the database or, on request, from the cloud, and both ways end in the same kind
 * of report page. The CSV export works on finished rows and reads neither source.
 */
#include "reports/orders/sales_list_data_service.h"

#include "reports/orders/sales_list_rows.h"
#include "reports/orders/sales_order_endpoints.h"
#include "store/csv_writer.h"

namespace tabrix::reports::orders {

namespace {

// Used for the cloud request only; the local query deals with absent and empty filters itself.
std::optional<std::string> given_filter(const std::optional<std::string>& filter) {
  if (!filter || filter->empty()) return std::nullopt;
  return filter;
}

// The cloud's summary keys under the total row's headings.
const std::vector<std::pair<std::string, std::string>>& cloud_summary_keys() {
  // The headings must be spelled as in the list's column table. The twenty entries match its
  // twenty amount columns, but the second part is the cloud's key here, where
  // sales_list_total_headings gives the database column.
  static const std::vector<std::pair<std::string, std::string>> keys = {
      {"零售总金额", "retailAmt"},     {"销售总金额", "salesAmt"},         {"成本金额", "costAmt"},
      {"找零金额", "changeAmt"},       {"抹零金额", "roundAmt"},           {"单品优惠", "singleTTLDiscAmt"},
      {"整单优惠", "fullOrderTTLDiscAmt"}, {"促销金额", "discountAmt"},    {"会员折扣金额", "vipdiscAmt"},
      {"满减金额", "fullMarkdownAmt"}, {"整单/单品折扣", "ttldiscAmt"},    {"配送费", "deliverFee"},
      {"包装费", "boxFee"},            {"服务费", "serviceFee"},           {"利润金额", "gainAmt"},
      {"会员卡余额", "custBalance"},   {"积分", "ttlpointValue"},          {"不含税成本金额", "unTaxCostAmt"},
      {"不含税销售金额", "unTaxSalesAmt"}, {"销项税额", "taxAmt"}};
  return keys;
}

}  // namespace

SalesListDataService::SalesListDataService(api::ApiClient& api_client, store::DatabaseManager& database)
    : CachedReportService(api_client), tables_(database) {
  // Done in the body because day_download reads tables_, which is constructed only after the base
  // class.
  set_day_download(day_download());
}

store::DayDownload SalesListDataService::day_download() {
  store::DayDownload download;
  download.markers = store::MarkerOperations::of(tables_.markers());
  // The callbacks capture this, so they may run only while this object exists. The second argument
  // is ignored: the store is the one the client is logged in to when the callback runs, not when
  // it was made.
  download.fetch_day = [this](const store::DayRange& range, const std::string&) {
    return fetch_sales_list_daily(api_client(), range.start_ms, range.end_ms, api_client().auth().store_id);
  };
  // Stores the records without marking the day; the marker operations are handed over separately
  // above.
  download.store_day = [this](const std::string& store_id, const std::string& store_name, const std::string& date,
                              const std::vector<Json>& records) {
    tables_.upsert_sales_list_daily_records(store_id, store_name, date, records);
  };
  return download;
}

SalesListPageResult SalesListDataService::get_sales_list_data(const std::string& start, const std::string& end,
                                                              const std::string& store_id,
                                                              const SalesListFilters& filters, int page,
                                                              std::optional<int> limit,
                                                              const std::vector<std::string>& store_ids,
                                                              bool use_local) {
  if (use_local) {
    // Filters go in unchanged, and the dates stay text, as the stored days are.
    const DocumentPage local = tables_.get_sales_list_records(store_id, start, end, store_ids, filters, page, limit);
    return report_page(local, sales_list_row, sales_list_total_headings());
  }
  // Only the cloud needs the days as a range of milliseconds.
  const auto [start_ms, end_ms] = local_range_ms(start, end);
  const api::PageMap answer = fetch_sales_list_page(
      api_client(), start_ms, end_ms, store_id,
      {given_filter(filters.sales_no), given_filter(filters.cust_no), given_filter(filters.pay_name)}, page, limit);
  // Same headings as the local branch, but this row builder reads the cloud's record keys instead
  // of database columns.
  return report_page(answer, sales_list_row_from_api, cloud_summary_keys());
}

void SalesListDataService::export_to_csv(const std::vector<store::ReportRow>& rows,
                                         const std::filesystem::path& path) const {
  // Must come first, since front() needs a row. A file already at the path is left as it was.
  if (rows.empty()) return;
  store::write_csv_file(path, rows.front().headings(), rows, store::CsvEncoding::Gb18030);
}

}  // namespace tabrix::reports::orders
