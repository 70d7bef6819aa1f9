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
Basis basis_of(const std::string& order_type) {
  if (order_type == "CIn") return {"qty", "cost_amt", "进货数量", "进货成本", false};
  if (order_type == "CReturn") return {"return_qty", "return_amt", "退货数量", "退货金额", false};
  return {"sum_qty", "sum_amt", "合计数量", "合计金额", true};
}

Decimal figure(const DbRow* row, const char* column) { return row ? store::_to_decimal((*row)[column]) : Decimal(); }

std::string text(const DbRow* row, const char* column) { return row ? (*row)[column].as_text() : std::string(); }

using DayKey = std::pair<std::string, std::string>;                   // store, day
using VendorKey = std::tuple<std::string, std::string, std::string>;  // store, day, vendor name

std::map<DayKey, const DbRow*> index_days(const std::vector<DbRow>& rows) {
  std::map<DayKey, const DbRow*> index;
  for (const auto& row : rows) index[{row["store_id"].as_text(), row["download_date"].as_text()}] = &row;
  return index;
}

std::map<VendorKey, const DbRow*> index_vendors(const std::vector<DbRow>& rows) {
  std::map<VendorKey, const DbRow*> index;
  for (const auto& row : rows) {
    index[{row["store_id"].as_text(), row["download_date"].as_text(), row["vendor_name"].as_text()}] = &row;
  }
  return index;
}

template <typename Map, typename Key>
const DbRow* find_row(const Map& index, const Key& key) {
  const auto found = index.find(key);
  return found == index.end() ? nullptr : found->second;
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
  Decimal flow_qty, vendor_qty, flow_amount, vendor_amount;
  Decimal qty_diff() const { return (flow_qty - vendor_qty).round_half_up(6); }
  Decimal amount_diff() const { return (flow_amount - vendor_amount).round_half_up(6); }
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
  for (const auto& reason : reasons) text += (text.empty() ? "" : "；") + reason;
  return text;
}

Json number(const Decimal& value) { return value.to_double(); }

// The fields both kinds of rows share, after the leading ones.
void put_comparison(Json& row, const std::string& label, const std::string& qty_basis,
                    const std::string& amount_basis, bool flow_present, bool vendor_present, const Comparison& c,
                    const std::vector<std::string>& reasons) {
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
    all.insert(all.begin() + 2, "供应商名称");
    return all;
  }();
  return headings;
}

Json ReconcileResult::to_json() const {
  return Json{{"checked", checked},
              {"mismatch_count", rows.size()},
              {"rows", rows},
              {"checked_vendor", checked_vendor},
              {"vendor_mismatch_count", vendor_rows.size()},
              {"vendor_rows", vendor_rows}};
}

ReconcileResult reconcile(ItemFlowTables& flow, vendor_purchase::VendorPurchaseTables& purchase,
                          const ReconcileRequest& request, const std::string& own_store_id) {
  const std::string order_type = order_type_or_default(request.order_type);
  FlowFilter filter{request.start, request.end, order_type, request.store_ids, request.vendor_name, std::nullopt};
  std::vector<DbRow> flow_days, flow_vendors, purchase_days, purchase_vendors;
  store::StoreDays flow_marked, purchase_marked;
  // One snapshot of both reports.
  flow.database().read_transaction([&] {
    flow_days = flow.get_item_flow_daily_totals(filter);
    flow_vendors = flow.get_item_flow_daily_vendor_totals(filter);
    purchase_days =
        purchase.get_vendor_purchase_daily_totals(request.start, request.end, request.store_ids, request.vendor_name);
    purchase_vendors = purchase.get_vendor_purchase_daily_vendor_totals(request.start, request.end, request.store_ids,
                                                                        request.vendor_name);
    flow_marked = flow.get_item_flow_downloaded_dates(filter);
    purchase_marked = purchase.get_vendor_purchase_downloaded_dates(request.start, request.end, request.store_ids);
  });
  const auto flow_day = index_days(flow_days);
  const auto purchase_day = index_days(purchase_days);
  const auto flow_vendor = index_vendors(flow_vendors);
  const auto purchase_vendor = index_vendors(purchase_vendors);

  std::vector<std::string> stores = request.store_ids;
  if (stores.empty()) {
    std::set<std::string> seen;
    for (const auto* rows : {&flow_days, &purchase_days}) {
      for (const auto& row : *rows) seen.insert(row["store_id"].as_text());
    }
    stores.assign(seen.begin(), seen.end());
    if (stores.empty() && !own_store_id.empty()) stores.push_back(own_store_id);
  }

  const Basis basis = basis_of(order_type);
  const std::string label = request.order_type_label.empty() ? order_type : request.order_type_label;
  const auto mapped_name = [&](const std::string& store_id) {
    const auto found = request.store_name_map.find(store_id);
    return found == request.store_name_map.end() ? std::string() : found->second;
  };

  ReconcileResult result;
  const auto first = store::parse_iso_date(request.start);
  const auto last = store::parse_iso_date(request.end);
  if (!first || !last) throw std::invalid_argument("日期格式应为 YYYY-MM-DD: " + request.start + " / " + request.end);
  for (auto day = *first; day <= *last; day = store::next_day(day)) {
    const std::string date = store::format_iso_date(day);
    for (const auto& store_id : stores) {
      const bool flow_done = flow_marked.count({store_id, date}) > 0;
      const bool purchase_done = purchase_marked.count({store_id, date}) > 0;
      if (!flow_done && !purchase_done) continue;
      ++result.checked;

      const DbRow* flow_row = find_row(flow_day, DayKey{store_id, date});
      const DbRow* purchase_row = find_row(purchase_day, DayKey{store_id, date});
      const Comparison day_figures{figure(flow_row, "real_trans_qty"), figure(purchase_row, basis.qty_column),
                                   figure(flow_row, "cost_amt"), figure(purchase_row, basis.amount_column)};
      const auto day_reasons = day_figures.reasons(flow_done, purchase_done);
      if (!day_reasons.empty()) {
        Json row = Json::object();
        row["日期"] = date;
        row["店铺名称"] = first_name({text(flow_row, "store_name"), text(purchase_row, "store_name"),
                                  mapped_name(store_id), store_id});
        put_comparison(row, label, std::string("货流数量 vs 供应商") + basis.qty_label,
                       std::string("货流总成本 vs 供应商") + basis.amount_label, flow_done, purchase_done, day_figures,
                       day_reasons);
        result.rows.push_back(std::move(row));
      }

      // Every vendor either side knows for this store-day, by name.
      std::set<std::string> vendors;
      for (const auto* index : {&flow_vendor, &purchase_vendor}) {
        for (auto it = index->lower_bound({store_id, date, ""}); it != index->end(); ++it) {
          if (std::get<0>(it->first) != store_id || std::get<1>(it->first) != date) break;
          vendors.insert(std::get<2>(it->first));
        }
      }
      for (const auto& vendor : vendors) {
        ++result.checked_vendor;
        const DbRow* flow_v = find_row(flow_vendor, VendorKey{store_id, date, vendor});
        const DbRow* purchase_v = find_row(purchase_vendor, VendorKey{store_id, date, vendor});
        Comparison figures;
        std::string qty_prefix = "货流数量", amount_prefix = "货流总成本";
        if (!basis.halves) {
          figures = {figure(flow_v, "real_trans_qty"), figure(purchase_v, basis.qty_column), figure(flow_v, "cost_amt"),
                     figure(purchase_v, basis.amount_column)};
        } else {
          const bool in_differs =
              (figure(flow_v, "in_real_trans_qty") - figure(purchase_v, "qty")).abs() > kQtyTolerance ||
              (figure(flow_v, "in_cost_amt") - figure(purchase_v, "cost_amt")).abs() > kAmountTolerance;
          const bool return_differs =
              (figure(flow_v, "return_real_trans_qty") - figure(purchase_v, "return_qty")).abs() > kQtyTolerance ||
              (figure(flow_v, "return_cost_amt") - figure(purchase_v, "return_amt")).abs() > kAmountTolerance;
          if (!in_differs && !return_differs) continue;
          figures = {figure(flow_v, "real_trans_qty"), figure(purchase_v, "sum_qty"), figure(flow_v, "cost_amt"),
                     figure(purchase_v, "sum_amt")};
          qty_prefix = "货流净数量", amount_prefix = "货流净成本";
        }
        const auto reasons = figures.reasons(flow_v != nullptr, purchase_v != nullptr);
        if (reasons.empty()) continue;
        Json row = Json::object();
        row["日期"] = date;
        row["店铺名称"] = first_name({text(flow_v, "store_name"), text(purchase_v, "store_name"),
                                  mapped_name(store_id), store_id});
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
    lines.push_back({"无差异"});
    return lines;
  }
  lines.push_back(headings);
  for (const auto& row : rows) {
    std::vector<std::string> cells;
    for (const auto& heading : headings) cells.push_back(reconcile_cell_text(row.value(heading, Json())));
    lines.push_back(std::move(cells));
  }
  return lines;
}

// Every line after the first, and the first.
std::pair<std::vector<std::string>, std::vector<std::vector<std::string>>> file_lines(
    const std::vector<Json>& day_rows, const std::vector<Json>& vendor_rows) {
  std::vector<std::vector<std::string>> lines = section_lines(reconcile_day_headings(), day_rows);
  lines.emplace_back();  // the empty line between the sections
  lines.push_back({"【按天对账（店铺×日期×供应商）】"});
  for (auto& line : section_lines(reconcile_vendor_headings(), vendor_rows)) lines.push_back(std::move(line));
  return {{"【按天对账（店铺×日期）】"}, std::move(lines)};
}

}  // namespace

std::string reconcile_csv_text(const std::vector<Json>& day_rows, const std::vector<Json>& vendor_rows) {
  const auto [first, rest] = file_lines(day_rows, vendor_rows);
  return store::csv_text_of_lines(first, rest);
}

void write_reconcile_csv(const std::vector<Json>& day_rows, const std::vector<Json>& vendor_rows,
                         const std::filesystem::path& path) {
  const auto [first, rest] = file_lines(day_rows, vendor_rows);
  store::write_csv_lines_file(path, first, rest, store::CsvEncoding::Gb18030);
}

}  // namespace tabrix::reports::item_flow
