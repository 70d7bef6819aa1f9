// tabrix-cli's manners: --help and -h at every level print the usage and exit 0 without
// touching the data folder, --version, help texts for every report, and where the log goes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cli/cli_app.h"
#include "cli/cli_log.h"
#include "cli/command_table.h"
#include "common/log.h"
#include "reports/catalog/report_registry.h"
#include "store/temp_dir.h"

namespace tabrix::cli {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using tabrix::testing::TempDir;

struct HelpOutcome {
  int code;
  std::string out, err;
};

HelpOutcome run_in(const fs::path& folder, std::vector<std::string> args) {
  std::istringstream in;
  std::ostringstream out, err;
  CliIo io{in, out, err, false, {}};
  args.insert(args.begin(), {"--data-dir", (folder / "data").string()});
  const int code = run_cli(args, io, folder / "bin");
  return {code, out.str(), err.str()};
}

TEST(CliHelp, EveryLevelPrintsItsUsageAndExitsZero) {
  struct Case {
    std::vector<std::string> args;
    std::string first_line;  // how the printed help begins
  };
  const std::vector<Case> cases = {
      {{"--help"}, "用法: tabrix-cli [--data-dir 目录]"},
      {{"-h"}, "用法: tabrix-cli [--data-dir 目录]"},
      {{"help"}, "用法: tabrix-cli [--data-dir 目录]"},
      {{"login", "--help"}, "用法: tabrix-cli login --user"},
      {{"stores", "-h"}, "用法: tabrix-cli stores"},
      {{"download", "--help"}, "用法: tabrix-cli download 报表"},
      {{"report", "-h"}, "用法: tabrix-cli report 报表"},
      {{"download", "category", "--help"}, "用法: tabrix-cli download category --from"},
      {{"download", "all", "-h"}, "用法: tabrix-cli download all --from"},
      {{"download", "category", "--from", "2024-05-01", "--help"}, "用法: tabrix-cli download category"},
      {{"report", "payments", "--help"}, "用法: tabrix-cli report payments"},
      // Their own checks run later: a missing or wrong value does not hide the help.
      {{"report", "item-flow", "--help"}, "用法: tabrix-cli report item-flow"},
      {{"report", "payment-stats", "--group-by", "nonsense", "-h"}, "用法: tabrix-cli report payment-stats"},
      {{"report", "reconcile", "--order-type", "COut", "--help"}, "用法: tabrix-cli report reconcile"},
      {{"export", "--help"}, "用法: tabrix-cli export stock"},
      {{"export", "stock", "-h"}, "用法: tabrix-cli export stock"},
      {{"help", "report", "orders"}, "用法: tabrix-cli report orders"},
      {{"report", "nonsense", "--help"}, "用法: tabrix-cli report 报表"},
  };
  const TempDir folder;
  for (const auto& c : cases) {
    const HelpOutcome outcome = run_in(folder.path(), c.args);
    EXPECT_EQ(outcome.code, 0) << c.args.front();
    EXPECT_THAT(outcome.out, StartsWith(c.first_line)) << c.args.front() << " " << c.args.back();
    EXPECT_EQ(outcome.err, "") << c.args.front();
  }
  EXPECT_FALSE(fs::exists(folder.path() / "data"));  // help needs no data folder
}

TEST(CliHelp, VersionAndWrongCommandLines) {
  const TempDir folder;
  const HelpOutcome version = run_in(folder.path(), {"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_THAT(version.out, StartsWith("tabrix-cli "));

  // A wrong command line names the problem, shows the usage line and where the help is.
  const HelpOutcome wrong = run_in(folder.path(), {"report", "category", "--bogus", "1"});
  EXPECT_EQ(wrong.code, 2);
  EXPECT_THAT(wrong.err, HasSubstr("未知选项 --bogus"));
  EXPECT_THAT(wrong.err, HasSubstr("用法: tabrix-cli report category --from"));
  EXPECT_THAT(wrong.err, HasSubstr("详细说明: tabrix-cli report category --help"));
  EXPECT_EQ(wrong.out, "");
}

// Every registered report gets its help from its registration: Chinese placeholders, every
// option in the usage line, and every output (--csv, --xlsx, --json, and --series where the
// report has a daily figure).
TEST(CliHelp, EveryReportCommandHasItsOwnChineseHelp) {
  const TempDir folder;
  for (const reports::ReportDescriptor* report : reports::report_registry()) {
    for (const bool download : {true, false}) {
      if (download && report->downloads.empty()) continue;
      const std::string command = std::string(download ? "download " : "report ") + report->id;
      const HelpOutcome outcome = run_in(folder.path(), {download ? "download" : "report", report->id, "--help"});
      EXPECT_EQ(outcome.code, 0) << command;
      EXPECT_THAT(outcome.out, StartsWith("用法: tabrix-cli " + command + " --from")) << command;
      // Placeholders are Chinese; only option names, values and date formats stay Latin.
      for (const char* english : {"FILE", "NAME", "CODE", "TEXT", " N]"}) {
        EXPECT_EQ(outcome.out.find(english), std::string::npos) << command << ": " << english;
      }
      const std::string usage = outcome.out.substr(0, outcome.out.find('\n'));
      const auto& filters = download ? report->downloads.front().options : report->filters;
      for (const auto& filter : filters) EXPECT_THAT(usage, HasSubstr(filter.option)) << command;
      if (!download) {
        for (const char* output : {"--csv", "--xlsx", "--json"}) EXPECT_THAT(usage, HasSubstr(output)) << command;
        if (report->series) {
          EXPECT_THAT(usage, HasSubstr("--series")) << command;
        }
      }
    }
  }
}

TEST(CliLog, DiagnosticLinesGoToTheDataFolderUnlessVerbose) {
  const TempDir folder;
  {
    const CliLogDestination destination(folder.path(), false, {"report", "category"});
    log_line("[SQL查询] 测试行");
  }
  std::ifstream file(CliLogDestination::file_in(folder.path()));
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_THAT(text, HasSubstr("tabrix-cli report category\n"));
  EXPECT_THAT(text, HasSubstr("[SQL查询] 测试行\n"));

  // A file past its size starts anew; the old one is kept beside it.
  fs::resize_file(CliLogDestination::file_in(folder.path()), CliLogDestination::kRotateBytes + 1);
  { const CliLogDestination again(folder.path(), false, {"stores"}); }
  EXPECT_LT(fs::file_size(CliLogDestination::file_in(folder.path())), 1000u);
  EXPECT_TRUE(fs::exists(fs::path(CliLogDestination::file_in(folder.path())).concat(".1")));
}

}  // namespace
}  // namespace tabrix::cli
