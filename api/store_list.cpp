// The head store's list of stores.
#include "api/client_impl.h"
#include "api/headers.h"

namespace tabrix::api {

// Requests pages from the given page upward and appends their records unfiltered, until a page is
// shorter than limit. Any account other than a head store is refused before a request is made.
std::vector<StoreRecord> ApiClient::fetch_store_list(const std::string& store_name, const std::string& province_name,
                                                     const std::string& city_name, const std::string& region_name,
                                                     const std::string& tag_name, int page, int limit) {
  const AuthContext context = auth();
  if (!context.is_head_store()) throw ApiError("当前账号不是总店，无法获取店铺列表。");

  EndpointSpec spec;
  spec.path = "/api/posStore/selectStoreByAddress";
  spec.failure_prefix = "获取店铺列表失败";
  spec.non_json_text = "店铺列表接口返回非JSON格式，请稍后重试。";
  spec.identity = BrowserIdentity::Chrome142;
  spec.headers.lower_case_names = true;
  spec.headers.browser_fetch = true;
  spec.timeout = std::chrono::seconds(30);
  spec.retries = 0;

  // Built once and reused for every page. The referer is overwritten in place through the found
  // entry, so build_headers has to supply one for this spec.
  NameValues headers = build_headers(spec);
  *find_header(headers, "referer") = strip_header_controls(login_origin(settings_) + "/");
  const std::string address = context.api_domain + spec.path;

  std::vector<StoreRecord> stores;
  // With limit 50 and 120 stores, starting at page 1, the pages hold 50, 50 and 20, and the third
  // ends the loop. With exactly 100 stores a third, empty page is needed to see the end.
  for (int current = page;; ++current) {
    const NameValues params = {
        {"storeName", store_name},       {"provinceName", province_name},
        {"cityName", city_name},         {"regionName", region_name},
        {"tagName", tag_name},           {"storeId", context.store_id},
        {"userName", context.username},  {"optType", "undefined"},
        {"onlineStore", ""},             {"page", std::to_string(current)},
        {"limit", std::to_string(limit)},
    };
    const Json answer = impl_->exchange(spec, make_request(spec, address, headers, params, nullptr), {}, {});
    // An answer of another shape ends the walk but keeps the stores gathered so far.
    if (!answer.is_object()) break;
    const auto records = answer.find("records");
    if (records == answer.end()) break;  // no records: an empty, hence short, page
    if (!records->is_array()) break;
    stores.insert(stores.end(), records->begin(), records->end());
    // The empty test is needed for a limit of 0, where no page size is ever below the limit and
    // the loop would not end.
    if (records->empty() || static_cast<long long>(records->size()) < limit) break;
  }
  return stores;
}

}  // namespace tabrix::api
