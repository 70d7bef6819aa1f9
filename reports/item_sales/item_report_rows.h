#pragma once
// Item sales report rows: the nineteen headings and the total row (display order and
// numbering: reports/shared/item_rows.h).
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "reports/item_sales/item_aggregate.h"
#include "reports/shared/item_rows.h"
#include "store/report_row.h"

namespace tabrix::reports::item_sales {

inline constexpr std::array<const char*, 19> kItemReportHeadings = {
    "序号",   "商品名称", "商品条码", "货号",     "类别",       "单位",     "供应商",
    "品牌",   "连带率",   "销售数量", "销售平均价", "成本总额",   "实收总额", "扣率金额",
    "实收占比%", "总利润", "平均折扣率", "订单渠道", "成本平均价"};

std::vector<std::string> item_report_headings();

// One report row per aggregate row; figures formatted with the given places (none: as is).
std::vector<store::ReportRow> _convert_rows_to_enriched(const std::vector<ItemAggregateRow>& rows,
                                                        std::optional<int> decimal_places);

// The total row: sums of the figures as shown, formatted again; nothing for no rows.
std::optional<store::ReportRow> _build_total_row(const std::vector<store::ReportRow>& rows,
                                                 std::optional<int> decimal_places);

}  // namespace tabrix::reports::item_sales
