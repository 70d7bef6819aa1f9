#include "reports/stock_export/stock_endpoint.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>

#include "common/json_events.h"
#include "common/json_flat_objects.h"
#include "common/short_copy.h"
#include "reports/shared/record_fields.h"

namespace tabrix::reports::stock_export {

namespace {

constexpr const char* kNeedFields =
    "sortNo,operation,storeName,itemCode,selfNum,itemName,specification,unitName,cateName,brandName,vendorName,"
    "initStock,qty,costAmt,gitQty,gitCostAmt,reQty,reCostAmt,purchasePrice,purchaseSumPrice,wholePrice1,vipPrice1,"
    "deliverPrice,retailPrice,retailSumPrice,productionDate,itemId,storeId,imagePath,itemName,itemCode";

// A count of the page map: a whole number, or a text holding one.
std::optional<long long> count_in(std::string_view text) {
  text = trimmed_view(text);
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

enum class Kind : std::uint8_t { Missing, Null, False, True, Number, String, Array, Object };

// A member of the answer's top level: its kind and its text (a number as written, a string
// unescaped, "true"/"false", an object or array as its JSON).
struct TopValue {
  Kind kind = Kind::Missing;
  std::string text;
  std::uint32_t size = 0;  // members or elements
};

// The top-level members the reader keeps; the last of a repeated key counts.
enum class Top : std::uint8_t { Other, Code, Success, Msg, Message, Total, Size, Current, Pages, Summary, Records };
constexpr std::size_t kTopCount = 11;

Top top_of(std::string_view key) {
  static constexpr std::pair<std::string_view, Top> kKept[] = {
      {"code", Top::Code},       {"success", Top::Success}, {"msg", Top::Msg},         {"message", Top::Message},
      {"total", Top::Total},     {"size", Top::Size},       {"current", Top::Current}, {"pages", Top::Pages},
      {"summary", Top::Summary}, {"records", Top::Records},
  };
  for (const auto& [name, top] : kKept) {
    if (key == name) return top;
  }
  return Top::Other;
}

// Whether two texts of one size are the same; record keys (3 to 16 bytes) are compared in two
// overlapping words, without a call.
bool same_text(std::string_view a, std::string_view b) {
  const std::size_t size = a.size();
  if (b.size() != size) return false;
  const auto words_equal = [&]<typename Word>(Word) {
    Word a_first, a_last, b_first, b_last;
    std::memcpy(&a_first, a.data(), sizeof(Word));
    std::memcpy(&b_first, b.data(), sizeof(Word));
    std::memcpy(&a_last, a.data() + size - sizeof(Word), sizeof(Word));
    std::memcpy(&b_last, b.data() + size - sizeof(Word), sizeof(Word));
    return a_first == b_first && a_last == b_last;
  };
  if (size >= 8 && size <= 16) return words_equal(std::uint64_t{});
  if (size >= 4 && size < 8) return words_equal(std::uint32_t{});
  return a == b;
}

// Column of a record key. Records of one answer list their keys in the same order, so the
// column found at each position is remembered and checked first.
class ColumnLookup {
 public:
  int column(std::size_t position, std::string_view key) {
    if (position < remembered_.size() && same_text(remembered_[position].first, key)) return remembered_[position].second;
    int found = -1;
    for (std::size_t c = 0; c < kStockColumnCount; ++c) {
      if (key == stock_columns()[c].field) found = static_cast<int>(c);
    }
    if (position >= remembered_.size()) remembered_.resize(position + 1);
    remembered_[position] = {std::string(key), found};
    return found;
  }

 private:
  std::vector<std::pair<std::string, int>> remembered_;
};

// Reads an answer as it is parsed (common/json_events.h): the top-level members it needs, and
// each object of the top-level `records` straight into the page's records, without a tree.
// Records shaped like the last one read token by token are matched against it instead.
class StockAnswerReader {
 public:
  // Records are kept in the page, or with `keep_records` false only counted.
  StockAnswerReader(std::string_view body, StockPage& page, bool keep_records)
      : body_(body), page_(page), keep_records_(keep_records) {}

  int begin_object(std::size_t at) { return open(at, true); }
  void end_object(int level, std::uint32_t members, std::size_t end) { close(level, true, members, end); }
  int begin_array(std::size_t at) { return open(at, false); }
  void end_array(int level, std::uint32_t elements, std::size_t end) { close(level, false, elements, end); }

  void key(std::string_view text, bool, std::size_t begin, std::size_t end) {
    if (depth_ == 1) {
      top_ = top_of(text);
      if (top_ == Top::Records) {  // a repeated key: the last one counts
        page_.records.clear();
        page_.record_count = 0;
      }
    } else if (depth_ == 3 && in_record_) {
      column_ = lookup_.column(position_++, text);
      record_keys_.push_back({begin, end, column_});
    }
  }
  void string(std::string_view text, bool unescaped, std::size_t, std::size_t) {
    if (depth_ == 3 && in_record_) {
      if (column_ < 0) return;
      Field& field = fields_[static_cast<std::size_t>(column_)];
      if (unescaped) {  // the reader's decoded text lasts only until its next string
        field = {{}, escaped_.size(), text.size()};
        escaped_.append(text);
      } else {
        field = {text};
      }
    } else if (depth_ == 1) {
      keep_top(Kind::String, text);
    }
  }
  void number(std::string_view text, std::size_t) { scalar(Kind::Number, text); }
  void literal(JsonLiteral literal, std::size_t, std::size_t) {
    switch (literal) {
      case JsonLiteral::Null: return scalar(Kind::Null, {});
      case JsonLiteral::True: return scalar(Kind::True, "true");
      case JsonLiteral::False: return scalar(Kind::False, "false");
    }
  }

  std::size_t read_element(std::string_view text, std::size_t at, int) {
    if (!in_records_ || depth_ != 2 || text[at] != '{') return std::string_view::npos;
    StockFields fields{};
    const std::size_t end = shape_.match(text, at, keep_records_ ? std::span(fields) : std::span<std::string_view>());
    if (end != std::string_view::npos) add_trimmed(fields);
    return end;
  }

  bool root_is_object() const { return root_is_object_; }
  const TopValue& top(Top which) const { return tops_[static_cast<std::size_t>(which)]; }

 private:
  struct Field {
    std::string_view text;  // empty when missing or null
    std::size_t escaped_at = std::string::npos;  // or the text sits in escaped_
    std::size_t escaped_length = 0;
  };

  void scalar(Kind kind, std::string_view text) {
    if (depth_ == 3 && in_record_) {
      if (column_ >= 0) fields_[static_cast<std::size_t>(column_)] = {text};
    } else if (depth_ == 1) {
      keep_top(kind, text);
    }
  }

  void add_record() {
    StockFields fields;
    for (std::size_t c = 0; c < kStockColumnCount; ++c) {
      const Field& field = fields_[c];
      fields[c] = field.escaped_at == std::string::npos
                      ? field.text
                      : std::string_view(escaped_).substr(field.escaped_at, field.escaped_length);
    }
    add_trimmed(fields);
  }

  // Every record, matched or read token by token, goes in with its fields trimmed.
  void add_trimmed(StockFields& fields) {
    ++page_.record_count;
    if (!keep_records_) return;
    for (std::string_view& field : fields) field = trimmed_view(field);
    page_.records.add(fields);
  }

  // The record just read token by token becomes the shape the next ones are matched against,
  // if it has one: matched itself, it must end where it was read to.
  void learn_shape(std::size_t record_end) {
    shape_.forget();
    for (const RecordKey& key : record_keys_) shape_.add_key(body_.substr(key.begin, key.end - key.begin), key.column);
    shape_.finish();
    StockFields fields;
    if (shape_.match(body_, record_begin_, fields) != record_end) shape_.forget();
  }

  void keep_top(Kind kind, std::string_view text, std::uint32_t size = 0) {
    if (top_ == Top::Other || top_ == Top::Records) return;
    TopValue& value = tops_[static_cast<std::size_t>(top_)];
    value.kind = kind;
    value.text.assign(text);
    value.size = size;
  }

  int open(std::size_t at, bool is_object) {
    const int level = depth_++;
    if (level == 0) {
      root_is_object_ = is_object;
    } else if (level == 1) {
      top_begin_ = at;
      in_records_ = top_ == Top::Records && !is_object;
    } else if (level == 2 && in_records_ && is_object) {
      in_record_ = true;
      record_begin_ = at;
      position_ = 0;
      fields_.fill({});
      escaped_.clear();
      record_keys_.clear();
    } else if (level == 3 && in_record_) {
      field_begin_ = at;
    }
    return level;
  }

  void close(int level, bool is_object, std::uint32_t size, std::size_t end) {
    depth_ = level;
    if (level == 1) {
      if (in_records_) {
        in_records_ = false;
      } else if (top_ == Top::Summary || top_ == Top::Msg || top_ == Top::Message) {
        keep_top(is_object ? Kind::Object : Kind::Array, body_.substr(top_begin_, end - top_begin_), size);
      } else {
        keep_top(is_object ? Kind::Object : Kind::Array, {}, size);
      }
    } else if (level == 2 && in_record_) {
      in_record_ = false;
      add_record();
      learn_shape(end);
    } else if (level == 3 && in_record_ && column_ >= 0) {
      fields_[static_cast<std::size_t>(column_)] = {body_.substr(field_begin_, end - field_begin_)};
    }
  }

  std::string_view body_;
  StockPage& page_;
  bool keep_records_;
  int depth_ = 0;  // containers open around the current value
  bool root_is_object_ = false;
  Top top_ = Top::Other;  // the top-level member being read
  std::array<TopValue, kTopCount> tops_;
  std::size_t top_begin_ = 0;
  bool in_records_ = false;  // inside the array of the top-level records
  bool in_record_ = false;   // inside one of its objects
  ColumnLookup lookup_;
  std::size_t position_ = 0;  // of the next key in the record
  int column_ = -1;           // of the member being read
  std::array<Field, kStockColumnCount> fields_;
  std::string escaped_;  // decoded strings of the current record
  std::size_t field_begin_ = 0;
  std::size_t record_begin_ = 0;
  struct RecordKey {
    std::size_t begin, end;  // quotes included
    int column;
  };
  std::vector<RecordKey> record_keys_;  // of the record being read token by token
  JsonFlatObjectShape shape_;  // values go to their columns
};

// An answer carries an error when its code is present and not zero, or success is false.
bool carries_error(const StockAnswerReader& answer) {
  const TopValue& code = answer.top(Top::Code);
  if (code.kind == Kind::Number && !is_zero_text(code.text)) return true;
  if (code.kind == Kind::String) {
    const std::string_view text = trimmed_view(code.text);
    if (!text.empty() && !is_zero_text(text)) return true;
  }
  if (code.kind == Kind::True || code.kind == Kind::False) return true;
  return answer.top(Top::Success).kind == Kind::False;
}

std::string message_of(const StockAnswerReader& answer) {
  for (const Top key : {Top::Msg, Top::Message}) {
    const TopValue& value = answer.top(key);
    if (value.kind == Kind::Missing || value.kind == Kind::Null) continue;
    if (!value.text.empty()) return value.text;
  }
  return {};
}

std::optional<long long> count_of(const TopValue& value) {
  if (value.kind != Kind::Number && value.kind != Kind::String) return std::nullopt;
  return count_in(value.text);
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

StockFields StockRecords::operator[](std::size_t record) const {
  StockFields fields;
  const std::size_t first = record * kStockColumnCount;
  std::size_t begin = first == 0 ? 0 : ends_[first - 1];
  for (std::size_t c = 0; c < kStockColumnCount; ++c) {
    const std::size_t end = ends_[first + c];
    fields[c] = std::string_view(text_.data() + begin, end - begin);
    begin = end;
  }
  return fields;
}

void StockRecords::add(const StockFields& fields) {
  // One growth check per record rather than one per field: a page adds thousands of records.
  std::size_t size = 0;
  for (const std::string_view field : fields) size += field.size();
  std::size_t end = text_.size();
  text_.resize(end + size);
  const std::size_t first = ends_.size();
  ends_.resize(first + kStockColumnCount);
  for (std::size_t c = 0; c < kStockColumnCount; ++c) {
    copy_short(text_.data() + end, fields[c].data(), fields[c].size());
    end += fields[c].size();
    ends_[first + c] = end;
  }
}

namespace {

api::BodyVerdict read_answer(std::string_view body, int page, int limit, StockPage& into, bool keep_records) {
  into.records.clear();
  into.record_count = 0;
  into.total = 0;
  into.size = limit;
  into.pages = 1;
  into.current = page;
  into.pages_given = false;
  into.total_given = false;
  into.summary = Json::object();
  StockAnswerReader reader(body, into, keep_records);
  if (!read_json_events(body, reader)) {
    into.records.clear();
    into.record_count = 0;
    return {api::BodyKind::NotJson, {}};
  }
  if (!reader.root_is_object() || carries_error(reader)) {
    // An expired session answers HTTP 200 with {"code":401,"msg":…} and no records: that is a
    // failed attempt, never a store without stock.
    into.records.clear();
    into.record_count = 0;
    return {api::BodyKind::Unrecognised, reader.root_is_object() ? message_of(reader) : std::string()};
  }
  if (const auto total = count_of(reader.top(Top::Total))) {
    into.total = *total;
    into.total_given = true;
  }
  if (const auto size = count_of(reader.top(Top::Size))) into.size = *size;
  if (const auto current = count_of(reader.top(Top::Current))) into.current = *current;
  if (const auto pages = count_of(reader.top(Top::Pages)); pages && *pages > 0) {
    into.pages = *pages;
    into.pages_given = true;
  }
  if (const TopValue& summary = reader.top(Top::Summary); summary.kind == Kind::Object && summary.size > 0) {
    into.summary = Json::parse(summary.text, nullptr, false);
  }
  return {api::BodyKind::Accepted, {}};
}

}  // namespace

api::BodyVerdict read_stock_answer(std::string_view body, int page, int limit, StockPage& into) {
  return read_answer(body, page, limit, into, true);
}

api::BodyVerdict check_stock_answer(std::string_view body, int page, int limit, StockPage& into) {
  return read_answer(body, page, limit, into, false);
}

StockAnswer read_stock_answer(std::string_view body, int page, int limit) {
  StockAnswer answer;
  api::BodyVerdict verdict = read_stock_answer(body, page, limit, answer.page);
  answer.kind = verdict.kind;
  answer.message = std::move(verdict.message);
  if (answer.kind != api::BodyKind::Accepted) answer.page = StockPage{};
  return answer;
}

void fetch_stock_page(api::ApiClient& client, const std::string& store_id, int page, int limit, int retries,
                      bool exclude_zero_stock, StockPage& into) {
  client.request_body(stock_endpoint_spec(retries), stock_page_params(store_id, page, limit, exclude_zero_stock),
                      [&](const api::HttpResponse& response) {
                        return read_stock_answer(response.body, page, limit, into);
                      });
}

void fetch_checked_stock_page(api::ApiClient& client, const std::string& store_id, int page, int limit, int retries,
                              bool exclude_zero_stock, StockPage& into, std::string& body) {
  client.request_body(stock_endpoint_spec(retries), stock_page_params(store_id, page, limit, exclude_zero_stock),
                      [&](api::HttpResponse& response) {
                        api::BodyVerdict verdict = check_stock_answer(response.body, page, limit, into);
                        if (verdict.kind == api::BodyKind::Accepted) body.swap(response.body);
                        return verdict;
                      });
}

StockPage fetch_stock_page(api::ApiClient& client, const std::string& store_id, int page, int limit, int retries,
                           bool exclude_zero_stock) {
  StockPage result;
  fetch_stock_page(client, store_id, page, limit, retries, exclude_zero_stock, result);
  return result;
}

}  // namespace tabrix::reports::stock_export
