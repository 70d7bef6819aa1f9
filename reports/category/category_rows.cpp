/*
 * Formats aggregated category figures into text rows, then derives the grand total from those
 * finished rows and sorts the result. Shares and averages of the single rows are computed from the
 * unrounded figures, while the total adds up the texts already shown. The total row carries no
 * flag: it is recognised by its two label texts, which the sorting relies on. Cells are looked up
 * by heading, so the heading texts must be spelled alike throughout.
 */
#include "reports/category/category_rows.h"

#include <algorithm>
#include <array>

#include "store/decimal.h"
#include "store/number_format.h"

namespace tabrix::reports::category {

namespace {

using store::Decimal;
using store::_format_number;
using store::_to_decimal;

// Columns whose total is the sum of the shown figures.
constexpr std::array<const char*, 12> kSummedHeadings = {"销售金额", "销售数量", "退货金额", "退货数量",
                                                         "取消金额", "取消数量", "总成本",   "总数量",
                                                         "总金额",   "总毛利",   "客单数",   "库存金额"};

// Expects a value already multiplied by 100; only the rounding and the sign are added here.
std::string percent(const Decimal& value, std::optional<int> places) { return _format_number(value, places) + "%"; }

}  // namespace

const std::vector<std::string>& category_headings() {
  static const std::vector<std::string> headings = {
      "一级分类", "分类编号", "分类名称", "销售金额",     "销售数量", "退货金额", "退货数量",
      "取消金额", "取消数量", "总成本",   "总数量",       "总金额",   "总金额占比%", "总毛利",
      "总毛利占比%", "毛利率", "客单数",   "客单价",       "库存金额", "订单渠道"};
  return headings;
}

std::vector<store::ReportRow> build_category_rows(const std::vector<AggregateRow>& aggregate_rows,
                                                  std::optional<int> places) {
  Decimal grand_amount;
  // A pass of its own, because the first row's share already needs the sum over all rows.
  for (const auto& row : aggregate_rows) grand_amount += _to_decimal(row["total_amount"]);

  std::vector<store::ReportRow> rows;
  rows.reserve(aggregate_rows.size());
  const Decimal hundred(100);
  for (const auto& row : aggregate_rows) {
    const Decimal amount = _to_decimal(row["total_amount"]);
    const Decimal gain = _to_decimal(row["total_gain"]);
    const Decimal orders = _to_decimal(row["total_orders"]);
    // A grand amount of zero or below, as when returns outweigh sales, gives every row a share of
    // 0 instead of a division by zero or a share with the wrong sign.
    const bool has_grand = grand_amount > Decimal();
    store::ReportRow out;
    out.set("一级分类", row["parent_category"].as_text());
    out.set("分类编号", row["category_code"].as_text());
    out.set("分类名称", row["category_name"].as_text());
    out.set("销售金额", _format_number(row["sales_amt"], places));
    out.set("销售数量", _format_number(row["sales_qty"], places));
    out.set("退货金额", _format_number(row["return_amt"], places));
    out.set("退货数量", _format_number(row["return_qty"], places));
    out.set("取消金额", _format_number(row["void_amt"], places));
    out.set("取消数量", _format_number(row["void_qty"], places));
    out.set("总成本", _format_number(_to_decimal(row["total_cost"]), places));
    out.set("总数量", _format_number(_to_decimal(row["total_quantity"]), places));
    out.set("总金额", _format_number(amount, places));
    // An amount of 50 in a grand amount of 200 gives 50 / 200 * 100 = 25 before rounding.
    out.set("总金额占比%", percent(has_grand ? amount / grand_amount * hundred : Decimal(), places));
    out.set("总毛利", _format_number(gain, places));
    // This share is taken from the aggregate row as it stands and gets no percent sign, unlike the
    // two computed ones around it.
    out.set("总毛利占比%", _format_number(row["gain_amt_rate"], places));
    // A gain of 30 on an amount of 120 gives 25; an amount of zero or below shows 0.
    out.set("毛利率", percent(amount > Decimal() ? gain / amount * hundred : Decimal(), places));
    out.set("客单数", _format_number(orders, places));
    // Without orders there is no average, so the cell stays blank rather than showing zero.
    out.set("客单价", orders > Decimal() ? _format_number(amount / orders, places) : std::string());
    out.set("库存金额", _format_number(_to_decimal(row["max_stock_amount"]), places));
    out.set("订单渠道", row["order_channel"].as_text());
    rows.push_back(std::move(out));
  }
  return rows;
}

std::optional<store::ReportRow> build_total_row(const std::vector<store::ReportRow>& rows,
                                                std::optional<int> places) {
  // No rows means no total at all, not a row of zeros.
  if (rows.empty()) return std::nullopt;
  std::array<Decimal, kSummedHeadings.size()> sums;
  for (const auto& row : rows) {
    // Reads the formatted cells back, so the total agrees with what a reader gets by adding up the
    // column. With one decimal place, two figures of 0.14 show as 0.1 each and total 0.2, though
    // their unrounded sum 0.28 would round to 0.3.
    for (std::size_t i = 0; i < kSummedHeadings.size(); ++i) sums[i] += _to_decimal(row.get(kSummedHeadings[i]));
  }
  // A heading missing from kSummedHeadings yields zero without any error, so the two looked up
  // below must stay in that list.
  const auto sum_of = [&](std::string_view heading) {
    for (std::size_t i = 0; i < kSummedHeadings.size(); ++i) {
      if (heading == kSummedHeadings[i]) return sums[i];
    }
    return Decimal();
  };
  const Decimal amount = sum_of("总金额");
  const Decimal orders = sum_of("客单数");

  store::ReportRow total;
  // Every column is blanked first, so those without a total, such as the margin and the channel,
  // still exist in the row. This has to come before the other assignments, which it would
  // otherwise erase.
  for (const auto& heading : category_headings()) total.set(heading, "");
  total.set("一级分类", kTotalParentText);
  total.set("分类名称", kTotalNameText);
  for (std::size_t i = 0; i < kSummedHeadings.size(); ++i) total.set(kSummedHeadings[i], _format_number(sums[i], places));
  total.set("总金额占比%", percent(amount.is_zero() ? Decimal() : Decimal(100), places));
  // The average comes from the two totals, not from the rows' averages: an amount of 900 over 30
  // orders gives 30. Without orders the blank set above remains.
  if (!orders.is_zero()) total.set("客单价", _format_number(amount / orders, places));
  return total;
}

// Both labels must match, so a category that happens to carry just one of these texts is not taken
// for the total.
bool is_total_row(const store::ReportRow& row) {
  return row.get("分类名称") == kTotalNameText && row.get("一级分类") == kTotalParentText;
}

std::vector<store::ReportRow> display_order(std::vector<store::ReportRow> rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const store::ReportRow& a, const store::ReportRow& b) {
    const bool a_total = is_total_row(a);
    const bool b_total = is_total_row(b);
    // A total sorts after every other row, and two totals count as equal, which keeps the
    // comparison valid for the sort.
    if (a_total || b_total) return !a_total && b_total;
    // Codes compare as text, not as numbers, so "10" comes before "9". Rows with equal codes keep
    // their incoming order because the sort is stable.
    return a.get("分类编号") < b.get("分类编号");
  });
  return rows;
}

}  // namespace tabrix::reports::category
