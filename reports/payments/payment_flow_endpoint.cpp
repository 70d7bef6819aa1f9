/*
 * Builds the requests for payment lines and reads the answers, either one page with filters or a
 * whole time window without them. Both fetches share one endpoint spec, which carries the texts,
 * headers, paging rule and record filter, and one parameter builder, so a change to either affects
 * the page query and the daily download alike. The caller supplies the window in milliseconds.
 */
#include "reports/payments/payment_flow_endpoint.h"

#include "common/log.h"

namespace tabrix::reports::payments {

namespace {

// The two literals are joined into one list, so the first must end in a comma; without it
// "define1" and "changeFlag" would merge into one name.
constexpr const char* kNeedFields =
    "seqCmp,storeName,posid,salesNo,salesTypeName,createdTime,payDate,payAmt,payActAmt,processingFee,payName,define1,"
    "changeFlag,allowPoint,payTransId,cashierName,remark,define2,id,storeId,salesId,salesType";

std::string or_empty(const std::optional<std::string>& value) { return value.value_or(""); }
// Sends the four letters "null" for an absent value, where or_empty sends nothing after the name.
// A present empty text stays empty in both.
std::string or_null(const std::optional<std::string>& value) { return value ? *value : "null"; }

}  // namespace

// Non-objects and records whose createdTime is missing, null, "" or exactly "合计:" are dropped. A
// createdTime of another type, such as a number, keeps the record.
bool is_dropped_payment_record(const Json& record) {
  if (!record.is_object()) return true;
  const auto created = record.find("createdTime");
  if (created == record.end() || created->is_null()) return true;
  if (created->is_string()) {
    const std::string& text = created->get_ref<const std::string&>();
    return text.empty() || text == "合计:";
  }
  return false;
}

api::EndpointSpec payment_flow_endpoint_spec(int retries) {
  api::EndpointSpec spec;
  spec.path = kPaymentFlowPath;
  spec.log_tag = "[请求收银流水]";
  spec.failure_prefix = "获取收银流水失败";
  spec.non_json_text = "收银流水接口返回非JSON格式，请稍后重试。";
  spec.default_error = "收银流水接口返回错误。";
  spec.identity = api::BrowserIdentity::Chrome142;
  spec.headers.lower_case_names = true;
  spec.headers.browser_fetch = true;
  spec.retries = retries;
  spec.logged_params = {"startDate", "endDate", "storeIds"};
  spec.logged_headers = std::vector<std::string>{};
  spec.anomaly_tag = "[收银流水返回异常]";
  spec.non_object_tag = "[收银流水返回非JSON]";
  spec.paging_tag = "[分页查询-收银流水]";
  // The service closes each page with a "合计:" line, and lists lines without a time that
  // belong to no sale.
  spec.keep_record = [](const Json& record) { return !is_dropped_payment_record(record); };
  spec.records_at = api::RecordsAt::TopLevel;
  spec.paging = api::PagingRule::UntilPageCountOrTotal;
  return spec;
}

api::NameValues payment_flow_page_params(long long day_start_ms, long long day_end_ms, const std::string& store_id,
                                         const PaymentFlowFilters& filters, int page, std::optional<int> limit) {
  // With no filters set, payId and payName go out as "null" while noOrCode, posId and the other
  // filter parameters go out empty. The entries keep the order written here, and limit, when
  // given, comes last.
  api::NameValues params = {
      {"startDate", std::to_string(day_start_ms)},
      {"endDate", std::to_string(day_end_ms)},
      {"storeIds", store_id},
      {"noOrCode", or_empty(filters.sales_no)},
      {"posId", or_empty(filters.pos_id)},
      {"payId", or_null(filters.pay_id)},
      {"payCode", or_empty(filters.pay_code)},
      {"payName", or_null(filters.pay_name)},
      {"cashierCode", or_empty(filters.cashier_code)},
      {"cashierName", or_empty(filters.cashier_name)},
      {"salesType", or_empty(filters.sales_type)},
      {"cashierParam", ""},
      {"isExludeSzHk", ""},
      {"define1", ""},
      {"tabType", ""},
      {"tagName", ""},
      {"exportStoreId", ""},
      {"timeType", "p"},
      {"isChangeDeposit", ""},
      {"clickhouse", ""},
      {"docType", "1"},
      {"payTransId", ""},
      {"remark", ""},
      {"needFields", kNeedFields},
      {"orderByField", ""},
      {"isAsc", "null"},
      {"page", std::to_string(page)},
  };
  if (limit) params.emplace_back("limit", std::to_string(*limit));
  return params;
}

PaymentFlowPage fetch_payment_flow_page(api::ApiClient& client, long long day_start_ms, long long day_end_ms,
                                        const std::string& store_id, const PaymentFlowFilters& filters, int page,
                                        std::optional<int> limit, int retries) {
  const api::EndpointSpec spec = payment_flow_endpoint_spec(retries);
  // The answer check captures spec by reference, so spec must be a local that lives through the
  // request, and the same spec then reads the page.
  const Json answer =
      client.request_json(spec, payment_flow_page_params(day_start_ms, day_end_ms, store_id, filters, page, limit),
                          nullptr, [&spec](const Json& body) { return api::is_list_answer(spec, body); });
  return api::read_page_map(spec, answer, page, limit);
}

std::vector<Json> fetch_payment_flow_daily(api::ApiClient& client, long long day_start_ms, long long day_end_ms,
                                           const std::string& store_id, int limit, int retries) {
  const api::EndpointSpec spec = payment_flow_endpoint_spec(retries);
  // The same limit goes into each page's query and to the pager; keep them equal, so that the page
  // size asked for is the one the pager is told. The empty braces mean no filters: the daily copy
  // has to hold every line for later local filtering.
  api::PagedResult result = client.fetch_paged(
      spec,
      [&](int page) { return payment_flow_page_params(day_start_ms, day_end_ms, store_id, {}, page, limit); },
      limit);
  log_line("[收银流水] " + store_id + " 共获取 " + std::to_string(result.records.size()) + " 条支付明细");
  // A member of a local object is not moved implicitly on return; without std::move the whole
  // record list would be copied.
  return std::move(result.records);
}

}  // namespace tabrix::reports::payments
