/*
 * Keeps the last login as one JSON object on disk. Saving seals the password through the
 * protector, encodes the sealed bytes as base64 and replaces the file as a whole; loading takes
 * the same steps backwards. Loading also accepts two other password fields, which saving does not
 * write. Standard exceptions stop here: a failed save is logged, and a failed load looks the same
 * as having nothing saved.
 */
#include "app/credentials/config_manager.h"

#include <fstream>
#include <iterator>

#include "api/codec.h"
#include "app/credentials/password_protector.h"
#include "common/json_depth.h"
#include "common/log.h"

namespace tabrix::app {
namespace {
// Unopened, unparsable and non-object files all give the same empty result, so callers need only
// one check.
std::optional<Json> read_json_object(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  Json parsed = parse_outside_json(content);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

// A text value of the file, or empty for missing, null or non-text values.
std::string text_of(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}
}  // namespace

// A null protector is replaced here, so the other methods use protector_ without a check.
ConfigManager::ConfigManager(std::filesystem::path config_file, std::shared_ptr<PasswordProtector> protector)
    : config_file_(std::move(config_file)), protector_(protector ? std::move(protector) : platform_password_protector()) {}

void ConfigManager::save_credentials(const std::string& username, const std::string& password,
                                     const std::string& login_mode) {
  try {
    Json content = Json::object();
    content["username"] = username;
    // Sealed bytes are arbitrary binary, which a JSON string cannot hold, hence base64. If sealing
    // throws, the existing file has not been touched yet.
    content["password_protected"] = api::base64_encode(protector_->protect(password));
    // Any mode other than "employee" is stored as "merchant", matching how load_login_mode reads
    // it.
    content["login_mode"] = login_mode == "employee" ? "employee" : "merchant";
    // The last argument escapes non-ASCII characters, so the file is plain ASCII whatever the user
    // name holds.
    const std::string text = content.dump(2, ' ', true);

    // Written beside the old file and renamed over it: a failed save keeps the last good one.
    const std::filesystem::path temp = config_file_.string() + ".tmp";
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      if (!out) throw std::runtime_error("无法写入 " + temp.string());
      out << text;
      // Closing flushes the buffer, so a late write error, such as a full disk, shows in the next
      // test and the rename is not reached.
      out.close();
      if (!out) throw std::runtime_error("无法写入 " + temp.string());
    }
    std::filesystem::rename(temp, config_file_);
  } catch (const std::exception& error) {
    log_line(std::string("[配置保存失败] ") + error.what());
  }
}

// The password fields are tried in a fixed order: password_protected, encodePassword, password.
// The first non-empty one decides, so a sealed value that cannot be opened gives nothing rather
// than falling through to the others.
std::optional<std::pair<std::string, std::string>> ConfigManager::load_credentials() const {
  try {
    const auto content = read_json_object(config_file_);
    if (!content) return std::nullopt;
    const std::string username = text_of(*content, "username");

    if (const std::string sealed = text_of(*content, "password_protected"); !sealed.empty()) {
      const auto raw = api::base64_decode(sealed);
      if (!raw) return std::nullopt;
      auto password = protector_->unprotect(*raw);
      if (!password || username.empty() || password->empty()) return std::nullopt;
      return std::make_pair(username, *password);
    }
    // This field is returned as it stands, without decoding.
    if (const std::string clear = text_of(*content, "encodePassword"); !clear.empty()) {
      return std::make_pair(username, clear);
    }
    // This field is plain base64 without sealing, so the protector is not involved.
    const std::string encoded = text_of(*content, "password");
    if (username.empty() || encoded.empty()) return std::nullopt;
    auto password = api::base64_decode(encoded);
    if (!password || password->empty()) return std::nullopt;
    return std::make_pair(username, *password);
  } catch (const std::exception&) {
    return std::nullopt;  // unreadable credentials count as none
  }
}

std::string ConfigManager::load_login_mode() const {
  try {
    const auto content = read_json_object(config_file_);
    return content && text_of(*content, "login_mode") == "employee" ? "employee" : "merchant";
  } catch (const std::exception&) {
    return "merchant";
  }
}

}  // namespace tabrix::app
