/*
 * Formats exact aggregate rows as report rows and derives the total row from them. The steps have
 * a fixed order: _build_total_row takes the finished rows of _convert_rows_to_enriched and reads
 * their texts back as decimals, so both should be given the same number of places.
 */
#include "reports/item_sales/item_report_rows.h"

#include <algorithm>

#include "reports/shared/item_rows.h"
#include "store/number_format.h"

namespace tabrix::reports::item_sales {

namespace {
using store::Decimal;
using store::ReportRow;

// An absent average is formatted as a zero Decimal, with the same places as any other figure.
std::string figure(const std::optional<Decimal>& value, std::optional<int> places) {
  return store::_format_number(value.value_or(Decimal()), places);
}

// The order matters: _build_total_row takes the received amount, 实收总额, from index 2 of the sums.
constexpr std::array<const char*, 5> kSummedHeadings = {"销售数量", "成本总额", "实收总额", "扣率金额", "总利润"};
}  // namespace

std::vector<std::string> item_report_headings() { return {kItemReportHeadings.begin(), kItemReportHeadings.end()}; }

std::vector<ReportRow> _convert_rows_to_enriched(const std::vector<ItemAggregateRow>& rows,
                                                 std::optional<int> places) {
  std::vector<ReportRow> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    out.push_back(ReportRow{
        {"序号", row.item_id},
        {"商品名称", row.item_name},
        {"商品条码", row.item_code},
        {"货号", row.self_num},
        {"类别", row.category_name},
        {"单位", row.unit_name},
        {"供应商", row.vendor_name},
        {"品牌", row.brand_name},
        {"连带率", figure(row.avg_association_rate, places)},
        {"销售数量", figure(row.total_sales_qty, places)},
        {"销售平均价", figure(row.avg_retail_price, places)},
        {"成本总额", figure(row.total_cost_price, places)},
        {"实收总额", figure(row.total_sales_price, places)},
        {"扣率金额", figure(row.total_ly_amt, places)},
        {"实收占比%", figure(row.avg_sales_price_percent, places)},
        {"总利润", figure(row.total_gain, places)},
        {"平均折扣率", figure(row.avg_discount_rate, places)},
        {"订单渠道", row.order_channel},
        {"成本平均价", figure(row.avg_purchase_price, places)},
    });
  }
  return out;
}

// Adding the shown texts makes the total match what a reader would add up: rows showing 1.3 and
// 1.4 give 2.7, whatever digits the formatting dropped.
std::optional<ReportRow> _build_total_row(const std::vector<ReportRow>& rows, std::optional<int> places) {
  if (rows.empty()) return std::nullopt;
  std::array<Decimal, kSummedHeadings.size()> sums{};
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < kSummedHeadings.size(); ++i) sums[i] += store::_to_decimal(row.get(kSummedHeadings[i]));
  }
  ReportRow total;
  // Gives the row all nineteen headings first, so averages and texts that have no total stay blank
  // rather than missing.
  for (const char* heading : kItemReportHeadings) total.set(heading, "");
  total.set("商品名称", kItemTotalName);
  for (std::size_t i = 0; i < kSummedHeadings.size(); ++i) {
    total.set(kSummedHeadings[i], store::_format_number(sums[i], places));
  }
  // The total is the whole that shares are measured against, hence 100. With nothing received
  // there is no share, and a plain 0 is set without applying the places; amounts of 50 and -50
  // cancel out and end here too.
  total.set("实收占比%", sums[2].is_zero() ? "0" : store::_format_number(Decimal(100), places));
  return total;
}

}  // namespace tabrix::reports::item_sales
