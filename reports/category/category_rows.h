#pragma once
// Turning aggregate rows into the category report's rows, and its total row.
#include <optional>
#include <string>
#include <vector>

#include "reports/category/category_tables.h"
#include "store/report_row.h"

namespace tabrix::reports::category {

// The twenty column headings of a category row, in display order.
const std::vector<std::string>& category_headings();

inline constexpr const char* kTotalParentText = "合计";
inline constexpr const char* kTotalNameText = "总计";

// One category row per aggregate row, in the given order, with shares of the grand amount,
// profit rates and per-order averages; figures rounded only when formatted.
std::vector<store::ReportRow> build_category_rows(const std::vector<AggregateRow>& aggregate_rows,
                                                  std::optional<int> decimal_places);

// The total row: the sums of the figures as shown (each row's display text read back), so the
// total always adds up on screen. Nothing for no rows.
std::optional<store::ReportRow> build_total_row(const std::vector<store::ReportRow>& rows,
                                                std::optional<int> decimal_places);

bool is_total_row(const store::ReportRow& row);

// The rows as the screen shows and exports them: by category code compared as text (empty
// first), equal codes in the given order, the total row last.
std::vector<store::ReportRow> display_order(std::vector<store::ReportRow> rows);

}  // namespace tabrix::reports::category
