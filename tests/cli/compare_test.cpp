// `report … --compare` against the reports run on their own: every added cell of every
// aggregating report equals what the two single reports give, for each way of choosing the
// comparison period; the series of both periods; a comparison never downloaded is refused
// with its count; --same-stores leaves out a store without rows in one period.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "cli/cli_standin_fixture.h"
#include "reports/catalog/report_catalog.h"
#include "reports/catalog/report_registry.h"
#include "store/decimal.h"
#include "store/number_format.h"

namespace tabrix::cli {
namespace {

using ::testing::HasSubstr;
using store::Decimal;

// Checks --compare by running the same report three ways: joined, for the current period alone and
// for the comparison period alone. SetUp logs in and downloads all reports for two stores, so the
// tests work on rows already in the data folder. report_args() builds a valid command for any
// registered report, json_of() runs it, and key_of() pairs up rows of the different outputs. The
// other tests cover the daily series, refused comparisons and --same-stores.
class CompareTest : public testing::CliStandinTest {
 protected:
  void SetUp() override {
    CliStandinTest::SetUp();
    ASSERT_EQ(run({"login", "--user", standin::kHeadUser}, std::string(standin::kHeadPassword) + "\n").code, 0);
    stores_ = two_store_ids();
    // The first range holds the current period, 2024-06-01 to 06-03, and the days before it that
    // the comparisons use. The second starts on 2023-06-02 on purpose: a comparison one year back
    // then lacks its first day.
    for (const auto& [from, to] : {std::pair{"2024-05-29", "2024-06-03"}, std::pair{"2023-06-02", "2023-06-04"}}) {
      ASSERT_EQ(run({"download", "all", "--from", from, "--to", to, "--stores", stores_}).code, 0);
    }
  }
  std::vector<std::string> report_args(const reports::ReportDescriptor& report, const std::string& from,
                                       const std::string& to) const {
    std::vector<std::string> args = {"report", report.id, "--from", from, "--to", to, "--stores", stores_,
                                     "--decimals", "2"};
    // Drops the last two entries, "--decimals" and "2", for reports with fixed decimals. This has
    // to happen before filters are appended, or it would cut off a filter instead.
    if (report.fixed_decimal_places) args.resize(args.size() - 2);
    for (const auto& filter : report.filters) {
      // A required filter gets its first choice, so such a filter must list at least one.
      if (filter.required) args.insert(args.end(), {filter.option, filter.choices.front()});
    }
    return args;
  }
  Json json_of(std::vector<std::string> args) {
    const Outcome outcome = run_json(std::move(args));
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    // Without exceptions, text that is no JSON gives a discarded value. It is not an array, so the
    // caller's is_array() check fails with the report's name.
    return Json::parse(outcome.out, nullptr, false);
  }
  std::string stores_;
};

// The key of a row in a report's rows: its key columns, or every text column but "序号".
std::string key_of(const reports::ReportDescriptor& report, const Json& row, const std::vector<std::string>& figures) {
  std::string key;
  for (const auto& [heading, value] : row.items()) {
    // The running number is no key, because the same row can stand at another place in the other
    // period.
    const bool keyed = report.row_keys.empty()
                           ? heading != "序号" && std::find(figures.begin(), figures.end(), heading) == figures.end()
                           : std::find(report.row_keys.begin(), report.row_keys.end(), heading) != report.row_keys.end();
    // Leaves out the columns that only a joined row has, so that it gets the same key as its row
    // in a single report. The "|" after each value keeps "A", "BC" apart from "AB", "C".
    if (keyed && heading.find("(对比)") == std::string::npos && !heading.ends_with("增减") && !heading.ends_with("增减%")) {
      key += value.get<std::string>() + "|";
    }
  }
  return key;
}

TEST_F(CompareTest, EveryAddedCellEqualsTheTwoSingleReports) {
  const std::string from = "2024-06-01", to = "2024-06-03";
  // "previous" means the same number of days just before: for the three days from 06-01 that is
  // 05-29 to 05-31. The explicit range has five days and overlaps the current period, so neither
  // equal length nor separate periods are required.
  const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> modes = {
      {"previous", {"2024-05-29", "2024-05-31"}}, {"2024-05-29..2024-06-02", {"2024-05-29", "2024-06-02"}}};
  for (const reports::ReportDescriptor* report : reports::report_registry()) {
    if (!report->matches_rows) continue;
    std::size_t matched = 0;  // rows that met their comparison, over every mode
    for (const auto& [mode, range] : modes) {
      std::vector<std::string> args = report_args(*report, from, to);
      args.insert(args.end(), {"--compare", mode});
      const Json joined = json_of(args);
      const Json now = json_of(report_args(*report, from, to));
      const Json before = json_of(report_args(*report, range.first, range.second));
      ASSERT_TRUE(joined.is_array() && now.is_array() && before.is_array()) << report->id << " " << mode;
      std::vector<std::string> figures;
      for (const auto& [heading, value] : joined.front().items()) {
        // A heading counts as a figure when the joined row also has it with "(对比)" added, so the
        // test needs no list of columns per report.
        if (joined.front().contains(heading + "(对比)")) figures.push_back(heading);
      }
      ASSERT_FALSE(figures.empty()) << report->id;
      // The other period's row of each key; every aggregating report ends with its total row.
      std::map<std::string, Json> before_rows;
      // Writing r + 1 < size() skips the total row and also copes with an empty array, where
      // size() - 1 would wrap around.
      for (std::size_t r = 0; r + 1 < before.size(); ++r) before_rows[key_of(*report, before[r], figures)] = before[r];
      for (std::size_t r = 0; r + 1 < now.size(); ++r) {
        const std::string key = key_of(*report, now[r], figures);
        const auto found = std::find_if(joined.begin(), joined.end(),
                                        [&](const Json& row) { return key_of(*report, row, figures) == key; });
        ASSERT_NE(found, joined.end()) << report->id << " " << key;
        const auto other = before_rows.find(key);
        // Adds 1 when the key exists in both periods. Without this count, a report whose keys
        // never met would pass through the branch for unmatched rows alone.
        matched += other != before_rows.end();
        for (const auto& heading : figures) {
          const std::string current = now[r][heading].get<std::string>();
          EXPECT_EQ((*found)[heading], current) << report->id << " " << heading;
          const std::string shown = (*found)[heading + "(对比)"].get<std::string>();
          if (other == before_rows.end()) {
            // A row of this period only: 0 for a sum, nothing for a ratio.
            EXPECT_TRUE(shown == "0" || shown.empty()) << report->id << " " << key << " " << heading << ": " << shown;
            continue;
          }
          const std::string compared = other->second[heading].get<std::string>();
          EXPECT_EQ(shown, compared) << report->id << " " << key << " " << heading;
          // The percent sign is cut off before parsing, so "15.5%" against "12.0%" is checked as a
          // difference of 3.5. If either text is not a number, the difference is not checked.
          const auto a = Decimal::parse(current.ends_with("%") ? current.substr(0, current.size() - 1) : current);
          const auto b = Decimal::parse(compared.ends_with("%") ? compared.substr(0, compared.size() - 1) : compared);
          if (a && b) {
            EXPECT_EQ((*found)[heading + "增减"], store::_format_number(*a - *b, 2)) << report->id << " " << heading;
          }
        }
      }
      // The total rows are compared last.
      if (report->id != "store-profit" || now.size() > 1) {
        const Json& total = joined.back();
        for (const auto& heading : figures) {
          EXPECT_EQ(total[heading], now.back()[heading]) << report->id << " total " << heading;
          EXPECT_EQ(total[heading + "(对比)"], before.back()[heading]) << report->id << " total " << heading;
        }
      }
    }
    EXPECT_GT(matched, 0u) << report->id << ": no row met its comparison";
  }
}

TEST_F(CompareTest, SeriesPairsTheDaysAndAComparisonNeverDownloadedIsRefused) {
  const Outcome series = run({"report", "payments", "--from", "2024-06-01", "--to", "2024-06-03", "--stores", stores_,
                              "--series", "--compare", "previous"});
  ASSERT_EQ(series.code, 0) << series.err;
  const Json both = Json::parse(series.out);
  ASSERT_EQ(both["current"].size(), 3u);
  ASSERT_EQ(both["comparison"].size(), 3u);
  // The comparison keeps its own dates as keys and is not moved onto the current days.
  EXPECT_EQ(both["comparison"].begin().key(), "2024-05-29");
  const Outcome alone = run({"report", "payments", "--from", "2024-05-29", "--to", "2024-05-31", "--stores", stores_,
                             "--series"});
  EXPECT_EQ(Json::parse(alone.out), both["comparison"]);

  // 2023-06-01 … 2023-06-03 of two stores: 2023-06-01 was never downloaded.
  const Outcome refused = run({"report", "category", "--from", "2024-06-01", "--to", "2024-06-03", "--stores", stores_,
                               "--compare", "year"});
  EXPECT_EQ(refused.code, 1);
  // One missing day for two stores makes 2 store-days.
  EXPECT_THAT(refused.err, HasSubstr("还有 2 个店日未下载"));
  // Documents compare only their series.
  EXPECT_EQ(run({"report", "orders", "--from", "2024-06-01", "--to", "2024-06-03", "--stores", stores_, "--compare",
                 "previous"}).code, 2);
  // "lately" is neither a known mode nor a range, so the command line itself is refused with 2,
  // unlike the missing data above with 1.
  EXPECT_EQ(run({"report", "category", "--from", "2024-06-01", "--to", "2024-06-03", "--compare", "lately"}).code, 2);
}

TEST_F(CompareTest, SameStoresLeavesOutAStoreWithoutRowsInOnePeriod) {
  const std::string first = stores_.substr(0, stores_.find(','));
  const std::string second = stores_.substr(stores_.find(',') + 1);
  {
    // The second store as if it opened only after the comparison period.
    auto database = reports::open_report_database(data_dir() / "sales_data.sqlite");
    // Only the report rows go, and nothing else is touched, so the run below is still expected to
    // succeed and not to be refused for days not downloaded. Dates written year first compare
    // correctly as text.
    database->execute("DELETE FROM sales_category_daily WHERE store_id = ? AND download_date < '2024-06-01'", {second});
  }
  const auto args = [&](const std::string& stores, bool same) {
    std::vector<std::string> out = {"report", "category", "--from", "2024-06-01", "--to", "2024-06-03", "--stores",
                                    stores, "--compare", "previous", "--json"};
    if (same) out.push_back("--same-stores");
    return out;
  };
  const Outcome same = run(args(stores_, true));
  ASSERT_EQ(same.code, 0) << same.err;
  // Leaving out the second store must give the very output of asking for the first store alone.
  EXPECT_EQ(same.out, run(args(first, false)).out);
  // Shows that the option matters: the second store still has rows in the current period, which
  // change the output when it is kept.
  EXPECT_NE(same.out, run(args(stores_, false)).out);
}

}  // namespace
}  // namespace tabrix::cli
