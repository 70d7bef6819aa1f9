/*
 * Builds a store's trading day from a generator seeded with the merchant's seed, the store and the
 * date. Sales are collected first, then given the awkward lines, sorted by time, numbered and
 * paid, in that order, because numbers follow the sorted position and payments add up the finished
 * lines. Stock works separately: the month's count is hashed per item, and a day's documents are
 * then added to or taken from it up to an instant. Money is held in whole cents and quantities in
 * thousandths throughout.
 */
#include "standin/ledger.h"

#include <algorithm>
#include <array>
#include <map>

#include "standin/calendar.h"
#include "standin/fixed_point.h"
#include "standin/random.h"

namespace tabrix::standin {

namespace {

constexpr std::int64_t kHourMs = 3600LL * 1000;
const std::array<const char*, 4> kCashiers = {"收银员张敏", "收银员刘洋", "收银员陈静", "店长李强"};
const std::array<const char*, 5> kPayMethods = {"微信支付", "支付宝", "现金", "银行卡", "会员储值"};
constexpr int kBigDayRushSales = 2100;

// The widths are minimums, so a larger store index or sequence makes the number longer instead of
// being cut. Prefix "XS", date 2024-03-05, store 3 and sequence 12 give "XS202403050300012".
std::string document_number(const char* prefix, const std::string& date, int store, size_t seq) {
  std::string digits;
  for (char c : date)
    if (c != '-') digits += c;
  char text[64];
  std::snprintf(text, sizeof text, "%s%s%02d%05zu", prefix, digits.c_str(), store, seq);
  return text;
}

// The number and order of draws shape everything generated later from the same rng, so adding,
// dropping or moving one changes the rest of the day.
SaleLine make_line(const Merchant& merchant, int item_index, Rng& rng) {
  const Item& item = merchant.items()[static_cast<size_t>(item_index)];
  SaleLine line;
  line.item = item_index;
  line.qty_milli = item.weighed ? rng.between(200, 2500) : rng.between(1, 3) * 1000;
  const std::int64_t discount = rng.percent(15) ? rng.between(5, 20) : 0;
  // Percent and thousandths are divided out together, so the price is rounded only once. A retail
  // price of 1000 cents, 10 percent off and a quantity of 1500 give 1000 * 90 * 1500 / 100000 =
  // 1350 cents.
  line.amount_cents = mul_div_round(item.retail_cents * (100 - discount), line.qty_milli, 100 * 1000);
  line.cost_cents = mul_div_round(item.purchase_cents, line.qty_milli, 1000);
  // A gift keeps its quantity and cost, since the goods still leave the shelf; only the takings
  // drop to 0.
  if (rng.percent(2)) {
    line.gift = true;
    line.amount_cents = 0;
  }
  return line;
}

// Needs the document's final lines and kind, because it replaces the payments with ones that add
// up to the line amounts, negated for a return. A void or a zero total ends up with no payment at
// all.
void add_payments(SalesDocument& doc, Rng& rng) {
  std::int64_t total = 0;
  for (const auto& line : doc.lines) total += line.amount_cents;
  doc.payments.clear();
  if (doc.kind == DocKind::Void || total == 0) return;
  const std::int64_t sign = doc.kind == DocKind::Return ? -1 : 1;
  const char* first = kPayMethods[static_cast<size_t>(rng.between(0, kPayMethods.size() - 1))];
  if (doc.kind == DocKind::Sale && total > 100 && rng.percent(25)) {
    // Drawing from 1 to total - 1 leaves both parts positive. A total of 1000 with part 300 gives
    // 300 and 700, and when the first method is stored value too, it is swapped so that the two
    // lines name different methods.
    const std::int64_t part = rng.between(1, total - 1);
    doc.payments.push_back({"会员储值", part});
    doc.payments.push_back({first == std::string("会员储值") ? "微信支付" : first, total - part});
    return;
  }
  doc.payments.push_back({first, sign * total});
}

// Every open day carries the till's awkward lines, so that each answer shows them:
// the open-price line, an item known only by its code, and an item both sold and given away.
void add_awkward_lines(const Merchant& merchant, std::vector<SalesDocument>& sales, Rng& rng) {
  // These pointers hold only while the sales vector itself does not grow; the function appends to
  // the documents' lines, never to the vector. It runs before the sort, so front and back mean
  // order of generation, not time of day.
  std::vector<SalesDocument*> sale_docs;
  for (auto& doc : sales)
    if (doc.kind == DocKind::Sale) sale_docs.push_back(&doc);
  if (sale_docs.empty()) return;
  SaleLine open_price;
  open_price.item = merchant.open_price_item();
  open_price.qty_milli = 1000;
  open_price.amount_cents = rng.between(500, 5000);
  open_price.cost_cents = open_price.amount_cents * 7 / 10;
  sale_docs.front()->lines.push_back(open_price);

  for (int index : merchant.core_items()) {
    if (merchant.items()[static_cast<size_t>(index)].id.empty()) {
      SaleLine line = make_line(merchant, index, rng);
      line.gift = false;
      // make_line may have turned the line into a gift, which leaves the amount at 0 after the
      // flag is cleared. The unit's retail price then stands in.
      if (line.amount_cents == 0) line.amount_cents = merchant.items()[static_cast<size_t>(index)].retail_cents;
      sale_docs[sale_docs.size() / 2]->lines.push_back(line);
      break;
    }
  }
  for (const auto& line : sale_docs.front()->lines) {
    if (line.gift || line.item == merchant.open_price_item()) continue;
    SaleLine gift = line;
    gift.gift = true;
    gift.amount_cents = 0;
    gift.qty_milli = merchant.items()[static_cast<size_t>(line.item)].weighed ? 500 : 1000;
    gift.cost_cents = mul_div_round(merchant.items()[static_cast<size_t>(line.item)].purchase_cents, gift.qty_milli, 1000);
    // With a single sale document, front and back are the same one, so this append can reallocate
    // the very lines being looped over. The break must follow at once.
    sale_docs.back()->lines.push_back(gift);
    break;
  }
}

// Draws items with repetition and groups them by vendor, so there are at most item_count documents
// and one item can fill several lines. The map is sorted by vendor id, and the sequence numbers
// follow that order, not the times.
std::vector<GoodsDocument> make_goods_documents(const Merchant& merchant, const char* prefix, const std::string& date,
                                                int store, std::int64_t day_start_ms, int item_count, int max_units,
                                                Rng& rng) {
  std::map<std::string, GoodsDocument> by_vendor;
  const auto& core = merchant.core_items();
  for (int k = 0; k < item_count; ++k) {
    const int index = core[static_cast<size_t>(rng.between(0, static_cast<std::int64_t>(core.size()) - 1))];
    const Item& item = merchant.items()[static_cast<size_t>(index)];
    GoodsDocument& doc = by_vendor[item.vendor_id];
    doc.vendor_id = item.vendor_id;
    doc.vendor_name = item.vendor_name;
    GoodsLine line;
    line.item = index;
    line.qty_milli = rng.between(1, max_units) * 1000;
    line.cost_cents = mul_div_round(item.purchase_cents, line.qty_milli, 1000);
    doc.lines.push_back(line);
  }
  std::vector<GoodsDocument> docs;
  for (auto& [vendor, doc] : by_vendor) {
    doc.number = document_number(prefix, date, store, docs.size() + 1);
    doc.time_ms = day_start_ms + 7 * kHourMs + rng.between(0, 3 * kHourMs);
    docs.push_back(std::move(doc));
  }
  return docs;
}

}  // namespace

StoreDay generate_store_day(const Merchant& merchant, int store, const std::string& date, std::int64_t day_start_ms,
                            bool big_day) {
  StoreDay day;
  day.store = store;
  day.date = date;
  Rng rng(hash_parts({merchant.seed(), 5, static_cast<std::uint64_t>(store), static_cast<std::uint64_t>(day_number(date))}));
  // A big day is open without a draw; otherwise about 3 days in 100 are closed and return with no
  // documents.
  day.open = big_day || !rng.percent(3);
  if (!day.open) return day;

  const auto& core = merchant.core_items();
  const auto doc_count = rng.between(40, 110);
  for (std::int64_t n = 0; n < doc_count; ++n) {
    SalesDocument doc;
    doc.time_ms = day_start_ms + 8 * kHourMs + rng.between(0, 14 * kHourMs - 1);
    const auto roll = rng.between(0, 99);
    // Rolls 0 to 89 are sales, 90 to 95 returns and 96 to 99 voids.
    doc.kind = roll < 90 ? DocKind::Sale : roll < 96 ? DocKind::Return : DocKind::Void;
    const auto channel = rng.between(0, 99);
    doc.channel = channel < 80 ? "门店" : channel < 92 ? "小程序" : "外卖";
    doc.cashier = kCashiers[static_cast<size_t>(rng.between(0, kCashiers.size() - 1))];
    const auto lines = doc.kind == DocKind::Sale ? rng.between(1, 5) : 1;
    for (std::int64_t k = 0; k < lines; ++k) {
      const int index = core[static_cast<size_t>(rng.between(0, static_cast<std::int64_t>(core.size()) - 1))];
      SaleLine line = make_line(merchant, index, rng);
      if (doc.kind != DocKind::Sale) line.gift = false;
      // add_payments skips a zero total, so this floor makes sure that every return has a refund
      // line.
      if (doc.kind != DocKind::Sale && line.amount_cents == 0) line.amount_cents = 100;
      doc.lines.push_back(line);
    }
    day.sales.push_back(std::move(doc));
  }
  if (big_day) {
    const auto& tail = merchant.extended_items();
    // Twelve items go on each document, and the time advances one second per item. A tail of 25
    // items gives documents of 12, 12 and 1 lines at 09:00:00, 09:00:12 and 09:00:24.
    for (size_t start = 0; start < tail.size(); start += 12) {
      SalesDocument doc;
      doc.time_ms = day_start_ms + 9 * kHourMs + static_cast<std::int64_t>(start) * 1000;
      doc.kind = DocKind::Sale;
      doc.channel = "门店";
      doc.cashier = kCashiers[0];
      for (size_t k = start; k < std::min(start + 12, tail.size()); ++k) {
        SaleLine line = make_line(merchant, tail[k], rng);
        line.gift = false;
        line.amount_cents = std::max<std::int64_t>(line.amount_cents, 1);
        doc.lines.push_back(line);
      }
      day.sales.push_back(std::move(doc));
    }
  }
  if (big_day) {
    // A big day also rings up a rush of small sales: more than 2,000 documents and payment
    // lines, so that document and payment lists need several pages. Its own generator keeps
    // the rest of the day as it was.
    Rng rush(hash_parts({merchant.seed(), 17, static_cast<std::uint64_t>(store), static_cast<std::uint64_t>(day_number(date))}));
    for (int n = 0; n < kBigDayRushSales; ++n) {
      SalesDocument doc;
      doc.time_ms = day_start_ms + 10 * kHourMs + rush.between(0, 8 * kHourMs - 1);
      doc.kind = DocKind::Sale;
      doc.channel = "门店";
      doc.cashier = kCashiers[static_cast<size_t>(rush.between(0, kCashiers.size() - 1))];
      SaleLine line = make_line(merchant, core[static_cast<size_t>(rush.between(0, static_cast<std::int64_t>(core.size()) - 1))], rush);
      line.gift = false;
      line.amount_cents = std::max<std::int64_t>(line.amount_cents, 1);
      doc.lines.push_back(line);
      day.sales.push_back(std::move(doc));
    }
  }
  // Must come before add_payments, or the extra lines would be missing from the payments.
  add_awkward_lines(merchant, day.sales, rng);
  // Stability keeps documents of the same millisecond in generation order, so their numbers come
  // out the same each time.
  std::stable_sort(day.sales.begin(), day.sales.end(),
                   [](const SalesDocument& a, const SalesDocument& b) { return a.time_ms < b.time_ms; });
  for (size_t n = 0; n < day.sales.size(); ++n) {
    auto& doc = day.sales[n];
    // All kinds share one sequence, so the counter part never repeats within the day; voids carry
    // the sales prefix.
    doc.number = document_number(doc.kind == DocKind::Return ? "TH" : "XS", date, store, n + 1);
    add_payments(doc, rng);
  }
  if (rng.percent(50)) day.receipts = make_goods_documents(merchant, "RK", date, store, day_start_ms, static_cast<int>(rng.between(4, 12)), 48, rng);
  if (rng.percent(10)) day.vendor_returns = make_goods_documents(merchant, "TG", date, store, day_start_ms, static_cast<int>(rng.between(1, 2)), 6, rng);
  return day;
}

std::int64_t StockSnapshot::value_cents(const Merchant& merchant, int item) const {
  return mul_div_round(merchant.items()[static_cast<size_t>(item)].purchase_cents, qty_milli[static_cast<size_t>(item)],
                       1000);
}

bool is_stock_item(const Item& item) { return !item.id.empty() || !item.code.empty(); }

std::int64_t counted_stock_milli(const Merchant& merchant, int store, int item, std::int64_t month_first_day,
                                 int big_days_in_month) {
  const Item& goods = merchant.items()[static_cast<size_t>(item)];
  if (!is_stock_item(goods)) return 0;
  const auto h = hash_parts({merchant.seed(), 7, static_cast<std::uint64_t>(store), static_cast<std::uint64_t>(item),
                             static_cast<std::uint64_t>(month_first_day)});
  // Gives 120 to 239 whole units: a hash with remainder 10 becomes 130 units, or 130000.
  if (!goods.extended) return static_cast<std::int64_t>(h % 120 + 120) * 1000;
  // A big day sells at most three units (or 2.5 kg) of each long-tail item.
  const std::int64_t for_big_days = 3000 * big_days_in_month;
  if (merchant.stores()[static_cast<size_t>(store)].tag != "直营") return for_big_days;
  // With remainder 4 and two big days in the month the count is 4000 + 6000 = 10000, which is 10
  // units.
  return static_cast<std::int64_t>(h % 31) * 1000 + for_big_days;  // now and then none left
}

// Quantities are positive in every document, so the sign comes from the kind: sales, gifts
// included, take stock away and customer returns bring it back. The vector must already have an
// entry for each catalogue item, as indexes are not checked.
void apply_stock_movements(const StoreDay& day, std::int64_t until_ms, std::vector<std::int64_t>& qty_milli) {
  auto move = [&](int item, std::int64_t delta) { qty_milli[static_cast<size_t>(item)] += delta; };
  for (const auto& doc : day.sales) {
    if (doc.time_ms > until_ms || doc.kind == DocKind::Void) continue;
    for (const auto& line : doc.lines) move(line.item, doc.kind == DocKind::Sale ? -line.qty_milli : line.qty_milli);
  }
  for (const auto& doc : day.receipts)
    if (doc.time_ms <= until_ms)
      for (const auto& line : doc.lines) move(line.item, line.qty_milli);
  for (const auto& doc : day.vendor_returns)
    if (doc.time_ms <= until_ms)
      for (const auto& line : doc.lines) move(line.item, -line.qty_milli);
}

}  // namespace tabrix::standin
