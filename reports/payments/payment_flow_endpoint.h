#pragma once
// The cloud service's payment line endpoint: one store, one time window, paged.
#include <optional>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "common/json.h"

namespace tabrix::reports::payments {

inline constexpr const char* kPaymentFlowPath = "/order/posSalespay/detailPage";

// The optional filters of the endpoint; absent means none.
struct PaymentFlowFilters {
  std::optional<std::string> sales_no, pos_id, pay_id, pay_code, pay_name, cashier_code, cashier_name, sales_type;
};

// The endpoint's texts, tags, headers and answer rules for the shared reader.
api::EndpointSpec payment_flow_endpoint_spec(int retries = 2);

// The full ordered query of one page; no limit leaves the parameter out.
api::NameValues payment_flow_page_params(long long day_start_ms, long long day_end_ms, const std::string& store_id,
                                         const PaymentFlowFilters& filters, int page, std::optional<int> limit);

// A line the endpoint drops: an empty or missing createdTime, or the "合计:" summary line.
bool is_dropped_payment_record(const Json& record);

// One page as the endpoint answers it, the dropped lines removed.
using PaymentFlowPage = api::PageMap;
PaymentFlowPage fetch_payment_flow_page(api::ApiClient& client, long long day_start_ms, long long day_end_ms,
                                        const std::string& store_id, const PaymentFlowFilters& filters = {},
                                        int page = 1, std::optional<int> limit = 10, int retries = 2);

// Every kept line of the window for one store, pages of `limit`.
std::vector<Json> fetch_payment_flow_daily(api::ApiClient& client, long long day_start_ms, long long day_end_ms,
                                           const std::string& store_id, int limit = 2000, int retries = 2);

}  // namespace tabrix::reports::payments
