#pragma once
// Store profit report rows: the ten headings, one row per store line and the total line, as
// the screen shows them and the export, the command line and the bridge write them.
#include <array>
#include <string>
#include <vector>

#include "reports/store_profit/store_profit_tables.h"
#include "store/report_row.h"

namespace tabrix::reports::store_profit {

inline constexpr std::array<const char*, 10> kStoreProfitHeadings = {
    "门店名称", "销售总金额", "销售总数量", "成本总金额", "毛利",
    "毛利率",   "无税成本总金额", "成本税额", "无税销售总金额", "销售税额"};
inline constexpr const char* kTotalLineName = "合计";

std::vector<std::string> store_profit_headings();

// "25.0%", "33.33%", "0.0%": the rate's shortest form with at least one decimal.
std::string profit_rate_text(const store::Decimal& rate);

// A store line: every figure with exactly two decimals ("0.00" for zero).
store::ReportRow store_line_row(const StoreProfitLine& line);

// The total line over the whole range: two decimals, a zero total as an empty cell, and an
// empty rate; over no rows every figure cell is empty.
store::ReportRow total_line_row(const StoreProfitSummary& summary);

bool is_total_line(const store::ReportRow& row);

}  // namespace tabrix::reports::store_profit
