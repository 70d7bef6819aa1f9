/*
 * Builds the vendor purchase summary and the item stock flow from the same receipts and vendor
 * returns. Both take the lines of a day from day_moves and add them into a map, the summary by
 * vendor and the flow by vendor name and item. The plants of that store-day are applied while its
 * lines are summed, and they act on the vendor that planted_vendor finds. Once all days are in,
 * the sums become JSON records whose looks hang on hashes of the window, so that repeated requests
 * and further pages agree.
 */
#include "standin/purchase_view.h"

#include <algorithm>
#include <map>
#include <set>

#include "standin/fixed_point.h"
#include "standin/random.h"

namespace tabrix::standin {

namespace {

// The flow's quantities are in ten-thousandths and its costs in thousandths, so that a plant
// can move them by 0.0011 and 0.011.
constexpr int kFlowQtyScale = 4;
constexpr int kFlowCostScale = 3;
// A vendor the service knows by name only: its summary records carry no id.
constexpr const char* kNameOnlyVendor = "V2011";

// One goods line with its document. The pointers lead into the StoreDay, so a Move must not
// outlive the window's days.
struct Move {
  int item = 0;
  const GoodsDocument* doc = nullptr;
  const GoodsLine* line = nullptr;
  bool is_return = false;
};

bool has(const std::vector<PlantKind>& kinds, PlantKind kind) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// The vendor the day's plants act on: the first vendor id with receipts, else with returns.
std::string planted_vendor(const StoreDay& day) {
  // The whole day is searched, whatever hours the window covers, so the target does not shift with
  // them. It may therefore have no line inside the window.
  for (const auto* docs : {&day.receipts, &day.vendor_returns}) {
    std::string first;
    for (const auto& doc : *docs) {
      // Ids compare as texts, so "V2010" comes before "V2011"; an empty `first` means none was
      // found yet.
      if (first.empty() || doc.vendor_id < first) first = doc.vendor_id;
    }
    if (!first.empty()) return first;
  }
  return {};
}

// The day's goods lines inside the window; a vanished vendor's documents are gone.
std::vector<Move> day_moves(const SalesWindow& window, const StoreDay& day, const std::string& vanished) {
  std::vector<Move> moves;
  for (const auto* docs : {&day.receipts, &day.vendor_returns}) {
    // The address tells which of the two lists the loop is on.
    const bool is_return = docs == &day.vendor_returns;
    for (const auto& doc : *docs) {
      // An empty `vanished` means that no vendor is gone; without that check it would match
      // documents with an empty vendor id.
      if (!window.includes(doc.time_ms) || (!vanished.empty() && doc.vendor_id == vanished)) continue;
      for (const auto& line : doc.lines) moves.push_back({line.item, &doc, &line, is_return});
    }
  }
  return moves;
}

// The salt keeps the choices made for one window apart. The end of the window is not part of the
// hash, so windows of one store with the same first date share their choices.
std::uint64_t window_hash(const SalesWindow& window, std::uint64_t salt) {
  return hash_parts({window.merchant->seed(), salt, static_cast<std::uint64_t>(window.store), hash_text(window.first_date)});
}

// ---- vendor summary ----

struct VendorSums {
  std::string id, name;
  // Document numbers in a set, so a receipt with several lines counts once in inCount.
  std::set<std::string> receipts;
  std::int64_t qty = 0, cost = 0, sales = 0;  // milli-units and cents
  std::int64_t return_qty = 0, return_cost = 0, return_sales = 0;
};

// Writes a vendor's sums, or those of the total line. The low bits of the hash choose texts or
// numbers and whether zeros become null, for the whole record alike.
Json vendor_record(const VendorSums& v, std::uint64_t h) {
  const bool texts = h % 4 == 0;
  const bool null_zeros = (h >> 2) % 2 == 0;
  auto figure = [&](std::int64_t value, int scale) {
    return value == 0 && null_zeros ? Json(nullptr) : fixed_figure(value, scale, texts);
  };
  // Costs include 13 percent tax here: 11300 cents are 10000 without tax, and the other 1300 are
  // the tax.
  const std::int64_t untaxed_cost = mul_div_round(v.cost, 100, 113);
  const std::int64_t untaxed_return = mul_div_round(v.return_cost, 100, 113);
  Json r = Json::object();
  // For the vendor known by name, bit 3 of the hash decides between a null id and no key at all.
  if (v.id != kNameOnlyVendor) {
    r["vendorId"] = v.id;
  } else if ((h >> 3) % 2 == 0) {
    r["vendorId"] = nullptr;
  }
  r["vendorName"] = v.name;
  // The first character of the id is replaced: "V2011" gives "GYS2011". The total line has an
  // empty id, on which substr(1) would throw.
  r["vendorCode"] = v.id.empty() ? std::string() : "GYS" + v.id.substr(1);
  r["inCount"] = static_cast<std::int64_t>(v.receipts.size());
  r["qty"] = figure(v.qty, kQtyScale);
  r["costAmt"] = figure(v.cost, kMoneyScale);
  r["salesAmt"] = figure(v.sales, kMoneyScale);
  r["inCostDiffSalesAmt"] = figure(v.sales - v.cost, kMoneyScale);
  r["returnQty"] = figure(v.return_qty, kQtyScale);
  r["returnAmt"] = figure(v.return_cost, kMoneyScale);
  r["returnSalesAmt"] = figure(v.return_sales, kMoneyScale);
  r["sumAmt"] = figure(v.cost - v.return_cost, kMoneyScale);
  r["sumQty"] = figure(v.qty - v.return_qty, kQtyScale);
  r["unTaxCostAmt"] = figure(untaxed_cost, kMoneyScale);
  r["costTaxAmt"] = figure(v.cost - untaxed_cost, kMoneyScale);
  r["unTaxReturnAmt"] = figure(untaxed_return, kMoneyScale);
  r["returnTaxAmt"] = figure(v.return_cost - untaxed_return, kMoneyScale);
  r["unTaxSumAmt"] = figure(untaxed_cost - untaxed_return, kMoneyScale);
  // The difference of the two taxes already rounded, so that unTaxSumAmt and sumTaxAmt add up to
  // sumAmt to the cent.
  r["sumTaxAmt"] = figure((v.cost - untaxed_cost) - (v.return_cost - untaxed_return), kMoneyScale);
  return r;
}

// ---- item flow ----

struct FlowSums {
  int item = 0;
  std::string vendor_name;
  std::int64_t qty = 0;    // ten-thousandths
  std::int64_t cost = 0;   // thousandths
  std::int64_t total = 0;  // cents at the retail price
};

// Colour and size the way the service fills them for goods without variants.
void put_variant(Json& r, const char* key, std::uint64_t h) {
  // Looks at the lowest two bits. The callers shift by 3 and by 5, so colour and size vary
  // independently.
  switch (h % 4) {
    case 0: r[key] = nullptr; break;
    case 1: r[key] = 0; break;
    case 2: r[key] = ""; break;
    default: break;  // missing
  }
}

// The name comes separately from the item because one item can be sent under two names.
Json flow_record(const Merchant& merchant, const FlowSums& f, const std::string& name, std::uint64_t h) {
  const Item& item = merchant.items()[static_cast<size_t>(f.item)];
  const Category& category = merchant.categories()[static_cast<size_t>(item.category)];
  const bool texts = h % 4 == 0;
  auto figure = [&](std::int64_t value, int scale) {
    return value == 0 && (h >> 2) % 2 == 0 ? Json(nullptr) : fixed_figure(value, scale, texts);
  };
  // Ten thousandths make a cent: takings of 1300 cents at a cost of 10000 thousandths leave 13000
  // - 10000 = 3000, which is 3.000.
  const std::int64_t profit = f.total * 10 - f.cost;  // thousandths
  const std::int64_t untaxed = mul_div_round(f.cost, 100, 113);
  Json r = Json::object();
  r["itemCode"] = item.code;
  r["itemName"] = name;
  r["selfNum"] = item.self_num;
  r["specification"] = item.spec;
  r["cateName"] = category.name;
  r["vendorName"] = f.vendor_name;
  put_variant(r, "color", h >> 3);
  put_variant(r, "size", h >> 5);
  r["realTransQty"] = figure(f.qty, kFlowQtyScale);
  r["unitName"] = item.unit;
  // Cents per whole unit from ten-thousandths: 1300 cents for 20000 give 1300 * 10000 / 20000 =
  // 650. A net quantity of zero gives zero instead of a division.
  r["avgPrice"] = figure(f.qty == 0 ? 0 : mul_div_round(f.total, 10000, f.qty), kMoneyScale);
  r["costPrice"] = figure(item.purchase_cents, kMoneyScale);
  r["costAmt"] = figure(f.cost, kFlowCostScale);
  r["totalAmt"] = figure(f.total, kMoneyScale);
  r["profit"] = figure(profit, kFlowCostScale);
  // Hundredths of a percent: a profit of 3000 on 1300 cents gives 3000 * 10000 / 13000 = 2308,
  // which is 23.08 percent.
  r["profitRate"] = figure(f.total == 0 ? 0 : mul_div_round(profit, 100 * 100, f.total * 10), kPercentScale);
  r["unTaxCostAmt"] = figure(untaxed, kFlowCostScale);
  r["costTaxAmt"] = figure(f.cost - untaxed, kFlowCostScale);
  return r;
}

// An order type that is not handled here lets no line through, so the flow answer has no records.
bool moves_in(const std::string& order_type, bool is_return) {
  if (order_type == "CInReturn") return true;
  if (order_type == "CIn") return !is_return;
  if (order_type == "CReturn") return is_return;
  return false;  // the ledger has no ordinary stock-out documents
}

}  // namespace

bool is_order_type(const std::string& order_type) {
  return std::any_of(std::begin(kOrderTypes), std::end(kOrderTypes),
                     [&](const char* type) { return order_type == type; });
}

// An even hash puts the page under data. Neither the order type nor the plants play a part.
bool purchase_answer_in_data(const SalesWindow& window) { return window_hash(window, 41) % 2 == 0; }

// A plant belongs to one day, so its change is made inside the day loop; a window of several days
// can collect several.
PurchaseAnswer vendor_purchase_answer(const SalesWindow& window, const PurchasePlants& plants) {
  const Merchant& merchant = *window.merchant;
  const std::string& store_id = merchant.stores()[static_cast<size_t>(window.store)].id;
  std::map<std::string, VendorSums> by_vendor;
  for (const auto& day : window.days) {
    const auto kinds = plants.of(store_id, day->date);
    const std::string target = planted_vendor(*day);
    // The vanished vendor's lines are dropped before any sum, here and in the flow, so the two
    // views still agree.
    for (const Move& move : day_moves(window, *day, has(kinds, PlantKind::VanishedVendor) ? target : "")) {
      const Item& item = merchant.items()[static_cast<size_t>(move.item)];
      VendorSums& v = by_vendor[move.doc->vendor_id];
      v.id = move.doc->vendor_id;
      v.name = move.doc->vendor_name;
      // Retail value of the line, in cents: 1250 cents for 1500 thousandths give 1875.
      const std::int64_t sales = mul_div_round(item.retail_cents, move.line->qty_milli, 1000);
      if (move.is_return) {
        v.return_qty += move.line->qty_milli;
        v.return_cost += move.line->cost_cents;
        v.return_sales += sales;
      } else {
        v.receipts.insert(move.doc->number);
        v.qty += move.line->qty_milli;
        v.cost += move.line->cost_cents;
        v.sales += sales;
      }
    }
    // Without the count check, operator[] would make a nameless vendor when the target has no
    // sums.
    if (has(kinds, PlantKind::HalvesDifferNetAgrees) && by_vendor.count(target)) {
      VendorSums& v = by_vendor[target];
      // One unit and 10.00 on both sides: receipts and returns change while sumQty and sumAmt stay
      // the same.
      v.qty += 1000, v.cost += 1000, v.return_qty += 1000, v.return_cost += 1000;
    }
    if (has(kinds, PlantKind::VendorOnlyInPurchase)) {
      VendorSums& v = by_vendor[kPlantedVendorId];
      v.id = kPlantedVendorId;
      v.name = kPlantedVendorName;
      // The date makes the number unique per day, so a window with two planted days counts two
      // receipts. The line adds 5 units at a cost of 50.00 and a retail value of 65.00.
      v.receipts.insert("planted-" + day->date);
      v.qty += 5000, v.cost += 5000, v.sales += 6500;
    }
  }

  PurchaseAnswer answer;
  VendorSums total;
  for (const auto& [id, v] : by_vendor) {
    answer.records.push_back(vendor_record(v, hash_parts({window_hash(window, 43), hash_text(id)})));
    // Numbers are merged as a set, so the total's inCount counts distinct receipt numbers.
    total.receipts.insert(v.receipts.begin(), v.receipts.end());
    total.qty += v.qty, total.cost += v.cost, total.sales += v.sales;
    total.return_qty += v.return_qty, total.return_cost += v.return_cost, total.return_sales += v.return_sales;
  }
  // Some answers repeat their first vendor with stale figures before the real record.
  if (!answer.records.empty() && window_hash(window, 47) % 5 == 0 && answer.records.front().contains("vendorId")) {
    // Records are written in map order, so the map's first vendor is the one in the first record.
    VendorSums stale = by_vendor.begin()->second;
    stale.qty /= 2, stale.cost /= 2, stale.sales /= 2, stale.return_qty /= 2, stale.return_cost /= 2;
    answer.records.insert(answer.records.begin(), vendor_record(stale, window_hash(window, 53)));
  }
  // The hash 1 gives 1 % 4 = 1, so no texts, and 1 >> 2 = 0, so zero sums are null. The sums come
  // from by_vendor, so the stale record is not in them.
  answer.total_line = vendor_record(total, 1);  // plain numbers
  answer.total_line["vendorName"] = "合计";
  answer.total_line["vendorCode"] = nullptr;
  if (window_hash(window, 59) % 2 == 0) {
    answer.total_line["vendorId"] = "0";
  } else {
    answer.total_line.erase("vendorId");
  }
  return answer;
}

// Sums the lines per day, then puts that day's plants on one record, the target vendor's item with
// the lowest index.
PurchaseAnswer item_flow_answer(const SalesWindow& window, const std::string& order_type_in,
                                const PurchasePlants& plants) {
  const std::string order_type = order_type_in.empty() ? "CInReturn" : order_type_in;
  const Merchant& merchant = *window.merchant;
  const std::string& store_id = merchant.stores()[static_cast<size_t>(window.store)].id;
  // Vendors with the same name share a record for an item, while one item from two differently
  // named vendors gives two.
  std::map<std::pair<std::string, int>, FlowSums> by_item;  // (vendor name as sent, item)
  for (const auto& day : window.days) {
    const auto kinds = plants.of(store_id, day->date);
    const std::string target = planted_vendor(*day);
    std::vector<Move> moves = day_moves(window, *day, has(kinds, PlantKind::VanishedVendor) ? target : "");
    // This must come before the search for the target item, which has to be among the lines that
    // remain, and before target_move points into the vector.
    std::erase_if(moves, [&](const Move& move) { return !moves_in(order_type, move.is_return); });
    int target_item = -1;
    for (const Move& move : moves) {
      if (move.doc->vendor_id == target && (target_item < 0 || move.item < target_item)) target_item = move.item;
    }
    const bool blank_vendor = has(kinds, PlantKind::EmptyVendorName);
    auto entry = [&](const Move& move) -> FlowSums& {
      const bool blank = blank_vendor && move.doc->vendor_id == target && move.item == target_item;
      // The plants below go through this function again and so land in the record that holds the
      // line. A blanked name moves the item to a record of its own.
      FlowSums& f = by_item[{blank ? std::string() : move.doc->vendor_name, move.item}];
      f.item = move.item;
      f.vendor_name = blank ? std::string() : move.doc->vendor_name;
      return f;
    };
    const Move* target_move = nullptr;
    for (const Move& move : moves) {
      const Item& item = merchant.items()[static_cast<size_t>(move.item)];
      // Returns count as negative when mixed with receipts; asked for alone, they are positive.
      const std::int64_t sign = move.is_return && order_type == "CInReturn" ? -1 : 1;
      FlowSums& f = entry(move);
      // Thousandths and cents are both multiplied by 10 to reach the finer scales: 1500
      // thousandths become 15000.
      f.qty += sign * move.line->qty_milli * 10;
      f.cost += sign * move.line->cost_cents * 10;
      f.total += sign * mul_div_round(item.retail_cents, move.line->qty_milli, 1000);
      // One line of the item is enough, since it serves just to find the record again.
      if (move.doc->vendor_id == target && move.item == target_item) target_move = &move;
    }
    if (target_move) {
      FlowSums& f = entry(*target_move);
      // The steps are ten-thousandths for the quantity and thousandths for the cost. They are
      // added once per day, not per line, and several kinds add up.
      if (has(kinds, PlantKind::FlowQtyWithin)) f.qty += 10;
      if (has(kinds, PlantKind::FlowQtyBeyond)) f.qty += 11;
      if (has(kinds, PlantKind::FlowAmountWithin)) f.cost += 10;
      if (has(kinds, PlantKind::FlowAmountBeyond)) f.cost += 11;
    }
  }

  PurchaseAnswer answer;
  FlowSums total;
  const bool renamed_day = window_hash(window, 61) % 4 == 0;
  bool renamed = false;
  for (const auto& [key, f] : by_item) {
    const Item& item = merchant.items()[static_cast<size_t>(f.item)];
    const auto h = hash_parts({window_hash(window, 67), static_cast<std::uint64_t>(f.item)});
    // Taken before a record is split in two, so the split cannot change the total.
    total.qty += f.qty, total.cost += f.cost, total.total += f.total;
    // Below 20 the first part would come out as 0; net returns are negative and stay whole as
    // well.
    if (renamed_day && !renamed && f.qty >= 20) {
      // One code under two names: the old package and the new one share code, number and vendor.
      renamed = true;
      FlowSums first = f, second = f;
      // Dividing before multiplying keeps the first part a multiple of 10, which is whole
      // thousandths: 15010 gives 7500 and leaves 7510.
      first.qty = f.qty / 20 * 10;
      first.cost = mul_div_round(f.cost, first.qty, f.qty);
      first.total = mul_div_round(f.total, first.qty, f.qty);
      // The second part is what the first leaves, so both add up to the item's figures without a
      // rounding gap.
      second.qty -= first.qty, second.cost -= first.cost, second.total -= first.total;
      answer.records.push_back(flow_record(merchant, first, item.name, h));
      answer.records.push_back(flow_record(merchant, second, item.name + "（新包装）", h));
      continue;
    }
    answer.records.push_back(flow_record(merchant, f, item.name, h));
  }
  answer.total_line = Json::object();
  answer.total_line["itemCode"] = nullptr;
  answer.total_line["itemName"] = "合计";
  // Written without the null choice of the records, so an empty flow still shows zeros here.
  answer.total_line["realTransQty"] = fixed_number(total.qty, kFlowQtyScale);
  answer.total_line["costAmt"] = fixed_number(total.cost, kFlowCostScale);
  answer.total_line["totalAmt"] = fixed_number(total.total, kMoneyScale);
  return answer;
}

}  // namespace tabrix::standin
