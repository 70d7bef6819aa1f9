/*
 * Works out where the bridge's files lie and turns a JSON settings file into a BridgeConfig.
 * load_config picks the first candidate file that exists, read_settings_object parses it, and
 * apply_settings starts from the struct's defaults and overwrites only the fields for which the
 * file holds a usable value. The default paths hang off the folder of the running executable.
 * Unusable JSON and unusable numbers end in ConfigError, so a caller gets either a complete config
 * or an exception.
 */
#include "ai_bridge/bridge_config.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <system_error>

#include "ai_bridge/tool_args.h"
#include "common/json_depth.h"

namespace tabrix::bridge {
namespace fs = std::filesystem;

namespace {

constexpr const char* kShippedConfigName = "bridge.config.default.json";

fs::path executable_dir() {
  std::error_code error;
  // Linux keeps a link to the running program here; the current folder stands in when the link
  // cannot be read.
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error || exe.empty()) return fs::current_path();
  return exe.parent_path();
}

// The settings file follows loose truth rules: null, false, 0, "" and empty lists count as "not set".
bool is_truthy(const Json& value) {
  if (value.is_null()) return false;
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer()) return value.get<long long>() != 0;
  if (value.is_number_unsigned()) return value.get<unsigned long long>() != 0;
  if (value.is_number_float()) return value.get<double>() != 0.0;
  // Text counts by being non-empty, so "0" and "false" are both true here.
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  return !value.empty();
}

std::string as_text(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

std::string trimmed(std::string_view text) {
  const char* blanks = " \t\r\n\f\v";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}

// Accepts whole numbers in the 32-bit range, written as a JSON number or as text: 8080, 8080.0 and
// " 8080 " all give 8080, while 8080.5 and "8080x" throw.
int as_integer(const Json& value, const char* key, const fs::path& file) {
  long long number = 0;
  bool ok = false;
  // The JSON library also reports unsigned values as integers, so this test has to come before
  // is_number_integer.
  if (value.is_number_unsigned()) {
    // Read as unsigned: a value beyond long long would otherwise wrap round to a negative one.
    unsigned long long big = value.get<unsigned long long>();
    ok = big <= static_cast<unsigned long long>(INT32_MAX);
    number = ok ? static_cast<long long>(big) : 0;
  } else if (value.is_number_integer()) {
    number = value.get<long long>();
    ok = true;
  } else if (value.is_number_float()) {
    // Only a whole double inside the range is converted: converting one beyond it is undefined.
    double real = value.get<double>();
    ok = real == std::trunc(real) && real >= INT32_MIN && real <= INT32_MAX;
    if (ok) number = static_cast<long long>(real);
  } else if (value.is_string()) {
    std::string text = trimmed(value.get<std::string>());
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars stops at the first character that does not fit; requiring the end of the text
    // refuses "80x", and empty text fails with an error code.
    ok = error == std::errc() && end == text.data() + text.size();
  }
  if (!ok || number < INT32_MIN || number > INT32_MAX) {
    throw ConfigError("配置文件 " + file.string() + " 中 " + key + " 不是整数: " + as_text(value));
  }
  return static_cast<int>(number);
}

Json read_settings_object(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ConfigError("无法读取配置文件 " + file.string());
  std::stringstream buffer;
  buffer << in.rdbuf();
  Json data = parse_outside_json(buffer.str());
  if (data.is_discarded()) throw ConfigError("配置文件不是有效的 JSON: " + file.string());
  if (!data.is_object()) throw ConfigError("配置文件应为 JSON 对象: " + file.string());
  return data;
}

// Expects `data` to be an object and `data_dir` to be absolute, since the default database path is
// built straight from it. `file` serves only the error messages.
BridgeConfig apply_settings(const Json& data, const fs::path& file, const fs::path& data_dir) {
  BridgeConfig config;
  config.sqlite_path = data_dir / "sales_data.sqlite";
  auto field = [&](const char* key) -> const Json* {
    auto it = data.find(key);
    return it == data.end() ? nullptr : &*it;
  };
  if (const Json* host = field("host"); host && is_truthy(*host)) config.host = as_text(*host);
  if (const Json* port = field("port"); port && is_truthy(*port)) {
    config.port = as_integer(*port, "port", file);
    // as_integer checks only the 32-bit range. The number 0 is not truthy and keeps the default
    // port, but the text "0" is truthy, converts to 0 and is refused here.
    if (config.port < 1 || config.port > 65535) {
      throw ConfigError("配置文件 " + file.string() + " 中 port 超出范围: " + std::to_string(config.port));
    }
  }
  if (const Json* code = field("authCode"); code && is_truthy(*code)) config.auth_code = as_text(*code);
  // Unlike its neighbours this field counts whenever it is present: null, 0 or "" switches the
  // requirement off, and only a missing key keeps the default of true.
  if (const Json* required = field("requireAuthHeader")) config.require_auth_header = is_truthy(*required);
  if (const Json* path = field("sqlitePath"); path && !path->is_null()) {
    std::string text = trimmed(as_text(*path));
    if (!text.empty()) {
      fs::path chosen(text);
      // With a data folder /data, "db/a.sqlite" becomes /data/db/a.sqlite; blank text leaves the
      // default path in place.
      config.sqlite_path = chosen.is_absolute() ? chosen : fs::absolute(data_dir / chosen);
    }
  }
  if (const Json* rows = field("maxRowsPerQuery"); rows && is_truthy(*rows)) {
    config.max_rows = as_integer(*rows, "maxRowsPerQuery", file);
  }
  if (const Json* ids = field("defaultStoreIds"); ids && !ids->is_null()) {
    if (ids->is_array()) {
      for (const Json& id : *ids) {
        std::string text = trimmed(as_text(id));
        if (!text.empty()) config.default_store_ids.push_back(text);
      }
    } else {
      config.default_store_ids = split_store_ids(as_text(*ids));
    }
  }
  if (const Json* url = field("win10DownloadUrl"); url && is_truthy(*url)) config.download_url = trimmed(as_text(*url));
  if (const Json* origins = field("allowedOrigins"); origins && !origins->is_null()) {
    if (origins->is_array()) {
      for (const Json& origin : *origins) {
        std::string text = trimmed(as_text(origin));
        if (!text.empty()) config.allowed_origins.push_back(text);
      }
    } else {
      config.allowed_origins = split_store_ids(as_text(*origins));
    }
  }
  return config;
}

}  // namespace

fs::path package_dir() { return executable_dir() / "Tabrix"; }
fs::path default_sqlite_path() { return package_dir() / "sales_data.sqlite"; }
fs::path bridge_dir(const fs::path& data_dir) { return data_dir / "ai_bridge"; }
fs::path user_config_path(const fs::path& data_dir) { return bridge_dir(data_dir) / "bridge.config.json"; }
fs::path shipped_config_path() { return executable_dir() / kShippedConfigName; }

BridgeConfig load_config(const std::optional<fs::path>& path, const fs::path& data_dir) {
  fs::path absolute_data_dir = fs::absolute(data_dir);
  // The first file that exists supplies all the settings; files are not merged. A given `path`
  // that does not exist falls through to the shipped file, whereas one that exists but is
  // malformed throws instead of trying the next.
  for (const fs::path& candidate : {path.value_or(user_config_path(absolute_data_dir)), shipped_config_path()}) {
    std::error_code error;
    if (fs::exists(candidate, error)) {
      return apply_settings(read_settings_object(candidate), candidate, absolute_data_dir);
    }
  }
  // An empty object leaves the struct's defaults and still sets the database path under the data
  // folder.
  return apply_settings(Json::object(), {}, absolute_data_dir);
}

std::string mcp_url(const BridgeConfig& config) {
  return "http://" + config.host + ":" + std::to_string(config.port) + "/mcp";
}
std::string health_url(const BridgeConfig& config) {
  return "http://" + config.host + ":" + std::to_string(config.port) + "/health";
}

}  // namespace tabrix::bridge
