/*
 * Turns a stock snapshot into JSON text, written by hand. stock_lines picks the items and their
 * quantities; stock_page_text then wraps one slice of those lines in a paging envelope, while
 * stock_records_text writes them all as a bare array. Both use append_record for an item and
 * append_total_record for the sums. Quantities and amounts stay scaled integers until append_ratio
 * writes their digits, so no binary floating point rounds them. An item's variations depend on its
 * index alone, so it is written the same way in both outputs.
 */
#include "standin/stock_view.h"

#include <algorithm>
#include <cstdio>

#include "standin/fixed_point.h"
#include "standin/random.h"

namespace tabrix::standin {

namespace {

using Wide = __int128;

// Escapes quotes, backslashes and control bytes, which JSON forbids inside a string. Other bytes
// pass unchanged, so UTF-8 text stays UTF-8. The cast to unsigned keeps bytes from 0x80 up,
// negative where char is signed, from counting as control bytes.
void append_json_string(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

// Takes a non-negative value; std::to_string has no overload for 128 bits. Digits come lowest
// first and are emitted backwards, and the do loop gives 0 its one digit. A Wide needs at most 39
// digits, so the buffer holds any value.
void append_digits(std::string& out, Wide value) {
  char digits[48];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value > 0);
  while (n > 0) out += digits[--n];
}

// numerator / denominator in decimal, cut after `places` digits, trailing zeros dropped; a whole
// number gets ".0" when the service writes it as a double.
void append_ratio(std::string& out, Wide numerator, Wide denominator, int places, bool whole_as_double) {
  // The sign goes out first because integer division drops it for small values: -5 over 1000 has
  // the quotient 0, yet must read -0.005.
  if (numerator < 0) {
    out += '-';
    numerator = -numerator;
  }
  append_digits(out, numerator / denominator);
  Wide rest = numerator % denominator;
  std::string fraction;
  // Long division, one digit per round, ending early once nothing remains. 12500 over 1000 writes
  // 12, leaves 500, yields the digit 5 and stops: 12.5. 12000 over 1000 leaves no fraction and
  // becomes 12, or 12.0 with whole_as_double.
  for (int i = 0; i < places && rest != 0; ++i) {
    rest *= 10;
    fraction += static_cast<char>('0' + static_cast<int>(rest / denominator));
    rest %= denominator;
  }
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) {
    out += '.';
    out += fraction;
  } else if (whole_as_double) {
    out += ".0";
  }
}

Wide wide_power_of_ten(int n) {
  Wide value = 1;
  while (n-- > 0) value *= 10;
  return value;
}

// The denominator is ten to the power `scale` and as many places are allowed, so the value is
// written exactly and nothing is cut.
void append_scaled(std::string& out, Wide value, int scale, bool whole_as_double) {
  append_ratio(out, value, wide_power_of_ten(scale), scale, whole_as_double);
}

// How the service happens to write an item's record; fixed per item so answers stay stable.
struct ItemQuirks {
  bool code_as_number;   // the barcode as a JSON number
  bool huge_self_num;    // an item number beyond what a double holds, as a number
  bool whole_as_double;  // whole quantities and prices written as "12.0"
  bool average_cost;     // cost at a moving average, with many decimal places
  bool no_brand;         // brandName null
  bool no_consignment;   // reQty and reCostAmt null
  bool dated;            // a production date
  bool boxed;            // a specification holding a comma and quotes
};

// The values follow the field order of ItemQuirks, so reordering its fields means reordering them
// here. The differing moduli let variations meet: item 3 gets only code_as_number, item 7 both
// whole_as_double and average_cost.
ItemQuirks quirks_of(int item) {
  return {item % 11 == 3, item % 97 == 5, item % 5 == 2, item % 13 == 7,
          item % 23 == 0, item % 4 == 1,  item % 9 == 0, item % 101 == 0};
}

// A leading zero disqualifies the text, since JSON numbers may not start with one; such a code
// would be invalid as a number and has to stay a string.
bool all_digits(const std::string& text) {
  return !text.empty() && text.front() != '0' &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Writes one JSON object into a string it does not own. The closing brace comes from the
// destructor, so the object is complete only when the writer goes out of scope; nothing else may
// be appended to the string before that.
class RecordWriter {
 public:
  explicit RecordWriter(std::string& out) : out_(out) { out_ += '{'; }
  ~RecordWriter() { out_ += '}'; }
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  // Returns the output so the caller can append the value straight after the colon; exactly one
  // value must follow each call. The name is copied without escaping, so it must hold no quote or
  // backslash.
  std::string& key(const char* name) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += '"';
    out_ += name;
    out_ += "\":";
    return out_;
  }
  void text(const char* name, const std::string& value) { append_json_string(key(name), value); }
  void text_or_null(const char* name, const std::string& value) {
    if (value.empty()) null(name);
    else text(name, value);
  }
  void null(const char* name) { key(name) += "null"; }
  // The text goes out unquoted, so it must already be a valid JSON number.
  void raw(const char* name, const std::string& number) { key(name) += number; }
  void scaled(const char* name, Wide value, int scale, bool whole_as_double) {
    append_scaled(key(name), value, scale, whole_as_double);
  }

 private:
  std::string& out_;
  bool first_ = true;
};

void append_record(std::string& out, const Merchant& merchant, int store, const StockLine& line, long long sort_no) {
  const Item& item = merchant.items()[static_cast<size_t>(line.item)];
  const Store& shop = merchant.stores()[static_cast<size_t>(store)];
  const ItemQuirks quirks = quirks_of(line.item);
  const bool doubles = quirks.whole_as_double;
  RecordWriter record(out);
  record.raw("sortNo", std::to_string(sort_no));
  record.null("operation");
  record.text("storeName", shop.name);
  if (quirks.code_as_number && all_digits(item.code)) record.raw("itemCode", item.code);
  else record.text("itemCode", item.code);
  if (quirks.huge_self_num) record.raw("selfNum", "98765432109876" + std::to_string(100000000 + line.item));
  else record.text("selfNum", item.self_num);
  record.text("itemName", item.name);
  record.text("specification", quirks.boxed ? item.spec + ",\"礼盒\"" : item.spec);
  record.text("unitName", item.unit);
  record.text("cateName", merchant.categories()[static_cast<size_t>(item.category)].name);
  if (quirks.no_brand) record.null("brandName");
  else record.text("brandName", item.brand_name);
  record.text("vendorName", item.vendor_name);
  record.scaled("initStock", line.counted_milli, kQtyScale, doubles);
  record.scaled("qty", line.qty_milli, kQtyScale, doubles);
  // Quantity (thousandths) times a price (cents): hundred-thousandths of a yuan.
  const Wide cost = static_cast<Wide>(line.qty_milli) * item.purchase_cents;
  // The average cost is 299/300 of the purchase cost, which seldom ends in decimal: a cost of
  // 100000 (1 yuan) gives 0.99 followed by eighteen sixes. This branch ignores whole_as_double.
  if (quirks.average_cost) append_ratio(record.key("costAmt"), cost * 299, Wide{300} * 100000, 20, false);
  else record.scaled("costAmt", cost, 5, doubles);
  record.raw("gitQty", "0");
  record.raw("gitCostAmt", "0.0");
  if (quirks.no_consignment) {
    record.null("reQty");
    record.null("reCostAmt");
  } else {
    record.raw("reQty", "0");
    record.raw("reCostAmt", "0");
  }
  record.scaled("purchasePrice", item.purchase_cents, kMoneyScale, doubles);
  // Uses the plain purchase cost even for average_cost items, so there it differs from costAmt.
  // With a quantity of 1500 and a price of 250 cents, cost is 375000 and is written as 3.75.
  record.scaled("purchaseSumPrice", cost, 5, doubles);
  record.scaled("wholePrice1", mul_div_round(item.retail_cents, 90, 100), kMoneyScale, doubles);
  record.scaled("vipPrice1", mul_div_round(item.retail_cents, 95, 100), kMoneyScale, doubles);
  record.scaled("deliverPrice", mul_div_round(item.purchase_cents, 105, 100), kMoneyScale, doubles);
  record.scaled("retailPrice", item.retail_cents, kMoneyScale, doubles);
  record.scaled("retailSumPrice", static_cast<Wide>(line.qty_milli) * item.retail_cents, 5, doubles);
  if (quirks.dated) {
    char date[16];
    // The day stays within 1 to 28, so it exists in every month: item 36 gives 2024-01-09.
    std::snprintf(date, sizeof date, "2024-%02d-%02d", line.item % 12 + 1, line.item % 28 + 1);
    record.text("productionDate", date);
  } else {
    record.null("productionDate");
  }
  record.text_or_null("itemId", item.id);
  record.text("storeId", shop.id);
  record.null("imagePath");
}

// The service's summary record: blanks around its label, sums of the quantity and amount columns.
void append_total_record(std::string& out, const Merchant& merchant, const std::vector<StockLine>& lines) {
  // Sums run over the whole list passed in, not over one page, and in 128 bits, as each product is
  // already widened before it is added. Cost is summed at the purchase price, without the 299/300
  // of average_cost items.
  Wide counted = 0, qty = 0, cost = 0, retail = 0;
  for (const auto& line : lines) {
    const Item& item = merchant.items()[static_cast<size_t>(line.item)];
    counted += line.counted_milli;
    qty += line.qty_milli;
    cost += static_cast<Wide>(line.qty_milli) * item.purchase_cents;
    retail += static_cast<Wide>(line.qty_milli) * item.retail_cents;
  }
  RecordWriter record(out);
  for (const char* name : {"sortNo", "operation", "storeName"}) record.null(name);
  record.text("itemCode", " 合计 ");
  for (const char* name : {"selfNum", "itemName", "specification", "unitName", "cateName", "brandName", "vendorName"})
    record.null(name);
  record.scaled("initStock", counted, kQtyScale, false);
  record.scaled("qty", qty, kQtyScale, false);
  record.scaled("costAmt", cost, 5, false);
  for (const char* name : {"gitQty", "gitCostAmt", "reQty", "reCostAmt", "purchasePrice"}) record.null(name);
  record.scaled("purchaseSumPrice", cost, 5, false);
  for (const char* name : {"wholePrice1", "vipPrice1", "deliverPrice", "retailPrice"}) record.null(name);
  record.scaled("retailSumPrice", retail, 5, false);
  for (const char* name : {"productionDate", "itemId", "storeId", "imagePath"}) record.null(name);
}

}  // namespace

std::vector<StockLine> stock_lines(LedgerStore& ledger, int store, std::int64_t instant_ms, bool with_zero) {
  const Merchant& merchant = ledger.merchant();
  const StockSnapshot stock = ledger.stock_at(store, instant_ms);
  std::vector<StockLine> lines;
  lines.reserve(merchant.items().size());
  // The snapshot's quantities are read with the catalogue index, so i must stay the position in
  // items() even when items are skipped.
  for (size_t i = 0; i < merchant.items().size(); ++i) {
    if (!is_stock_item(merchant.items()[i])) continue;
    // Only an exact zero is dropped; a negative quantity is still listed.
    if (!with_zero && stock.qty_milli[i] == 0) continue;
    lines.push_back({static_cast<int>(i), stock.counted_milli[i], stock.qty_milli[i]});
  }
  return lines;
}

std::string stock_page_text(const Merchant& merchant, int store, const std::vector<StockLine>& lines, int page,
                            int limit, PagingStyle style) {
  // Pages count from 1. Raising both values to at least 1 also keeps the division by limit below
  // defined.
  page = std::max(page, 1);
  limit = std::max(limit, 1);
  const auto total = static_cast<long long>(lines.size());
  // Rounds up: 25 lines at a limit of 10 make 34 / 10 = 3 pages. Page 3 then covers indexes 20 to
  // 24, numbered 21 to 25.
  const long long pages = (total + limit - 1) / limit;
  const long long first = static_cast<long long>(page - 1) * limit;
  const long long last = std::min<long long>(first + limit, total);

  std::string out;
  // Past the last page, last is smaller than first; without the max the negative difference would
  // turn into a huge size_t.
  out.reserve(static_cast<size_t>(std::max<long long>(last - first, 0)) * 900 + 256);
  out += R"({"code":0,"msg":"success","success":true,"records":[)";
  for (long long n = first; n < last; ++n) {
    if (n > first) out += ',';
    append_record(out, merchant, store, lines[static_cast<size_t>(n)], n + 1);
  }
  // An empty list has 0 pages, which no page equals, so it gets no sum record, nor does a page
  // past the end. The last page holds at least one record, so the comma always has something
  // before it.
  if (total > 0 && page == pages) {
    out += ',';
    append_total_record(out, merchant, lines);
  }
  out += ']';
  if (style != PagingStyle::Neither) out += ",\"total\":" + std::to_string(total);
  out += ",\"size\":" + std::to_string(limit) + ",\"current\":" + std::to_string(page);
  if (style == PagingStyle::PagesAndTotal) out += ",\"pages\":" + std::to_string(pages);
  out += '}';
  return out;
}

std::string stock_records_text(const Merchant& merchant, int store, const std::vector<StockLine>& lines) {
  std::string out = "[";
  for (size_t n = 0; n < lines.size(); ++n) {
    if (n > 0) out += ',';
    append_record(out, merchant, store, lines[n], static_cast<long long>(n) + 1);
  }
  // An empty list yields just [], without a sum record.
  if (!lines.empty()) {
    out += ',';
    append_total_record(out, merchant, lines);
  }
  out += ']';
  return out;
}

}  // namespace tabrix::standin
