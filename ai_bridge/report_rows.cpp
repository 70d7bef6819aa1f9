/*
 * Shapes report rows into answer text in a fixed order: drop the total row, sort where the report
 * calls for it, count, then cut to the limit. The sort works on displayed text, so each cell is
 * first read back into an exact decimal.
 */
#include "ai_bridge/report_rows.h"

#include <algorithm>

#include "ai_bridge/json_text.h"
#include "store/decimal.h"

namespace tabrix::bridge {

namespace {
// " 1,234.50 " is parsed as "1234.50"; blank or unreadable text takes the default Decimal.
store::Decimal sort_key(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c != ',') digits += c;
  }
  size_t first = digits.find_first_not_of(" \t");
  size_t last = digits.find_last_not_of(" \t");
  std::string trimmed = first == std::string::npos ? "" : digits.substr(first, last - first + 1);
  return store::Decimal::parse(trimmed).value_or(store::Decimal());
}
}  // namespace

// The limit is unsigned, so the int limits cast by the callers must not be negative: -1 would
// become a huge number and cut nothing.
Json rows_to_json(const std::vector<store::ReportRow>& rows, size_t limit) {
  Json list = Json::array();
  for (size_t i = 0; i < rows.size() && i < limit; ++i) {
    Json object = Json::object();
    for (const auto& [heading, text] : rows[i]) object[heading] = text;
    list.push_back(std::move(object));
  }
  return list;
}

std::vector<store::ReportRow> without_total(std::vector<store::ReportRow> rows, const std::string& heading,
                                            const std::string& total_text) {
  std::erase_if(rows, [&](const store::ReportRow& row) { return row.get(heading) == total_text; });
  return rows;
}

namespace {
// Stable order by the number a column shows ("," and a "%" sign do not count).
void sort_by_shown_number(std::vector<store::ReportRow>& rows, const char* heading, bool ascending) {
  // Each key is parsed once, not at every comparison. The rows are moved out into the pairs and
  // moved back after the sort.
  std::vector<std::pair<store::Decimal, store::ReportRow>> keyed;
  keyed.reserve(rows.size());
  for (auto& row : rows) {
    std::string text(row.get(heading));
    std::erase(text, '%');
    keyed.emplace_back(sort_key(text), std::move(row));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    // Descending swaps the operands instead of negating the result; a negated "less" would be true
    // for equal keys and break the strict ordering that stable_sort needs.
    return ascending ? a.first < b.first : b.first < a.first;
  });
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = std::move(keyed[i].second);
}
}  // namespace

void sort_item_rows(std::vector<store::ReportRow>& rows, const std::string& order_by) {
  const bool by_quantity = order_by == "qty_asc" || order_by == "qty_desc";
  // Only "qty_asc" sorts upwards; "qty_desc" and every amount order sort downwards.
  sort_by_shown_number(rows, by_quantity ? "销售数量" : "实收总额", order_by == "qty_asc");
}

std::string category_sales_result(std::vector<store::ReportRow> rows, int limit) {
  rows = without_total(std::move(rows), "分类名称", "总计");
  // The count is taken before the cut: 120 rows with a limit of 50 give count 120 and 50 rows.
  return dump_tool_json({{"count", rows.size()}, {"rows", rows_to_json(rows, static_cast<size_t>(limit))}});
}

std::string item_sales_result(std::vector<store::ReportRow> rows, const std::string& order_by, int limit) {
  rows = without_total(std::move(rows), "商品名称", "总计");
  sort_item_rows(rows, order_by);
  return dump_tool_json(
      {{"count", rows.size()}, {"order_by", order_by}, {"rows", rows_to_json(rows, static_cast<size_t>(limit))}});
}

std::string profit_result(std::vector<store::ReportRow> rows, int limit) {
  rows = without_total(std::move(rows), "商品名称", "总计");
  // Sorting before the cut makes the limit keep the lowest margins of the whole result.
  sort_by_shown_number(rows, "毛利率", true);
  return dump_tool_json(
      {{"count", rows.size()}, {"rows_low_margin_first", rows_to_json(rows, static_cast<size_t>(limit))}});
}

std::string payment_stats_result(std::vector<store::ReportRow> rows, const std::string& group_by, int limit) {
  // This report's total line reads "合计" under the store name, unlike the "总计" of the others. The
  // rows keep the service's order.
  rows = without_total(std::move(rows), "店铺名称", "合计");
  return dump_tool_json({{"group_by", group_by}, {"rows", rows_to_json(rows, static_cast<size_t>(limit))}});
}

}  // namespace tabrix::bridge
