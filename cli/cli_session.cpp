/*
 * Creates the service client and the saved-credentials store on first use and keeps them for the
 * rest of the run, so whatever runs after a login gets the same client that logged in. The option
 * parser below needs no session. It returns its first mistake in the error field instead of
 * throwing, so callers check that field before reading values.
 */
#include "cli/cli_session.h"

#include <algorithm>
#include <ostream>

namespace tabrix::cli {

api::ApiClient& CliSession::client() {
  // Settings are read on the first call only; a client factory set after that has no effect.
  if (!client_) {
    api::ServiceSettings settings = api::ServiceSettings::load(data_dir_);
    client_ = client_factory_ ? client_factory_(std::move(settings)) : std::make_unique<api::ApiClient>(std::move(settings));
  }
  return *client_;
}

app::ConfigManager& CliSession::credentials() {
  if (!credentials_) credentials_ = std::make_unique<app::ConfigManager>(data_dir_ / "user_config.json");
  return *credentials_;
}

bool CliSession::login_with_saved_credentials() {
  const auto saved = credentials().load_credentials();
  if (!saved) {
    io_.err << "未找到保存的登录信息，请先运行 tabrix-cli login。\n";
    return false;
  }
  // client() is inside the try as well, so broken settings also end as a printed login failure.
  try {
    client().login(saved->first, saved->second);
    return true;
  } catch (const api::ApiError& error) {
    io_.err << "登录失败：" << error.what() << "\n";
    return false;
  }
}

std::string ParsedOptions::value(const std::string& name) const {
  // The first match wins: "--csv a --csv b" gives "a".
  for (const auto& [key, value] : options) {
    if (key == name) return value;
  }
  return "";
}

bool ParsedOptions::has(const std::string& name) const {
  for (const auto& [key, value] : options) {
    if (key == name) return true;
  }
  return false;
}

ParsedOptions parse_options(const std::vector<std::string>& args, const std::vector<std::string>& known_options) {
  ParsedOptions parsed;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) {
      parsed.positional.push_back(arg);
      continue;
    }
    std::string name = arg;
    std::string value;
    const auto equals = arg.find('=');
    if (equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is consumed whatever it looks like, so flags without a value must be
      // removed from args before this call.
      value = args[++i];
    } else {
      parsed.error = "选项 " + arg + " 缺少值。";
      return parsed;
    }
    if (std::find(known_options.begin(), known_options.end(), name) == known_options.end()) {
      parsed.error = "未知选项 " + name + "。";
      return parsed;
    }
    parsed.options.emplace_back(name, value);
  }
  return parsed;
}

}  // namespace tabrix::cli
