#pragma once
// Turning a report service's rows into the bridge's JSON answers: the total row
// dropped, the item order applied, the row limit kept.
#include <string>
#include <vector>

#include "common/json.h"
#include "store/report_row.h"

namespace tabrix::bridge {

// One JSON object per row, headings in display order.
Json rows_to_json(const std::vector<store::ReportRow>& rows, size_t limit);

// Drops the rows whose `heading` reads `total_text` (the service's total line).
std::vector<store::ReportRow> without_total(std::vector<store::ReportRow> rows, const std::string& heading,
                                            const std::string& total_text);

// "qty_asc" / "qty_desc" order by "销售数量", anything else by "实收总额" descending.
// Keys are the displayed texts without thousands separators read as exact numbers
// (0 when not a number); equal keys keep their order.
void sort_item_rows(std::vector<store::ReportRow>& rows, const std::string& order_by);

// The answers of query_category_sales and query_item_sales from the services' rows.
std::string category_sales_result(std::vector<store::ReportRow> rows, int limit);
std::string item_sales_result(std::vector<store::ReportRow> rows, const std::string& order_by, int limit);
// {"count": rows without the "总计" row, "rows_low_margin_first": at most limit of them by
// "毛利率" ascending (its number without "%"; 0 when it shows none), equal rates in service order}.
std::string profit_result(std::vector<store::ReportRow> rows, int limit);
// {"group_by": the argument as given, "rows": at most limit rows without the "合计" row}.
std::string payment_stats_result(std::vector<store::ReportRow> rows, const std::string& group_by, int limit);

}  // namespace tabrix::bridge
