/*
 * Turns aggregated records and their totals into the text rows of the table and its export. One
 * list of heading and column pairs drives the headings, the record rows and the total row, which
 * keeps the three in the same order; the total row reads the same columns under a "ttl_" prefix.
 */
#include "reports/vendor_purchase/vendor_purchase_rows.h"

#include <utility>

#include "reports/vendor_purchase/vendor_purchase_schema.h"
#include "store/number_format.h"

namespace tabrix::reports::vendor_purchase {

namespace {

// The figure headings after the four leading columns, with their columns.
const std::pair<const char*, const char*> kFigureHeadings[] = {
    {"进货次数", "in_count"},         {"进货数量", "qty"},
    {"进货成本", "cost_amt"},         {"售价金额", "sales_amt"},
    {"进销差价", "in_cost_diff_sales_amt"}, {"退货数量", "return_qty"},
    {"退货金额（进货）", "return_amt"}, {"退货销售金额", "return_sales_amt"},
    {"合计金额", "sum_amt"},          {"合计数量", "sum_qty"},
    {"无税成本总额", "un_tax_cost_amt"}, {"成本税额", "cost_tax_amt"},
    {"无税退货总额", "un_tax_return_amt"}, {"退货税额", "return_tax_amt"},
    {"无税合计总额", "un_tax_sum_amt"}, {"合计税额", "sum_tax_amt"},
};

// Strings come back without JSON quotes; other values are dumped, so the number 1024 gives "1024".
std::string text_of(const Json& record, const char* key) {
  const auto found = record.find(key);
  if (found == record.end() || found->is_null()) return {};
  return found->is_string() ? found->get<std::string>() : found->dump();
}

}  // namespace

const std::vector<std::string>& vendor_purchase_headings() {
  static const std::vector<std::string> headings = [] {
    std::vector<std::string> all = {"序号", "店铺名称", "供应商名称", "供应商编号"};
    for (const auto& [heading, column] : kFigureHeadings) all.emplace_back(heading);
    return all;
  }();
  return headings;
}

std::string fixed_figure_text(const Json& value, int places) {
  if (value.is_number()) return store::format_fixed_places(value.get<double>(), places);
  if (value.is_string()) {
    try {
      std::size_t used = 0;
      const std::string& text = value.get_ref<const std::string&>();
      const double number = std::stod(text, &used);
      // A text counts as a number when stod uses it up: with two places "12.5" gives "12.50", but
      // "12.5kg" stops after four of six characters and gives the empty text. Texts that make stod
      // throw, such as an empty one, end there too.
      if (used == text.size()) return store::format_fixed_places(number, places);
    } catch (const std::exception&) {
    }
  }
  return {};
}

std::vector<store::ReportRow> vendor_purchase_rows(const std::vector<Json>& records, const Json& totals, int places,
                                                   long long first_number) {
  std::vector<store::ReportRow> rows;
  rows.reserve(records.size() + 1);
  long long number = first_number;
  for (const auto& record : records) {
    store::ReportRow row;
    row.set("序号", std::to_string(number++));
    row.set("店铺名称", text_of(record, "store_name"));
    row.set("供应商名称", text_of(record, "vendor_name"));
    row.set("供应商编号", text_of(record, "vendor_code"));
    for (const auto& [heading, column] : kFigureHeadings) {
      // The null default turns a missing column into an empty cell instead of a zero. The record
      // must be a JSON object, or value() throws.
      row.set(heading, fixed_figure_text(record.value(column, Json()), places));
    }
    rows.push_back(std::move(row));
  }
  // The records check matters because the summary of an empty range is not empty: it still holds
  // its sixteen keys, with null values, and would give a total row standing alone.
  if (!records.empty() && totals.is_object() && !totals.empty()) {
    store::ReportRow total;
    total.set("序号", "");
    total.set("店铺名称", "合计");
    total.set("供应商名称", "");
    total.set("供应商编号", "");
    for (const auto& [heading, column] : kFigureHeadings) {
      total.set(heading, fixed_figure_text(totals.value(std::string("ttl_") + column, Json()), places));
    }
    rows.push_back(std::move(total));
  }
  return rows;
}

bool is_vendor_purchase_total_row(const store::ReportRow& row) {
  // Both tests are needed: a store that is itself named "合计" has a number in "序号" and so is not
  // taken for the total.
  return row.get("序号").empty() && row.get("店铺名称") == "合计";
}

}  // namespace tabrix::reports::vendor_purchase
