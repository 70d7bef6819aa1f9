#pragma once
// Item profit report rows: the twenty headings, one row per aggregate row, the total row
// (display order and numbering: reports/shared/item_rows.h).
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "reports/item_profit/item_profit_tables.h"
#include "store/report_row.h"

namespace tabrix::reports::item_profit {

inline constexpr std::array<const char*, 20> kProfitReportHeadings = {
    "序号",     "商品名称", "商品条码",   "供应商名称", "货号",           "类别编号",       "商品类别",
    "销售价",   "销售总金额", "销售总数量", "成本单价",   "成本总金额",     "毛利",           "毛利率",
    "无税成本总金额", "成本税额", "无税销售总金额", "销售税额", "订单渠道", "统计日期"};

std::vector<std::string> profit_report_headings();

// One report row per aggregate row; figures formatted with the given places (none: as is).
std::vector<store::ReportRow> _convert_rows_to_enriched(const std::vector<ProfitAggregateRow>& rows,
                                                        std::optional<int> decimal_places);

// The total row ("商品名称" "总计") over the unrounded amounts of the aggregate rows.
store::ReportRow _build_total_row(const std::vector<ProfitAggregateRow>& rows, std::optional<int> decimal_places);

}  // namespace tabrix::reports::item_profit
