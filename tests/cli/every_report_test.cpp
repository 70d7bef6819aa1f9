// Every registered report through tabrix-cli after one `download all`: the table, --json,
// --csv, --xlsx and, where the report has a daily figure, --series, each from the local
// database alone (named store ids: no login needed).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/cli_standin_fixture.h"
#include "reports/catalog/report_registry.h"
#include "store/xlsx_reader.h"

namespace tabrix::cli {
namespace {

using ::testing::HasSubstr;

class EveryReportTest : public testing::CliStandinTest {};

// A failed ASSERT ends the whole walk, while a failed EXPECT goes on to the next check, so ASSERT
// stands where later lines read the result.
TEST_F(EveryReportTest, EveryReportGivesEveryOutput) {
  const std::string stores = two_store_ids();
  ASSERT_EQ(run({"login", "--user", standin::kHeadUser}, std::string(standin::kHeadPassword) + "\n").code, 0);
  ASSERT_EQ(run({"download", "all", "--from", "2024-05-01", "--to", "2024-05-02", "--stores", stores}).code, 0);

  for (const reports::ReportDescriptor* report : reports::report_registry()) {
    std::vector<std::string> args = {"report", report->id, "--from", "2024-05-01", "--to", "2024-05-02", "--stores", stores};
    for (const auto& filter : report->filters) {
      // A required filter gets its first listed choice. This needs a non-empty choices list, as
      // front() of an empty one is undefined.
      if (filter.required) args.insert(args.end(), {filter.option, filter.choices.front()});
    }
    const std::string& id = report->id;

    const Outcome table = run(args);
    EXPECT_EQ(table.code, 0) << id << ": " << table.err;

    const Outcome json = run_json(args);
    ASSERT_EQ(json.code, 0) << id << ": " << json.err;
    // With exceptions turned off, broken text comes back as a discarded value, so the failure can
    // name the report.
    const Json parsed = Json::parse(json.out, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << id;
    EXPECT_TRUE(parsed.is_array() || parsed.is_object()) << id;
    // The output is either one array of rows or an object of tables, of which the first member's
    // value is taken.
    const Json& first_table = parsed.is_array() ? parsed : parsed.front();
    if (!first_table.empty()) {
      EXPECT_TRUE(first_table.front().is_object()) << id;
    }

    // Works on a copy of args, so the option for one output does not leak into the next run.
    auto with = [&](std::vector<std::string> more) {
      std::vector<std::string> all = args;
      all.insert(all.end(), more.begin(), more.end());
      return all;
    };
    const auto csv = folder_ / (id + ".csv");
    EXPECT_EQ(run(with({"--csv", csv.string()})).code, 0) << id;
    EXPECT_GT(std::filesystem::file_size(csv), 0u) << id;

    const auto xlsx = folder_ / (id + ".xlsx");
    const Outcome excel = run(with({"--xlsx", xlsx.string()}));
    ASSERT_EQ(excel.code, 0) << id << ": " << excel.err;
    const auto sheet = tabrix::testing::read_sheet(xlsx.string());
    ASSERT_FALSE(sheet.rows.empty()) << id;
    // The first sheet holds the JSON's rows under the same headings.
    if (parsed.is_array() && !parsed.empty()) {
      // One row per JSON object plus the heading row: 10 objects need 11 sheet rows.
      EXPECT_EQ(sheet.rows.size(), parsed.size() + 1) << id;
      EXPECT_EQ(sheet.rows[0][0].shown, parsed.front().begin().key()) << id;
    }

    const Outcome series = run(with({"--series"}));
    // A report with no daily figure must refuse --series with exit code 2. The loop continues
    // here, so the reports after it are still checked.
    if (!report->series) {
      EXPECT_EQ(series.code, 2) << id;
      continue;
    }
    ASSERT_EQ(series.code, 0) << id << ": " << series.err;
    const Json days = Json::parse(series.out, nullptr, false);
    ASSERT_TRUE(days.is_object()) << id;
    // One key for each day asked for, May 1 and May 2.
    EXPECT_EQ(days.size(), 2u) << id;
    for (const auto& [day, figure] : days.items()) {
      // get<std::string>() throws on a JSON number, so each figure has to be printed as a string
      // that also parses as a Decimal.
      EXPECT_TRUE(store::Decimal::parse(figure.get<std::string>()).has_value()) << id << " " << day;
    }
  }
}

}  // namespace
}  // namespace tabrix::cli
