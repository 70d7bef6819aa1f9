/*
 * Turns the sales of a window into payment lines, one JSON record per payment of a document, and
 * then filters and sums such records. The lines are built in one walk over the documents with
 * counters that restart when the date changes, so the documents of a day must come together.
 * Irregularities are drawn from hashes of the seed, store, day and document number, which makes
 * them repeatable. Filtering yields positions in the record list, and payment_summary() needs them
 * together with that same list.
 */
#include "standin/payment_flow_view.h"

#include <algorithm>

#include "standin/calendar.h"
#include "standin/fixed_point.h"
#include "standin/random.h"

namespace tabrix::standin {

namespace {

struct Method {
  const char* ledger_name;
  const char* pay_name;  // as the service names it
  const char* channel;   // define1
  int fee_per_ten_thousand;
};
// Cash must stay third, because method_of() falls back on index 2.
const Method kMethods[] = {
    {"微信支付", "微信支付", "微信", 60},  {"支付宝", "支付宝", "支付宝", 60}, {"现金", "现金", "现金", 0},
    {"银行卡", "银联_刷卡", "银联", 38},   {"会员储值", "会员储值%卡", "储值卡", 0},
};
// An unknown name counts as cash, so the caller gets a usable entry with no fee and no transaction
// number.
const Method& method_of(const std::string& ledger_name) {
  for (const auto& method : kMethods)
    if (ledger_name == method.ledger_name) return method;
  return kMethods[2];
}

struct DayQuirks {
  int ids_missing = 0;  // lines of the day without an id: 0, 1 or 2
  bool deposit_line = false;
  bool renamed_sales = false;
};
DayQuirks quirks_of(const Merchant& merchant, int store, const std::string& date) {
  // Depends on store and day but not on the window, so a day shows the same quirks whether it is
  // asked for alone or within a range.
  const auto h = hash_parts({merchant.seed(), 21, static_cast<std::uint64_t>(store),
                             static_cast<std::uint64_t>(day_number(date))});
  DayQuirks quirks;
  // Two days in seven are affected on average: a remainder of 0 leaves two lines without an id, 1
  // leaves one. For example h = 14 gives 2 and h = 8 gives 1. The shifts below use other bits, so
  // the quirks do not go hand in hand.
  quirks.ids_missing = h % 7 == 0 ? 2 : h % 7 == 1 ? 1 : 0;
  quirks.deposit_line = (h >> 8) % 5 == 2;
  quirks.renamed_sales = (h >> 16) % 4 == 1;
  return quirks;
}

// A missing, null or numeric field counts as no match instead of raising an error.
bool has_text(const Json& record, const char* key, const std::string& wanted) {
  const auto it = record.find(key);
  return it != record.end() && it->is_string() && it->get<std::string>() == wanted;
}

}  // namespace

const char* service_pay_name(const std::string& ledger_method) { return method_of(ledger_method).pay_name; }

std::vector<Json> payment_flow_records(const SalesWindow& window, const PaymentViewOptions& options) {
  const Merchant& merchant = *window.merchant;
  const Store& store = merchant.stores()[static_cast<size_t>(window.store)];
  std::vector<Json> records;
  std::string current_date;
  DayQuirks quirks;
  int day_line = 0, sales_of_day = 0;
  window.for_each_sale([&](const SalesDocument& doc) {
    const std::string date = local_date_of(doc.time_ms);
    // The first document differs from the empty start value, so the quirks are set before any line
    // is written. This must come before the early return below, or a day that opens with a void
    // document would miss its reset until later.
    if (date != current_date) {
      current_date = date;
      quirks = quirks_of(merchant, window.store, date);
      day_line = 0;
      sales_of_day = 0;
      // Does not advance day_line, so the first real payment is still number 1. A day without any
      // document gets no deposit line, as nothing triggers it.
      if (quirks.deposit_line) {
        // A member's deposit booked without a time: the service lists it, it is no payment of a sale.
        records.push_back(Json{{"seqCmp", nullptr}, {"storeName", store.name}, {"posid", "01"}, {"salesNo", ""},
                               {"salesTypeName", "充值"}, {"createdTime", ""}, {"payDate", date},
                               {"payAmt", 100}, {"payActAmt", 100}, {"processingFee", nullptr},
                               {"payName", "现金"}, {"id", "D" + std::to_string(day_number(date)) + store.id},
                               {"storeId", store.id}, {"salesType", "9"}});
      }
    }
    if (doc.kind == DocKind::Void || doc.payments.empty()) return;
    const bool sale = doc.kind == DocKind::Sale;
    if (sale) ++sales_of_day;
    // Shared by all lines of a document, which gives them the same till and salesId. Adding k
    // below makes the line's own values differ.
    const auto doc_hash = hash_parts({merchant.seed(), 23, hash_text(doc.number)});
    const std::string created = local_datetime_of(doc.time_ms);
    for (size_t k = 0; k < doc.payments.size(); ++k) {
      const Payment& payment = doc.payments[k];
      const Method& method = method_of(payment.method);
      const auto line_hash = hash_parts({doc_hash, k});
      const bool texts = line_hash % 4 == 0;
      // Whole cents, with the fraction dropped: 12345 cents at 60 give 74. Small amounts come to
      // 0, for example 166 cents, and are then listed with a null fee, just like methods without
      // one.
      const std::int64_t fee = payment.amount_cents * method.fee_per_ten_thousand / 10000;
      ++day_line;

      Json r = Json::object();
      r["seqCmp"] = day_line;
      r["storeName"] = store.name;
      r["posid"] = "0" + std::to_string(1 + doc_hash % 3);
      r["salesNo"] = doc.number;
      // On a renamed day every second sale with payments gets the longer name. Returns do not move
      // the count.
      r["salesTypeName"] = sale ? (quirks.renamed_sales && sales_of_day % 2 == 0 ? "销售单" : "销售") : "退货";
      r["createdTime"] = created;
      // Each further payment is one second later, while createdTime stays the same for the whole
      // document and keeps its lines together in the sort.
      r["payDate"] = local_datetime_of(doc.time_ms + static_cast<std::int64_t>(k) * 1000);
      r["payAmt"] = fixed_figure(payment.amount_cents, kMoneyScale, texts);
      r["payActAmt"] = fixed_figure(payment.amount_cents, kMoneyScale, texts);
      r["processingFee"] = fee == 0 ? Json(nullptr) : fixed_figure(fee, kMoneyScale, texts);
      r["payName"] = method.pay_name;
      r["define1"] = method.channel;
      r["changeFlag"] = std::string(method.ledger_name) == "现金" ? 1 : 0;
      r["allowPoint"] = std::string(method.ledger_name) == "会员储值" ? 0 : 1;
      r["payTransId"] = method.fee_per_ten_thousand > 0 ? "T" + std::to_string(line_hash % 1000000000000ULL) : "";
      r["cashierName"] = doc.cashier;
      r["remark"] = nullptr;
      r["define2"] = "";
      const std::string id = std::to_string(900000000000ULL + hash_parts({line_hash, 1}) % 99999999999ULL);
      // Hits the first lines of the day. A remainder of 0 sets nothing, which is the case of the
      // missing key.
      if (day_line <= quirks.ids_missing) {
        // Lines without an id: the key missing, null or empty.
        if (line_hash % 3 == 1) r["id"] = nullptr;
        else if (line_hash % 3 == 2) r["id"] = "";
      } else {
        r["id"] = id;
      }
      r["storeId"] = store.id;
      r["salesId"] = std::to_string(doc_hash % 100000000000ULL);
      r["salesType"] = sale ? "1" : "2";
      // Spoils one field on the first payment line of each day in the window; payAmt keeps its
      // proper figure.
      if (options.bad_amount && day_line == 1) r["payActAmt"] = "N/A";
      records.push_back(std::move(r));
    }
  });
  // Newest first, as the service lists them; the lines of one sale stay together.
  std::stable_sort(records.begin(), records.end(), [](const Json& a, const Json& b) {
    return a.value("createdTime", std::string()) > b.value("createdTime", std::string());
  });
  return records;
}

// All given filters must match, and an empty one lets everything through. The word "null" as
// payment name also counts as no filter. The cashier's name may match in part; the others must be
// equal.
std::vector<std::size_t> filter_payment_records(const std::vector<Json>& records, const PaymentFilters& filters) {
  std::vector<std::size_t> kept;
  for (std::size_t n = 0; n < records.size(); ++n) {
    const Json& record = records[n];
    if (!filters.sales_no.empty() && !has_text(record, "salesNo", filters.sales_no)) continue;
    if (!filters.pos_id.empty() && !has_text(record, "posid", filters.pos_id)) continue;
    if (!filters.pay_name.empty() && filters.pay_name != "null" && !has_text(record, "payName", filters.pay_name))
      continue;
    if (!filters.sales_type.empty() && !has_text(record, "salesType", filters.sales_type)) continue;
    if (!filters.cashier_name.empty() &&
        record.value("cashierName", std::string()).find(filters.cashier_name) == std::string::npos)
      continue;
    kept.push_back(n);
  }
  return kept;
}

namespace {
// Takes a count and an accessor, so a plain list and a list of positions can be summed without
// copying records. Adding scaled integers avoids the rounding drift of floating-point sums.
template <typename Each>
Json sums_of(std::size_t count, Each&& record_at) {
  std::int64_t amount = 0, paid = 0, fee = 0;
  for (std::size_t n = 0; n < count; ++n) {
    const Json& r = record_at(n);
    amount += fixed_value_of(r.value("payAmt", Json()), kMoneyScale);
    paid += fixed_value_of(r.value("payActAmt", Json()), kMoneyScale);
    fee += fixed_value_of(r.value("processingFee", Json()), kMoneyScale);
  }
  return Json{{"payAmt", fixed_number(amount, kMoneyScale)},
              {"payActAmt", fixed_number(paid, kMoneyScale)},
              {"processingFee", fixed_number(fee, kMoneyScale)}};
}
}  // namespace

Json payment_page_summary_line(const std::vector<Json>& page_records) {
  // The explicit return type matters: without it the lambda would return a copy of each record.
  Json line = sums_of(page_records.size(), [&](std::size_t n) -> const Json& { return page_records[n]; });
  // The label sits in createdTime, one of the fields is_summary_line() checks, and has the colon
  // that it also accepts.
  line["createdTime"] = "合计:";
  line["id"] = nullptr;
  return line;
}

// Covers the kept records of all pages, unlike the line above, and carries the bare sums without a
// label.
Json payment_summary(const std::vector<Json>& records, const std::vector<std::size_t>& kept) {
  return sums_of(kept.size(), [&](std::size_t n) -> const Json& { return records[kept[n]]; });
}

}  // namespace tabrix::standin
