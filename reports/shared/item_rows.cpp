/*
 * Orders item report rows for display and cuts numbered pages out of them. The total row is
 * recognised by its name alone and kept out of both the sorting and the counting, so page
 * positions refer to data rows only. numbered_item_rows keeps the order it is given, so sorting
 * comes first.
 */
#include "reports/shared/item_rows.h"

#include <algorithm>
#include <optional>

namespace tabrix::reports {

using store::ReportRow;

bool is_item_total_row(const ReportRow& row) { return row.get("商品名称") == kItemTotalName; }

std::vector<ReportRow> sort_item_rows_for_display(std::vector<ReportRow> rows) {
  std::optional<ReportRow> total;
  std::vector<ReportRow> data;
  data.reserve(rows.size());
  for (auto& row : rows) {
    if (!total && is_item_total_row(row)) {
      total = std::move(row);
    } else {
      data.push_back(std::move(row));
    }
  }
  // A stable sort, so rows with the same item code keep the order they came in.
  std::stable_sort(data.begin(), data.end(), [](const ReportRow& a, const ReportRow& b) {
    return a.get("商品条码") < b.get("商品条码");
  });
  if (total) data.push_back(std::move(*total));
  return data;
}

std::vector<ReportRow> numbered_item_rows(const std::vector<ReportRow>& display_rows, std::size_t first,
                                          std::size_t count) {
  std::vector<ReportRow> out;
  const ReportRow* total = nullptr;
  std::size_t data_index = 0;
  for (const auto& row : display_rows) {
    if (is_item_total_row(row)) {
      total = &row;
      continue;
    }
    // Positions count from zero and numbers from one: first 20 and count 10 give the rows numbered
    // 21 to 30. A page past the end still gets the total row.
    if (data_index >= first && data_index < first + count) {
      ReportRow copy = row;
      copy.set("序号", std::to_string(data_index + 1));
      out.push_back(std::move(copy));
    }
    ++data_index;
  }
  if (total) {
    ReportRow copy = *total;
    copy.set("序号", "");
    out.push_back(std::move(copy));
  }
  return out;
}

std::size_t item_data_row_count(const std::vector<ReportRow>& display_rows) {
  return static_cast<std::size_t>(
      std::count_if(display_rows.begin(), display_rows.end(), [](const ReportRow& row) { return !is_item_total_row(row); }));
}

}  // namespace tabrix::reports
