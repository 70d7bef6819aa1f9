/*
 * Adds up a window's sales lines per item and writes them as the JSON records of the item and
 * store profit reports. Both reports start from item_profits, and the store line sums its rounded
 * figures. The closing lines go the other way: they read the figures back out of finished records,
 * so that they match what was sent. Whether a figure is a number, a text, null or missing hangs on
 * a hash of the seed, the store, the first date and, for items, the item, so a repeated request
 * gets the same forms.
 */
#include "standin/profit_view.h"

#include <algorithm>
#include <map>

#include "standin/fixed_point.h"
#include "standin/random.h"

namespace tabrix::standin {

namespace {

// Fresh goods carry the lower rate of value-added tax.
std::int64_t tax_percent(const Item& item) { return item.weighed ? 9 : 13; }

// Takes the tax out of an amount that includes it: 11300 cents at 13 percent are 11300 * 100 / 113
// = 10000.
std::int64_t without_tax(std::int64_t cents, std::int64_t percent) { return mul_div_round(cents, 100, 100 + percent); }

// A figure read back from what we wrote (number or numeric text) as a scaled whole number.
std::int64_t scaled_of(const Json& value, int scale) {
  // Null counts as zero; callers pass a null Json for a missing key, so that counts as zero too.
  if (value.is_null()) return 0;
  // A number is turned into its JSON text, so that both forms go through the same digit loop and
  // add up as whole numbers.
  const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
  std::int64_t whole = 0, fraction = 0;
  int digits = 0;
  bool negative = false, after_point = false;
  // Expects a plain decimal text. Digits beyond the scale are cut off, not rounded, and characters
  // other than digits, minus and point are skipped.
  for (char c : text) {
    if (c == '-') negative = true;
    else if (c == '.') after_point = true;
    else if (c >= '0' && c <= '9') {
      if (!after_point) whole = whole * 10 + (c - '0');
      else if (digits < scale) fraction = fraction * 10 + (c - '0'), ++digits;
    }
  }
  std::int64_t unit = 1;
  for (int i = 0; i < scale; ++i) unit *= 10;
  // Fills up missing decimals: "12.3" at scale 2 has the fraction 3, which becomes 30, and the
  // result is 12 * 100 + 30 = 1230.
  for (; digits < scale; ++digits) fraction *= 10;
  return (negative ? -1 : 1) * (whole * unit + fraction);
}

// These must be spelled as item_profit_records writes them, since a key that is not found adds
// zero without an error.
constexpr std::array<const char*, 7> kSummedMoney = {"salesAmt",      "costAmt",     "profitAmt",   "unTaxCostAmt",
                                                     "costTaxAmt",    "unTaxSalesAmt", "salesTaxAmt"};

}  // namespace

// Collects signed sums per item index first and works out taxes, channel and order afterwards,
// when the sums are complete.
std::vector<ItemProfit> item_profits(const SalesWindow& window) {
  const Merchant& merchant = *window.merchant;
  std::map<int, ItemProfit> by_item;
  std::map<int, std::map<std::string, std::int64_t>> channels;
  window.for_each_sale([&](const SalesDocument& doc) {
    if (doc.kind == DocKind::Void) return;
    // Voids are gone by now, so whatever is not a sale counts as a return and is taken off.
    const std::int64_t sign = doc.kind == DocKind::Sale ? 1 : -1;
    for (const auto& line : doc.lines) {
      ItemProfit& p = by_item[line.item];
      p.item = line.item;
      p.qty_milli += sign * line.qty_milli;
      p.amount += sign * line.amount_cents;
      p.cost += sign * line.cost_cents;
      // Added without the sign, so a returned line weighs in for its channel just as a sold one
      // does.
      channels[line.item][doc.channel] += line.amount_cents;
    }
  });
  std::vector<ItemProfit> out;
  for (auto& [index, p] : by_item) {
    const std::int64_t percent = tax_percent(merchant.items()[static_cast<size_t>(index)]);
    p.untax_amount = without_tax(p.amount, percent);
    p.untax_cost = without_tax(p.cost, percent);
    // Starting below zero lets a channel with zero takings win, as for an item that was given
    // away. On a tie the channel first in text order stays, because the comparison is strict.
    std::int64_t best = -1;
    for (const auto& [channel, amount] : channels[index])
      if (amount > best) best = amount, p.channel = channel;
    out.push_back(p);
  }
  // Items with equal takings keep their index order, so the answer order is fixed and pages cut
  // from it fit together.
  std::stable_sort(out.begin(), out.end(), [](const ItemProfit& a, const ItemProfit& b) { return a.amount > b.amount; });
  return out;
}

std::string renamed_item_name(const std::string& name) { return name + "（新包装）"; }

std::vector<Json> item_profit_records(const SalesWindow& window, bool renamed) {
  const Merchant& merchant = *window.merchant;
  std::vector<Json> records;
  // The first item with a code takes the new name and drops the flag. As the items come by
  // takings, this is the best-selling coded one; if no item has a code, nothing is renamed.
  bool rename_pending = renamed;
  for (const auto& p : item_profits(window)) {
    const Item& item = merchant.items()[static_cast<size_t>(p.item)];
    const Category& category = merchant.categories()[static_cast<size_t>(item.category)];
    // `renamed` is not part of the hash, so a second request changes the name and leaves the form
    // of the figures alone.
    const auto h = hash_parts({merchant.seed(), 29, static_cast<std::uint64_t>(window.store),
                               hash_text(window.first_date), static_cast<std::uint64_t>(p.item)});
    // One hash drives several choices: its remainder by 5 picks texts, bit 3 null zeros, and the
    // bits from 5 up the missing prices.
    const bool texts = h % 5 == 0;
    auto money = [&](std::int64_t cents) { return fixed_figure(cents, kMoneyScale, texts); };
    // Zero figures sometimes come as null, as the service writes them.
    auto money_or_null = [&](std::int64_t cents) { return cents == 0 && (h >> 3) % 2 == 0 ? Json(nullptr) : money(cents); };

    Json r = Json::object();
    std::string name = item.name;
    if (rename_pending && !item.code.empty()) {
      name = renamed_item_name(name);
      rename_pending = false;
    }
    r["itemName"] = name;
    r["itemcode"] = item.code.empty() ? Json(nullptr) : Json(item.code);
    r["vendorName"] = item.vendor_name.empty() ? Json(nullptr) : Json(item.vendor_name);
    r["selfNum"] = item.self_num.empty() ? Json(nullptr) : Json(item.self_num);
    r["cateCode"] = category.code;
    r["categoryName"] = category.name;
    // Unit prices: the average of the window; null without a quantity, and now and then
    // not sent at all.
    const bool prices_missing = (h >> 5) % 7 == 0;
    if (!prices_missing) {
      // Cents per whole unit from thousandths: 1250 cents for 500 give 1250 * 1000 / 500 = 2500.
      // The quantity is zero when returns equal sales, and the check keeps that from being a
      // divisor.
      r["salesPrice"] = p.qty_milli == 0 ? Json(nullptr) : money(mul_div_round(p.amount, 1000, p.qty_milli));
      r["costPrice"] = p.qty_milli == 0 ? Json(nullptr) : money(mul_div_round(p.cost, 1000, p.qty_milli));
    }
    r["salesAmt"] = money_or_null(p.amount);
    r["salesQty"] = fixed_figure(p.qty_milli, kQtyScale, texts);
    r["costAmt"] = money_or_null(p.cost);
    r["profitAmt"] = money_or_null(p.amount - p.cost);
    // Profit in percent of takings: 1000 cents of takings at a cost of 750 give 25 percent.
    r["profitRate"] = p.amount == 0 ? Json(nullptr)
                                     : fixed_number(ratio_scaled((p.amount - p.cost) * 100, p.amount, kPercentScale),
                                                    kPercentScale);
    r["unTaxCostAmt"] = money_or_null(p.untax_cost);
    // Tax is the remainder, not a rounding of its own, so net and tax add up to the gross figure
    // to the cent.
    r["costTaxAmt"] = money_or_null(p.cost - p.untax_cost);
    r["unTaxSalesAmt"] = money_or_null(p.untax_amount);
    r["salesTaxAmt"] = money_or_null(p.amount - p.untax_amount);
    r["orderChannel"] = p.channel;
    records.push_back(std::move(r));
  }
  return records;
}

// Builds the records once more under their old names, since a new name changes no figure. Figures
// sent as null add zero.
Json item_profit_total_line(const SalesWindow& window) {
  std::array<std::int64_t, kSummedMoney.size()> sums{};
  std::int64_t qty = 0;
  for (const auto& r : item_profit_records(window, false)) {
    for (size_t i = 0; i < kSummedMoney.size(); ++i) sums[i] += scaled_of(r.value(kSummedMoney[i], Json()), kMoneyScale);
    qty += scaled_of(r.value("salesQty", Json()), kQtyScale);
  }
  Json line = Json::object();
  line["itemName"] = "合计";
  line["itemcode"] = nullptr;
  for (size_t i = 0; i < kSummedMoney.size(); ++i) line[kSummedMoney[i]] = fixed_number(sums[i], kMoneyScale);
  line["salesQty"] = fixed_number(qty, kQtyScale);
  return line;
}

std::vector<Json> store_profit_records(const SalesWindow& window) {
  const auto items = item_profits(window);
  // No items means no line, but a store whose returns cancel its sales still has items and gets a
  // line of zeros.
  if (items.empty()) return {};
  const Merchant& merchant = *window.merchant;
  const Store& store = merchant.stores()[static_cast<size_t>(window.store)];
  std::int64_t qty = 0, amount = 0, cost = 0, untax_amount = 0, untax_cost = 0;
  for (const auto& p : items) {
    qty += p.qty_milli;
    amount += p.amount;
    cost += p.cost;
    untax_amount += p.untax_amount;
    untax_cost += p.untax_cost;
  }
  const auto h = hash_parts({merchant.seed(), 31, static_cast<std::uint64_t>(window.store), hash_text(window.first_date)});
  // Chosen once for the line, so its money and quantity are all texts or all numbers; the rates
  // stay numbers.
  const bool texts = h % 3 == 0;
  auto money = [&](std::int64_t cents) { return fixed_figure(cents, kMoneyScale, texts); };
  Json r = Json::object();
  r["storeId"] = store.id;
  r["storeName"] = store.name;
  r["salesAmt"] = money(amount);
  r["unTaxSalesAmt"] = money(untax_amount);
  r["salesTaxAmt"] = money(amount - untax_amount);
  r["salesQty"] = fixed_figure(qty, kQtyScale, texts);
  r["costAmt"] = money(cost);
  r["unTaxCostAmt"] = money(untax_cost);
  r["costTaxAmt"] = money(cost - untax_cost);
  r["profitAmt"] = money(amount - cost);
  r["profitRate"] = amount == 0 ? Json(nullptr) : fixed_number(ratio_scaled((amount - cost) * 100, amount, kPercentScale), kPercentScale);
  r["unProfitAmt"] = money(untax_amount - untax_cost);
  // This rate has its own base, the takings without tax, and so needs its own check for zero.
  r["unProfitRate"] = untax_amount == 0 ? Json(nullptr)
                                        : fixed_number(ratio_scaled((untax_amount - untax_cost) * 100, untax_amount,
                                                                    kPercentScale),
                                                       kPercentScale);
  return {r};
}

namespace {
// The two rates are left out because rates of several stores cannot be added.
constexpr std::array<const char*, 9> kStoreSums = {"salesAmt",  "unTaxSalesAmt", "salesTaxAmt", "costAmt",    "unTaxCostAmt",
                                                   "costTaxAmt", "profitAmt",     "unProfitAmt", "salesQty"};
std::map<std::string, std::int64_t> store_sums(const std::vector<Json>& store_lines) {
  std::map<std::string, std::int64_t> sums;
  // Setting the keys to zero first gives the full set of figures even for an empty list of lines.
  for (const char* key : kStoreSums) sums[key] = 0;
  for (const auto& line : store_lines)
    for (const char* key : kStoreSums)
      sums[key] += scaled_of(line.value(key, Json()), std::string(key) == "salesQty" ? kQtyScale : kMoneyScale);
  return sums;
}
}  // namespace

Json store_profit_total_line(const std::vector<Json>& store_lines) {
  Json line = Json::object();
  line["storeId"] = nullptr;
  line["storeName"] = "合计";
  for (const auto& [key, value] : store_sums(store_lines))
    line[key] = fixed_number(value, key == "salesQty" ? kQtyScale : kMoneyScale);
  return line;
}

Json store_profit_summary(const std::vector<Json>& store_lines) {
  // The keys looked up below must be in kStoreSums; operator[] would quietly make a zero for
  // another one.
  auto sums = store_sums(store_lines);
  Json summary = Json::object();
  summary["ttlSalesAmt"] = fixed_number(sums["salesAmt"], kMoneyScale);
  summary["ttlSalesQty"] = fixed_number(sums["salesQty"], kQtyScale);
  summary["ttlCostAmt"] = fixed_number(sums["costAmt"], kMoneyScale);
  summary["ttlProfit"] = fixed_number(sums["profitAmt"], kMoneyScale);
  return summary;
}

}  // namespace tabrix::standin
