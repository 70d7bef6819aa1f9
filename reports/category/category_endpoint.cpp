/*
 * Describes the category sales request and reads its answer. The fetch combines the fixed endpoint
 * description with a query built for each page and leaves the paging to the client. The store
 * comes from the client's login context, so a login must have succeeded before.
 */
#include "reports/category/category_endpoint.h"

#include <string>

namespace tabrix::reports::category {

api::EndpointSpec category_endpoint_spec(int retries) {
  api::EndpointSpec spec;
  spec.path = kCategorySalesPath;
  spec.log_tag = "[请求分类数据]";
  spec.failure_prefix = "获取销售分类数据失败";
  spec.non_json_text = "销售数据接口返回非JSON格式，请稍后重试。";
  spec.default_error = "销售数据接口返回错误。";
  spec.identity = api::BrowserIdentity::Chrome141;
  spec.retries = retries;
  spec.logged_headers = std::vector<std::string>{"Authorization", "areaCode", "selectbystoresyscode", "jktranstionid"};
  spec.anomaly_tag = "[分类数据返回异常]";
  spec.non_object_tag = "[分类数据返回非JSON]";
  return spec;
}

api::NameValues category_page_params(long long day_start_ms, long long day_end_ms, const std::string& store_id,
                                     int page, int limit) {
  // Unused filters are still sent, some as empty text and some as the literal word "null".
  return {
      {"page", std::to_string(page)},
      {"limit", std::to_string(limit)},
      {"storeId", store_id},
      {"brandId", ""},
      {"cateCode", ""},
      {"vendorId", ""},
      {"brandName", "null"},
      {"cateName", "null"},
      {"vendorName", "null"},
      {"isCheckBrand", "0"},
      {"startDate", std::to_string(day_start_ms)},
      {"endDate", std::to_string(day_end_ms)},
      {"shop", "false"},
      {"orderChannel", ""},
      {"tagName", ""},
      {"isCateStatistics", "1"},
  };
}

std::vector<Json> fetch_sales_daily(api::ApiClient& client, long long day_start_ms, long long day_end_ms, int limit,
                                    int retries) {
  // The id is copied once before paging, so every page asks for the same store.
  const std::string store_id = client.auth().store_id;
  const api::EndpointSpec spec = category_endpoint_spec(retries);
  // The same limit goes into each page's query and to the paged reader, so that both work with one
  // page size.
  api::PagedResult result = client.fetch_paged(
      spec, [&](int page) { return category_page_params(day_start_ms, day_end_ms, store_id, page, limit); }, limit);
  // The records are a member of a local object, so without the explicit move they would be copied.
  return std::move(result.records);
}

}  // namespace tabrix::reports::category
