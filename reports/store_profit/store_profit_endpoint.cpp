/*
 * Describes the gross-profit endpoint to the shared API client and reads it in two ways: a single
 * page with the service's counts, or all pages of one store's day. Both use the same spec and the
 * same parameter builder, so headers, error texts and the removal of the service's own total line
 * are the same for either. The single page fills in counts that the answer lacks, while the day
 * read leaves the paging to the client and returns just the records.
 */
#include "reports/store_profit/store_profit_endpoint.h"

#include <utility>

#include "reports/shared/record_fields.h"

namespace tabrix::reports::store_profit {

namespace {

bool is_service_total(const Json& record) { return record_text(record, "storeName") == kServiceTotalName; }

std::string resolved_store_ids(api::ApiClient& client, const StoreProfitQuery& query) {
  return query.store_ids.empty() ? client.auth().store_id : query.store_ids;
}

// The fallback is used only when the key is missing; a key that is present is returned with
// whatever value it has.
Json value_or(const Json& answer, const char* key, Json fallback) {
  const auto found = answer.find(key);
  return found == answer.end() ? std::move(fallback) : *found;
}

}  // namespace

api::EndpointSpec store_profit_endpoint_spec(int retries) {
  api::EndpointSpec spec;
  spec.path = kStoreProfitPath;
  // The call writes nothing to the log; only the day's paging reports itself.
  spec.log_tag = "";
  spec.paging_tag = "[分页查询-店铺毛利]";
  spec.failure_prefix = "获取店铺毛利统计失败";
  spec.non_json_text = "店铺毛利统计接口返回非JSON格式，请稍后重试。";
  spec.default_error = "店铺毛利统计接口返回错误。";
  spec.identity = api::BrowserIdentity::Chrome147;
  spec.headers.lower_case_names = true;
  spec.headers.browser_fetch = true;
  spec.headers.no_cache = true;
  spec.headers.operator_header = true;
  spec.headers.sanitize_operator = true;
  spec.headers.sanitize_area_code = true;
  spec.retries = retries;
  // The service's total line is recognised by its name alone. The table code tests for the same
  // name again before it stores a day.
  spec.keep_record = [](const Json& record) { return !is_service_total(record); };
  // Records at the top, an answer without them is an empty page; pages until an empty one or
  // the announced page count (or the total's pages when the count says one).
  spec.records_at = api::RecordsAt::TopLevel;
  spec.paging = api::PagingRule::UntilPageCount;
  return spec;
}

api::NameValues store_profit_page_params(const StoreProfitQuery& query, const std::string& store_ids, int page,
                                         int limit) {
  return {
      {"storeIds", store_ids},
      {"itemParam", query.item_param},
      {"orderChannel", query.order_channel},
      {"shop", query.shop ? "true" : "false"},
      {"excludingWeight", query.excluding_weight ? "true" : "false"},
      {"startTime", query.start_date},
      {"endTime", query.end_date},
      {"tagName", query.tag_name},
      {"page", std::to_string(page)},
      {"limit", std::to_string(limit)},
  };
}

Json fetch_store_profit(api::ApiClient& client, const StoreProfitQuery& query, int page, int limit, int retries) {
  const api::EndpointSpec spec = store_profit_endpoint_spec(retries);
  const Json answer = client.request_json(spec, store_profit_page_params(query, resolved_store_ids(client, query), page, limit),
                                          nullptr, [&spec](const Json& body) { return api::is_list_answer(spec, body); });
  Json records = Json::array();
  for (auto& record : api::read_page_map(spec, answer, page, limit).records) records.push_back(std::move(record));
  // The counts travel as the service wrote them.
  Json page_map = Json::object();
  // These counts are copied, not recomputed from records, so dropping the total line does not
  // change them. When missing, total becomes 0, pages 1, and size and current take the requested
  // values.
  page_map["total"] = value_or(answer, "total", 0);
  page_map["size"] = value_or(answer, "size", limit);
  page_map["pages"] = value_or(answer, "pages", 1);
  page_map["current"] = value_or(answer, "current", page);
  page_map["records"] = std::move(records);
  page_map["summary"] = value_or(answer, "summary", Json::object());
  return page_map;
}

std::vector<Json> _fetch_all_store_profit_for_day(api::ApiClient& client, const std::string& date_str,
                                                  const std::string& store_id, int limit) {
  StoreProfitQuery query;
  // The same date at both ends makes a window of one day. The fields not set here keep their
  // defaults: empty texts and false flags.
  query.start_date = date_str;
  query.end_date = date_str;
  query.store_ids = store_id;
  const api::EndpointSpec spec = store_profit_endpoint_spec();
  // The client supplies the page number. The limit goes in twice, into the parameters and to the
  // client, and the two must agree.
  api::PagedResult result = client.fetch_paged(
      spec, [&](int page) { return store_profit_page_params(query, store_id, page, limit); }, limit);
  // A member of a local object is not moved on return by itself; without std::move the whole list
  // would be copied.
  return std::move(result.records);
}

}  // namespace tabrix::reports::store_profit
