/*
 * Sets up one paged cloud request and returns its records as raw JSON. fetch_profit_details joins
 * the store ids, builds the spec and hands the shared client a function that makes each page's
 * query; the filter inside the spec drops the service's total line. storable_profit_records is a
 * separate, stricter pass over a finished list, which also drops records without a name.
 */
#include "reports/item_profit/item_profit_endpoint.h"

#include <utility>

#include "reports/shared/record_fields.h"

namespace tabrix::reports::item_profit {

namespace {

bool is_service_total(const Json& record) { return record_text(record, "itemName") == kServiceTotalName; }

std::string joined(const std::vector<std::string>& ids) {
  std::string text;
  for (const auto& id : ids) text += (text.empty() ? "" : ",") + id;
  return text;
}

}  // namespace

api::EndpointSpec item_profit_endpoint_spec(int retries) {
  api::EndpointSpec spec;
  spec.path = kItemProfitPath;
  spec.log_tag = "[请求毛利明细]";
  spec.failure_prefix = "获取毛利明细失败";
  spec.non_json_text = "毛利明细接口返回非JSON格式，请稍后重试。";
  spec.default_error = "毛利明细接口返回错误。";
  spec.identity = api::BrowserIdentity::Chrome142;
  spec.headers.lower_case_names = true;
  spec.headers.client_hints = false;
  spec.headers.priority_and_userip = true;
  spec.retries = retries;
  spec.logged_params = {"starttime", "endTime", "storeIds"};
  spec.logged_headers = std::vector<std::string>{};
  spec.paging_tag = "[分页查询-毛利明细]";
  // The service's total line closes the last page only, so every record of a page counts
  // against its total, whether or not that total counts the line.
  spec.keep_record = [](const Json& record) { return !is_service_total(record); };
  spec.zero_count_is_absent = true;
  return spec;
}

api::NameValues item_profit_page_params(const std::string& start_dt, const std::string& end_dt,
                                        const std::string& store_ids, int page, int limit) {
  // Only the first five entries depend on the arguments. The rest are fixed, and itemParam carries
  // the literal text null, not a missing value.
  return {
      {"page", std::to_string(page)},
      {"limit", std::to_string(limit)},
      {"starttime", start_dt},
      {"endTime", end_dt},
      {"storeIds", store_ids},
      {"itemParam", "null"},
      {"shop", "false"},
      {"excludingWeight", "false"},
      {"orderChannel", ""},
      {"cateCode", ""},
      {"tagName", ""},
      {"vendorId", ""},
      {"vendorName", ""},
      {"optType", ""},
      {"profitNum", ""},
  };
}

std::vector<Json> fetch_profit_details(api::ApiClient& client, const std::string& start_dt, const std::string& end_dt,
                                       const std::vector<std::string>& store_ids, int page, int limit, int retries) {
  const std::string ids = store_ids.empty() ? client.auth().store_id : joined(store_ids);
  // With page = 3, the reader's n = 1 asks for page 3 and n = 2 for page 4. The limit goes both
  // into the query and to the reader, so the two work with the same page size.
  const api::EndpointSpec spec = item_profit_endpoint_spec(retries);
  // Page numbers run on from the first page asked for.
  api::PagedResult result = client.fetch_paged(
      spec, [&](int n) { return item_profit_page_params(start_dt, end_dt, ids, page + n - 1, limit); }, limit);
  // The list is a member of a local object, so a plain return would copy it.
  return std::move(result.records);
}

std::vector<Json> storable_profit_records(std::vector<Json> records) {
  std::vector<Json> kept;
  kept.reserve(records.size());
  for (auto& record : records) {
    // The name is copied out before the record is moved from.
    const std::string name = record_text(record, "itemName");
    if (name.empty() || name == kServiceTotalName) continue;
    kept.push_back(std::move(record));
  }
  return kept;
}

}  // namespace tabrix::reports::item_profit
