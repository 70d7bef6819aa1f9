/*
 * Builds the per-category sales summary of one store's window. Document lines are first added up
 * per category, then closing stock is added, then a grand total is formed, and last the categories
 * are sorted and written out with the total as the final record. The total has to be complete
 * before the first record is written, because each record states its share of the total gain. Sums
 * stay whole numbers until make_record turns them into JSON, and a hash-based style decides how
 * each record spells its figures.
 */
#include "standin/category_view.h"

#include <algorithm>
#include <map>
#include <set>

#include "standin/fixed_point.h"
#include "standin/random.h"

namespace tabrix::standin {

namespace {

// Amounts, cost and stock are in cents, quantities in thousandths. orders holds document numbers,
// so a sale with several lines in a category counts once.
struct CategoryFigures {
  std::int64_t sales_qty = 0, sales_amt = 0, return_qty = 0, return_amt = 0, void_qty = 0, void_amt = 0;
  std::int64_t cost = 0, stock = 0;
  std::set<std::string> orders;

  // Turnover is net of returns; voided amounts are kept apart and do not enter it.
  std::int64_t total_amt() const { return sales_amt - return_amt; }
  std::int64_t gain() const { return total_amt() - cost; }
};

// How the service happens to write one record: decided per record so answers stay stable.
struct RecordStyle {
  bool texts;         // figures as numeric texts
  int zero_void;      // 0: zero void figures as 0, 1: null, 2: missing
  int channel;        // 0: empty text, 1: null, 2: missing
};

RecordStyle style_for(const SalesWindow& w, const std::string& code) {
  // Depends only on the seed, store, first date and category code, so asking again for the same
  // window gives the same spelling.
  const auto h = hash_parts({w.merchant->seed(), 11, static_cast<std::uint64_t>(w.store), hash_text(w.first_date),
                             hash_text(code)});
  // Takes the three choices from different bits of one hash, so that they vary separately.
  return {h % 5 == 0, static_cast<int>((h >> 8) % 3), static_cast<int>((h >> 16) % 3)};
}

// The style matters only for zeros; any other value is written in full, whichever style was drawn.
// Style 2 leaves the key out of the record altogether.
void put_zeroable(Json& record, const char* key, std::int64_t value, int scale, const RecordStyle& style) {
  if (value == 0 && style.zero_void == 1) record[key] = nullptr;
  else if (value == 0 && style.zero_void == 2) return;
  else record[key] = fixed_figure(value, scale, style.texts);
}

// A null category marks the summary record, which has neither parent nor code.
Json make_record(const Category* category, const CategoryFigures& f, std::int64_t gain_total, const RecordStyle& style) {
  Json record = Json::object();
  if (category) {
    record["parentCate"] = category->parent_name;
    record["cateCode"] = category->code;
    record["cateName"] = category->name;
  } else {
    record["parentCate"] = nullptr;
    record["cateCode"] = nullptr;
    record["cateName"] = "合计";
  }
  record["brandName"] = nullptr;  // not filled when summing by category
  record["qtyCount"] = fixed_figure(f.sales_qty - f.return_qty, kQtyScale, style.texts);
  record["salesQty"] = fixed_figure(f.sales_qty, kQtyScale, style.texts);
  record["salesAmt"] = fixed_figure(f.sales_amt, kMoneyScale, style.texts);
  record["returnQty"] = fixed_figure(f.return_qty, kQtyScale, style.texts);
  record["returnAmt"] = fixed_figure(f.return_amt, kMoneyScale, style.texts);
  put_zeroable(record, "voidQty", f.void_qty, kQtyScale, style);
  put_zeroable(record, "voidAmt", f.void_amt, kMoneyScale, style);
  record["costAmt"] = fixed_figure(f.cost, kMoneyScale, style.texts);
  record["totalAmt"] = fixed_figure(f.total_amt(), kMoneyScale, style.texts);
  record["gainAmt"] = fixed_figure(f.gain(), kMoneyScale, style.texts);
  // Share of the total gain in percent: a gain of 2500 cents out of 10000 becomes 250000 / 10000
  // at scale 2, that is 2500, written as 25. With a zero total, ratio_scaled returns 0 without
  // dividing and the next line writes null.
  const auto rate = ratio_scaled(f.gain() * 100, gain_total, kPercentScale);
  record["gainAmtRate"] = gain_total == 0 ? Json(nullptr) : fixed_figure(rate, kPercentScale, style.texts);
  record["orderCount"] = style.texts ? Json(std::to_string(f.orders.size())) : Json(f.orders.size());
  record["stockAmount"] = f.stock == 0 ? Json(nullptr) : fixed_figure(f.stock, kMoneyScale, style.texts);
  // Style 2 has no branch here, which leaves the key out.
  if (style.channel == 0) record["orderChannel"] = "";
  else if (style.channel == 1) record["orderChannel"] = nullptr;
  return record;
}

}  // namespace

std::vector<Json> category_summary_records(const SalesWindow& window) {
  const Merchant& merchant = *window.merchant;
  std::map<int, CategoryFigures> by_category;
  window.for_each_sale([&](const SalesDocument& doc) {
    for (const auto& line : doc.lines) {
      // Creates the entry on first use, so a category whose lines were all voided still gets a
      // record.
      auto& f = by_category[merchant.items()[static_cast<size_t>(line.item)].category];
      switch (doc.kind) {
        case DocKind::Sale:
          f.sales_qty += line.qty_milli;
          f.sales_amt += line.amount_cents;
          f.cost += line.cost_cents;
          f.orders.insert(doc.number);
          break;
        case DocKind::Return:
          f.return_qty += line.qty_milli;
          f.return_amt += line.amount_cents;
          // A return gives back its cost, so gain() stays turnover minus the cost of goods that
          // remained sold.
          f.cost -= line.cost_cents;
          break;
        case DocKind::Void:
          f.void_qty += line.qty_milli;
          f.void_amt += line.amount_cents;
          break;
      }
    }
  });
  if (const auto stock = window.closing_stock()) {
    for (size_t item = 0; item < merchant.items().size(); ++item) {
      auto found = by_category.find(merchant.items()[item].category);
      // Stock is added only to categories that already have lines in the window; the others get no
      // record, and their stock is missing from the total too.
      if (found != by_category.end()) found->second.stock += stock->value_cents(merchant, static_cast<int>(item));
    }
  }

  CategoryFigures total;
  for (const auto& [index, f] : by_category) {
    total.sales_qty += f.sales_qty;
    total.sales_amt += f.sales_amt;
    total.return_qty += f.return_qty;
    total.return_amt += f.return_amt;
    total.void_qty += f.void_qty;
    total.void_amt += f.void_amt;
    total.cost += f.cost;
    total.stock += f.stock;
    // A union and not a sum: a sale with lines in two categories counts once in the total.
    total.orders.insert(f.orders.begin(), f.orders.end());
  }

  // The pointers lead into by_category, which must not lose entries until the records are written.
  std::vector<std::pair<int, const CategoryFigures*>> ordered;
  for (const auto& [index, f] : by_category) ordered.emplace_back(index, &f);
  // Categories of equal turnover keep the map's order, that is ascending category index.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.second->total_amt() > b.second->total_amt(); });

  std::vector<Json> records;
  records.reserve(ordered.size() + 1);
  for (const auto& [index, f] : ordered) {
    const Category& category = merchant.categories()[static_cast<size_t>(index)];
    records.push_back(make_record(&category, *f, total.gain(), style_for(window, category.code)));
  }
  // Added after sorting so that it stays last, and also for a window without sales, where its sums
  // are zero.
  records.push_back(make_record(nullptr, total, total.gain(), style_for(window, "合计")));
  return records;
}

}  // namespace tabrix::standin
