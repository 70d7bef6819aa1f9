#pragma once
// A report's tabrix-cli tests: a stand-in service on 127.0.0.1, a data folder whose service
// settings point at it, the per-user key in a folder of its own, and run() calling tabrix-cli
// in-process with --data-dir.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "common/json.h"
#include "standin/merchant.h"
#include "standin/standin_server.h"
#include "store/report_row.h"
#include "store/temp_dir.h"

namespace tabrix::testing {

class CliStandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);  // the per-user key stays here
    ASSERT_GT(standin_.start(), 0);
    std::filesystem::create_directories(data_dir());
    std::ofstream(data_dir() / "service.config.json")
        << Json{{"loginUrl", standin_.login_url()}, {"clientCredential", standin::kDefaultClientCredential}}.dump();
  }
  void TearDown() override { standin_.stop(); }
  std::filesystem::path data_dir() const { return folder_ / "Tabrix"; }

  struct Outcome {
    int code;
    std::string out, err;
  };
  Outcome run(std::vector<std::string> args, const std::string& input = {},
              const std::function<void(cli::CliSession&)>& configure = {}) {
    args.insert(args.begin(), {"--data-dir", data_dir().string()});
    std::istringstream in(input);
    std::ostringstream out, err;
    cli::CliIo io{in, out, err, false, {}};
    const int code = cli::run_cli(args, io, folder_.path(), configure);
    return {code, out.str(), err.str()};
  }

  // The stand-in's second and third stores as --stores takes them.
  std::string two_store_ids() const {
    const auto& stores = standin_.merchant().stores();
    return stores[1].id + "," + stores[2].id;
  }
  // Logs in as the head store, then `download REPORT` of 2024-05-01 to 2024-05-02 for the stores.
  Outcome login_and_download(const std::string& report, const std::string& store_ids) {
    EXPECT_EQ(run({"login", "--user", standin::kHeadUser}, std::string(standin::kHeadPassword) + "\n").code, 0);
    return run({"download", report, "--from", "2024-05-01", "--to", "2024-05-02", "--stores", store_ids});
  }
  // The command with --json added.
  Outcome run_json(std::vector<std::string> args) {
    args.push_back("--json");
    return run(std::move(args));
  }
  // The command's --csv file holds the bytes the report's own export writes (write_export(path)).
  void expect_csv_as_export(std::vector<std::string> args,
                            const std::function<void(const std::filesystem::path&)>& write_export) {
    const auto csv = folder_ / "report.csv";
    args.insert(args.end(), {"--csv", csv.string()});
    ASSERT_EQ(run(args).code, 0);
    const auto exported = folder_ / "screen.csv";
    write_export(exported);
    EXPECT_EQ(read_file(csv), read_file(exported));
  }

  TempDir folder_;
  standin::StandinServer standin_;
};

// Each printed object holds the headings in order and the texts of the expected row.
inline void expect_printed_rows(const Json& printed, const std::vector<store::ReportRow>& expected,
                                const std::vector<std::string>& headings) {
  ASSERT_EQ(printed.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : printed[i].items()) {
      keys.push_back(key);
      EXPECT_EQ(value.get<std::string>(), expected[i].get(key)) << i << " " << key;
    }
    EXPECT_EQ(keys, headings);
  }
}

}  // namespace tabrix::testing
