// `login`: logs in like the login window does, saves the credentials and prints the store context.
#include <istream>
#include <ostream>

#include "cli/command_table.h"

namespace tabrix::cli {
namespace {
// Text of whitespace alone returns early, since substr would throw on npos. For "  ab " first is 2
// and the last kept index is 3, so the length is 3 - 2 + 1 = 2.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

// Input that is piped, or has no secret reader, supplies one line; at end of input the result is
// empty, which run_login refuses.
std::string read_password(CliIo& io) {
  if (io.in_is_terminal && io.read_secret) return io.read_secret("密码: ");
  std::string line;
  std::getline(io.in, line);
  return line;
}
}  // namespace

int run_login(CliSession& session, const std::vector<std::string>& args) {
  CliIo& io = session.io();
  const ParsedOptions options = parse_options(args, {"--user", "--employee"});
  // The two has() results are equal when both options or neither is given, so exactly one of them
  // must be present.
  if (!options.error.empty() || !options.positional.empty() || options.has("--user") == options.has("--employee")) {
    if (!options.error.empty()) io.err << options.error << "\n";
    io.err << usage_text(kLoginHelp) << "\n";
    return kExitUsage;
  }

  const bool employee = options.has("--employee");
  const std::string password = trimmed(read_password(io));
  std::string username;
  if (employee) {
    const std::string given = options.value("--employee");
    // Split at the first colon: "shop: 12" becomes "shop:12". Without a colon the whole text is
    // the merchant and the number stays empty, which is refused below.
    const auto colon = given.find(':');
    const std::string merchant = trimmed(given.substr(0, colon));
    const std::string number = colon == std::string::npos ? "" : trimmed(given.substr(colon + 1));
    if (merchant.empty() || number.empty() || password.empty()) {
      io.err << "请输入商家账号、员工编号和员工密码。\n";
      return kExitUsage;
    }
    username = merchant + ":" + number;
  } else {
    username = trimmed(options.value("--user"));
    if (username.empty() || password.empty()) {
      io.err << "请输入账号和密码。\n";
      return kExitUsage;
    }
  }

  try {
    const api::AuthContext context = session.client().login(username, password);
    // Saved only after login has returned, so a rejected attempt leaves the earlier saved
    // credentials in place.
    session.credentials().save_credentials(username, password, employee ? "employee" : "merchant");
    io.out << "登录成功\n"
           << "账号: " << context.username << "\n"
           << "操作员: " << context.operator_name << "\n"
           << "店铺: " << context.store_name << "\n"
           << "店铺ID: " << context.store_id << "\n"
           << "店铺编码: " << context.store_sys_code << "\n"
           << "店铺类型: " << (context.is_head_store() ? "总店" : "分店") << " (" << context.store_type << ")\n"
           << "接口地址: " << context.api_domain << "\n";
    return kExitOk;
  } catch (const api::ApiError& error) {
    io.err << "登录失败：" << error.what() << "\n";
    return kExitFailure;
  }
}

}  // namespace tabrix::cli
