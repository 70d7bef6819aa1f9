#pragma once
// Per-user protection of the saved password: only the same user on the same machine can unseal it.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tabrix::app {

class PasswordProtector {
 public:
  virtual ~PasswordProtector() = default;
  // Sealed bytes for the plain bytes; throws std::runtime_error when protection is unavailable.
  virtual std::string protect(const std::string& plain) = 0;
  // The plain bytes, or nothing when the bytes were not sealed for this user (or are damaged).
  virtual std::optional<std::string> unprotect(const std::string& sealed) = 0;
};

// AES-256-GCM under a random 32-byte key of this user, kept in key_dir (0700) as a 0600 file
// and created atomically, so two processes starting at once agree on one key.
class KeyFileProtector : public PasswordProtector {
 public:
  explicit KeyFileProtector(std::filesystem::path key_dir);
  std::string protect(const std::string& plain) override;
  std::optional<std::string> unprotect(const std::string& sealed) override;

  // $XDG_CONFIG_HOME/tabrix, else ~/.config/tabrix: never inside the data folder, which may be
  // copied to another machine.
  static std::filesystem::path default_key_dir();

 private:
  std::optional<std::string> read_key() const;
  std::string read_or_create_key();
  std::filesystem::path key_file() const { return key_dir_ / "credentials.key"; }

  std::filesystem::path key_dir_;
};

// The platform's per-user protection: the Windows data-protection service there, the key file
// elsewhere.
std::shared_ptr<PasswordProtector> platform_password_protector();

}  // namespace tabrix::app
