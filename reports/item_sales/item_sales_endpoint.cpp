/*
 * Fetches the item sales summary of the client's current store for one day window. The spec names
 * the endpoint and its paging rules, a callback builds the query of each page, and the client's
 * paged reader collects the records. Subtotal lines are refused while paging, so that they don't
 * count against the total, and filter_item_records tests for them again before the records are
 * handed on. An answer that carries no records at all ends as an empty list before that filter
 * runs.
 */
#include "reports/item_sales/item_sales_endpoint.h"

#include <string>
#include <utility>

#include "common/log.h"
#include "reports/item_sales/item_record.h"

namespace tabrix::reports::item_sales {

namespace {
constexpr const char* kNeedFields =
    "sequence,storeName,itemId,selfNum,specificateion,itemType,unitName,categoryId,brandId,vendorId,salesQty,lyAmt,"
    "salesDate,storeId,qty,retailPrice,costPrice,salesPricePercent,orderChannel,salesType,cashierName,"
    "associationRate,averageDiscountRate,purchasePrice,salesPrice,gain,categoryName,itemCode,vendorName,brandName,"
    "itemName";
// The service's "nothing that day" answer: code 0 with records absent or null.
bool answer_without_records(const Json& answer) {
  // An answer that is not a JSON object is not taken for an empty day.
  if (!answer.is_object()) return false;
  const auto records = answer.find("records");
  // A top-level "records" decides alone, and "data" is looked at only when it is missing. An empty
  // array is not null, so {"records": []} gives false and takes the normal path through the
  // filter, which logs 0 of 0.
  if (records != answer.end()) return records->is_null();
  const auto data = answer.find("data");
  if (data != answer.end() && data->is_object() && data->contains("records")) return data->at("records").is_null();
  return true;
}
}  // namespace

api::EndpointSpec item_sales_endpoint_spec(int retries) {
  api::EndpointSpec spec;
  spec.path = kItemSalesPath;
  spec.log_tag = "[请求商品销售数据]";
  spec.failure_prefix = "获取商品销售数据失败";
  spec.non_json_text = "商品销售数据接口返回非JSON格式，请稍后重试。";
  spec.default_error = "商品销售数据接口返回错误。";
  spec.identity = api::BrowserIdentity::Chrome142;
  spec.retries = retries;
  spec.logged_params = {"startDate", "endDate", "storeId"};
  spec.logged_headers = std::vector<std::string>{"Authorization", "areaCode", "selectbystoresyscode", "jktranstionid"};
  spec.anomaly_tag = "[商品销售数据返回异常]";
  spec.non_object_tag = "[商品销售数据返回非JSON]";
  spec.paging_tag = "[分页查询-商品销售]";
  // The service closes every page with a subtotal line that its total does not count:
  // counted against the total, those lines would end the paging a page too early.
  spec.keep_record = [](const Json& record) { return !is_item_subtotal_record(record); };
  spec.paging = api::PagingRule::PageCountElseTotalOfKept;
  spec.zero_count_is_absent = true;
  return spec;
}

api::NameValues item_sales_page_params(long long day_start_ms, long long day_end_ms, const std::string& store_id,
                                       int page, int limit) {
  // The unused filters are still sent, some as empty text and some as the literal word "null". The
  // window limits are milliseconds written as decimal text.
  return {
      {"cateCode", ""},
      {"vendorName", ""},
      {"brandName", ""},
      {"param", ""},
      {"startDate", std::to_string(day_start_ms)},
      {"endDate", std::to_string(day_end_ms)},
      {"storeId", store_id},
      {"groupType", "item"},
      {"categoryNameLike", ""},
      {"vendorNameLike", ""},
      {"brandNameLike", ""},
      {"isFree", "null"},
      {"shop", "false"},
      {"orderChannel", ""},
      {"salesType", ""},
      {"salesmanId1", ""},
      {"cashierId", ""},
      {"isExactQry", "1"},
      {"tagName", ""},
      {"isPrecise", "false"},
      {"salesQty", "null"},
      {"salesPrice", "null"},
      {"categoryName", "null"},
      {"itemCode", "null"},
      {"needFields", kNeedFields},
      {"needSummary", "0"},
      {"needActualGain", "0"},
      {"page", std::to_string(page)},
      {"limit", std::to_string(limit)},
      {"salesmanFuzzy", ""},
      {"cashierFuzzy", ""},
      {"clickhouse", ""},
      {"payName", ""},
      {"shoppeId", ""},
  };
}

std::vector<Json> filter_item_records(std::vector<Json> records) {
  const std::size_t collected = records.size();
  std::vector<Json> kept;
  kept.reserve(records.size());
  for (auto& record : records) {
    if (is_item_subtotal_record(record)) continue;
    // Item id and item code are the item's part of the tables' unique key. One of the two is
    // enough: a record with an empty id and the code "690" stays, one with both empty goes.
    if (item_record_id(record).empty() && item_record_code(record).empty()) continue;
    kept.push_back(std::move(record));
  }
  log_line("[商品销售] 原始 " + std::to_string(collected) + " 条，入库候选 " + std::to_string(kept.size()) + " 条");
  return kept;
}

std::vector<Json> fetch_item_sales_daily(api::ApiClient& client, long long day_start_ms, long long day_end_ms,
                                         int limit, int retries) {
  // Copied once before paging, so every page asks for the same store.
  const std::string store_id = client.auth().store_id;
  const api::EndpointSpec spec = item_sales_endpoint_spec(retries);
  api::PagedResult result = client.fetch_paged(
      spec, [&](int page) { return item_sales_page_params(day_start_ms, day_end_ms, store_id, page, limit); }, limit);
  if (answer_without_records(result.first_answer)) return {};  // code 0 and no records: an empty day
  return filter_item_records(std::move(result.records));
}

}  // namespace tabrix::reports::item_sales
