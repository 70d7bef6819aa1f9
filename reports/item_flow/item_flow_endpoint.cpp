/*
 * Builds the requests for the item stock flow and returns its item records. The endpoint spec and
 * single-page fetch are borrowed from the vendor purchase report, with this report's path, label
 * and record filter put in; a day fetch runs the same parameters through the client's paging.
 */
#include "reports/item_flow/item_flow_endpoint.h"

#include "reports/shared/record_fields.h"
#include "reports/vendor_purchase/vendor_purchase_endpoint.h"

namespace tabrix::reports::item_flow {

api::EndpointSpec item_flow_endpoint_spec(int retries) {
  api::EndpointSpec spec = vendor_purchase::stock_flow_endpoint_spec(kItemFlowPath, "商品货流统计", retries);
  spec.keep_record = keep_item_flow_record;
  return spec;
}

// A name without a code is enough to keep a record, and so is a code without a name. A record
// named "合计" is dropped even if it carries a code.
bool keep_item_flow_record(const Json& record) {
  const std::string name = record_text(record, "itemName");
  return (!record_text(record, "itemCode").empty() || !name.empty()) && name != "合计";
}

api::NameValues item_flow_page_params(const ItemFlowQuery& query) {
  return {
      {"storeId", query.store_id},
      {"orderType", query.order_type.empty() ? "CInReturn" : query.order_type},
      {"vendorId", query.vendor_id},
      {"storeIdParam", query.store_id_param},
      {"itemSearch", query.item_search},
      {"startDate", std::to_string(query.start_ms)},
      {"endDate", std::to_string(query.end_ms)},
      {"cateCode", query.cate_code},
      {"page", std::to_string(query.page)},
      {"limit", std::to_string(query.limit)},
  };
}

// The query is taken by value so the resolved store id can be filled in without touching the
// caller's copy.
Json fetch_item_flow_count_page(api::ApiClient& client, ItemFlowQuery query, int retries) {
  if (query.store_id.empty()) query.store_id = client.auth().store_id;
  return vendor_purchase::fetch_stock_flow_page(client, item_flow_endpoint_spec(retries), item_flow_page_params(query),
                                                query.page, query.limit);
}

std::vector<Json> fetch_item_flow_day(api::ApiClient& client, const std::string& store_id, long long start_ms,
                                      long long end_ms, const std::string& order_type, int limit, int retries) {
  ItemFlowQuery query;
  query.store_id = store_id.empty() ? client.auth().store_id : store_id;
  query.start_ms = start_ms;
  query.end_ms = end_ms;
  query.order_type = order_type;
  query.limit = limit;
  // The callback rewrites the page of the one local query for each request. The limit goes both
  // into that query and to fetch_paged, and the two must agree.
  return client
      .fetch_paged(item_flow_endpoint_spec(retries),
                   [&](int page) {
                     query.page = page;
                     return item_flow_page_params(query);
                   },
                   limit)
      .records;
}

}  // namespace tabrix::reports::item_flow
