// tabrix-cli's `export stock` end to end against the stand-in: the file's bytes against the
// stores' raw stock, failed stores on standard error with exit 1, and the command line's errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cli/cli_app.h"
#include "reports/stock_export/stock_endpoint.h"
#include "reports/stock_export/stock_oracle.h"
#include "reports/stock_export/stock_standin.h"
#include "standin/calendar.h"
#include "standin/standin_server.h"
#include "store/temp_dir.h"

namespace tabrix::reports::stock_export {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class StockExportCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", (folder.path() / "config").c_str(), 1);  // the per-user key stays here
    // A fatal failure here keeps the test body from running without a server to talk to.
    ASSERT_TRUE(testing::start_stock_standin(standin));
    fs::create_directories(data_dir());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a command can read it.
    std::ofstream(data_dir() / "service.config.json")
        << Json{{"loginUrl", standin.login_url()}, {"clientCredential", standin::kDefaultClientCredential}}.dump();
  }
  fs::path data_dir() const { return folder.path() / "Tabrix"; }

  struct Outcome {
    int code;
    std::string out, err;
  };
  Outcome run(std::vector<std::string> args, const std::string& input = {}) {
    // The data folder goes in front of the command words, so callers list only the command itself.
    args.insert(args.begin(), {"--data-dir", data_dir().string()});
    std::istringstream in(input);
    std::ostringstream out, err;
    cli::CliIo io{in, out, err, false, {}};
    // Retry pauses pass at once.
    const int code = cli::run_cli(args, io, folder.path(), [](cli::CliSession& session) {
      session.set_client_factory(&testing::client_without_pauses);
    });
    return {code, out.str(), err.str()};
  }
  void login(const char* user, const char* password) {
    // The password arrives on standard input as one line. ASSERT_ macros return without a value,
    // so this helper has to be void.
    ASSERT_EQ(run({"login", "--user", user}, std::string(password) + "\n").code, 0);
  }
  std::string raw_lines(const standin::Store& shop, bool with_zero) {
    return testing::expected_lines(testing::records_with_number_text(standin.stock_records_text(shop.id, with_zero)));
  }

  tabrix::testing::TempDir folder;
  standin::StandinServer standin;
};

TEST_F(StockExportCliTest, ExportsTheNamedStoresAndListsTheFailedOnesOnStandardError) {
  login(standin::kHeadUser, standin::kHeadPassword);
  const auto& stores = standin.merchant().stores();
  // The fault answers only requests whose storeIds is stores[2], so the stores named before and
  // after it still export.
  standin.add_fault(kStockPath, {.kind = standin::FaultKind::BusinessError, .code = 401, .msg = "登录已过期",
                                 .when = {{"storeIds", stores[2].id}}});
  const fs::path file = folder.path() / "stock.csv";
  const Outcome failed =
      run({"export", "stock", "--stores", stores[3].id + "," + stores[2].id + "," + stores[1].id, "--csv", file.string()});
  EXPECT_EQ(failed.code, 1);
  EXPECT_EQ(failed.err, "失败门店：\n" + stores[2].name + ": 登录已过期\n");
  // A second page being announced shows that this store's stock is read in more than one request.
  EXPECT_THAT(failed.out, HasSubstr("正在查询 " + stores[3].name + " 第 2/"));
  EXPECT_THAT(failed.out, HasSubstr("已合并导出 2 个门店，共 "));
  // The stores are named 3, 2, 1 and the file must hold 3 then 1: the order of the command line is
  // kept and the failed store adds no lines. Comparing inside EXPECT_TRUE keeps a mismatch from
  // printing both files in full.
  EXPECT_TRUE(read_bytes(file) ==
              testing::expected_heading_line() + raw_lines(stores[3], false) + raw_lines(stores[1], false))
      << "the failed store is not written as an empty one";

  standin.clear_faults();
  // Without this the loop below would also see the first export's requests, made without
  // --with-zero.
  standin.clear_requests();
  const Outcome whole = run({"export", "stock", "--stores", stores[1].id, "--with-zero", "--csv", file.string()});
  EXPECT_EQ(whole.code, 0) << whole.err;
  EXPECT_TRUE(read_bytes(file) == testing::expected_heading_line() + raw_lines(stores[1], true));
  for (const auto& request : standin.requests_to(kStockPath)) EXPECT_EQ(request.param("stock"), "false");
}

TEST_F(StockExportCliTest, WithoutStoresExportsTheLoggedInStore) {
  login(standin::kBranchUser, standin::kBranchPassword);
  const fs::path file = folder.path() / "own.csv";
  const Outcome own = run({"export", "stock", "--csv", file.string()});
  ASSERT_EQ(own.code, 0) << own.err;
  const auto& branch = standin.merchant().stores()[2];
  EXPECT_TRUE(read_bytes(file) == testing::expected_heading_line() + raw_lines(branch, false));
  // No --stores was given, so the store asked for has to come from the login.
  for (const auto& request : standin.requests_to(kStockPath)) EXPECT_EQ(request.param("storeIds"), branch.id);
}

TEST_F(StockExportCliTest, RefusesAWrongCommandLineAndAnUnwritableFile) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* error;
  };
  // An empty --stores value is refused and does not fall back to the account's own store; --from
  // is refused because the stock export takes no date range.
  const Case cases[] = {
      {{"export", "stock"}, 2, "请用 --csv 文件 指定导出文件。"},
      {{"export", "stock", "--csv", "x.csv", "extra"}, 2, "多余的参数：extra"},
      {{"export", "stock", "--csv", "x.csv", "--from", "2024-05-01"}, 2, "--from"},
      {{"export", "stock", "--stores", "", "--csv", "x.csv"}, 2, "--stores"},
      {{"export", "sales", "--csv", "x.csv"}, 2, "未知的导出内容：sales"},
      {{"export"}, 2, "请指定要导出的内容。"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = run(c.args);
    EXPECT_EQ(outcome.code, c.code) << c.args.back();
    EXPECT_THAT(outcome.err, HasSubstr(c.error)) << c.args.back();
  }
  // Checked before the login, so it covers just the refused command lines: none of them may reach
  // the stock endpoint.
  EXPECT_TRUE(standin.requests_to(kStockPath).empty());

  login(standin::kBranchUser, standin::kBranchPassword);
  const Outcome unwritable = run({"export", "stock", "--csv", (folder.path() / "missing" / "own.csv").string()});
  // A file that cannot be written exits with 1, like a failed store, while command line errors
  // exit with 2.
  EXPECT_EQ(unwritable.code, 1);
  EXPECT_THAT(unwritable.err, HasSubstr("导出失败："));
  EXPECT_FALSE(fs::exists(folder.path() / "missing"));
}

}  // namespace
}  // namespace tabrix::reports::stock_export
