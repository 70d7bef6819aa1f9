#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tabrix::app {

class PasswordProtector;

// The saved-credentials file user_config.json of the last successful login.
class ConfigManager {
 public:
  // protector: how password_protected is sealed for this user; the default is the
  // platform's per-user protection.
  explicit ConfigManager(std::filesystem::path config_file, std::shared_ptr<PasswordProtector> protector = nullptr);

  // Writes the whole file anew; failures are logged "[配置保存失败] {error}" and ignored.
  void save_credentials(const std::string& username, const std::string& password,
                        const std::string& login_mode = "merchant");
  // (user name, password) or nothing; any read/parse/decode/unprotect failure counts as nothing.
  std::optional<std::pair<std::string, std::string>> load_credentials() const;
  // "employee" only when the file parses and says so; "merchant" otherwise.
  std::string load_login_mode() const;

  const std::filesystem::path& path() const { return config_file_; }

 private:
  std::filesystem::path config_file_;
  std::shared_ptr<PasswordProtector> protector_;
};

}  // namespace tabrix::app
