// tabrix-cli end to end against the stand-in cloud service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/cli_app.h"
#include "cli/cli_standin_fixture.h"
#include "standin/merchant.h"
#include "standin/standin_server.h"

namespace tabrix::cli {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;

class CliAgainstStandin : public tabrix::testing::CliStandinTest {
 protected:
  // The exit code and everything printed, out then err.
  std::pair<int, std::string> run(std::vector<std::string> args, const std::string& input = "") {
    const Outcome outcome = CliStandinTest::run(std::move(args), input);
    return {outcome.code, outcome.out + outcome.err};
  }
};

TEST_F(CliAgainstStandin, HeadStoreLogsInAndListsEveryStore) {
  const auto [login_code, login_text] = run({"login", "--user", standin::kHeadUser}, std::string(standin::kHeadPassword) + "\n");
  ASSERT_EQ(login_code, 0) << login_text;
  EXPECT_THAT(login_text, HasSubstr("店铺类型: 总店"));

  const auto [code, text] = run({"stores"});
  ASSERT_EQ(code, 0) << text;
  // The tab ties the match to the end of the id, so S1 cannot pass on a line for S10.
  for (const auto& store : standin_.merchant().stores()) EXPECT_THAT(text, HasSubstr(store.id + "\t")) << store.id;
}

TEST_F(CliAgainstStandin, StaffAndBranchAccounts) {
  const std::string employee = standin::kEmployeeUser;
  const auto [staff_code, staff_text] =
      run({"login", "--employee", employee}, std::string(standin::kEmployeePassword) + "\n");
  EXPECT_EQ(staff_code, 0) << staff_text;

  const auto [branch_code, branch_text] =
      run({"login", "--user", standin::kBranchUser}, std::string(standin::kBranchPassword) + "\n");
  ASSERT_EQ(branch_code, 0) << branch_text;
  const auto [code, text] = run({"stores"});
  EXPECT_EQ(code, 1);
  EXPECT_THAT(text, HasSubstr("当前账号不是总店，无法获取店铺列表。"));

  // Only the prefix is checked here, since the reason after it is the service's own text.
  const auto [wrong_code, wrong_text] = run({"login", "--user", standin::kHeadUser}, "wrong\n");
  EXPECT_EQ(wrong_code, 1);
  EXPECT_THAT(wrong_text, HasSubstr("登录失败："));
}

}  // namespace
}  // namespace tabrix::cli
