/*
 * Publishes a tool's parameters as JSON Schema and checks a call's arguments against the same
 * list. Both directions walk tool.params, so a parameter added there is published and checked
 * without further code here. The check builds a new object instead of editing the client's, which
 * is how undeclared names disappear and the tool finds each declared name filled in.
 */
#include "ai_bridge/mcp_tool.h"

#include <cmath>
#include <limits>

namespace tabrix::bridge {

namespace {
// An optional text gives {"anyOf":[{"type":"string"},{"type":"null"}]}, so a client may send null
// explicitly.
Json param_schema(const ToolParam& param) {
  Json schema = Json::object();
  switch (param.type) {
    case ParamType::Text:
      schema["type"] = "string";
      break;
    case ParamType::OptionalText:
      schema["anyOf"] = Json::array({{{"type", "string"}}, {{"type", "null"}}});
      break;
    case ParamType::Integer:
      schema["type"] = "integer";
      break;
  }
  // Only optional parameters publish a default; one left at nullptr appears as "default": null.
  if (!param.required) schema["default"] = param.default_value;
  return schema;
}

// Whole numbers may arrive as 50 or 50.0; very large ones are saturated, the tools clamp anyway.
bool read_whole_number(const Json& value, long long& out) {
  // is_number_integer() is also true for unsigned values, so those are excluded here and reach the
  // next branch. The parser stores 50 as unsigned and -3 as signed.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    out = value.get<long long>();
    return true;
  }
  if (value.is_number_unsigned()) {
    unsigned long long big = value.get<unsigned long long>();
    // Compared while still unsigned, because a plain cast of a value above the signed maximum
    // would come out negative.
    out = big > static_cast<unsigned long long>(std::numeric_limits<long long>::max())
              ? std::numeric_limits<long long>::max()
              : static_cast<long long>(big);
    return true;
  }
  // 50.0 gives 50, 50.5 is refused and 1e300 gives the largest long long.
  if (value.is_number_float()) {
    double real = value.get<double>();
    // Only NaN differs from itself; it would pass neither range test and has no integer value.
    if (real != real) return false;
    // Saturate before converting: a double beyond the range of long long has no conversion.
    if (real >= 9.2e18) out = std::numeric_limits<long long>::max();
    else if (real <= -9.2e18) out = std::numeric_limits<long long>::min();
    else if (real != std::trunc(real)) return false;
    else out = static_cast<long long>(real);
    return true;
  }
  return false;
}
}  // namespace

Json input_schema(const ToolSpec& tool) {
  Json properties = Json::object();
  Json required = Json::array();
  for (const ToolParam& param : tool.params) {
    properties[param.name] = param_schema(param);
    if (param.required) required.push_back(param.name);
  }
  Json schema = {{"type", "object"}, {"properties", properties}};
  if (!required.empty()) schema["required"] = required;
  return schema;
}

Json checked_arguments(const ToolSpec& tool, const Json& arguments) {
  Json checked = Json::object();
  for (const ToolParam& param : tool.params) {
    auto it = arguments.find(param.name);
    if (it == arguments.end()) {
      if (param.required) throw ToolArgumentError("参数错误: 缺少必填参数 " + param.name);
      checked[param.name] = param.default_value;
      continue;
    }
    const Json& value = *it;
    switch (param.type) {
      case ParamType::Text:
        if (!value.is_string()) throw ToolArgumentError("参数错误: " + param.name + " 必须是文本");
        checked[param.name] = value;
        break;
      case ParamType::OptionalText:
        if (!value.is_string() && !value.is_null()) {
          throw ToolArgumentError("参数错误: " + param.name + " 必须是文本或 null");
        }
        checked[param.name] = value;
        break;
      case ParamType::Integer: {
        long long number = 0;
        // A null for an optional integer counts as left out. For a required one it falls through
        // to read_whole_number, which refuses it.
        if (value.is_null() && !param.required) {
          checked[param.name] = param.default_value;
        } else if (read_whole_number(value, number)) {
          checked[param.name] = number;
        } else {
          throw ToolArgumentError("参数错误: " + param.name + " 必须是整数");
        }
        break;
      }
    }
  }
  return checked;
}

}  // namespace tabrix::bridge
