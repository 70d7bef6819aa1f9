/*
 * Compares the goods-flow figures with the vendor purchase figures for each store and day, and
 * again for each vendor within that day, and collects a row where they disagree. reconcile reads
 * both sides in one transaction, index_side groups them by store and day with vendors sorted by
 * name, and a merge of the two sorted lists pairs the vendors. Result rows are JSON objects keyed
 * by the report headings, so the heading lists and the keys written here must match. The CSV
 * functions at the end turn the rows into one text with a day section and a vendor section.
 */
#include "reports/item_flow/flow_reconciliation.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "reports/item_flow/item_flow_tables.h"
#include "reports/vendor_purchase/vendor_purchase_tables.h"
#include "store/csv_writer.h"
#include "store/local_time.h"
#include "store/number_format.h"

namespace tabrix::reports::item_flow {

namespace {

using store::DbRow;
using store::Decimal;

// Differences count only when strictly greater than these: a quantity off by exactly 0.001 passes,
// one off by 0.002 is reported. Both literals must parse, as the result is dereferenced unchecked.
const Decimal kQtyTolerance = *Decimal::parse("0.001");
const Decimal kAmountTolerance = *Decimal::parse("0.01");

// What the vendor side is compared with, by order type.
struct Basis {
  const char* qty_column;
  const char* amount_column;
  const char* qty_label;
  const char* amount_label;
  bool halves;  // the combined flow: compare the receipt and return halves first
};
// For CIn and CReturn only the matching half of the vendor figures is compared; any other order
// type gets the summed columns and the check by halves. The column names must exist in the rows of
// the vendor totals query, and the labels end up in the basis texts of the report.
Basis basis_of(const std::string& order_type) {
  if (order_type == "CIn") return {"qty", "cost_amt", "进货数量", "进货成本", false};
  if (order_type == "CReturn") return {"return_qty", "return_amt", "退货数量", "退货金额", false};
  return {"sum_qty", "sum_amt", "合计数量", "合计金额", true};
}

// One side's figures of a store-day-vendor (or, summed, of a store-day), read once: the pair
// compared with the other side, and the receipt and return halves of the combined flow.
struct SideFigures {
  std::string store_name;
  Decimal qty, amount, in_qty, in_amount, return_qty, return_amount;

  void add(const SideFigures& other) {
    store_name = std::max(store_name, other.store_name);  // the day's MAX(store_name)
    // Only the compared pair is summed. The receipt and return halves of a day's total stay zero,
    // which is enough because the halves are looked at per vendor only.
    qty += other.qty;
    amount += other.amount;
  }
};

// The columns each side's figures come from.
struct SideColumns {
  const char* qty;
  const char* amount;
  const char* in_qty;
  const char* in_amount;
  const char* return_qty;
  const char* return_amount;
};

// One side of a store-day: its summed figures and its vendors by name, ascending.
struct SideDay {
  SideFigures day;
  std::vector<std::pair<std::string, SideFigures>> vendors;
};
using DayKey = std::pair<std::string, std::string>;  // store, day

// The store-day-vendor rows of one side by store-day. A store-day's totals are the exact sums
// of its vendors' exact sums (every row of the day is in one vendor group), so the days need no
// second pass over the daily rows.
std::map<DayKey, SideDay> index_side(const std::vector<DbRow>& rows, const SideColumns& columns) {
  // Turns the rows into one entry per store and day, holding the running total and the vendor
  // list. Rows may come in any order, as the map finds the day and the vendors are sorted
  // afterwards.
  std::map<DayKey, SideDay> index;
  const auto decimal = [](const DbRow& row, const char* column) { return store::_to_decimal(row[column]); };
  for (const auto& row : rows) {
    SideFigures figures;
    figures.store_name = row["store_name"].as_text();
    figures.qty = decimal(row, columns.qty);
    figures.amount = decimal(row, columns.amount);
    figures.in_qty = decimal(row, columns.in_qty);
    figures.in_amount = decimal(row, columns.in_amount);
    figures.return_qty = decimal(row, columns.return_qty);
    figures.return_amount = decimal(row, columns.return_amount);
    SideDay& day = index[{row["store_id"].as_text(), row["download_date"].as_text()}];
    // Added to the day before the next line moves the figures away.
    day.day.add(figures);
    day.vendors.emplace_back(row["vendor_name"].as_text(), std::move(figures));
  }
  for (auto& [key, day] : index) {
    // By name; of two groups with one name (NULL and empty) the later one stands for it.
    std::stable_sort(day.vendors.begin(), day.vendors.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Leaves each name once. The merge in reconcile advances by one entry per name and side, so it
    // relies on names being both ascending and unique.
    std::vector<std::pair<std::string, SideFigures>> unique;
    unique.reserve(day.vendors.size());
    for (auto& vendor : day.vendors) {
      if (!unique.empty() && unique.back().first == vendor.first) {
        unique.back() = std::move(vendor);
      } else {
        unique.push_back(std::move(vendor));
      }
    }
    day.vendors = std::move(unique);
  }
  return index;
}

// A null result means the side has no rows for the store and day. That is not the same as not
// downloaded: a day without any deliveries can be marked as downloaded and still have no entry.
const SideDay* find_day(const std::map<DayKey, SideDay>& index, const DayKey& key) {
  const auto found = index.find(key);
  return found == index.end() ? nullptr : &found->second;
}

// The first non-empty of the names.
std::string first_name(std::initializer_list<std::string> names) {
  for (const auto& name : names) {
    if (!name.empty()) return name;
  }
  return {};
}

// The reasons of one comparison, and the figures it compared.
struct Comparison {
  // Filled by position in reconcile, so the order flow before vendor, quantity before amount, has
  // to stay.
  Decimal flow_qty, vendor_qty, flow_amount, vendor_amount;
  // Positive when the flow has more: flow 10 against vendor 12 gives -2. Rounded to six places,
  // and the tolerance is applied to the rounded value.
  Decimal qty_diff() const { return (flow_qty - vendor_qty).round_half_up(6); }
  Decimal amount_diff() const { return (flow_amount - vendor_amount).round_half_up(6); }
  // A missing side is a reason by itself, even when the figures agree. Its figures count as zero,
  // so a vendor purchase of 5 units without flow gives both 货流未下载 and 数量不一致. An empty list means
  // there is nothing to report.
  std::vector<std::string> reasons(bool flow_present, bool vendor_present) const {
    std::vector<std::string> out;
    if (!flow_present) out.emplace_back("货流未下载");
    if (!vendor_present) out.emplace_back("供应商进货未下载");
    if (qty_diff().abs() > kQtyTolerance) out.emplace_back("数量不一致");
    if (amount_diff().abs() > kAmountTolerance) out.emplace_back("金额不一致");
    return out;
  }
};

std::string joined(const std::vector<std::string>& reasons) {
  std::string text;
  // The separator goes in front of every reason but the first, so the text neither starts nor ends
  // with one.
  for (const auto& reason : reasons) text += (text.empty() ? "" : "；") + reason;
  return text;
}

// Converted to double for output only; the comparisons before it work on exact decimals.
Json number(const Decimal& value) { return value.to_double(); }

// The fields both kinds of rows share, after the leading ones.
void put_comparison(Json& row, const std::string& label, const std::string& qty_basis,
                    const std::string& amount_basis, bool flow_present, bool vendor_present, const Comparison& c,
                    const std::vector<std::string>& reasons) {
  // These keys are looked up by heading when the CSV is built. A key spelled differently from its
  // heading would leave an empty cell, not raise an error.
  row["统计方式"] = label;
  row["对比口径_数量"] = qty_basis;
  row["对比口径_金额"] = amount_basis;
  row["货流_已下载"] = flow_present ? "是" : "否";
  row["供应商进货_已下载"] = vendor_present ? "是" : "否";
  row["货流数量"] = number(c.flow_qty);
  row["供应商数量"] = number(c.vendor_qty);
  row["数量差异"] = number(c.qty_diff());
  row["货流金额"] = number(c.flow_amount);
  row["供应商金额"] = number(c.vendor_amount);
  row["金额差异"] = number(c.amount_diff());
  row["不一致原因"] = joined(reasons);
}

}  // namespace

const std::vector<std::string>& reconcile_day_headings() {
  static const std::vector<std::string> headings = {
      "日期",     "店铺名称",   "统计方式", "对比口径_数量", "对比口径_金额", "货流_已下载", "供应商进货_已下载",
      "货流数量", "供应商数量", "数量差异", "货流金额",      "供应商金额",    "金额差异",    "不一致原因"};
  return headings;
}

const std::vector<std::string>& reconcile_vendor_headings() {
  static const std::vector<std::string> headings = [] {
    std::vector<std::string> all = reconcile_day_headings();
    // Goes in after 日期 and 店铺名称, so the vendor columns start 日期, 店铺名称, 供应商名称, 统计方式 and otherwise
    // follow the day headings.
    all.insert(all.begin() + 2, "供应商名称");
    return all;
  }();
  return headings;
}

// The mismatch counts are the row counts, while checked and checked_vendor also include the pairs
// that agreed. With 30 days checked and 2 rows, 28 days had no difference.
Json ReconcileResult::to_json() const {
  return Json{{"checked", checked},
              {"mismatch_count", rows.size()},
              {"rows", rows},
              {"checked_vendor", checked_vendor},
              {"vendor_mismatch_count", vendor_rows.size()},
              {"vendor_rows", vendor_rows}};
}

// Walks every day of the range for every store, first comparing the day's totals and then its
// vendors. Throws std::invalid_argument when a date cannot be parsed.
ReconcileResult reconcile(ItemFlowTables& flow, vendor_purchase::VendorPurchaseTables& purchase,
                          const ReconcileRequest& request, const std::string& own_store_id) {
  const std::string order_type = order_type_or_default(request.order_type);
  FlowFilter filter{request.start, request.end, order_type, request.store_ids, request.vendor_name, std::nullopt};
  std::vector<DbRow> flow_vendors, purchase_vendors;
  store::StoreDays flow_marked, purchase_marked;
  // One snapshot of both reports.
  flow.database().read_transaction([&] {
    // Totals and download marks are read together. A download finishing between the reads could
    // otherwise leave a day marked as done whose rows were not seen, and it would be reported as a
    // difference.
    flow_vendors = flow.get_item_flow_daily_vendor_totals(filter);
    purchase_vendors = purchase.get_vendor_purchase_daily_vendor_totals(request.start, request.end, request.store_ids,
                                                                        request.vendor_name);
    flow_marked = flow.get_item_flow_downloaded_dates(filter);
    purchase_marked = purchase.get_vendor_purchase_downloaded_dates(request.start, request.end, request.store_ids);
  });
  const Basis basis = basis_of(order_type);
  // The names fill SideColumns by position: compared pair, receipt pair, return pair. The flow
  // side uses the same columns for every order type, because its query already receives the order
  // type in the filter.
  const auto flow_index = index_side(flow_vendors, {"real_trans_qty", "cost_amt", "in_real_trans_qty", "in_cost_amt",
                                                    "return_real_trans_qty", "return_cost_amt"});
  // Here the order type picks the compared pair instead, as the vendor query is not given one. For
  // CReturn the pair is return_qty and return_amt, the same columns as the return half.
  const auto purchase_index = index_side(
      purchase_vendors, {basis.qty_column, basis.amount_column, "qty", "cost_amt", "return_qty", "return_amt"});

  std::vector<std::string> stores = request.store_ids;
  // Without requested stores, those with rows on either side are taken; the set removes duplicates
  // and fixes the order of the report.
  if (stores.empty()) {
    std::set<std::string> seen;
    for (const auto* index : {&flow_index, &purchase_index}) {
      for (const auto& [key, day] : *index) seen.insert(key.first);
    }
    stores.assign(seen.begin(), seen.end());
    // With no rows on either side the own store still goes through the loop, so that its days
    // marked as downloaded but empty are counted as checked.
    if (stores.empty() && !own_store_id.empty()) stores.push_back(own_store_id);
  }

  const std::string label = request.order_type_label.empty() ? order_type : request.order_type_label;
  const auto mapped_name = [&](const std::string& store_id) {
    const auto found = request.store_name_map.find(store_id);
    return found == request.store_name_map.end() ? std::string() : found->second;
  };
  // Stands for a side without figures, which then compares as zero with an empty store name.
  static const SideFigures kAbsent;

  ReconcileResult result;
  const auto first = store::parse_iso_date(request.start);
  const auto last = store::parse_iso_date(request.end);
  if (!first || !last) throw std::invalid_argument("日期格式应为 YYYY-MM-DD: " + request.start + " / " + request.end);
  // Both ends are included, so the same start and end check one day. A start after the end runs no
  // step and returns empty lists with zero counts.
  for (auto day = *first; day <= *last; day = store::next_day(day)) {
    const std::string date = store::format_iso_date(day);
    for (const auto& store_id : stores) {
      const bool flow_done = flow_marked.count({store_id, date}) > 0;
      const bool purchase_done = purchase_marked.count({store_id, date}) > 0;
      // A day neither side has downloaded is passed over and not counted. With one side downloaded
      // it goes on, and the missing side becomes a reason.
      if (!flow_done && !purchase_done) continue;
      ++result.checked;

      const SideDay* flow_day = find_day(flow_index, {store_id, date});
      const SideDay* purchase_day = find_day(purchase_index, {store_id, date});
      const SideFigures& flow_total = flow_day ? flow_day->day : kAbsent;
      const SideFigures& purchase_total = purchase_day ? purchase_day->day : kAbsent;
      const Comparison day_figures{flow_total.qty, purchase_total.qty, flow_total.amount, purchase_total.amount};
      const auto day_reasons = day_figures.reasons(flow_done, purchase_done);
      // A day that agrees adds no row, but its vendors are still compared below: 5 too many for
      // one vendor and 5 too few for another cancel out in the total.
      if (!day_reasons.empty()) {
        Json row = Json::object();
        row["日期"] = date;
        // The name stored with the figures comes first, then the caller's map, and last the id, so
        // the cell is filled even for a store without rows.
        row["店铺名称"] =
            first_name({flow_total.store_name, purchase_total.store_name, mapped_name(store_id), store_id});
        put_comparison(row, label, std::string("货流数量 vs 供应商") + basis.qty_label,
                       std::string("货流总成本 vs 供应商") + basis.amount_label, flow_done, purchase_done, day_figures,
                       day_reasons);
        result.rows.push_back(std::move(row));
      }

      // Every vendor either side knows for this store-day, by name: the two sorted lists merged.
      static const std::vector<std::pair<std::string, SideFigures>> kNoVendors;
      const auto& flow_list = flow_day ? flow_day->vendors : kNoVendors;
      const auto& purchase_list = purchase_day ? purchase_day->vendors : kNoVendors;
      std::size_t f = 0, p = 0;
      while (f < flow_list.size() || p < purchase_list.size()) {
        const SideFigures* flow_v = nullptr;
        const SideFigures* purchase_v = nullptr;
        const std::string* vendor_name = nullptr;
        // Takes the smaller name next, or the flow's on a tie. Flow A, C and vendor side B, C give
        // A from the flow alone, B from the vendor side alone, then C from both.
        if (p == purchase_list.size() || (f < flow_list.size() && flow_list[f].first <= purchase_list[p].first)) {
          vendor_name = &flow_list[f].first;
          flow_v = &flow_list[f].second;
          // On equal names the vendor entry is used up together with the flow entry; left in
          // place, it would come round again as a vendor without flow.
          if (p < purchase_list.size() && purchase_list[p].first == *vendor_name) purchase_v = &purchase_list[p++].second;
          ++f;
        } else {
          vendor_name = &purchase_list[p].first;
          purchase_v = &purchase_list[p++].second;
        }
        const std::string& vendor = *vendor_name;
        // Counted before the comparisons, so vendors that agree are included.
        ++result.checked_vendor;
        const SideFigures& fv = flow_v ? *flow_v : kAbsent;
        const SideFigures& pv = purchase_v ? *purchase_v : kAbsent;
        const Comparison figures{fv.qty, pv.qty, fv.amount, pv.amount};
        std::string qty_prefix = "货流数量", amount_prefix = "货流总成本";
        if (basis.halves) {
          const bool in_differs = (fv.in_qty - pv.in_qty).abs() > kQtyTolerance ||
                                  (fv.in_amount - pv.in_amount).abs() > kAmountTolerance;
          const bool return_differs = (fv.return_qty - pv.return_qty).abs() > kQtyTolerance ||
                                      (fv.return_amount - pv.return_amount).abs() > kAmountTolerance;
          // In the combined flow a vendor is looked at further only if its receipts or its returns
          // differ. A vendor known to one side only, with zero figures, stops here, whereas for
          // CIn or CReturn the missing side alone makes a row.
          if (!in_differs && !return_differs) continue;
          qty_prefix = "货流净数量", amount_prefix = "货流净成本";
        }
        // Present here means the side has an entry for this vendor, not that the day is marked as
        // downloaded. In the combined flow the reasons rest on the summed pair, so halves that
        // differ but add up to the same sums give no row.
        const auto reasons = figures.reasons(flow_v != nullptr, purchase_v != nullptr);
        if (reasons.empty()) continue;
        Json row = Json::object();
        row["日期"] = date;
        row["店铺名称"] = first_name({fv.store_name, pv.store_name, mapped_name(store_id), store_id});
        // A vendor without a name is shown as (空), which keeps it apart from a cell left blank.
        row["供应商名称"] = vendor.empty() ? "(空)" : vendor;
        put_comparison(row, label, qty_prefix + " vs 供应商" + basis.qty_label,
                       amount_prefix + " vs 供应商" + basis.amount_label, flow_v != nullptr, purchase_v != nullptr,
                       figures, reasons);
        result.vendor_rows.push_back(std::move(row));
      }
    }
  }
  return result;
}

// Null gives an empty cell, text goes in without JSON quotes, and a number takes its shortest
// form, such as 12.5. Other kinds, such as true, fall back to their JSON text.
std::string reconcile_cell_text(const Json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number()) return store::shortest_decimal_text(value.get<double>());
  return value.dump();
}

namespace {

std::vector<std::vector<std::string>> section_lines(const std::vector<std::string>& headings,
                                                    const std::vector<Json>& rows) {
  std::vector<std::vector<std::string>> lines;
  if (rows.empty()) {
    // A section without rows is this single line, with no headings above it.
    lines.push_back({"无差异"});
    return lines;
  }
  lines.push_back(headings);
  for (const auto& row : rows) {
    std::vector<std::string> cells;
    // A key missing from a row yields null and so an empty cell, which keeps the later cells under
    // their headings.
    for (const auto& heading : headings) cells.push_back(reconcile_cell_text(row.value(heading, Json())));
    lines.push_back(std::move(cells));
  }
  return lines;
}

// Every line after the first, and the first.
std::pair<std::vector<std::string>, std::vector<std::vector<std::string>>> file_lines(
    const std::vector<Json>& day_rows, const std::vector<Json>& vendor_rows) {
  // The day section comes first, then a blank line, then the vendor section under its own title.
  // The title of the day section is returned separately because the CSV functions take the first
  // line apart from the rest.
  std::vector<std::vector<std::string>> lines = section_lines(reconcile_day_headings(), day_rows);
  lines.emplace_back();  // the empty line between the sections
  lines.push_back({"【按天对账（店铺×日期×供应商）】"});
  for (auto& line : section_lines(reconcile_vendor_headings(), vendor_rows)) lines.push_back(std::move(line));
  return {{"【按天对账（店铺×日期）】"}, std::move(lines)};
}

}  // namespace

// Built from the same lines as the file below, so text and file hold the same content.
std::string reconcile_csv_text(const std::vector<Json>& day_rows, const std::vector<Json>& vendor_rows) {
  const auto [first, rest] = file_lines(day_rows, vendor_rows);
  return store::csv_text_of_lines(first, rest);
}

void write_reconcile_csv(const std::vector<Json>& day_rows, const std::vector<Json>& vendor_rows,
                         const std::filesystem::path& path) {
  const auto [first, rest] = file_lines(day_rows, vendor_rows);
  // The encoding is named here explicitly; the lines themselves are the same as for the text
  // above.
  store::write_csv_lines_file(path, first, rest, store::CsvEncoding::Gb18030);
}

}  // namespace tabrix::reports::item_flow
