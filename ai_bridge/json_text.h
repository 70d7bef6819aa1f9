#pragma once
// How the bridge writes JSON.
#include <string>

#include "common/json.h"

namespace tabrix::bridge {

// Tool results: two-space indent, non-ASCII characters as themselves, keys in insertion
// order; bytes that are not UTF-8 become U+FFFD instead of failing the call.
std::string dump_tool_json(const Json& value);

// Compact, no blanks: the MCP answers.
std::string dump_compact(const Json& value);

// One line with a blank after each ":" and ",": the front layer's error bodies.
std::string dump_spaced(const Json& value);

// {"jsonrpc": "2.0", "error": {"code": c, "message": m}, "id": null}
std::string spaced_error_body(int code, const std::string& message);

}  // namespace tabrix::bridge
