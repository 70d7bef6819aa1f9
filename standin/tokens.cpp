/*
 * Makes signed tokens and remembers which account each belongs to, beside the hashing and Base64
 * helpers. issue joins header and claims, signs them with a key drawn at construction and enters
 * the finished token in a map; account_for looks up the full token text there, and expire_all
 * empties the map. The mutex guards the map alone, as the key never changes after construction.
 */
#include "standin/tokens.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace tabrix::standin {

namespace {
// RAND_bytes reports success only with 1; anything else throws, so no caller goes on with the
// zero-filled buffer.
std::string random_bytes(size_t n) {
  std::string bytes(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(n)) != 1)
    throw std::runtime_error("no random bytes");
  return bytes;
}

std::string base64_with(std::string_view bytes, const char* alphabet, bool pad) {
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  // One or two bytes may remain. One byte fills two characters and two bytes fill three, the
  // missing bits being zero: "M" becomes TQ, or TQ== with padding.
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    if (rest == 2) out += alphabet[(v >> 6) & 63];
    if (pad) out += rest == 2 ? "=" : "==";
  }
  return out;
}
}  // namespace

std::string md5_hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

std::string base64_url(std::string_view bytes) {
  return base64_with(bytes, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", false);
}

std::string base64_standard(std::string_view bytes) {
  return base64_with(bytes, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", true);
}

TokenIssuer::TokenIssuer() : key_(random_bytes(32)) {}

std::string TokenIssuer::issue(const Account& account, const Json& claims) {
  Json payload = claims;
  // Replaces any jti in the claims. The random value makes tokens differ even for equal claims, so
  // each gets its own map entry.
  payload["jti"] = base64_url(random_bytes(12));
  // The signature covers exactly this text, dot included, so it must not change after the HMAC.
  const std::string head = base64_url(R"({"alg":"HS256","typ":"JWT"})") + "." + base64_url(payload.dump());
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int mac_length = 0;
  HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()), reinterpret_cast<const unsigned char*>(head.data()),
       head.size(), mac, &mac_length);
  const std::string token = head + "." + base64_url(std::string_view(reinterpret_cast<const char*>(mac), mac_length));
  std::lock_guard lock(mutex_);
  // Only the address is kept, so the account must outlive its entry.
  live_[token] = &account;
  return token;
}

const Account* TokenIssuer::account_for(const std::string& token) const {
  std::lock_guard lock(mutex_);
  auto found = live_.find(token);
  return found == live_.end() ? nullptr : found->second;
}

void TokenIssuer::expire_all() {
  std::lock_guard lock(mutex_);
  live_.clear();
}

}  // namespace tabrix::standin
