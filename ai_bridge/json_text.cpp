/*
 * Turns JSON values into text in the bridge's three layouts, all replacing invalid UTF-8 instead
 * of throwing.
 */
#include "ai_bridge/json_text.h"

namespace tabrix::bridge {

std::string dump_tool_json(const Json& value) { return value.dump(2, ' ', false, Json::error_handler_t::replace); }

std::string dump_compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Recurses through containers and leaves scalars and keys to the library, which does the quoting
// and escaping. {"a":[1,2]} becomes {"a": [1, 2]}, and empty containers stay {} and [].
std::string dump_spaced(const Json& value) {
  auto scalar = [](const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); };
  if (value.is_object()) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, item] : value.items()) {
      if (!first) out += ", ";
      first = false;
      out += scalar(Json(key)) + ": " + dump_spaced(item);
    }
    return out + "}";
  }
  if (value.is_array()) {
    std::string out = "[";
    for (size_t i = 0; i < value.size(); ++i) out += (i ? ", " : "") + dump_spaced(value[i]);
    return out + "]";
  }
  return scalar(value);
}

std::string spaced_error_body(int code, const std::string& message) {
  Json body = {{"jsonrpc", "2.0"}, {"error", {{"code", code}, {"message", message}}}, {"id", nullptr}};
  return dump_spaced(body);
}

}  // namespace tabrix::bridge
