#pragma once
// A report read through its monthly rollups must show exactly what its daily rows show,
// cell for cell: runs the same report both ways and compares every heading's text.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "store/report_row.h"
#include "store/rollup.h"

namespace tabrix::reports::testing {

inline std::string cells_of(const std::vector<store::ReportRow>& rows) {
  std::string text;
  for (const auto& row : rows) {
    for (const auto& [heading, value] : row) text += heading + "=" + std::string(value) + " | ";
    text += "\n";
  }
  return text;
}

// Runs `report` once from the daily rows alone and once through the rollups.
inline void expect_same_as_daily_rows(store::Rollup& rollup, const std::string& label,
                                      const std::function<std::vector<store::ReportRow>()>& report) {
  rollup.set_daily_rows_only(true);
  const auto expected = report();
  rollup.set_daily_rows_only(false);
  const auto actual = report();
  EXPECT_EQ(cells_of(actual), cells_of(expected)) << label;
}

// Ranges worth comparing for data downloaded up to `today` (2024-06-20) from 2024-03-01.
struct RangeCase {
  std::string start, end, label;
};
inline const std::vector<RangeCase>& rollup_ranges() {
  static const std::vector<RangeCase> ranges = {
      {"2024-03-01", "2024-03-31", "a whole month"},
      {"2024-02-29", "2024-05-01", "two months and a day each side"},
      {"2024-01-01", "2024-12-31", "a year"},
      {"2024-04-01", "2024-05-31", "across a store-month without a rollup"},
      {"2024-06-01", "2024-06-30", "the current month"},
      {"2024-03-16", "2024-06-20", "partial months at both ends"},
  };
  return ranges;
}

}  // namespace tabrix::reports::testing
