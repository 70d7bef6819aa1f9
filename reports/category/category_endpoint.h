#pragma once
// The service's category summary endpoint: one store, one day window, every page.
#include <vector>

#include "api/api_client.h"
#include "common/json.h"

namespace tabrix::reports::category {

inline constexpr const char* kCategorySalesPath = "/order/posSalesdetail/salesCountPage";

// The endpoint's address, texts and tags for the shared reader.
api::EndpointSpec category_endpoint_spec(int retries = 2);

// The full ordered query of one page for the given store.
api::NameValues category_page_params(long long day_start_ms, long long day_end_ms, const std::string& store_id,
                                     int page, int limit);

// Every category record of the window for the client's current store, unfiltered, in answer
// order (the service's "合计" line included; storing drops it). Throws api::ApiError.
std::vector<Json> fetch_sales_daily(api::ApiClient& client, long long day_start_ms, long long day_end_ms,
                                    int limit = 2000, int retries = 2);

}  // namespace tabrix::reports::category
