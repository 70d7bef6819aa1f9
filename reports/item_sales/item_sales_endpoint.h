#pragma once
// The cloud service's item summary endpoint: one store, one day window, every page.
#include <string>
#include <vector>

#include "api/api_client.h"
#include "common/json.h"

namespace tabrix::reports::item_sales {

inline constexpr const char* kItemSalesPath = "/order/posSalesdetail/selectPosSalesdetailSummaryPage";

// The endpoint's texts and tags for the shared reader.
api::EndpointSpec item_sales_endpoint_spec(int retries = 2);

// The full ordered query of one page for the context's current store.
api::NameValues item_sales_page_params(long long day_start_ms, long long day_end_ms, const std::string& store_id,
                                       int page, int limit);

// Drops the subtotal lines and the records with neither item id nor item code, and logs
// how many were collected and how many are kept.
std::vector<Json> filter_item_records(std::vector<Json> records);

// Every item record of the day window for the client's current store, filtered.
std::vector<Json> fetch_item_sales_daily(api::ApiClient& client, long long day_start_ms, long long day_end_ms,
                                         int limit = 2000, int retries = 2);

}  // namespace tabrix::reports::item_sales
