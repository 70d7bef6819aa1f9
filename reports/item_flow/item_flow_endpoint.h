#pragma once
// The cloud service's item stock flow: per item, the completed stock documents of one order
// type for one store and time window.
#include <string>
#include <vector>

#include "api/api_client.h"
#include "common/json.h"

namespace tabrix::reports::item_flow {

inline constexpr const char* kItemFlowPath = "/api/posStockflowdetail/getFlowItemCount";

api::EndpointSpec item_flow_endpoint_spec(int retries = 2);

struct ItemFlowQuery {
  std::string store_id;  // the context's store when empty
  long long start_ms = 0, end_ms = 0;
  std::string order_type = "CInReturn";
  int page = 1;
  int limit = 200;
  std::string vendor_id, store_id_param, item_search, cate_code;
};
// The ordered query of one page; the store id must already be resolved.
api::NameValues item_flow_page_params(const ItemFlowQuery& query);

// The service's total line is dropped: a record passes with an item code or name, unless its
// name is "合计".
bool keep_item_flow_record(const Json& record);

// One page as a page map (total, size, pages, current, records, summary).
Json fetch_item_flow_count_page(api::ApiClient& client, ItemFlowQuery query, int retries = 2);

// Every item record of the window and order type for the store (its id; empty: the context's
// store), all pages, under the current store context.
std::vector<Json> fetch_item_flow_day(api::ApiClient& client, const std::string& store_id, long long start_ms,
                                      long long end_ms, const std::string& order_type, int limit = 200,
                                      int retries = 2);

}  // namespace tabrix::reports::item_flow
