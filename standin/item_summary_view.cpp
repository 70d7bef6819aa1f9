/*
 * Builds the per-item sales summary of one store's window and the subtotal of a page of it. The
 * lines of sales and returns are added up by item and gift flag, the entries are sorted by amount,
 * and each becomes a record with figures derived from those sums, the item's master data and the
 * window's takings. A hash fixed by the record's identity decides which figures are texts and
 * which gaps are null or missing. item_page_subtotal works the other way round and reads the
 * figures back from finished records.
 */
#include "standin/item_summary_view.h"

#include <algorithm>
#include <map>
#include <set>

#include "standin/fixed_point.h"
#include "standin/random.h"

namespace tabrix::standin {

namespace {

struct ItemFigures {
  std::int64_t qty = 0, sales_qty = 0, amount = 0, cost = 0;
  std::set<std::string> orders, orders_with_others;
  std::map<std::string, std::int64_t> channel_amounts;
};

}  // namespace

std::vector<Json> item_summary_records(const SalesWindow& window) {
  const Merchant& merchant = *window.merchant;
  const Store& store = merchant.stores()[static_cast<size_t>(window.store)];
  // The flag is part of the key, so an item both sold and given away gets two records.
  std::map<std::pair<int, bool>, ItemFigures> by_item;  // (item, given away)
  std::int64_t takings = 0;
  window.for_each_sale([&](const SalesDocument& doc) {
    if (doc.kind == DocKind::Void) return;  // cancelled at the till: no sale
    // Counts different items, not lines: two lines of one item, or one sold and one given away,
    // still make a sale of a single item.
    std::set<int> distinct;
    for (const auto& line : doc.lines) distinct.insert(line.item);
    for (const auto& line : doc.lines) {
      auto& f = by_item[{line.item, line.gift}];
      const std::int64_t sign = doc.kind == DocKind::Sale ? 1 : -1;
      // qty counts what was sold, while sales_qty below is net of returns. Selling 3 and taking 1
      // back gives 3 and 2.
      if (doc.kind == DocKind::Sale) f.qty += line.qty_milli;
      f.sales_qty += sign * line.qty_milli;
      f.amount += sign * line.amount_cents;
      f.cost += sign * line.cost_cents;
      // Added without the sign, so returns raise a channel's weight too. The sums serve only to
      // pick the main channel.
      f.channel_amounts[doc.channel] += line.amount_cents;
      takings += sign * line.amount_cents;
      if (doc.kind == DocKind::Sale) {
        f.orders.insert(doc.number);
        if (distinct.size() > 1) f.orders_with_others.insert(doc.number);
      }
    }
  });

  struct Entry {
    int item;
    bool gift;
    const ItemFigures* figures;
  };
  std::vector<Entry> entries;
  // The entries point into by_item, which must stay unchanged until the records are written.
  for (const auto& [key, f] : by_item) entries.push_back({key.first, key.second, &f});
  // Highest amount first; on a tie sold goods come before gifts, and what is still equal keeps the
  // map's item order.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.figures->amount != b.figures->amount) return a.figures->amount > b.figures->amount;
    return a.gift < b.gift;
  });

  std::vector<Json> records;
  records.reserve(entries.size());
  for (const auto& entry : entries) {
    const Item& item = merchant.items()[static_cast<size_t>(entry.item)];
    const Category& category = merchant.categories()[static_cast<size_t>(item.category)];
    const ItemFigures& f = *entry.figures;
    // Item and gift flag go into the hash, so an item's two records can differ in spelling while
    // repeated requests get the same answer.
    const auto h = hash_parts({merchant.seed(), 13, static_cast<std::uint64_t>(window.store), hash_text(window.first_date),
                               static_cast<std::uint64_t>(entry.item), entry.gift ? 1ULL : 0ULL});
    const bool texts = h % 4 == 0;
    auto money = [&](std::int64_t v) { return fixed_figure(v, kMoneyScale, texts); };
    auto zero_or_null = [&](std::int64_t v, int scale) { return v == 0 ? Json(nullptr) : fixed_figure(v, scale, texts); };

    std::string main_channel;
    // Starts below zero so that a channel with amount 0, as a free gift may have, can still be
    // chosen. On a tie the first channel in text order stays.
    std::int64_t best = -1;
    for (const auto& [channel, amount] : f.channel_amounts)
      if (amount > best) best = amount, main_channel = channel;

    Json r = Json::object();
    // Numbers run from 1 over the whole list, before any paging.
    r["sequence"] = static_cast<int>(records.size()) + 1;
    r["storeName"] = store.name;
    if (!item.id.empty()) r["itemId"] = item.id;
    else if ((h >> 4) % 2 == 0) r["itemId"] = nullptr;  // otherwise the key is missing
    r["selfNum"] = item.self_num.empty() ? Json(nullptr) : Json(item.self_num);
    r["specificateion"] = item.spec;
    r["itemType"] = item.item_type;
    r["unitName"] = item.unit;
    r["categoryId"] = category.code;
    r["brandId"] = item.brand_id.empty() ? Json(nullptr) : Json(item.brand_id);
    r["vendorId"] = item.vendor_id.empty() ? Json(nullptr) : Json(item.vendor_id);
    r["salesQty"] = fixed_figure(f.sales_qty, kQtyScale, texts);
    r["lyAmt"] = item.consignment ? zero_or_null(f.amount, kMoneyScale) : Json(nullptr);
    r["salesDate"] = window.first_date;
    r["storeId"] = store.id;
    r["qty"] = fixed_figure(f.qty, kQtyScale, texts);
    r["retailPrice"] = money(item.retail_cents);
    // Despite its name this is the cost of all units in the record, just as salesPrice below is
    // the whole net amount; neither is a price per unit.
    r["costPrice"] = money(f.cost);
    // Share of the window's net takings in percent; zero takings give 0, which is written as null.
    r["salesPricePercent"] = zero_or_null(ratio_scaled(f.amount * 100, takings, kPercentScale), kPercentScale);
    r["orderChannel"] = main_channel;
    r["salesType"] = entry.gift ? "赠送" : "销售";
    r["cashierName"] = nullptr;  // not filled when summing by item
    // Percentage of this item's sales that also held another item: 3 of 8 gives 300 / 8 at scale
    // 2, that is 3750 or 37.5. An item that was only returned has no sales and gets 0, which
    // leaves the key out.
    const auto association = ratio_scaled(static_cast<std::int64_t>(f.orders_with_others.size()) * 100,
                                          static_cast<std::int64_t>(f.orders.size()), kPercentScale);
    if (association != 0) r["associationRate"] = fixed_figure(association, kPercentScale, texts);
    // Value at the retail price, divided by 1000 because the quantity is in thousandths: 500 cents
    // times 2500 gives 1250 cents. An amount of 1000 cents then makes a rate of 80 percent, so the
    // rate is the part paid and not the part taken off.
    const auto list_value = mul_div_round(item.retail_cents, f.sales_qty, 1000);
    r["averageDiscountRate"] = zero_or_null(ratio_scaled(f.amount * 100, list_value, kPercentScale), kPercentScale);
    r["purchasePrice"] = entry.item == merchant.open_price_item() ? Json(nullptr) : money(item.purchase_cents);
    r["salesPrice"] = money(f.amount);
    r["gain"] = money(f.amount - f.cost);
    r["categoryName"] = category.name;
    // An item without a code gets either null or an empty text, depending on the hash.
    r["itemCode"] = item.code.empty() && (h >> 6) % 2 == 0 ? Json(nullptr) : Json(item.code);
    r["vendorName"] = item.vendor_name.empty() ? Json(nullptr) : Json(item.vendor_name);
    r["brandName"] = item.brand_name.empty() ? Json(nullptr) : Json(item.brand_name);
    // The counter scale's goods sometimes reach the service without a name.
    r["itemName"] = item.id.empty() && !item.code.empty() && (h >> 8) % 3 == 0 ? std::string() : item.name;
    records.push_back(std::move(r));
  }
  return records;
}

// Covers just the records passed in, so the caller chooses the page before calling.
Json item_page_subtotal(const std::vector<Json>& page_records) {
  std::int64_t qty = 0, sales_qty = 0, cost = 0, amount = 0, gain = 0;
  for (const auto& r : page_records) {
    // A missing key counts as 0, and fixed_value_of accepts texts, numbers and null alike, so
    // records of different spelling add up exactly.
    qty += fixed_value_of(r.value("qty", Json(0)), kQtyScale);
    sales_qty += fixed_value_of(r.value("salesQty", Json(0)), kQtyScale);
    cost += fixed_value_of(r.value("costPrice", Json(0)), kMoneyScale);
    amount += fixed_value_of(r.value("salesPrice", Json(0)), kMoneyScale);
    gain += fixed_value_of(r.value("gain", Json(0)), kMoneyScale);
  }
  Json r = Json::object();
  r["sequence"] = nullptr;
  r["itemId"] = nullptr;
  r["itemCode"] = nullptr;
  // The subtotal always writes JSON numbers, even when the records on the page carry texts.
  r["salesQty"] = fixed_number(sales_qty, kQtyScale);
  r["qty"] = fixed_number(qty, kQtyScale);
  r["costPrice"] = fixed_number(cost, kMoneyScale);
  r["salesPrice"] = fixed_number(amount, kMoneyScale);
  r["gain"] = fixed_number(gain, kMoneyScale);
  r["itemName"] = "小计";
  return r;
}

}  // namespace tabrix::standin
