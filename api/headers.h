#pragma once
// Browser identities, header groups and the log form of headers.
#include <string>

#include "api/api_client.h"

namespace tabrix::api {

struct BrowserStrings {
  const char* user_agent;
  const char* sec_ch_ua;
};
BrowserStrings browser_strings(BrowserIdentity identity);

// Replaces control characters (CR, LF, tab, DEL, C1) by "?" and leaves everything else; applied
// to every header value the client sends, whichever group it belongs to.
std::string strip_header_controls(const std::string& value);

// The bytes sent on the wire: Latin-1 when every character fits, else the UTF-8 text unchanged.
std::string header_wire_bytes(const std::string& value);

// "{name: value, ...}" as a JSON object text, Authorization always "***"; only the listed
// names when a list is given.
std::string headers_for_log(const NameValues& headers, const std::optional<std::vector<std::string>>& only);

// Value of a header (name compared case-insensitively), or nullptr.
std::string* find_header(NameValues& headers, const std::string& name);

}  // namespace tabrix::api
