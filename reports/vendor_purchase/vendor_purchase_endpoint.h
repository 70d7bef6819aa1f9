#pragma once
// The cloud service's vendor purchase summary: goods receipts and vendor returns of one store
// and time window per vendor, by stock-movement time. The item flow endpoint sends the same
// browser header set (stock_flow_endpoint_spec).
#include <functional>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "common/json.h"

namespace tabrix::reports::vendor_purchase {

inline constexpr const char* kVendorPurchasePath = "/api/posStockflowrh/summaryByVendor";

// The texts and tags of a stock-flow endpoint over the shared reader, with the browser header
// set both stock-flow endpoints send (lower-case names, Chrome 149, no-cache, a header-safe
// operator and area code).
api::EndpointSpec stock_flow_endpoint_spec(const std::string& path, const std::string& report_name, int retries);

api::EndpointSpec vendor_purchase_endpoint_spec(int retries = 2);

struct VendorPurchaseQuery {
  std::string store_id;  // the context's store when empty
  long long start_ms = 0, end_ms = 0;
  int page = 1;
  int limit = 200;
  std::string vendor_id, cate_code, tag_name;
  std::string time_type = "io";
};
// The ordered query of one page; the store id must already be resolved.
api::NameValues vendor_purchase_page_params(const VendorPurchaseQuery& query);

// The service's total line is dropped: a record passes with a vendor id, or with a vendor name
// that is not "合计".
bool keep_vendor_record(const Json& record);

// One page as a page map: total, size, pages, current, records (filtered), summary.
Json fetch_vendor_purchase_summary_page(api::ApiClient& client, VendorPurchaseQuery query, int retries = 2);

// Every vendor record of the window for the store (its id; empty: the context's store), all
// pages, under the current store context.
std::vector<Json> fetch_vendor_purchase_day(api::ApiClient& client, const std::string& store_id, long long start_ms,
                                            long long end_ms, int limit = 200, int retries = 2);

// Shared by both stock-flow endpoints: one page under the retry rule as a page map (total,
// size, pages, current, the kept records, summary), from either envelope. An answer without a
// records list is retried, then fails with its msg or message.
Json fetch_stock_flow_page(api::ApiClient& client, const api::EndpointSpec& spec, const api::NameValues& params,
                           int page, int limit);

}  // namespace tabrix::reports::vendor_purchase
