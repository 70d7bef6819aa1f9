#pragma once
// The cloud service's store gross-profit endpoint: one line per store for a date window.
#include <string>
#include <vector>

#include "api/api_client.h"
#include "common/json.h"

namespace tabrix::reports::store_profit {

inline constexpr const char* kStoreProfitPath = "/order/posSalesdetail/selectGrossProfitByStore";
// The service's own total line among the store lines.
inline constexpr const char* kServiceTotalName = "合计";

struct StoreProfitQuery {
  std::string start_date, end_date;  // YYYY-MM-DD
  std::string store_ids;             // comma-separated; empty: the context's store
  std::string item_param, order_channel, tag_name;
  bool shop = false;
  bool excluding_weight = false;
};

// The endpoint's texts and header set for the shared reader; it writes no log lines of its own.
api::EndpointSpec store_profit_endpoint_spec(int retries = 2);

// The full ordered query of one page; `store_ids` already resolved to the context's store
// when the query named none.
api::NameValues store_profit_page_params(const StoreProfitQuery& query, const std::string& store_ids, int page,
                                         int limit);

// One page: {total, size, pages, current, records (without the "合计" line), summary}, the
// counts as the service sent them (missing ones filled in). Throws api::ApiError.
Json fetch_store_profit(api::ApiClient& client, const StoreProfitQuery& query, int page = 1, int limit = 10,
                        int retries = 2);

// Every store line of one store's day, all pages (pages of `limit`); a page that fails
// fails the whole day. Throws api::ApiError.
std::vector<Json> _fetch_all_store_profit_for_day(api::ApiClient& client, const std::string& date_str,
                                                  const std::string& store_id, int limit = 500);

}  // namespace tabrix::reports::store_profit
