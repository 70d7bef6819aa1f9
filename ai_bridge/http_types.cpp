/*
 * Header lookup for the bridge's layers, with names compared in lower case.
 */
#include "ai_bridge/http_types.h"

#include <algorithm>

namespace tabrix::bridge {

std::string lower_case(std::string_view text) {
  std::string lowered(text);
  // Changes only ASCII letters, whatever the locale, so UTF-8 bytes pass through untouched.
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return lowered;
}

std::optional<std::string> find_header(const HeaderList& headers, std::string_view name) {
  std::string wanted = lower_case(name);
  // Searching from the back makes the last of repeated headers win.
  for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
    if (lower_case(it->first) == wanted) return it->second;
  }
  return std::nullopt;
}

bool has_header(const HeaderList& headers, std::string_view name) { return find_header(headers, name).has_value(); }

}  // namespace tabrix::bridge
