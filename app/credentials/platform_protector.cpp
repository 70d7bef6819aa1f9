/*
 * Chooses the password protector at compile time: one built on the Windows data-protection calls,
 * or the key file on other systems. Callers see only the PasswordProtector interface.
 */
#include "app/credentials/password_protector.h"

#ifdef _WIN32
#include <windows.h>
#include <dpapi.h>

#include <stdexcept>
#endif

namespace tabrix::app {

#ifdef _WIN32
namespace {
// The user profile's data-protection service: sealed bytes open only for the same user.
class DataProtectionProtector : public PasswordProtector {
 public:
  std::string protect(const std::string& plain) override {
    // The API takes a non-const pointer although it only reads the input, hence the const_cast.
    DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
      throw std::runtime_error("CryptProtectData failed");
    }
    // Copied by explicit length, as sealed bytes may contain zeros. The system allocated the
    // buffer, so it is released with LocalFree.
    std::string sealed(reinterpret_cast<char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return sealed;
  }
  std::optional<std::string> unprotect(const std::string& sealed) override {
    DATA_BLOB in{static_cast<DWORD>(sealed.size()), reinterpret_cast<BYTE*>(const_cast<char*>(sealed.data()))};
    DATA_BLOB out{};
    // The flag makes the call fail instead of showing a prompt. Failure here means nothing to
    // open, whereas protect throws.
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
      return std::nullopt;
    }
    std::string plain(reinterpret_cast<char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return plain;
  }
};
}  // namespace

std::shared_ptr<PasswordProtector> platform_password_protector() {
  return std::make_shared<DataProtectionProtector>();
}
#else
// Construction only stores the folder; the key file is first created when protect is called.
std::shared_ptr<PasswordProtector> platform_password_protector() {
  return std::make_shared<KeyFileProtector>(KeyFileProtector::default_key_dir());
}
#endif

}  // namespace tabrix::app
