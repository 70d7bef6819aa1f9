#pragma once
// The display order and numbering that the item reports (item sales, item profit) share:
// data rows by item code compared as text (an empty code first), the total row (its
// "商品名称" reads "总计") last, and "序号" running across pages.
#include <cstddef>
#include <vector>

#include "store/report_row.h"

namespace tabrix::reports {

inline constexpr const char* kItemTotalName = "总计";

bool is_item_total_row(const store::ReportRow& row);

// Data rows by "商品条码" as text, the total row last.
std::vector<store::ReportRow> sort_item_rows_for_display(std::vector<store::ReportRow> rows);

// Copies of data rows [first, first + count) of display-ordered rows, "序号" running from
// first + 1, followed by the total row (empty "序号") when there is one.
std::vector<store::ReportRow> numbered_item_rows(const std::vector<store::ReportRow>& display_rows, std::size_t first,
                                                 std::size_t count);

// The number of data rows (the total row left out).
std::size_t item_data_row_count(const std::vector<store::ReportRow>& display_rows);

}  // namespace tabrix::reports
