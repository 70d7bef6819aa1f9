#pragma once
// Settings of the local AI bridge, read from ai_bridge/bridge.config.json in the data folder.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tabrix::bridge {

struct BridgeConfig {
  std::string host = "127.0.0.1";
  int port = 17681;
  std::string auth_code = "5170";
  bool require_auth_header = true;
  std::filesystem::path sqlite_path;  // absolute
  int max_rows = 200;
  std::vector<std::string> default_store_ids;
  // Web origins served besides the loopback ones ("http://127.0.0.1:*", "http://localhost:*",
  // "http://[::1]:*"), e.g. a connector page the merchant trusts.
  std::vector<std::string> allowed_origins;
  // Where the Windows 10 edition of this tool is downloaded (the maker's site).
  std::string download_url;
};

// A settings file that exists but cannot be read as a JSON object.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The folder "Tabrix" beside the running executable.
std::filesystem::path package_dir();
std::filesystem::path default_sqlite_path();
// The user's settings file (data folder) and the defaults shipped beside the executable.
std::filesystem::path bridge_dir(const std::filesystem::path& data_dir = package_dir());
std::filesystem::path user_config_path(const std::filesystem::path& data_dir = package_dir());
std::filesystem::path shipped_config_path();

// Reads `path` when given, else the user's settings file, else the shipped defaults,
// else all defaults. Relative database paths are taken under `data_dir`.
// Throws ConfigError naming the file when it is not a valid JSON object.
BridgeConfig load_config(const std::optional<std::filesystem::path>& path = std::nullopt,
                         const std::filesystem::path& data_dir = package_dir());

std::string mcp_url(const BridgeConfig& config);
std::string health_url(const BridgeConfig& config);

}  // namespace tabrix::bridge
