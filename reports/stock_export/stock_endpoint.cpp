#include "reports/stock_export/stock_endpoint.h"

#include <charconv>

#include "common/json_tape.h"
#include "reports/shared/record_fields.h"

namespace tabrix::reports::stock_export {

namespace {

constexpr const char* kNeedFields =
    "sortNo,operation,storeName,itemCode,selfNum,itemName,specification,unitName,cateName,brandName,vendorName,"
    "initStock,qty,costAmt,gitQty,gitCostAmt,reQty,reCostAmt,purchasePrice,purchaseSumPrice,wholePrice1,vipPrice1,"
    "deliverPrice,retailPrice,retailSumPrice,productionDate,itemId,storeId,imagePath,itemName,itemCode";

// A field's text as the file shows it (before trimming).
std::string_view value_text(JsonTape::Value value) {
  switch (value.type()) {
    case JsonTape::Type::Missing:
    case JsonTape::Type::Null:
      return {};
    case JsonTape::Type::Array:
    case JsonTape::Type::Object:
      return value.source();
    default:
      return value.text();
  }
}

// A count of the page map: a whole number, or a text holding one.
std::optional<long long> count_of(JsonTape::Value value) {
  if (!value.is_number() && !value.is_string()) return std::nullopt;
  const std::string text = trimmed(value.text());
  long long count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return count;
}

// "0", "-0", "0.00", "0e5": a number whose every digit is zero.
bool is_zero_text(std::string_view text) {
  if (text.starts_with('-') || text.starts_with('+')) text.remove_prefix(1);
  const std::size_t exponent = text.find_first_of("eE");
  text = text.substr(0, exponent);
  if (text.empty() || text.front() == '.') return false;
  bool digits = false;
  for (const char c : text) {
    if (c == '.') continue;
    if (c != '0') return false;
    digits = true;
  }
  return digits;
}

// An answer carries an error when its code is present and not zero, or success is false.
bool carries_error(JsonTape::Value answer) {
  const JsonTape::Value code = answer.find("code");
  if (code.is_number() && !is_zero_text(code.text())) return true;
  if (code.is_string()) {
    const std::string text = trimmed(code.text());
    if (!text.empty() && !is_zero_text(text)) return true;
  }
  if (code.type() == JsonTape::Type::True || code.type() == JsonTape::Type::False) return true;
  return answer.find("success").type() == JsonTape::Type::False;
}

std::string message_of(JsonTape::Value answer) {
  for (const char* key : {"msg", "message"}) {
    const JsonTape::Value value = answer.find(key);
    if (value.is_missing() || value.is_null()) continue;
    const std::string text(value_text(value));
    if (!text.empty()) return text;
  }
  return {};
}

// Column of a record key. Records of one answer list their keys in the same order, so the
// column found at each position is remembered and checked first.
class ColumnLookup {
 public:
  int column(std::size_t position, std::string_view key) {
    if (position < remembered_.size() && remembered_[position].first == key) return remembered_[position].second;
    int found = -1;
    for (std::size_t c = 0; c < kStockColumnCount; ++c) {
      if (key == stock_columns()[c].field) found = static_cast<int>(c);
    }
    if (position >= remembered_.size()) remembered_.resize(position + 1);
    remembered_[position] = {key, found};
    return found;
  }

 private:
  std::vector<std::pair<std::string_view, int>> remembered_;
};

StockRecord read_record(JsonTape::Value object, ColumnLookup& lookup) {
  StockRecord record;
  std::size_t position = 0;
  object.for_each_member([&](std::string_view key, JsonTape::Value value) {
    const int column = lookup.column(position++, key);
    if (column >= 0) record[static_cast<std::size_t>(column)] = trimmed(value_text(value));
  });
  return record;
}

}  // namespace

const std::array<StockColumn, kStockColumnCount>& stock_columns() {
  static const std::array<StockColumn, kStockColumnCount> columns = {{
      {"序号", "sortNo"},
      {"店铺名称", "storeName"},
      {"商品编号", "itemCode"},
      {"货号", "selfNum"},
      {"商品名称", "itemName"},
      {"规格", "specification"},
      {"单位", "unitName"},
      {"商品类别", "cateName"},
      {"品牌", "brandName"},
      {"供应商", "vendorName"},
      {"初始库存", "initStock"},
      {"数量", "qty"},
      {"库存总成本", "costAmt"},
      {"在途数量", "gitQty"},
      {"在途总成本", "gitCostAmt"},
      {"寄存数量", "reQty"},
      {"寄存总成本", "reCostAmt"},
      {"进货价", "purchasePrice"},
      {"总成本", "purchaseSumPrice"},
      {"批发价", "wholePrice1"},
      {"会员价", "vipPrice1"},
      {"配货价", "deliverPrice"},
      {"零售价", "retailPrice"},
      {"零售总金额", "retailSumPrice"},
      {"生产日期", "productionDate"},
  }};
  return columns;
}

std::vector<std::string> stock_headings() {
  std::vector<std::string> headings;
  for (const auto& column : stock_columns()) headings.emplace_back(column.heading);
  return headings;
}

api::EndpointSpec stock_endpoint_spec(int retries) {
  api::EndpointSpec spec;
  spec.path = kStockPath;
  spec.failure_prefix = "获取门店库存失败";
  spec.non_json_text = "库存接口返回非JSON格式，请稍后重试。";
  spec.default_error = "库存接口返回错误。";
  spec.identity = api::BrowserIdentity::Chrome142;
  spec.headers.lower_case_names = true;
  spec.headers.browser_fetch = true;
  spec.headers.sanitize_area_code = true;
  spec.headers.sanitize_store_sys_code = true;
  spec.timeout = std::chrono::milliseconds(60000);
  spec.retries = retries;
  return spec;  // no log tag: the endpoint writes nothing to the log
}

api::NameValues stock_page_params(const std::string& store_id, int page, int limit, bool exclude_zero_stock) {
  return {
      {"storeIds", store_id},
      {"param", ""},
      {"stock", exclude_zero_stock ? "true" : "false"},
      {"shop", "false"},
      {"package", "false"},
      {"brandIds", ""},
      {"cateCode", ""},
      {"vendorIds", ""},
      {"specification", ""},
      {"specificationtext", ""},
      {"categoryname", ""},
      {"optType", ""},
      {"stockNum", "null"},
      {"tagName", ""},
      {"userDefinedType", "null"},
      {"userDefinedValue", ""},
      {"isExactQry", ""},
      {"excludeGitQty", ""},
      {"status", ""},
      {"startDate", ""},
      {"endDate", ""},
      {"needFields", kNeedFields},
      {"spuCode", "null"},
      {"isExactSpuCodeQry", ""},
      {"page", std::to_string(page)},
      {"limit", std::to_string(limit)},
  };
}

StockAnswer read_stock_answer(const std::string& body, int page, int limit) {
  StockAnswer answer;
  JsonTape tape;
  if (!tape.parse(body)) {
    answer.kind = api::BodyKind::NotJson;
    return answer;
  }
  const JsonTape::Value root = tape.root();
  if (!root.is_object() || carries_error(root)) {
    // An expired session answers HTTP 200 with {"code":401,"msg":…} and no records: that is a
    // failed attempt, never a store without stock.
    answer.kind = api::BodyKind::Unrecognised;
    if (root.is_object()) answer.message = message_of(root);
    return answer;
  }
  StockPage& result = answer.page;
  result.size = limit;
  result.current = page;
  if (const auto total = count_of(root.find("total"))) {
    result.total = *total;
    result.total_given = true;
  }
  if (const auto size = count_of(root.find("size"))) result.size = *size;
  if (const auto current = count_of(root.find("current"))) result.current = *current;
  if (const auto pages = count_of(root.find("pages")); pages && *pages > 0) {
    result.pages = *pages;
    result.pages_given = true;
  }
  if (const JsonTape::Value summary = root.find("summary"); summary.is_object() && summary.size() > 0) {
    result.summary = Json::parse(summary.source(), nullptr, false);
  }
  const JsonTape::Value records = root.find("records");
  result.records.reserve(records.size());
  ColumnLookup lookup;
  records.for_each_element([&](JsonTape::Value record) {
    if (record.is_object()) result.records.push_back(read_record(record, lookup));
  });
  return answer;
}

StockPage fetch_stock_page(api::ApiClient& client, const std::string& store_id, int page, int limit, int retries,
                           bool exclude_zero_stock) {
  StockPage result;
  client.request_body(stock_endpoint_spec(retries), stock_page_params(store_id, page, limit, exclude_zero_stock),
                      [&](const api::HttpResponse& response) {
                        StockAnswer answer = read_stock_answer(response.body, page, limit);
                        if (answer.kind == api::BodyKind::Accepted) result = std::move(answer.page);
                        return api::BodyVerdict{answer.kind, std::move(answer.message)};
                      });
  return result;
}

}  // namespace tabrix::reports::stock_export
