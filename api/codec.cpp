/*
 * Turns bytes into text forms: Base64 in both directions, MD5 as hex digits and percent-encoding.
 * The functions share no state and each builds a new string. Malformed Base64 comes back as an
 * empty optional, while a failed OpenSSL digest throws.
 */
#include "api/codec.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace tabrix::api {
namespace {
constexpr std::string_view kStandardAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int alphabet_index(char c, bool url_safe) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == (url_safe ? '-' : '+')) return 62;
  if (c == (url_safe ? '_' : '/')) return 63;
  return -1;
}
}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Comparing i + 2 with the size avoids the unsigned wrap-around that size() - 2 would have on
  // shorter input. "Man" packs into 0x4D616E and comes out as "TWFu".
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned value = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kStandardAlphabet[(value >> shift) & 0x3F];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kStandardAlphabet[(value >> 18) & 0x3F];
    out += kStandardAlphabet[(value >> 12) & 0x3F];
    // One leftover byte gives two characters and two signs, two bytes give three and one: "M" is
    // "TQ==", "Ma" is "TWE=".
    out += rest == 2 ? kStandardAlphabet[(value >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text, bool url_safe) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == '=') --end;
  // Padding may be absent, but when present it must complete a group of four: "TQ==" and "TQ"
  // pass, "TQ=" does not.
  if (text.size() - end > 2 || (text.size() != end && text.size() % 4 != 0)) return std::nullopt;
  // A lone last character carries six bits, too few for a byte.
  if (end % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(end * 3 / 4);
  unsigned buffer = 0;
  int bits = 0;
  for (size_t i = 0; i < end; ++i) {
    const int index = alphabet_index(text[i], url_safe);
    if (index < 0) return std::nullopt;
    // Older bits fall off the top of the unsigned buffer, which is harmless because at most the
    // low 12 are still needed.
    buffer = (buffer << 6) | static_cast<unsigned>(index);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

std::string md5_hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) != 1) {
    throw std::runtime_error("MD5 digest failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0F];
  }
  return out;
}

std::string url_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // Where char is signed, a byte such as 0xE5 would be negative and index outside kHex.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-' ||
        byte == '.' || byte == '_' || byte == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

}  // namespace tabrix::api
