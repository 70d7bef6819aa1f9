#include "reports/payments/payment_flow_data_service.h"

#include <stdexcept>

#include "common/log.h"
#include "reports/payments/payment_flow_endpoint.h"
#include "reports/payments/payment_rows.h"
#include "store/csv_writer.h"
#include "store/local_time.h"
#include "store/number_format.h"

namespace tabrix::reports::payments {

namespace {

const std::pair<const char*, const char*> kSummaryKeys[] = {
    {"付款金额", "payAmt"}, {"实付金额", "payActAmt"}, {"手续费", "processingFee"}};
const char* const kTotalColumns[] = {"pay_amt", "pay_act_amt", "processing_fee"};

std::optional<std::string> given(const std::optional<std::string>& filter) {
  if (!filter || filter->empty()) return std::nullopt;
  return filter;
}

}  // namespace

PaymentFlowDataService::PaymentFlowDataService(api::ApiClient& api_client, store::DatabaseManager& database)
    : CachedReportService(api_client), database_(database), tables_(database) {
  set_day_download(day_download());
}

store::DayDownload PaymentFlowDataService::day_download() {
  store::DayDownload download;
  download.markers = store::MarkerOperations::of(tables_.markers());
  download.fetch_day = [this](const store::DayRange& range) {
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
  if (!use_local) return cloud_page(start, end, store_id, filters, page, limit);
  // A failing local read is passed on: answering with one cloud page of the login store
  // instead would show another store's or range's figures as the answer.
  const DocumentPage local = tables_.get_payment_flow_records(store_id, start, end, store_ids, filters, page, limit);
  PaymentFlowPageResult result;
  result.total = local.total;
  result.size = local.size;
  result.pages = local.pages;
  result.current = local.current;
  result.records.reserve(local.records.size());
  for (const auto& line : local.records) result.records.push_back(payment_flow_row(line));
  for (std::size_t i = 0; i < std::size(kSummaryKeys); ++i) {
    result.summary.emplace_back(kSummaryKeys[i].first, local.total_of(kTotalColumns[i]));
  }
  return result;
}

PaymentFlowPageResult PaymentFlowDataService::cloud_page(const std::string& start, const std::string& end,
                                                         const std::string& store_id,
                                                         const PaymentLineFilters& filters, int page,
                                                         std::optional<int> limit) {
  const auto first = store::parse_iso_date(start);
  const auto last = store::parse_iso_date(end);
  if (!first || !last) throw std::invalid_argument("日期格式应为 YYYY-MM-DD: " + start + " / " + end);
  PaymentFlowFilters cloud_filters;
  cloud_filters.sales_no = given(filters.sales_no);
  cloud_filters.pos_id = given(filters.pos_id);
  cloud_filters.pay_name = given(filters.pay_name);
  cloud_filters.cashier_name = given(filters.cashier_name);
  cloud_filters.sales_type = given(filters.sales_type);
  const PaymentFlowPage answer =
      fetch_payment_flow_page(api_client(), store::local_day_range(*first).start_ms,
                              store::local_day_range(*last).end_ms, store_id, cloud_filters, page, limit);
  PaymentFlowPageResult result;
  result.total = answer.total;
  result.size = answer.size;
  result.pages = answer.pages;
  result.current = answer.current;
  for (const auto& record : answer.records) result.records.push_back(payment_flow_row_from_api(record));
  for (const auto& [heading, key] : kSummaryKeys) {
    result.summary.emplace_back(heading, store::_to_decimal(answer.summary.value(key, Json())));
  }
  return result;
}

void PaymentFlowDataService::export_to_csv(const std::vector<store::ReportRow>& rows,
                                           const std::filesystem::path& path) const {
  if (rows.empty()) return;
  store::write_csv_file(path, rows.front().headings(), rows, store::CsvEncoding::Gb18030);
}

}  // namespace tabrix::reports::payments
