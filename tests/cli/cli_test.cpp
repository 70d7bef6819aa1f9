// tabrix-cli against a loopback stand-in of the service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/cli_app.h"
#include "common/http_server.h"

namespace tabrix::cli {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Runs tabrix-cli in-process against a loopback server that answers two requests, the login and
// the store list. SetUp registers the answers, starts the server and writes a settings file that
// points at it; run() then passes that data folder to each command. The login answer gives the
// server's own address as the API domain, which brings the store list request back to it. Tests
// steer the answer through store_type_ and read the names sent from logins_.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tabrix-cli-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside the buffer it is given, so pattern has to be a writable
    // string and not a literal.
    root_ = ::mkdtemp(pattern.data());
    // The per-user key lives in the user's config folder: keep it inside this test's folder.
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);

    // The handler reads base_ and store_type_ when a request arrives, not when it is registered.
    // That is why base_ can be filled in further down, and why a test can still change store_type_
    // before it logs in.
    server_.server().Post("/ucenter/getToken", [this](const httplib::Request& request, httplib::Response& response) {
      const Json body = Json::parse(request.body);
      // Recorded before the password check, so refused logins are in the list too.
      logins_.push_back(body["username"].get<std::string>());
      if (body["noMdPassword"] != "pw") {
        response.set_content(R"({"code":1,"success":false,"msg":"账号或密码错误"})", "application/json");
        return;
      }
      const Json data = {{"access_token", "tok"},      {"kelo_api_domain", base_}, {"storeId", "S0"},
                         {"storeName", "总部"},        {"storeSysCode", "000"},    {"storeType", store_type_},
                         {"loginChineseName", "老板"}};
      response.set_content(Json{{"code", 0}, {"success", true}, {"data", data}}.dump(), "application/json");
    });
    server_.server().Get("/api/posStore/selectStoreByAddress", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(R"({"records":[{"id":"S1","storeName":"一号店","storeSysCode":"001"},)"
                           R"({"id":"S2","storeName":"二号店","storeSysCode":"002"}]})",
                           "application/json");
    });
    // Port 0 lets the system pick a free port. The address is known only after the start, so base_
    // and the settings file have to come after it.
    const int port = server_.start("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    base_ = "http://127.0.0.1:" + std::to_string(port);
    fs::create_directories(data_dir());
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // command reads it.
    std::ofstream(data_dir() / "service.config.json") << Json{{"loginUrl", base_}, {"clientCredential", "eA=="}}.dump();
  }
  void TearDown() override {
    server_.stop();
    fs::remove_all(root_);
  }

  fs::path data_dir() const { return root_ / "data"; }

  struct Outcome {
    int code;
    std::string out, err;
  };
  Outcome run(std::vector<std::string> args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    CliIo io{in, out, err, false, {}};
    args.insert(args.begin(), {"--data-dir", data_dir().string()});
    const int code = run_cli(args, io, root_ / "bin");
    return {code, out.str(), err.str()};
  }

  fs::path root_;
  HttpServer server_;
  std::string base_;
  std::string store_type_ = "2";
  std::vector<std::string> logins_;
};

TEST_F(CliTest, LoginSavesTheCredentialsAndStoresUsesThem) {
  // The server takes exactly "pw" and records the name as sent, so this passes only if the blanks
  // around both are trimmed.
  const Outcome login = run({"login", "--user", " boss "}, " pw \n");
  EXPECT_EQ(login.code, 0) << login.err;
  EXPECT_THAT(login.out, HasSubstr("店铺: 总部"));
  EXPECT_THAT(login.out, HasSubstr("店铺类型: 总店"));
  EXPECT_THAT(login.out, ::testing::Not(HasSubstr("tok")));

  const Outcome stores = run({"stores"});
  EXPECT_EQ(stores.code, 0) << stores.err;
  EXPECT_EQ(stores.out, "S1\t一号店\t001\nS2\t二号店\t002\n");
  // Two entries, one for each command: stores logs in again with the saved name and password.
  EXPECT_EQ(logins_, (std::vector<std::string>{"boss", "boss"}));
}

TEST_F(CliTest, EmployeeLoginIsSavedInEmployeeMode) {
  // The blanks around the colon go, and the zeros of 007 stay. The input has no line end, so a
  // password closed by the end of input must work as well.
  const Outcome login = run({"login", "--employee", "m01 : 007"}, "pw");
  EXPECT_EQ(login.code, 0) << login.err;
  EXPECT_EQ(logins_.back(), "m01:007");
  std::ifstream saved(data_dir() / "user_config.json");
  const Json file = Json::parse(saved);
  EXPECT_EQ(file["username"], "m01:007");
  EXPECT_EQ(file["login_mode"], "employee");
}

TEST_F(CliTest, FailuresPrintTheMessageAndExitNonZero) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int code;
    std::string message;
  };
  // Exit code 2 marks a command line or input that is refused as given, 1 a command that was tried
  // and failed. The cases share one data folder and run in order: "nothing saved" holds only
  // because the failed logins before it left nothing behind.
  const std::vector<Case> cases = {
      {"wrong password", {"login", "--user", "boss"}, "nope\n", 1, "登录失败：账号或密码错误"},
      {"empty password", {"login", "--user", "boss"}, "  \n", 2, "请输入账号和密码。"},
      {"employee without number", {"login", "--employee", "m01"}, "pw\n", 2, "请输入商家账号、员工编号和员工密码。"},
      {"both forms", {"login", "--user", "a", "--employee", "m:1"}, "pw\n", 2, "用法"},
      {"nothing saved", {"stores"}, "", 1, "请先运行 tabrix-cli login"},
      {"unknown command", {"frobnicate"}, "", 2, "未知命令 frobnicate"},
      {"unknown report", {"download", "nothing"}, "", 2, "未知报表: nothing"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = run(c.args, c.input);
    EXPECT_EQ(outcome.code, c.code) << c.name;
    EXPECT_THAT(outcome.err, HasSubstr(c.message)) << c.name;
  }
  EXPECT_FALSE(fs::exists(data_dir() / "user_config.json"));
}

TEST_F(CliTest, BranchAccountsHaveNoStoreList) {
  // Has to be set before the login, whose answer carries the store type.
  store_type_ = "1";
  ASSERT_EQ(run({"login", "--user", "boss"}, "pw\n").code, 0);
  const Outcome stores = run({"stores"});
  EXPECT_EQ(stores.code, 1);
  EXPECT_THAT(stores.err, HasSubstr("当前账号不是总店，无法获取店铺列表。"));
}

TEST_F(CliTest, SettingsProblemsNameTheFile) {
  std::ofstream(data_dir() / "service.config.json", std::ios::trunc) << "{broken";
  const Outcome broken = run({"login", "--user", "boss"}, "pw\n");
  EXPECT_EQ(broken.code, 1);
  EXPECT_THAT(broken.err, HasSubstr((data_dir() / "service.config.json").string()));

  // With the file gone the message has to name the missing setting, where the broken file above
  // had to be named by its path.
  fs::remove(data_dir() / "service.config.json");
  const Outcome unset = run({"login", "--user", "boss"}, "pw\n");
  EXPECT_EQ(unset.code, 1);
  EXPECT_THAT(unset.err, HasSubstr("loginUrl"));
}

TEST_F(CliTest, TheDefaultDataFolderSitsBesideTheExecutable) {
  fs::create_directories(root_ / "bin");
  std::istringstream in;
  std::ostringstream out, err;
  CliIo io{in, out, err, false, {}};
  // Calls run_cli directly because run() would add --data-dir. The command fails with 1 as nobody
  // has logged in, yet the default folder must have been created by then.
  EXPECT_EQ(run_cli({"stores"}, io, root_ / "bin"), 1);
  EXPECT_TRUE(fs::is_directory(root_ / "bin" / "Tabrix"));
}

}  // namespace
}  // namespace tabrix::cli
