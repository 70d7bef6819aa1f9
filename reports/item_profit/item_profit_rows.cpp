/*
 * Turns aggregate rows into report rows keyed by heading and adds them up into a total row. Both
 * functions work on the unrounded decimals and apply the places only when formatting. The total
 * can therefore differ from the sum of the figures shown: at two places, three amounts of 0.004
 * each show as zero, yet their total of 0.012 shows as 0.01.
 */
#include "reports/item_profit/item_profit_rows.h"

#include "reports/shared/item_rows.h"
#include "store/number_format.h"

namespace tabrix::reports::item_profit {

namespace {

using store::Decimal;
using store::ReportRow;

// A missing value becomes an empty cell, which keeps it apart from a real zero.
std::string optional_figure(const std::optional<Decimal>& value, std::optional<int> places) {
  return value ? store::_format_number(*value, places) : std::string();
}

// The eight summed amounts of a row, in heading order.
constexpr std::array<const char*, 8> kAmountHeadings = {"销售总金额", "销售总数量", "成本总金额", "毛利",
                                                        "无税成本总金额", "成本税额", "无税销售总金额", "销售税额"};
// The order must follow kAmountHeadings, because _build_total_row pairs the two arrays by index; a
// swap would compile and put sums under the wrong headings.
std::array<Decimal, 8> amounts(const ProfitAggregateRow& row) {
  return {row.total_sales_amt,      row.total_sales_qty,    row.total_cost_amt,        row.total_profit_amt,
          row.total_untax_cost_amt, row.total_cost_tax_amt, row.total_untax_sales_amt, row.total_sales_tax_amt};
}

}  // namespace

std::vector<std::string> profit_report_headings() {
  return {kProfitReportHeadings.begin(), kProfitReportHeadings.end()};
}

std::vector<ReportRow> _convert_rows_to_enriched(const std::vector<ProfitAggregateRow>& rows,
                                                 std::optional<int> places) {
  std::vector<ReportRow> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    const auto amount = [&](const Decimal& value) { return store::_format_number(value, places); };
    // The number and the date stay blank at this stage. The percent sign is added only when there
    // is a rate, so a row without one gets an empty cell, not a lone sign.
    out.push_back(ReportRow{
        {"序号", ""},
        {"商品名称", row.item_name},
        {"商品条码", row.item_code},
        {"供应商名称", row.vendor_name},
        {"货号", row.self_num},
        {"类别编号", row.cate_code},
        {"商品类别", row.category_name},
        {"销售价", optional_figure(row.avg_sales_price, places)},
        {"销售总金额", amount(row.total_sales_amt)},
        {"销售总数量", amount(row.total_sales_qty)},
        {"成本单价", optional_figure(row.avg_cost_price, places)},
        {"成本总金额", amount(row.total_cost_amt)},
        {"毛利", amount(row.total_profit_amt)},
        {"毛利率", row.avg_profit_rate ? amount(*row.avg_profit_rate) + "%" : std::string()},
        {"无税成本总金额", amount(row.total_untax_cost_amt)},
        {"成本税额", amount(row.total_cost_tax_amt)},
        {"无税销售总金额", amount(row.total_untax_sales_amt)},
        {"销售税额", amount(row.total_sales_tax_amt)},
        {"订单渠道", row.order_channel},
        {"统计日期", ""},
    });
  }
  return out;
}

ReportRow _build_total_row(const std::vector<ProfitAggregateRow>& rows, std::optional<int> places) {
  std::array<Decimal, 8> sums{};
  for (const auto& row : rows) {
    const auto figures = amounts(row);
    for (std::size_t i = 0; i < sums.size(); ++i) sums[i] += figures[i];
  }
  ReportRow total;
  // Setting every heading first gives the row all twenty columns in order. Prices and the rate
  // stay blank, as adding them up would mean nothing. With no rows the eight amounts are still
  // written, as zero.
  for (const char* heading : kProfitReportHeadings) total.set(heading, "");
  total.set("商品名称", kItemTotalName);
  for (std::size_t i = 0; i < sums.size(); ++i) total.set(kAmountHeadings[i], store::_format_number(sums[i], places));
  return total;
}

}  // namespace tabrix::reports::item_profit
