#pragma once
// A report's tabrix-cli tests: a stand-in service on 127.0.0.1, a data folder whose service
// settings point at it, the per-user key in a folder of its own, and run() calling tabrix-cli
// in-process with --data-dir.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "common/json.h"
#include "standin/standin_server.h"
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
  Outcome run(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), {"--data-dir", data_dir().string()});
    std::istringstream in(input);
    std::ostringstream out, err;
    cli::CliIo io{in, out, err, false, {}};
    const int code = cli::run_cli(args, io, folder_.path());
    return {code, out.str(), err.str()};
  }

  TempDir folder_;
  standin::StandinServer standin_;
};

}  // namespace tabrix::testing
