// A handful of SIGKILLed downloads of every report (the benchmark kills 200): the tool checks
// the file after each kill and exits 0 only when every kill was survived.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "test_paths.h"
namespace {

TEST(KilledDownloads, EveryReportSurvivesAKillAtARandomMoment) {
  const std::string command = tabrix::testing::built_program("killed_downloads") + " --cli " +
                              tabrix::testing::built_program("tabrix-cli") +
                              " --kills 6 --seed 7 --days 2 --stores 2 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
  const int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("survived 6 of 6 kills"), std::string::npos) << output;
}

}  // namespace
