/*
 * Turns the sales of a window into the records of two views, one per document and one per sale
 * line, and filters and totals such records. for_each_document walks the window and derives a
 * DocumentFacts for each document; both record builders take time, type, till and member data from
 * it, so the views agree on a document. The builders work in whole cents, apply the sign
 * themselves and sort newest first. The filters return positions in the record vector, and the
 * summary lines add up just the records they are given.
 */
#include "standin/sales_order_view.h"

#include <algorithm>

#include "standin/calendar.h"
#include "standin/fixed_point.h"
#include "standin/payment_flow_view.h"
#include "standin/random.h"

namespace tabrix::standin {

namespace {

// What both views say of one document.
struct DocumentFacts {
  std::uint64_t hash = 0;
  std::string time, type, posid, id, pay_info;
  bool pay_info_as_info = false;
  bool member = false;
  bool texts = false;  // figures written as numeric texts
  // Minus one for returns, one for sales and voids. The sums below are kept without it, so a
  // builder has to multiply by it before it writes a figure.
  std::int64_t sign = 1;
  std::int64_t retail = 0, sales = 0, cost = 0;
};

// The checks run in order, so a return or void keeps its own type whatever the hash. For a sale,
// hash 32 is 3 modulo 29 and gives "1", 36 is 5 modulo 31 and gives an empty type, and 44 is 7
// modulo 37 and gives "ZX".
std::string document_type(const SalesDocument& doc, std::uint64_t hash) {
  if (doc.kind == DocKind::Return) return "R";
  if (doc.kind == DocKind::Void) return "V";
  if (hash % 29 == 3) return "1";
  if (hash % 31 == 5) return "";
  if (hash % 37 == 7) return "ZX";  // a type this client has no name for
  return "S";
}

std::int64_t line_retail(const Merchant& merchant, const SaleLine& line) {
  // Cents times thousandths of a unit, divided by 1000: 1.5 units at 250 cents are 250 * 1500 /
  // 1000 = 375 cents.
  return mul_div_round(merchant.items()[static_cast<size_t>(line.item)].retail_cents, line.qty_milli, 1000);
}

DocumentFacts facts_of(const Merchant& merchant, const SalesDocument& doc, bool first_of_quirky_day) {
  DocumentFacts facts;
  // Rests on the seed and the document number alone, so both views and repeated calls make the
  // same choices for a document. Another constant than 41 would change nearly all of them.
  facts.hash = hash_parts({merchant.seed(), 41, hash_text(doc.number)});
  facts.time = local_datetime_of(doc.time_ms);
  facts.type = document_type(doc, facts.hash);
  facts.posid = facts.hash % 17 == 4 ? "" : "0" + std::to_string(1 + facts.hash % 3);
  // The remainder stays below 99999999999, so a present id has twelve digits and starts with 7.
  facts.id = first_of_quirky_day ? "" : std::to_string(700000000000ULL + facts.hash % 99999999999ULL);
  facts.member = facts.hash % 4 == 0;
  // Reads bits 8 and 9 of the hash, while member above reads the lowest two, so members and
  // non-members alike can have figures as texts.
  facts.texts = (facts.hash >> 8) % 4 == 1;
  facts.pay_info_as_info = (facts.hash >> 12) % 5 == 0;
  facts.sign = doc.kind == DocKind::Return ? -1 : 1;
  for (const auto& line : doc.lines) {
    facts.retail += line_retail(merchant, line);
    facts.sales += line.amount_cents;
    facts.cost += line.cost_cents;
  }
  for (const auto& payment : doc.payments) {
    // The result reads "name:amount,name:amount". Amounts go in as the payment holds them, without
    // facts.sign.
    if (!facts.pay_info.empty()) facts.pay_info += ",";
    facts.pay_info += std::string(service_pay_name(payment.method)) + ":" + fixed_text(payment.amount_cents, kMoneyScale);
  }
  return facts;
}

// The documents of the window, oldest first, with their facts; one day in five starts with a
// document that has no id.
template <typename F>
void for_each_document(const SalesWindow& window, F&& f) {
  const Merchant& merchant = *window.merchant;
  std::string current_date;
  bool quirky_day = false;
  window.for_each_sale([&](const SalesDocument& doc) {
    const std::string date = local_date_of(doc.time_ms);
    bool first = false;
    // A change of date marks a new day, so this needs the sales grouped by date; a date that came
    // back later would get a second first document. The choice of day depends on seed, store and
    // day number, not on how many documents the day has.
    if (date != current_date) {
      current_date = date;
      quirky_day = hash_parts({merchant.seed(), 43, static_cast<std::uint64_t>(window.store),
                               static_cast<std::uint64_t>(day_number(date))}) % 5 == 1;
      first = quirky_day;
    }
    f(doc, facts_of(merchant, doc, first));
  });
}

// An id the service left out: the key missing, null or empty.
void put_id(Json& record, const std::string& id, std::uint64_t hash) {
  // Hash 7 leaves 1 and gives null, 8 leaves 2 and gives an empty text, 9 leaves 0 and gives no
  // key at all.
  if (!id.empty()) {
    record["id"] = id;
  } else if (hash % 3 == 1) {
    record["id"] = nullptr;
  } else if (hash % 3 == 2) {
    record["id"] = "";
  }
}

Json money(std::int64_t cents, bool text) { return fixed_figure(cents, kMoneyScale, text); }

// Codes run from VIP880000 to VIP888999, so several documents can share one. As 9000 is a multiple
// of 500 and of 3, documents with the same code also get the same custName and custGradeName.
std::string member_code(std::uint64_t hash) { return "VIP" + std::to_string(880000 + hash % 9000); }

// A missing key or a value that is not a text counts as no match and does not throw.
bool text_is(const Json& record, const char* key, const std::string& wanted) {
  const auto it = record.find(key);
  return it != record.end() && it->is_string() && it->get<std::string>() == wanted;
}

// The word "null" sent as a filter value counts as no filter, just like an empty one.
bool no_filter(const std::string& value) { return value.empty() || value == "null"; }

std::int64_t sum_of(const std::vector<Json>& records, const char* key) {
  std::int64_t sum = 0;
  for (const auto& record : records) {
    const auto it = record.find(key);
    if (it == record.end() || it->is_null()) continue;
    // The view writes every figure of a page itself: a number or a numeric text.
    const std::string text = it->is_string() ? it->get<std::string>() : it->dump();
    // The digits are read into whole numbers, so no binary rounding enters the total. For "-12.5"
    // whole is 12 and fraction 5 after one digit; the padding below makes it 50, and the record
    // adds -(12 * 100 + 50) = -1250 cents.
    std::int64_t whole = 0, fraction = 0;
    int digits = 0;
    bool negative = false, point = false, digit_seen = false;
    for (char c : text) {
      if (c == '-') negative = true;
      else if (c == '.') point = true;
      else if (c >= '0' && c <= '9') {
        digit_seen = true;
        if (!point) whole = whole * 10 + (c - '0');
        else if (digits < kMoneyScale) fraction = fraction * 10 + (c - '0'), ++digits;
      }
    }
    // A text without digits, such as "N/A" or an empty one, adds nothing.
    if (!digit_seen) continue;
    for (; digits < kMoneyScale; ++digits) fraction *= 10;
    // The factor 100 goes with a kMoneyScale of 2; the two have to change together.
    sum += (negative ? -1 : 1) * (whole * 100 + fraction);
  }
  return sum;
}

void newest_first(std::vector<Json>& records) {
  // Times are compared as texts, which is time order only while local_datetime_of writes fixed
  // widths with the largest unit first. The stable sort keeps records with equal times in the
  // order they were built, so the lines of a document stay in line order.
  std::stable_sort(records.begin(), records.end(), [](const Json& a, const Json& b) {
    return a.value("salesTime", std::string()) > b.value("salesTime", std::string());
  });
}

}  // namespace

std::vector<Json> sales_document_records(const SalesWindow& window, const OrderViewOptions& options) {
  const Merchant& merchant = *window.merchant;
  const Store& store = merchant.stores()[static_cast<size_t>(window.store)];
  std::vector<Json> records;
  int seq = 0;
  for_each_document(window, [&](const SalesDocument& doc, const DocumentFacts& f) {
    const std::int64_t sales = f.sign * f.sales, cost = f.sign * f.cost, retail = f.sign * f.retail;
    // The change below is given only for a sale with at least one cash payment.
    const bool cash = std::any_of(doc.payments.begin(), doc.payments.end(),
                                  [](const Payment& p) { return p.method == "现金"; });
    // Fills the sum up to the next multiple of 1000 cents: 3750 gives 1000 - 750 = 250. The outer
    // remainder turns the 1000 of an exact 4000 into 0.
    const std::int64_t change = cash && doc.kind == DocKind::Sale ? (1000 - f.sales % 1000) % 1000 : 0;
    // Takes 13 percent out of a sum that includes it: 11300 cents become 10000. taxAmt is the
    // difference to the full sum, so the two parts add up to salesAmt whatever the rounding.
    const std::int64_t untaxed_sales = mul_div_round(sales, 100, 113);
    const bool takeaway = doc.channel == "外卖";

    Json r = Json::object();
    // Numbered before the sort, so the numbers follow the walk through the window and not the
    // final order of the records.
    r["seqCmp"] = ++seq;
    r["detail"] = "";
    r["storeName"] = store.name;
    r["salesNo"] = doc.number;
    r["salesType"] = f.type;
    r["handoverCode"] = "H" + local_date_of(doc.time_ms) + "-" + (f.posid.empty() ? "00" : f.posid);
    if (!f.posid.empty() || f.hash % 2 == 0) r["posid"] = f.posid;  // no till: the key left out or empty
    r["cashierName"] = doc.cashier;
    // Derived from the name alone, so a cashier has the same code in both views, between C100 and
    // C999.
    r["cashierCode"] = "C" + std::to_string(100 + hash_text(doc.cashier) % 900);
    r["salesTime"] = f.time;
    r["retailAmt"] = money(retail, f.texts);
    r["salesAmt"] = money(sales, f.texts);
    r["costAmt"] = money(cost, f.texts);
    r["changeAmt"] = money(change, f.texts);
    // When present, this is the last digit of the sum in cents: 1237 gives 7.
    r["roundAmt"] = f.hash % 11 == 0 ? money(f.sign * (f.sales % 10), f.texts) : Json(0);
    (f.pay_info_as_info ? r["info"] : r["payInfo"]) = f.pay_info;
    r["singleTTLDiscAmt"] = money(retail - sales, f.texts);
    r["fullOrderTTLDiscAmt"] = 0;
    r["discountAmt"] = nullptr;
    r["vipdiscAmt"] = f.member ? money(f.sign * (f.sales / 100), f.texts) : Json(0);
    r["fullMarkdownAmt"] = 0;
    r["ttldiscAmt"] = money(retail - sales, f.texts);
    r["deliverFee"] = takeaway ? money(500, f.texts) : Json(nullptr);
    r["boxFee"] = takeaway ? money(100, f.texts) : Json(nullptr);
    r["serviceFee"] = 0;
    r["gainAmt"] = money(sales - cost, f.texts);
    // Zero sales would be the divisor here, so such a document gets an empty text.
    r["profitRate"] = sales == 0 ? std::string() : fixed_text(ratio_scaled(sales - cost, sales, 4) / 100, 2) + "%";
    r["custCode"] = f.member ? member_code(f.hash) : "";
    r["custName"] = f.member ? "会员" + std::to_string(f.hash % 500) : "";
    r["custGradeName"] = f.member ? (f.hash % 3 == 0 ? "金卡" : "普通会员") : "";
    r["custPhone"] = f.member ? "138" + std::to_string(10000000 + f.hash % 89999999) : "";
    r["custBalance"] = f.member ? money(static_cast<std::int64_t>(f.hash % 100000), f.texts) : Json(0);
    r["ttlpointValue"] = f.member ? Json(static_cast<std::int64_t>(f.hash % 3000)) : Json(0);
    r["returnSalesNo"] = "";
    r["voidSalesNo"] = doc.kind == DocKind::Void ? doc.number : "";
    r["status"] = doc.kind == DocKind::Void ? "已取消" : "已完成";
    r["postype"] = "POS";
    r["salesmanName1"] = f.hash % 6 == 0 ? "导购王芳" : "";
    r["salesmanCode1"] = f.hash % 6 == 0 ? "G01" : "";
    r["serialNum"] = std::to_string(seq);
    r["orderChannel"] = doc.channel;
    r["remark"] = nullptr;
    r["uploadDataTime"] = local_datetime_of(doc.time_ms + 5000);
    r["mealNo"] = "";
    r["unTaxCostAmt"] = money(mul_div_round(cost, 100, 113), f.texts);
    r["unTaxSalesAmt"] = money(untaxed_sales, f.texts);
    r["taxAmt"] = money(sales - untaxed_sales, f.texts);
    r["storeId"] = store.id;
    put_id(r, f.id, f.hash);
    r["salesDate"] = local_date_of(doc.time_ms);
    r["storeSysCode"] = store.sys_code;
    // Overwrites one figure after the rest were computed, so gainAmt and taxAmt of this record
    // still come from the real sum. It hits the first document walked, which the sort then moves
    // towards the end.
    if (options.bad_amount && seq == 1) r["salesAmt"] = "N/A";
    records.push_back(std::move(r));
  });
  newest_first(records);
  return records;
}

std::vector<Json> sales_line_records(const SalesWindow& window, const OrderViewOptions& options) {
  const Merchant& merchant = *window.merchant;
  const Store& store = merchant.stores()[static_cast<size_t>(window.store)];
  std::vector<Json> records;
  bool first_document = true;
  for_each_document(window, [&](const SalesDocument& doc, const DocumentFacts& f) {
    // Shared by all lines of a document and present even when the id is left out. It is not the id
    // of the document view; salesNo is the field that joins the two views.
    const std::string sales_id = std::to_string(f.hash % 100000000000ULL);
    for (size_t k = 0; k < doc.lines.size(); ++k) {
      const SaleLine& line = doc.lines[k];
      const Item& item = merchant.items()[static_cast<size_t>(line.item)];
      const Category& category = merchant.categories()[static_cast<size_t>(item.category)];
      // Mixing in the line index lets lines of one document differ in how figures are written, in
      // the category code and in the form of a missing id.
      const auto line_hash = hash_parts({f.hash, k});
      const bool texts = line_hash % 4 == 0;
      const std::int64_t retail = line_retail(merchant, line);
      const std::int64_t qty = f.sign * line.qty_milli;

      Json r = Json::object();
      r["storeName"] = store.name;
      r["salesNo"] = doc.number;
      r["salesTime"] = f.time;
      r["salesType"] = f.type;
      r["payInfo"] = f.pay_info;
      r["itemName"] = item.name;
      r["itemCode"] = item.code;
      r["selfNum"] = item.self_num;
      r["specificateion"] = item.spec;
      r["batchStockNo"] = "";
      r["cateName"] = category.name;
      // A few categories were renumbered: part of their lines still carry the old code.
      r["cateCode"] = item.category % 5 == 0 && line_hash % 2 == 1 ? "L" + category.code : category.code;
      r["custGradeName"] = f.member ? (f.hash % 3 == 0 ? "金卡" : "普通会员") : "";
      r["brandName"] = item.brand_name;
      r["vendorName"] = item.vendor_name;
      r["unitName"] = item.unit;
      // An item without a retail price gets null here, not zero.
      r["retailPrice"] = item.retail_cents == 0 ? Json(nullptr) : money(item.retail_cents, texts);
      r["vipprice"] = f.member ? money(mul_div_round(item.retail_cents, 95, 100), texts) : Json(nullptr);
      // The price per unit is worked back from the amount paid: 375 cents for 1500 thousandths
      // give 375 * 1000 / 1500 = 250. A zero quantity would divide by zero and gives 0.
      r["salesPrice"] = money(line.qty_milli == 0 ? 0 : mul_div_round(line.amount_cents, 1000, line.qty_milli), texts);
      r["singleDiscByName"] = "";
      r["salesQty"] = fixed_figure(qty, kQtyScale, texts);
      r["costPrice"] = money(item.purchase_cents, texts);
      r["sumCostPrice"] = money(f.sign * line.cost_cents, texts);
      r["salesAmt"] = money(f.sign * line.amount_cents, texts);
      r["gain"] = money(f.sign * (line.amount_cents - line.cost_cents), texts);
      r["roundAmt"] = 0;
      // Both retail and amount_cents are still unsigned here, so the sign goes on their
      // difference: a returned line of 1000 retail and 800 paid gives -200.
      r["singleTTLDiscAmt"] = money(f.sign * (retail - line.amount_cents), texts);
      r["fullOrderTTLDiscAmt"] = 0;
      r["allDefine"] = line.gift ? "赠品" : "";
      r["vipdiscAmt"] = 0;
      r["discountAmt"] = nullptr;
      r["fullMarkdownAmt"] = 0;
      r["ttldiscAmt"] = money(f.sign * (retail - line.amount_cents), texts);
      r["cashierCode"] = "C" + std::to_string(100 + hash_text(doc.cashier) % 900);
      r["cashierName"] = doc.cashier;
      r["salespersonName"] = f.hash % 6 == 0 ? "导购王芳" : "";
      r["salespersonCode"] = f.hash % 6 == 0 ? "G01" : "";
      r["custCode"] = f.member ? member_code(f.hash) : "";
      r["custName"] = f.member ? "会员" + std::to_string(f.hash % 500) : "";
      r["custPhone"] = f.member ? "138" + std::to_string(10000000 + f.hash % 89999999) : "";
      r["isStock"] = is_stock_item(item) ? 1 : 0;
      r["isFree"] = line.gift ? "1" : "0";
      r["orderChannel"] = doc.channel;
      r["posId"] = f.posid;
      r["define2"] = "";
      r["define3"] = nullptr;
      r["externCode"] = "";
      // The second line of document 7123 would get "7123-2". Without a document id no suffix is
      // added, so put_id sees an empty text and leaves the id out; line_hash decides the form for
      // each line separately.
      put_id(r, f.id.empty() ? "" : f.id + "-" + std::to_string(k + 1), line_hash);
      r["salesId"] = sales_id;
      r["storeId"] = store.id;
      r["shardingDB"] = static_cast<int>(f.hash % 4);
      if (options.bad_amount && first_document && k == 0) r["salesAmt"] = "N/A";
      records.push_back(std::move(r));
    }
    // Cleared after the first document even if it had no lines; in that case no record carries the
    // "N/A".
    first_document = false;
  });
  newest_first(records);
  return records;
}

// Returns ascending positions, so the kept records stay in the order of the input and nothing is
// copied. A record has to pass every filter that is set.
std::vector<std::size_t> filter_document_records(const std::vector<Json>& records, const DocumentFilters& filters) {
  std::vector<std::size_t> kept;
  for (std::size_t n = 0; n < records.size(); ++n) {
    const Json& record = records[n];
    if (!no_filter(filters.sales_no) && !text_is(record, "salesNo", filters.sales_no)) continue;
    if (!no_filter(filters.cust_no) && !text_is(record, "custCode", filters.cust_no)) continue;
    // The payment text stands under payInfo or info, depending on the document. A part of it is
    // enough, so a document paid in two ways is found by either name.
    if (!filters.pay_name.empty()) {
      const std::string text = record.contains("payInfo") ? record.value("payInfo", std::string())
                                                          : record.value("info", std::string());
      if (text.find(filters.pay_name) == std::string::npos) continue;
    }
    kept.push_back(n);
  }
  return kept;
}

std::vector<std::size_t> filter_line_records(const std::vector<Json>& records, const LineFilters& filters) {
  std::vector<std::size_t> kept;
  for (std::size_t n = 0; n < records.size(); ++n) {
    const Json& record = records[n];
    if (!no_filter(filters.sales_no) && !text_is(record, "salesNo", filters.sales_no)) continue;
    if (!no_filter(filters.item_code) && !text_is(record, "itemCode", filters.item_code)) continue;
    if (!no_filter(filters.vendor_name) && !text_is(record, "vendorName", filters.vendor_name)) continue;
    // An exact comparison: a line that carries the old code with the leading "L" is found by that
    // code and not by the current one.
    if (!no_filter(filters.cate_code) && !text_is(record, "cateCode", filters.cate_code)) continue;
    kept.push_back(n);
  }
  return kept;
}

Json document_page_summary_line(const std::vector<Json>& page_records) {
  Json line = Json::object();
  line["posid"] = "合计:";
  // sum_of returns cents, and the totals are written from them as numbers even where the page has
  // numeric texts. The sums cover the page passed in, not the whole answer.
  for (const char* key : {"retailAmt", "salesAmt", "costAmt", "gainAmt"}) {
    line[key] = fixed_number(sum_of(page_records, key), kMoneyScale);
  }
  line["id"] = nullptr;
  return line;
}

Json line_page_summary_line(const std::vector<Json>& page_records) {
  Json line = Json::object();
  // The label stands under salesNo here, while the document view puts it under posid; a reader has
  // to tell this line from real records by that key.
  line["salesNo"] = "合计:";
  for (const char* key : {"salesAmt", "sumCostPrice", "gain"}) {
    line[key] = fixed_number(sum_of(page_records, key), kMoneyScale);
  }
  line["id"] = nullptr;
  return line;
}

}  // namespace tabrix::standin
