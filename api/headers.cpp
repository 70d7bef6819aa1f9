/*
 * Prepares header values for sending and for the log, and supplies the browser strings. Values are
 * held as UTF-8 text while a request is built; strip_header_controls cleans them there, and
 * CurlTransport::send calls header_wire_bytes at the last moment to get the bytes to send. Header
 * names are compared without regard to case throughout.
 */
#include "api/headers.h"

#include <algorithm>

#include "api/codec.h"
#include "common/utf8.h"

namespace tabrix::api {
namespace {
// CR and LF are in the first range; left in a value, they would end the header line early and
// start another.
bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

bool same_name(const std::string& a, const std::string& b) {
  // The four-iterator form also compares lengths, so a name that is a mere prefix does not match.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}
}  // namespace

BrowserStrings browser_strings(BrowserIdentity identity) {
  switch (identity) {
    case BrowserIdentity::Chrome141:
      return {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/141.0.0.0 Safari/537.36",
              R"("Google Chrome";v="141", "Not?A_Brand";v="8", "Chromium";v="141")"};
    case BrowserIdentity::Chrome142:
      return {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/142.0.0.0 Safari/537.36",
              R"("Chromium";v="142", "Google Chrome";v="142", "Not_A Brand";v="99")"};
    case BrowserIdentity::Chrome147:
      return {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/147.0.0.0 Safari/537.36",
              R"("Google Chrome";v="147", "Not.A/Brand";v="8", "Chromium";v="147")"};
    case BrowserIdentity::Chrome149:
      return {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/149.0.0.0 Safari/537.36",
              R"("Google Chrome";v="149", "Chromium";v="149", "Not)A;Brand";v="24")"};
  }
  // Reached for a value without a case above; the second call returns at its first case, so the
  // recursion is one step deep.
  return browser_strings(BrowserIdentity::Chrome141);
}

std::string _safe_header_value(const std::string& value) {
  std::string out;
  for_each_code_point(value, [&](char32_t cp, bool valid) {
    // Stricter than strip_header_controls: a character above 0xFF also becomes a single "?", so
    // the result fits Latin-1.
    if (!valid || cp > 0xFF || is_control(cp)) {
      out += '?';
    } else {
      append_utf8(out, cp);
    }
  });
  return out;
}

std::string strip_header_controls(const std::string& value) {
  std::string out;
  for_each_code_point(value, [&](char32_t cp, bool valid) {
    if (!valid || is_control(cp)) {
      out += '?';
    } else {
      append_utf8(out, cp);
    }
  });
  return out;
}

std::string header_wire_bytes(const std::string& value) {
  std::string latin1;
  bool fits = true;
  for_each_code_point(value, [&](char32_t cp, bool valid) {
    if (!valid || cp > 0xFF) fits = false;
    latin1 += static_cast<char>(cp & 0xFF);
  });
  // It is all or nothing: "é" goes out as the one byte E9, but "é中" stays UTF-8 throughout, "é"
  // included.
  return fits ? latin1 : value;
}

std::string headers_for_log(const NameValues& headers, const std::optional<std::vector<std::string>>& only) {
  Json logged = Json::object();
  auto add = [&](const std::string& name, const std::string& value) {
    logged[name] = same_name(name, "Authorization") ? std::string("***") : value;
  };
  if (only) {
    for (const auto& wanted : *only) {
      for (const auto& [name, value] : headers) {
        // The logged key has the header's own spelling, not the one in the list.
        if (same_name(name, wanted)) add(name, value);
      }
    }
  } else {
    for (const auto& [name, value] : headers) add(name, value);
  }
  return logged.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The first match wins. The pointer leads into headers, so adding or removing entries can
// invalidate it.
std::string* find_header(NameValues& headers, const std::string& name) {
  for (auto& [key, value] : headers) {
    if (same_name(key, name)) return &value;
  }
  return nullptr;
}

}  // namespace tabrix::api
