#pragma once
// The cloud service's two sales order endpoints: the sales documents of a store's window
// ("/order/posSalesh/page") and the item lines of those documents ("/order/posSalesdetail/page").
#include <optional>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "common/json.h"

namespace tabrix::reports::orders {

inline constexpr const char* kSalesListPath = "/order/posSalesh/page";
inline constexpr const char* kSalesDetailPath = "/order/posSalesdetail/page";

// ---- sales documents ----

// The optional filters of the document endpoint; absent means none.
struct SalesListCloudFilters {
  std::optional<std::string> sales_no, cust_no, pay_name;
};

api::EndpointSpec sales_list_endpoint_spec(int retries = 2);
// The full ordered query of one page; no limit leaves the parameter out.
api::NameValues sales_list_page_params(long long day_start_ms, long long day_end_ms, const std::string& store_id,
                                       const SalesListCloudFilters& filters, int page, std::optional<int> limit);
// The service closes each page with a document whose posid is "合计:"; documents without a till
// number are real documents.
bool is_sales_list_summary(const Json& record);

// One page as the endpoint answers it, the summary line removed.
api::PageMap fetch_sales_list_page(api::ApiClient& client, long long day_start_ms, long long day_end_ms,
                                   const std::string& store_id, const SalesListCloudFilters& filters = {}, int page = 1,
                                   std::optional<int> limit = 20, int retries = 2);
// Every document of the window for one store, pages of `limit`. Without a page count the pages
// follow until the total is reached; a page that fails fails the whole call.
std::vector<Json> fetch_sales_list_daily(api::ApiClient& client, long long day_start_ms, long long day_end_ms,
                                         const std::string& store_id, int limit = 2000, int retries = 2);

// ---- item lines ----

struct SalesDetailCloudFilters {
  std::optional<std::string> sales_no, item_code, vendor_name, cate_code;
};

api::EndpointSpec sales_detail_endpoint_spec(int retries = 2);
api::NameValues sales_detail_page_params(long long day_start_ms, long long day_end_ms, const std::string& store_id,
                                         const SalesDetailCloudFilters& filters, int page, int limit);
// A line kept from an answer: its salesNo is non-empty and not the "合计:" summary line.
bool is_sales_detail_line(const Json& record);

// Every item line of the window for one store (all pages), summary lines removed. A page that
// fails fails the whole call, so a day is never stored with part of its lines.
std::vector<Json> fetch_sales_detail_page(api::ApiClient& client, long long day_start_ms, long long day_end_ms,
                                          const std::string& store_id, const SalesDetailCloudFilters& filters = {},
                                          int page = 1, int limit = 2000, int retries = 2);

}  // namespace tabrix::reports::orders
