/*
 * Builds the requests for the per-vendor stock-flow summary and turns the answers into records or
 * page maps. A shared spec sets headers, texts and the paging rule, and the vendor spec adds a
 * record filter to it. From there two paths lead on: one page comes back as a JSON page map
 * through fetch_stock_flow_page, or a whole window is gathered by the client's fetch_paged, which
 * gets the parameters of a page from a callback. Both paths fill an empty store id from
 * client.auth() before the parameters are built.
 */
#include "reports/vendor_purchase/vendor_purchase_endpoint.h"

#include <utility>

#include "reports/shared/record_fields.h"

namespace tabrix::reports::vendor_purchase {

api::EndpointSpec stock_flow_endpoint_spec(const std::string& path, const std::string& report_name, int retries) {
  api::EndpointSpec spec;
  spec.path = path;
  // No request line: these endpoints write nothing on their normal path.
  spec.failure_prefix = "获取" + report_name + "失败";
  spec.non_json_text = report_name + "接口返回非JSON格式，请稍后重试。";
  spec.default_error = report_name + "接口返回错误。";
  spec.identity = api::BrowserIdentity::Chrome149;
  spec.headers.lower_case_names = true;
  spec.headers.browser_fetch = true;
  spec.headers.no_cache = true;
  spec.headers.operator_header = true;
  spec.headers.sanitize_operator = true;
  spec.headers.sanitize_area_code = true;
  spec.retries = retries;
  spec.anomaly_tag = "[" + report_name + "返回异常]";
  spec.non_object_tag = "[" + report_name + "返回非JSON]";
  spec.paging_tag = "[分页查询-" + report_name + "]";
  // Records at the top, or inside "data" when the top-level ones are missing or null; an empty
  // day sends an empty list. Pages until an empty one or the announced page count.
  spec.records_at = api::RecordsAt::TopLevelElseDataWhenNull;
  spec.paging = api::PagingRule::UntilPageCount;
  return spec;
}

api::EndpointSpec vendor_purchase_endpoint_spec(int retries) {
  api::EndpointSpec spec = stock_flow_endpoint_spec(kVendorPurchasePath, "供应商进货汇总", retries);
  spec.keep_record = keep_vendor_record;
  return spec;
}

// The id is tested first, so a record with an id passes whatever its name, and one with neither id
// nor name is dropped. An empty id with the name "合计" fails the last test.
bool keep_vendor_record(const Json& record) {
  if (!record_text(record, "vendorId").empty()) return true;
  const std::string name = record_text(record, "vendorName");
  return !name.empty() && name != "合计";
}

// Empty vendor, category and tag filters are still sent, as empty values. A caller that blanks
// time_type gets "io", the same as the struct's default.
api::NameValues vendor_purchase_page_params(const VendorPurchaseQuery& query) {
  return {
      {"storeId", query.store_id},
      {"startTime", std::to_string(query.start_ms)},
      {"endTime", std::to_string(query.end_ms)},
      {"vendorId", query.vendor_id},
      {"cateCode", query.cate_code},
      {"tagName", query.tag_name},
      {"timeType", query.time_type.empty() ? "io" : query.time_type},
      {"page", std::to_string(query.page)},
      {"limit", std::to_string(query.limit)},
  };
}

Json fetch_stock_flow_page(api::ApiClient& client, const api::EndpointSpec& spec, const api::NameValues& params,
                           int page, int limit) {
  const Json answer =
      client.request_json(spec, params, nullptr, [&spec](const Json& body) { return api::is_list_answer(spec, body); });
  api::PageMap map = api::read_page_map(spec, answer, page, limit);
  // Starting from an explicit array makes a page without records serialize as [] and not as null.
  Json records = Json::array();
  for (auto& record : map.records) records.push_back(std::move(record));
  return Json{{"total", map.total},     {"size", map.size},          {"pages", map.pages},
              {"current", map.current}, {"records", std::move(records)}, {"summary", std::move(map.summary)}};
}

// The query is a copy, so filling in the store id leaves the caller's object unchanged.
Json fetch_vendor_purchase_summary_page(api::ApiClient& client, VendorPurchaseQuery query, int retries) {
  if (query.store_id.empty()) query.store_id = client.auth().store_id;
  return fetch_stock_flow_page(client, vendor_purchase_endpoint_spec(retries), vendor_purchase_page_params(query),
                               query.page, query.limit);
}

std::vector<Json> fetch_vendor_purchase_day(api::ApiClient& client, const std::string& store_id, long long start_ms,
                                            long long end_ms, int limit, int retries) {
  VendorPurchaseQuery query;
  query.store_id = store_id.empty() ? client.auth().store_id : store_id;
  query.start_ms = start_ms;
  query.end_ms = end_ms;
  query.limit = limit;
  return client
      .fetch_paged(vendor_purchase_endpoint_spec(retries),
                   [&](int page) {
                     // The callback changes the captured query, so a later page repeats the same
                     // store, window and limit with a new page number. The limit goes both into
                     // the query and to fetch_paged, and the two must agree.
                     query.page = page;
                     return vendor_purchase_page_params(query);
                   },
                   limit)
      .records;
}

}  // namespace tabrix::reports::vendor_purchase
