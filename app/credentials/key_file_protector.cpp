/*
 * Seals short texts with AES-256-GCM under a key held in a file. protect creates the key on first
 * use, while unprotect only reads it, and both agree on one byte layout. The key file is never
 * overwritten once it has its final name, because everything sealed earlier depends on it.
 * Failures while sealing throw; a sealed text that does not open gives nothing.
 */
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "app/credentials/password_protector.h"

namespace tabrix::app {
namespace {
// The sealed layout is version byte, nonce, ciphertext, tag, which adds 1 + 12 + 16 = 29 bytes: a
// 10-byte password becomes 39 bytes. Changing a size or the order makes stored passwords
// unreadable.
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr char kFormatVersion = '\x01';

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The owning pointer frees the context on every way out, including the throws in protect.
CipherContext new_cipher_context() {
  CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!context) throw std::runtime_error("cannot create a cipher context");
  return context;
}

const unsigned char* bytes(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }
unsigned char* bytes(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

// write may take fewer bytes than offered, so the loop goes on from where it stopped. Zero counts
// as failure, or the loop might never end.
void write_all(int fd, const std::string& data) {
  size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n <= 0) throw std::runtime_error("cannot write the key file");
    written += static_cast<size_t>(n);
  }
}
}  // namespace

KeyFileProtector::KeyFileProtector(std::filesystem::path key_dir) : key_dir_(std::move(key_dir)) {}

// An empty variable counts as unset. With neither variable usable the folder is relative to the
// working directory.
std::filesystem::path KeyFileProtector::default_key_dir() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
    return std::filesystem::path(config) / "tabrix";
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / ".config" / "tabrix";
}

// A file of any other length, say 31 bytes, counts as no key.
std::optional<std::string> KeyFileProtector::read_key() const {
  std::ifstream in(key_file(), std::ios::binary);
  if (!in) return std::nullopt;
  std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (key.size() != kKeySize) return std::nullopt;
  return key;
}

std::string KeyFileProtector::read_or_create_key() {
  if (auto key = read_key()) return *key;
  // Parents with the usual permissions, the key folder itself private.
  std::filesystem::create_directories(key_dir_.parent_path());
  // An existing folder is accepted, as a previous run or another process may have made it.
  if (::mkdir(key_dir_.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::runtime_error("cannot create " + key_dir_.string());
  }

  std::string key(kKeySize, '\0');
  if (RAND_bytes(bytes(key), static_cast<int>(key.size())) != 1) throw std::runtime_error("no random bytes for the key");
  // Write the whole key under a private name, then link it into place: link() fails when
  // another process got there first, and then its key is the one both use.
  std::string temp_name = (key_dir_ / "credentials.key.XXXXXX").string();
  // mkstemp replaces the X characters inside temp_name, so the later link and unlink calls see the
  // real name. The file sits in the key folder because a hard link cannot cross file systems.
  const int fd = ::mkstemp(temp_name.data());
  if (fd < 0) throw std::runtime_error("cannot create a key file in " + key_dir_.string());
  try {
    ::fchmod(fd, 0600);
    write_all(fd, key);
    // The bytes are flushed to disk before the final name appears, so a crash should not leave
    // that name on an incomplete key.
    if (::fsync(fd) != 0) throw std::runtime_error("cannot write the key file");
  } catch (...) {
    ::close(fd);
    ::unlink(temp_name.c_str());
    throw;
  }
  ::close(fd);
  const int linked = ::link(temp_name.c_str(), key_file().c_str());
  // Saved at once, since unlink may change errno.
  const int link_error = errno;
  ::unlink(temp_name.c_str());
  if (linked != 0 && link_error != EEXIST) throw std::runtime_error("cannot store the key in " + key_dir_.string());
  // Reads the key back instead of returning the one generated above, which is not the stored one
  // when link found an existing file. If that file has the wrong size, this read fails too and the
  // call throws rather than replacing it.
  if (auto stored = read_key()) return *stored;
  throw std::runtime_error("the key file " + key_file().string() + " is damaged");
}

// Each call draws a new nonce, because GCM must not reuse one under the same key. Sealing the same
// password twice therefore gives different bytes.
std::string KeyFileProtector::protect(const std::string& plain) {
  const std::string key = read_or_create_key();
  std::string nonce(kNonceSize, '\0');
  if (RAND_bytes(bytes(nonce), static_cast<int>(nonce.size())) != 1) throw std::runtime_error("no random bytes");

  auto context = new_cipher_context();
  std::string cipher(plain.size(), '\0');
  int length = 0;
  std::string tag(kTagSize, '\0');
  // GCM does not pad, so the ciphertext is as long as the plain text. The tag exists only after
  // the final step, so it has to be fetched last.
  if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1 ||
      EVP_EncryptUpdate(context.get(), bytes(cipher), &length, bytes(plain), static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), bytes(cipher) + length, &length) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), bytes(tag)) != 1) {
    throw std::runtime_error("encryption failed");
  }
  return std::string(1, kFormatVersion) + nonce + cipher + tag;
}

// The length test keeps the substr arithmetic below from wrapping around. Exactly 29 bytes is
// valid and opens to an empty text.
std::optional<std::string> KeyFileProtector::unprotect(const std::string& sealed) {
  if (sealed.size() < 1 + kNonceSize + kTagSize || sealed[0] != kFormatVersion) return std::nullopt;
  // Uses read_key so that no key is created here: a new one could not open bytes sealed earlier.
  const auto key = read_key();
  if (!key) return std::nullopt;
  const std::string nonce = sealed.substr(1, kNonceSize);
  const std::string cipher = sealed.substr(1 + kNonceSize, sealed.size() - 1 - kNonceSize - kTagSize);
  std::string tag = sealed.substr(sealed.size() - kTagSize);

  auto context = new_cipher_context();
  std::string plain(cipher.size(), '\0');
  int length = 0;
  // The tag must be set before the final step, which checks it. Until that succeeds the decrypted
  // bytes are unverified and must not be returned.
  if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes(*key), bytes(nonce)) != 1 ||
      EVP_DecryptUpdate(context.get(), bytes(plain), &length, bytes(cipher), static_cast<int>(cipher.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), bytes(tag)) != 1 ||
      EVP_DecryptFinal_ex(context.get(), bytes(plain) + length, &length) != 1) {
    return std::nullopt;  // another user's or machine's key, or damaged bytes
  }
  return plain;
}

}  // namespace tabrix::app
