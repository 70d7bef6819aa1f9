// The comparison range each choice resolves to, and two periods' rows joined.
#include <gtest/gtest.h>

#include "reports/shared/period_compare.h"

namespace tabrix::reports {
namespace {

// Checks the two steps of comparing periods: finding the range to compare with, then joining the
// rows of both periods into one table. comparison_range turns the current range and a choice into
// another range, or into nothing if either makes no sense. compared_result matches rows by key,
// puts the earlier figures beside the current ones and adds the change and the change in percent.
// Both tests are tables of worked results compared as exact values or texts.
TEST(ComparisonRange, EachChoiceResolvesAsAMerchantReadsIt) {
  struct Case {
    DateRange current;
    const char* choice;
    // No value means that the range or the choice must be refused.
    std::optional<DateRange> expected;
  };
  // 2026-03-02 to 03-31 is not a whole month, so its 30 days move back as a block: they end on
  // 03-01 and start on 01-31. "year-weekday" goes back 364 days, which is 52 whole weeks:
  // 2026-11-10 becomes 2025-11-11, and 2024-03-01 becomes 2023-03-03 because a leap day lies
  // between.
  const std::vector<Case> cases = {
      // 环比: whole months against the whole months before, else the same number of days before.
      {{"2026-03-01", "2026-03-31"}, "previous", DateRange{"2026-02-01", "2026-02-28"}},
      {{"2024-03-01", "2024-03-31"}, "previous", DateRange{"2024-02-01", "2024-02-29"}},
      {{"2026-01-01", "2026-03-31"}, "previous", DateRange{"2025-10-01", "2025-12-31"}},
      {{"2026-11-10", "2026-11-16"}, "previous", DateRange{"2026-11-03", "2026-11-09"}},
      {{"2026-03-02", "2026-03-31"}, "previous", DateRange{"2026-01-31", "2026-03-01"}},
      {{"2026-03-01", "2026-03-01"}, "previous", DateRange{"2026-02-28", "2026-02-28"}},
      // 同比: the same dates a year before; whole months map to whole months.
      {{"2024-02-01", "2024-02-29"}, "year", DateRange{"2023-02-01", "2023-02-28"}},
      {{"2024-02-29", "2024-02-29"}, "year", DateRange{"2023-02-28", "2023-02-28"}},
      {{"2026-11-10", "2026-11-16"}, "year", DateRange{"2025-11-10", "2025-11-16"}},
      {{"2025-03-01", "2025-03-31"}, "year", DateRange{"2024-03-01", "2024-03-31"}},
      // The same weekdays a year before.
      {{"2026-11-10", "2026-11-16"}, "year-weekday", DateRange{"2025-11-11", "2025-11-17"}},
      {{"2024-03-01", "2024-03-31"}, "year-weekday", DateRange{"2023-03-03", "2023-04-02"}},
      // Any explicit range; nonsense is refused.
      {{"2026-11-10", "2026-11-16"}, "2026-10-01..2026-10-31", DateRange{"2026-10-01", "2026-10-31"}},
      {{"2026-11-10", "2026-11-16"}, "2026-10-31..2026-10-01", std::nullopt},
      {{"2026-11-10", "2026-11-16"}, "2026-02-30..2026-03-01", std::nullopt},
      {{"2026-11-10", "2026-11-16"}, "last-month", std::nullopt},
      {{"2026-11-16", "2026-11-10"}, "previous", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(comparison_range(c.current, c.choice), c.expected) << c.current.from << ".." << c.current.to << " " << c.choice;
  }
}

// Two small periods of a report keyed by its code: matched rows, rows of one period only,
// ratios recomputed per period, percentage points, the total compared last.
TEST(ComparedResult, RowsMatchByKeyAndFiguresCompareExactly) {
  ReportDescriptor report;
  report.matches_rows = true;
  // 编码 alone decides which rows belong together; B matches although its name differs between the
  // periods.
  report.row_keys = {"编码"};
  // A Text column stays single, while Figure and Ratio columns each become four, so the joined
  // table has 3 + 3 x 4 = 15 headings.
  const std::vector<ResultColumn> columns = {
      {"序号", ColumnKind::Text}, {"编码", ColumnKind::Text}, {"名称", ColumnKind::Text},
      {"金额", ColumnKind::Figure}, {"毛利率", ColumnKind::Ratio}, {"单价", ColumnKind::Ratio}};
  // Marks the last row as the total, so each list of rows passed in must end with one.
  const auto result = [&](std::vector<store::ReportRow> rows) {
    ReportResult r;
    r.columns = columns;
    r.rows = std::move(rows);
    r.has_total_row = true;
    return r;
  };
  const ReportResult now = result({{{"序号", "1"}, {"编码", "A"}, {"名称", "甲"}, {"金额", "110.5"}, {"毛利率", "25%"}, {"单价", "2"}},
                                   {{"序号", "2"}, {"编码", "B"}, {"名称", "乙新"}, {"金额", "-3"}, {"毛利率", ""}, {"单价", "1.5"}},
                                   {{"序号", ""}, {"编码", ""}, {"名称", "总计"}, {"金额", "107.5"}, {"毛利率", "20%"}, {"单价", ""}}});
  const ReportResult before = result({{{"序号", "1"}, {"编码", "C"}, {"名称", "丙"}, {"金额", "7"}, {"毛利率", "10%"}, {"单价", "7"}},
                                      {{"序号", "2"}, {"编码", "B"}, {"名称", "乙"}, {"金额", "4"}, {"毛利率", "12.5%"}, {"单价", "1"}},
                                      {{"序号", ""}, {"编码", ""}, {"名称", "总计"}, {"金额", "11"}, {"毛利率", "10.6%"}, {"单价", ""}}});
  // The 2 is the number of places for computed percentages: 96.5 / 11 gives 877.27.
  const ReportResult joined = compared_result(report, now, before, 2);
  const std::vector<std::string> headings = {"序号", "编码", "名称", "金额", "金额(对比)", "金额增减", "金额增减%",
                                             "毛利率", "毛利率(对比)", "毛利率增减", "毛利率增减%",
                                             "单价", "单价(对比)", "单价增减", "单价增减%"};
  EXPECT_EQ(joined.headings(), headings);
  // A, B and C plus the total. This must stop the test on failure, because the loop below indexes
  // the rows.
  ASSERT_EQ(joined.rows.size(), 4u);
  EXPECT_TRUE(joined.has_total_row);
  // A figure missing from one period counts as 0, so A changes by 110.5, with no percentage
  // because the base is 0. A missing ratio stays empty and so does its change. B goes from 4 to
  // -3: -7, or -175 percent of 4. C exists only in the earlier period, follows the current rows
  // and is renumbered from 1 to 3. The margin total changes by 20 - 10.6 = 9.4 points without a
  // percentage, while the plain 单价 of B, also a Ratio, gets both 0.5 and 50.
  const std::vector<std::vector<std::string>> expected = {
      {"1", "A", "甲", "110.5", "0", "110.5", "", "25%", "", "", "", "2", "", "", ""},
      {"2", "B", "乙新", "-3", "4", "-7", "-175", "", "12.5%", "", "", "1.5", "1", "0.5", "50"},
      {"3", "C", "丙", "0", "7", "-7", "-100", "", "10%", "", "", "", "7", "", ""},
      {"", "", "总计", "107.5", "11", "96.5", "877.27", "20%", "10.6%", "9.4", "", "", "", "", ""},
  };
  for (std::size_t r = 0; r < expected.size(); ++r) {
    for (std::size_t c = 0; c < headings.size(); ++c) {
      // Cells are looked up by heading, so a failure names the column; the order of the columns
      // was checked above.
      EXPECT_EQ(std::string(joined.rows[r].get(headings[c])), expected[r][c]) << "row " << r << " " << headings[c];
    }
  }
}

}  // namespace
}  // namespace tabrix::reports
