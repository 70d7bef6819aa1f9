#pragma once
// Byte-level helpers the client and the credentials store share: Base64, MD5, UTF-8.
#include <optional>
#include <string>
#include <string_view>

namespace tabrix::api {

std::string base64_encode(std::string_view bytes);
// Standard alphabet; url_safe takes "-" and "_" instead of "+" and "/". Missing "=" padding
// is accepted; any other character outside the alphabet makes the text invalid.
std::optional<std::string> base64_decode(std::string_view text, bool url_safe = false);

// MD5 of the bytes as 32 lower-case hexadecimal digits.
std::string md5_hex(std::string_view bytes);

// Percent-encodes a query component: unreserved characters stay, everything else is %XX.
std::string url_encode(std::string_view text);

// Calls visit(code_point, valid) for each UTF-8 sequence; invalid bytes come one at a time
// with valid == false.
template <typename Visit>
void for_each_code_point(std::string_view text, Visit&& visit);

}  // namespace tabrix::api

#include "api/codec_utf8.inl"
