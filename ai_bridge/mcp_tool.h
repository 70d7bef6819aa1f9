#pragma once
// One MCP tool: its published parameters and the operation behind it.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/json.h"

namespace tabrix::bridge {

enum class ParamType {
  Text,          // a string
  OptionalText,  // a string or null
  Integer,       // a whole number
};

struct ToolParam {
  std::string name;
  ParamType type = ParamType::Text;
  bool required = false;
  Json default_value = nullptr;  // filled in when the client leaves the parameter out
};

struct ToolSpec {
  std::string name;
  std::string description;
  std::vector<ToolParam> params;
  // Receives the arguments checked against `params`, defaults filled in; returns the result text.
  std::function<std::string(const Json& arguments)> run;
};

// The arguments do not match the tool's parameters; the text says which one and why.
class ToolArgumentError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// JSON Schema of the tool's parameters (an object schema, as MCP requires).
Json input_schema(const ToolSpec& tool);

// Checks `arguments` (an object) against the parameters and returns them with defaults filled in.
// Unknown extra arguments are dropped. Throws ToolArgumentError.
Json checked_arguments(const ToolSpec& tool, const Json& arguments);

}  // namespace tabrix::bridge
