#pragma once
// The cloud service's item gross-profit endpoint: one line per item sold in a time window.
#include <string>
#include <vector>

#include "api/api_client.h"
#include "common/json.h"

namespace tabrix::reports::item_profit {

inline constexpr const char* kItemProfitPath = "/order/posSalesdetail/selectSalesDetails";
// The service closes the list with a total line under this item name.
inline constexpr const char* kServiceTotalName = "合计";

// The endpoint's texts and its own header set (lower-case names, no client hints) for the
// shared reader.
api::EndpointSpec item_profit_endpoint_spec(int retries = 2);

// The full ordered query of one page. `store_ids` is the comma-joined list sent as storeIds.
api::NameValues item_profit_page_params(const std::string& start_dt, const std::string& end_dt,
                                        const std::string& store_ids, int page, int limit);

// Every record of the window, all pages (the service's "合计" line left out). start_dt and
// end_dt are local "YYYY-MM-DD HH:MM:SS"; no store ids: the context's store. A later page that
// fails fails the call. Throws api::ApiError.
std::vector<Json> fetch_profit_details(api::ApiClient& client, const std::string& start_dt, const std::string& end_dt,
                                       const std::vector<std::string>& store_ids = {}, int page = 1, int limit = 2000,
                                       int retries = 2);

// The records of one store-day worth storing: named, and not the service's total line.
std::vector<Json> storable_profit_records(std::vector<Json> records);

}  // namespace tabrix::reports::item_profit
