/*
 * Describes the two sales order endpoints as request specs and query parameters, and runs them
 * through the API client. Both specs start from browser_endpoint and add their path, messages,
 * record filter and paging rule, while a params function builds the query for one page number.
 * fetch_sales_list_page sends one request and reads its answer as a page map; the other two
 * fetches let the client page on and return the collected records. The window's start and end are
 * passed through in milliseconds as given.
 */
#include "reports/orders/sales_order_endpoints.h"

#include "common/log.h"

namespace tabrix::reports::orders {

namespace {

// Sent as needFields, so a new record column of the document table needs its key here too. info is
// requested beside payInfo because pay_info falls back to it, and storeName, storeId, salesDate
// and storeSysCode are requested although no record column reads them.
constexpr const char* kListFields =
    "seqCmp,detail,storeName,salesNo,salesType,handoverCode,posid,cashierName,cashierCode,salesTime,retailAmt,"
    "salesAmt,costAmt,changeAmt,roundAmt,info,singleTTLDiscAmt,fullOrderTTLDiscAmt,discountAmt,vipdiscAmt,"
    "fullMarkdownAmt,ttldiscAmt,deliverFee,boxFee,serviceFee,gainAmt,profitRate,custCode,custName,custGradeName,"
    "custPhone,custBalance,ttlpointValue,returnSalesNo,voidSalesNo,status,postype,salesmanName1,salesmanCode1,"
    "serialNum,orderChannel,remark,uploadDataTime,mealNo,unTaxCostAmt,unTaxSalesAmt,taxAmt,storeId,id,salesDate,"
    "storeSysCode,payInfo";

// The service takes the field list in lower case.
constexpr const char* kDetailFields =
    "storename,salesno,salestime,salestype,payinfo,itemname,itemcode,selfnum,specificateion,batchstockno,catename,"
    "catecode,custgradename,brandname,vendorname,unitname,retailprice,vipprice,salesprice,singlediscbyname,salesqty,"
    "costprice,sumcostprice,salesamt,gain,roundamt,singlettldiscamt,fullorderttldiscamt,alldefine,vipdiscamt,"
    "discountamt,fullmarkdownamt,ttldiscamt,cashiercode,cashiername,salespersonname,salespersoncode,custcode,custname,"
    "custphone,isstock,isfree,orderchannel,posid,define2,define3,externcode,id,salesid,storeid,salestype,shardingdb";

// An absent filter has two forms on the wire: empty text for some parameters, the word null for
// others. A filter that is present but empty is sent as empty text by both helpers.
std::string or_empty(const std::optional<std::string>& value) { return value.value_or(""); }
std::string or_null(const std::optional<std::string>& value) { return value ? *value : "null"; }

// A missing key or a value that is not a string gives false. The is_string test has to come before
// get_ref, which throws on another type.
bool text_equals(const Json& record, const char* key, const char* wanted) {
  const auto it = record.find(key);
  return it != record.end() && it->is_string() && it->get_ref<const std::string&>() == wanted;
}

// Both endpoints send the browser's header set.
api::EndpointSpec browser_endpoint(int retries) {
  api::EndpointSpec spec;
  spec.identity = api::BrowserIdentity::Chrome142;
  spec.headers.lower_case_names = true;
  spec.headers.browser_fetch = true;
  spec.retries = retries;
  // The parameters named for the log are the window and the store; filter values such as custNo
  // are not among them.
  spec.logged_params = {"startDate", "endDate", "storeId"};
  spec.logged_headers = std::vector<std::string>{};
  return spec;
}

}  // namespace

// Anything that is not an object counts as a summary too, so keep_record drops it and later code
// receives objects only. A posid that is null or missing gives false, which keeps the document.
bool is_sales_list_summary(const Json& record) { return !record.is_object() || text_equals(record, "posid", "合计:"); }

api::EndpointSpec sales_list_endpoint_spec(int retries) {
  api::EndpointSpec spec = browser_endpoint(retries);
  spec.path = kSalesListPath;
  spec.log_tag = "[请求销售单列表]";
  spec.failure_prefix = "获取销售单列表失败";
  spec.non_json_text = "销售单列表接口返回非JSON格式，请稍后重试。";
  spec.default_error = "销售单列表接口返回错误。";
  spec.anomaly_tag = "[销售单列表返回异常]";
  spec.non_object_tag = "[销售单列表返回非JSON]";
  spec.paging_tag = "[分页查询-销售单列表]";
  spec.keep_record = [](const Json& record) { return !is_sales_list_summary(record); };
  spec.records_at = api::RecordsAt::TopLevel;
  spec.paging = api::PagingRule::UntilPageCountOrTotal;
  return spec;
}

// The parameters are sent in the order of this list. The filters fill salesNo, custNo and payName;
// apart from the store, window, page and limit, the other values are fixed.
api::NameValues sales_list_page_params(long long day_start_ms, long long day_end_ms, const std::string& store_id,
                                       const SalesListCloudFilters& filters, int page, std::optional<int> limit) {
  api::NameValues params = {
      {"storeId", store_id},
      {"salesNo", or_null(filters.sales_no)},
      {"cashierId", ""},
      {"salesType", ""},
      {"startDate", std::to_string(day_start_ms)},
      {"endDate", std::to_string(day_end_ms)},
      {"posId", ""},
      {"custType", "0"},
      {"custNo", or_null(filters.cust_no)},
      {"isExactQry", ""},
      {"custGradeId", ""},
      {"custGradeName", ""},
      {"orderChannel", ""},
      {"isPrecise", "false"},
      {"tagName", ""},
      {"notJF", ""},
      {"priceType", ""},
      {"startPrice", ""},
      {"endPrice", ""},
      {"payName", or_empty(filters.pay_name)},
      {"salespersonFuzzy", ""},
      {"handoverCode", ""},
      {"clickhouse", ""},
      {"remark", ""},
      {"serialNum", ""},
      {"needSummary", "0"},
      {"needFields", kListFields},
      {"page", std::to_string(page)},
  };
  // The test is for presence, not for the value, so a limit of 0 would still be sent.
  if (limit) params.emplace_back("limit", std::to_string(*limit));
  return params;
}

api::PageMap fetch_sales_list_page(api::ApiClient& client, long long day_start_ms, long long day_end_ms,
                                   const std::string& store_id, const SalesListCloudFilters& filters, int page,
                                   std::optional<int> limit, int retries) {
  const api::EndpointSpec spec = sales_list_endpoint_spec(retries);
  // The answer check and the page reader work from the same spec as the request, so the shape that
  // is accepted is the shape that is read. The lambda borrows spec, which lives until this
  // function returns.
  const Json answer =
      client.request_json(spec, sales_list_page_params(day_start_ms, day_end_ms, store_id, filters, page, limit), nullptr,
                          [&spec](const Json& body) { return api::is_list_answer(spec, body); });
  return api::read_page_map(spec, answer, page, limit);
}

std::vector<Json> fetch_sales_list_daily(api::ApiClient& client, long long day_start_ms, long long day_end_ms,
                                         const std::string& store_id, int limit, int retries) {
  const api::EndpointSpec spec = sales_list_endpoint_spec(retries);
  // The client supplies the page number and the callback builds that page's query with no filters
  // set. The limit goes both into the query and to the client, and the two must agree.
  api::PagedResult result = client.fetch_paged(
      spec, [&](int page) { return sales_list_page_params(day_start_ms, day_end_ms, store_id, {}, page, limit); },
      limit);
  log_line("[销售单列表] " + store_id + " 共获取 " + std::to_string(result.records.size()) + " 张销售单");
  // records is a member of a local, so returning it without the move would copy the whole vector.
  return std::move(result.records);
}

// The tests narrow step by step: non-objects and a missing or null salesNo are rejected first,
// then empty and summary texts. A salesNo that arrives as a number, such as 1001, passes as a
// line.
bool is_sales_detail_line(const Json& record) {
  if (!record.is_object()) return false;
  const auto it = record.find("salesNo");
  if (it == record.end() || it->is_null()) return false;
  if (it->is_string()) {
    const std::string& text = it->get_ref<const std::string&>();
    return !text.empty() && text != "合计:";
  }
  return true;
}

// Unlike the document spec, this one leaves records_at at its default.
api::EndpointSpec sales_detail_endpoint_spec(int retries) {
  api::EndpointSpec spec = browser_endpoint(retries);
  spec.path = kSalesDetailPath;
  spec.log_tag = "[请求销售单明细]";
  spec.failure_prefix = "获取销售单明细失败";
  spec.non_json_text = "销售单明细接口返回非JSON格式，请稍后重试。";
  spec.default_error = "销售单明细接口返回错误。";
  spec.anomaly_tag = "[销售单明细返回异常]";
  spec.non_object_tag = "[销售单明细返回非JSON]";
  spec.paging_tag = "[分页查询-销售单明细]";
  // The service's total leaves out the summary line that closes each page.
  spec.keep_record = is_sales_detail_line;
  // The total therefore has to be compared with kept lines. With a total of 5 and pages of two
  // lines plus a summary, a raw count would pass 5 after two pages although only four lines had
  // been kept.
  spec.paging = api::PagingRule::PageCountElseTotalOfKept;
  return spec;
}

api::NameValues sales_detail_page_params(long long day_start_ms, long long day_end_ms, const std::string& store_id,
                                         const SalesDetailCloudFilters& filters, int page, int limit) {
  api::NameValues params = {{"storeId", store_id}, {"isAsc", "false"}, {"salesNo", or_null(filters.sales_no)},
                            {"leadStaff", "null"}, {"cashierNameCode", ""}, {"itemName", ""},
                            {"cateCode", or_empty(filters.cate_code)}, {"startDate", std::to_string(day_start_ms)},
                            {"endDate", std::to_string(day_end_ms)}};
  // Each loop adds a run of parameters with an empty value. The runs are split where a parameter
  // with another value stands between them, which keeps the order of the query.
  for (const char* name : {"brandId", "brandNameLike", "vedonId"}) params.emplace_back(name, "");
  params.emplace_back("isFree", "null");
  params.emplace_back("categoryname", "");
  params.emplace_back("vendorName", or_empty(filters.vendor_name));
  params.emplace_back("vendorNameLike", "");
  params.emplace_back("isExactQry", "");
  params.emplace_back("isNegative", "null");
  params.emplace_back("shop", "false");
  for (const char* name : {"custCode", "custName", "custPhone", "orderChannel"}) params.emplace_back(name, "");
  params.emplace_back("custType", "0");
  params.emplace_back("isPrecise", "false");
  for (const char* name : {"tagName", "define1", "define2", "allDefine", "eliminateBlankAllDefine", "priceType",
                           "startPrice", "endPrice", "isStock", "salesType", "clickhouse", "payName"}) {
    params.emplace_back(name, "");
  }
  // The parameter name is all lower case here, while the document endpoint takes needFields.
  params.emplace_back("needfields", kDetailFields);
  params.emplace_back("excludeFee", "0");
  params.emplace_back("custGradeId", "");
  params.emplace_back("custGradeName", "");
  params.emplace_back("page", std::to_string(page));
  params.emplace_back("limit", std::to_string(limit));
  // Without a filter itemCode is left out altogether, where the other filters are sent as empty
  // text or null.
  if (filters.item_code) params.emplace_back("itemCode", *filters.item_code);
  return params;
}

std::vector<Json> fetch_sales_detail_page(api::ApiClient& client, long long day_start_ms, long long day_end_ms,
                                          const std::string& store_id, const SalesDetailCloudFilters& filters, int page,
                                          int limit, int retries) {
  const api::EndpointSpec spec = sales_detail_endpoint_spec(retries);
  // The reader starts at `page` and follows with the pages after it.
  api::PagedResult result = client.fetch_paged(
      spec,
      [&](int n) {
        // n counts from 1, so starting at page 3 requests pages 3, 4 and 5 for n = 1, 2 and 3.
        return sales_detail_page_params(day_start_ms, day_end_ms, store_id, filters, page + n - 1, limit);
      },
      limit);
  return std::move(result.records);
}

}  // namespace tabrix::reports::orders
