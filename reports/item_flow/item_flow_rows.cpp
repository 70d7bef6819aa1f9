/*
 * Turns aggregated item flow records into the report rows that the statistics screen and its CSV
 * export share, and translates order types between their label and their stored value. One column
 * table drives the headings, the cells and the total row, so the three stay in step.
 * item_flow_rows formats the records in the order given and closes with a total row, which
 * is_item_flow_total_row later recognises by its content alone.
 */
#include "reports/item_flow/item_flow_rows.h"

#include <utility>

#include "reports/vendor_purchase/vendor_purchase_rows.h"

namespace tabrix::reports::item_flow {

namespace {

using vendor_purchase::fixed_figure_text;

enum class Kind { Text, Number, Percent };
struct Column {
  const char* heading;
  const char* key;    // in the records; nullptr for "序号"
  Kind kind;
  const char* total;  // in the totals; nullptr when the total row leaves it empty
};
// Array order is column order. The two unit prices have no total, because prices do not add up;
// "毛利率" has one, because the summary works it out from summed profit and summed amount.
const Column kColumns[] = {
    {"序号", nullptr, Kind::Text, nullptr},
    {"店铺名称", "store_name", Kind::Text, nullptr},
    {"商品条码", "item_code", Kind::Text, nullptr},
    {"商品名称", "item_name", Kind::Text, nullptr},
    {"货号", "self_num", Kind::Text, nullptr},
    {"规格", "specification", Kind::Text, nullptr},
    {"分类", "cate_name", Kind::Text, nullptr},
    {"供应商", "vendor_name", Kind::Text, nullptr},
    {"数量", "real_trans_qty", Kind::Number, "ttl_real_trans_qty"},
    {"单位", "unit_name", Kind::Text, nullptr},
    {"平均价", "avg_price", Kind::Number, nullptr},
    {"成本价", "cost_price", Kind::Number, nullptr},
    {"总成本", "cost_amt", Kind::Number, "ttl_cost_amt"},
    {"总金额", "total_amt", Kind::Number, "ttl_total_amt"},
    {"利润", "profit", Kind::Number, "ttl_profit"},
    {"毛利率", "profit_rate", Kind::Percent, "ttl_profit_rate"},
    {"无税总成本金额", "un_tax_cost_amt", Kind::Number, "ttl_un_tax_cost_amt"},
    {"总成本税额", "cost_tax_amt", Kind::Number, "ttl_cost_tax_amt"},
};

// Percent only appends the sign: the rate arrives already multiplied by 100, so 12.5 means 12.5%
// and must not be scaled again. An empty figure stays empty instead of becoming a lone "%".
std::string cell(const Json& value, Kind kind, int places) {
  if (kind == Kind::Text) {
    if (value.is_null()) return {};
    return value.is_string() ? value.get<std::string>() : value.dump();
  }
  std::string text = fixed_figure_text(value, places);
  if (kind == Kind::Percent && !text.empty()) text += "%";
  return text;
}

}  // namespace

const std::vector<OrderType>& order_types() {
  static const std::vector<OrderType> types = {
      {"门店进退货单", "CInReturn"}, {"门店进货单", "CIn"}, {"供应商退货", "CReturn"}, {"普通出库单", "COut"}};
  return types;
}

std::string order_type_label(const std::string& value) {
  for (const auto& type : order_types()) {
    if (value == type.value) return type.label;
  }
  return value;
}

std::string order_type_of_label(const std::string& label) {
  for (const auto& type : order_types()) {
    if (label == type.label) return type.value;
  }
  return "CInReturn";
}

const std::vector<std::string>& item_flow_headings() {
  static const std::vector<std::string> headings = [] {
    std::vector<std::string> all;
    for (const auto& column : kColumns) all.emplace_back(column.heading);
    return all;
  }();
  return headings;
}

std::vector<store::ReportRow> item_flow_rows(const std::vector<Json>& records, const Json& totals, int places,
                                             long long first_number) {
  std::vector<store::ReportRow> rows;
  rows.reserve(records.size() + 1);
  long long number = first_number;
  for (const auto& record : records) {
    store::ReportRow row;
    for (const auto& column : kColumns) {
      row.set(column.heading, column.key ? cell(record.value(column.key, Json()), column.kind, places)
                                         : std::to_string(number));
    }
    ++number;
    rows.push_back(std::move(row));
  }
  // Without records there is no total row, even if the totals map is filled, so an empty result
  // stays an empty table.
  if (!records.empty() && totals.is_object() && !totals.empty()) {
    store::ReportRow total;
    for (const auto& column : kColumns) {
      std::string text;
      // "store_name" has no total key, so the next line leaves this label standing.
      if (column.key && std::string(column.key) == "store_name") text = "合计";
      if (column.total) text = cell(totals.value(column.total, Json()), column.kind, places);
      total.set(column.heading, std::move(text));
    }
    rows.push_back(std::move(total));
  }
  return rows;
}

// Both tests are needed: item rows carry a running number, so a store that is itself named "合计" is
// not taken for the total.
bool is_item_flow_total_row(const store::ReportRow& row) {
  return row.get("序号").empty() && row.get("店铺名称") == "合计";
}

}  // namespace tabrix::reports::item_flow
