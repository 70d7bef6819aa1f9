#include "reports/vendor_purchase/vendor_purchase_endpoint.h"

#include <utility>

#include "reports/shared/record_fields.h"

namespace tabrix::reports::vendor_purchase {

namespace {

// The envelope of an answer: the answer itself, or its "data" when the records sit there.
const Json* envelope_of(const Json& answer) {
  if (!answer.is_object()) return nullptr;
  const auto records = answer.find("records");
  if (records != answer.end() && !records->is_null()) return &answer;
  const auto data = answer.find("data");
  if (data != answer.end() && data->is_object()) return &*data;
  return nullptr;
}

const Json* records_list(const Json& answer) {
  const Json* envelope = envelope_of(answer);
  if (!envelope) return nullptr;
  const auto records = envelope->find("records");
  return records != envelope->end() && records->is_array() ? &*records : nullptr;
}

long long count_field(const Json& envelope, const char* key, long long fallback) {
  const auto found = envelope.find(key);
  if (found == envelope.end() || found->is_null()) return fallback;
  if (found->is_number()) return found->get<long long>();
  if (found->is_string()) {
    try {
      return std::stoll(found->get<std::string>());
    } catch (const std::exception&) {
    }
  }
  return fallback;
}

}  // namespace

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
  return spec;
}

api::EndpointSpec vendor_purchase_endpoint_spec(int retries) {
  api::EndpointSpec spec = stock_flow_endpoint_spec(kVendorPurchasePath, "供应商进货汇总", retries);
  spec.keep_record = keep_vendor_record;
  return spec;
}

bool keep_vendor_record(const Json& record) {
  if (!record_text(record, "vendorId").empty()) return true;
  const std::string name = record_text(record, "vendorName");
  return !name.empty() && name != "合计";
}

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
  const Json answer = client.request_json(spec, params, nullptr, [](const Json& candidate) {
    return records_list(candidate) != nullptr;
  });
  const Json& envelope = *envelope_of(answer);
  Json kept = Json::array();
  for (const auto& record : *records_list(answer)) {
    if (!spec.keep_record || spec.keep_record(record)) kept.push_back(record);
  }
  const long long pages = count_field(envelope, "pages", 1);
  Json summary = envelope.contains("summary") && envelope["summary"].is_object() ? envelope["summary"] : Json::object();
  return Json{{"total", count_field(envelope, "total", 0)},
              {"size", count_field(envelope, "size", limit)},
              {"pages", pages},
              {"current", count_field(envelope, "current", page)},
              {"records", std::move(kept)},
              {"summary", std::move(summary)}};
}

Json fetch_vendor_purchase_summary_page(api::ApiClient& client, VendorPurchaseQuery query, int retries) {
  if (query.store_id.empty()) query.store_id = client.auth().store_id;
  return fetch_stock_flow_page(client, vendor_purchase_endpoint_spec(retries), vendor_purchase_page_params(query),
                               query.page, query.limit);
}

std::vector<Json> fetch_vendor_purchase_day(api::ApiClient& client, long long start_ms, long long end_ms, int limit,
                                            int retries) {
  VendorPurchaseQuery query;
  query.store_id = client.auth().store_id;
  query.start_ms = start_ms;
  query.end_ms = end_ms;
  query.limit = limit;
  return client
      .fetch_paged(vendor_purchase_endpoint_spec(retries),
                   [&](int page) {
                     query.page = page;
                     return vendor_purchase_page_params(query);
                   },
                   limit)
      .records;
}

}  // namespace tabrix::reports::vendor_purchase
