/*
 * Answers payment line queries from the local tables or from the cloud, and wires the day download
 * that fills those tables. The constructor gives the base class a set of callbacks: one fetches a
 * day's lines from the endpoint, another stores them through the tables object, which also
 * supplies the day markers. Both query paths end in report_page, each with its own row converter
 * and key list, so callers get the same result type either way.
 */
#include "reports/payments/payment_flow_data_service.h"

#include "common/log.h"
#include "reports/payments/payment_flow_endpoint.h"
#include "reports/payments/payment_rows.h"
#include "store/csv_writer.h"
#include "store/number_format.h"

namespace tabrix::reports::payments {

namespace {

// Pairs each summary heading with its key in the cloud answer; kSummaryColumns pairs the same
// headings with the local columns, so a heading changed here must change there too.
const std::vector<std::pair<std::string, std::string>> kSummaryKeys = {
    {"付款金额", "payAmt"}, {"实付金额", "payActAmt"}, {"手续费", "processingFee"}};
const std::vector<std::pair<std::string, std::string>> kSummaryColumns = {
    {"付款金额", "pay_amt"}, {"实付金额", "pay_act_amt"}, {"手续费", "processing_fee"}};

// Turns an empty filter into an absent one. The endpoint sends an absent pay_name as the text
// "null" but a present empty one as "", so the two are not interchangeable.
std::optional<std::string> given(const std::optional<std::string>& filter) {
  if (!filter || filter->empty()) return std::nullopt;
  return filter;
}

}  // namespace

// The callbacks are set in the body because they need tables_, which does not exist yet while the
// base class is being constructed.
PaymentFlowDataService::PaymentFlowDataService(api::ApiClient& api_client, store::DatabaseManager& database)
    : CachedReportService(api_client), database_(database), tables_(database) {
  set_day_download(day_download());
}

store::DayDownload PaymentFlowDataService::day_download() {
  store::DayDownload download;
  download.markers = store::MarkerOperations::of(tables_.markers());
  // Captures this, so the callbacks must not outlive the service. The store id is read from the
  // client's login data at each fetch, not when the callback is made.
  download.fetch_day = [this](const store::DayRange& range, const std::string&) {
    return fetch_payment_flow_daily(api_client(), range.start_ms, range.end_ms, api_client().auth().store_id);
  };
  download.store_day = [this](const std::string& store_id, const std::string& store_name, const std::string& date,
                              const std::vector<Json>& records) {
    tables_.upsert_payment_flow_daily_records(store_id, store_name, date, records);
  };
  return download;
}

PaymentFlowPageResult PaymentFlowDataService::get_payment_flow_data(const std::string& start, const std::string& end,
                                                                    const std::string& store_id,
                                                                    const PaymentLineFilters& filters, int page,
                                                                    std::optional<int> limit,
                                                                    const std::vector<std::string>& store_ids,
                                                                    bool use_local) {
  // The cloud path takes store_id alone and ignores store_ids.
  if (!use_local) return cloud_page(start, end, store_id, filters, page, limit);
  // A failing local read is passed on: answering with one cloud page of the login store
  // instead would show another store's or range's figures as the answer.
  const DocumentPage local = tables_.get_payment_flow_records(store_id, start, end, store_ids, filters, page, limit);
  return report_page(local, payment_flow_row, kSummaryColumns);
}

PaymentFlowPageResult PaymentFlowDataService::cloud_page(const std::string& start, const std::string& end,
                                                         const std::string& store_id,
                                                         const PaymentLineFilters& filters, int page,
                                                         std::optional<int> limit) {
  const auto [start_ms, end_ms] = local_range_ms(start, end);
  PaymentFlowFilters cloud_filters;
  cloud_filters.sales_no = given(filters.sales_no);
  cloud_filters.pos_id = given(filters.pos_id);
  cloud_filters.pay_name = given(filters.pay_name);
  cloud_filters.cashier_name = given(filters.cashier_name);
  cloud_filters.sales_type = given(filters.sales_type);
  const PaymentFlowPage answer =
      fetch_payment_flow_page(api_client(), start_ms, end_ms, store_id, cloud_filters, page, limit);
  return report_page(answer, payment_flow_row_from_api, kSummaryKeys);
}

void PaymentFlowDataService::export_to_csv(const std::vector<store::ReportRow>& rows,
                                           const std::filesystem::path& path) const {
  // front() below needs at least one row; with none, a file already at the path stays as it is.
  if (rows.empty()) return;
  store::write_csv_file(path, rows.front().headings(), rows, store::CsvEncoding::Gb18030);
}

}  // namespace tabrix::reports::payments
