/*
 * Answers MCP posts without keeping a session: each request is judged by its own headers and body.
 * handle_post checks headers, nesting and syntax, then hands each message to handle_message, which
 * picks the method and returns an Outcome with or without a reply. Protocol mistakes become
 * JSON-RPC errors, while a tool that fails still yields a normal result marked isError. Tools must
 * be added before serving starts, because requests read the list without a lock.
 */
#include "ai_bridge/mcp_server.h"

#include <algorithm>
#include <optional>

#include "ai_bridge/json_text.h"
#include "common/json_depth.h"
#include "common/log.h"

namespace tabrix::bridge {

// The order counts: the first entry is offered when a client asks for a version that is not
// listed.
const std::vector<std::string> kSupportedProtocolVersions = {"2025-11-25", "2025-06-18", "2025-03-26"};

namespace {

constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
// Used when the HTTP headers, not the JSON-RPC message, are the reason for refusing.
constexpr int kTransportError = -32000;
// Before a session is set up, clients send no version header and mean this one.
constexpr const char* kVersionWithoutHeader = "2025-03-26";
// MCP messages nest a handful of levels (a batch, a message, params, arguments, a value);
// this leaves ample room while keeping every recursive walk of the tree shallow.
constexpr int kMaxNesting = 64;

bool is_supported(const std::string& version) {
  return std::find(kSupportedProtocolVersions.begin(), kSupportedProtocolVersions.end(), version) !=
         kSupportedProtocolVersions.end();
}

Json error_message(const Json& id, int code, const std::string& message) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

HttpAnswer json_answer(int status, const Json& body) {
  return {status, {{"content-type", "application/json"}}, dump_compact(body)};
}

HttpAnswer accepted() { return {202, {}, {}}; }

// Not derived from std::exception, so handle_message catches it separately and keeps its code
// instead of reporting an internal error.
struct RpcError {
  int code;
  std::string message;
  int http_status = 200;
};

}  // namespace

// The HTTP status counts only for a message sent alone; a batch with replies is answered with 200.
struct McpServer::Outcome {
  std::optional<Json> reply;  // nothing for notifications and client responses
  int http_status = 200;
};

McpServer::McpServer(ServerIdentity identity) : identity_(std::move(identity)) {}

// Names are not compared here; if two tools share one, both are listed and call_tool runs the
// first.
void McpServer::add_tool(ToolSpec tool) { tools_.push_back(std::move(tool)); }

HttpAnswer McpServer::handle_post(const HttpRequest& request) const {
  std::string content_type = lower_case(find_header(request.headers, "content-type").value_or(""));
  // A substring test, so a charset suffix does no harm; a missing header reads as empty and gets
  // 415.
  if (content_type.find("application/json") == std::string::npos) {
    return json_answer(415, error_message(nullptr, kTransportError,
                                          "Unsupported Media Type: Content-Type must be application/json"));
  }
  std::string accept = lower_case(find_header(request.headers, "accept").value_or(""));
  bool takes_json = accept.find("application/json") != std::string::npos || accept.find("*/*") != std::string::npos;
  if (!takes_json) {
    return json_answer(406, error_message(nullptr, kTransportError,
                                          "Not Acceptable: Client must accept application/json"));
  }

  // Measured on the raw text, before the parser builds a tree: 64 levels pass, 65 are refused.
  if (!json_nesting_at_most(request.body, kMaxNesting)) {
    return json_answer(400, error_message(nullptr, kParseError,
                                          "Parse error: nested deeper than " + std::to_string(kMaxNesting) + " levels"));
  }
  // With exceptions off, a syntax error yields a discarded value, which the next line turns into a
  // 400.
  Json body = Json::parse(request.body, nullptr, /*allow_exceptions=*/false);
  if (body.is_discarded()) return json_answer(400, error_message(nullptr, kParseError, "Parse error"));

  std::optional<std::string> version = find_header(request.headers, "mcp-protocol-version");
  // The object test comes first because value() throws on other types.
  auto is_initialize = [](const Json& message) {
    return message.is_object() && message.value("method", Json()) == "initialize";
  };
  // initialize is exempt because it negotiates the version in its own params. A batch is an array,
  // so it is never exempt.
  if (version && !is_initialize(body) && !is_supported(*version)) {
    return json_answer(400, error_message(nullptr, kTransportError,
                                          "Bad Request: Unsupported protocol version: " + *version));
  }

  if (body.is_array()) {
    // Only the version assumed without a header allows batches. A mismatch means the header was
    // present, so reading *version below is valid.
    if (version.value_or(kVersionWithoutHeader) != kVersionWithoutHeader) {
      return json_answer(400, error_message(nullptr, kInvalidRequest,
                                            "Invalid Request: batches are not supported in protocol version " +
                                                *version));
    }
    if (body.empty()) return json_answer(400, error_message(nullptr, kInvalidRequest, "Invalid Request: empty batch"));
    if (std::any_of(body.begin(), body.end(), is_initialize)) {
      return json_answer(400, error_message(nullptr, kInvalidRequest,
                                            "Invalid Request: initialize must not be part of a batch"));
    }
    Json replies = Json::array();
    // Replies keep the order of the messages, and notifications add none: two calls and one
    // notification give two replies. A bad message adds its error without stopping the rest.
    for (const Json& message : body) {
      Outcome outcome = handle_message(message);
      if (outcome.reply) replies.push_back(std::move(*outcome.reply));
    }
    return replies.empty() ? accepted() : json_answer(200, replies);
  }

  Outcome outcome = handle_message(body);
  return outcome.reply ? json_answer(outcome.http_status, *outcome.reply) : accepted();
}

McpServer::Outcome McpServer::handle_message(const Json& message) const {
  if (!message.is_object() || message.value("jsonrpc", Json()) != "2.0") {
    return {error_message(nullptr, kInvalidRequest, "Invalid Request"), 400};
  }
  auto id_it = message.find("id");
  bool has_id = id_it != message.end();
  // An explicit null id is refused here too, as are fractions; only a missing id makes a
  // notification.
  if (has_id && !id_it->is_string() && !id_it->is_number_integer()) {
    return {error_message(nullptr, kInvalidRequest, "Invalid Request: id must be a string or an integer"), 400};
  }
  auto method_it = message.find("method");
  if (method_it == message.end()) {
    // A client's answer to a server request: this server sends none, so there is nothing to match.
    if (has_id && (message.contains("result") || message.contains("error"))) return {};
    return {error_message(has_id ? *id_it : Json(), kInvalidRequest, "Invalid Request"), 400};
  }
  if (!method_it->is_string()) {
    return {error_message(has_id ? *id_it : Json(), kInvalidRequest, "Invalid Request: method must be a string"),
            400};
  }
  // Returns before the method name is looked up, so a notification with an unknown method is also
  // accepted silently.
  if (!has_id) return {};  // notifications (initialized, cancelled, ...) need no answer

  const std::string& method = method_it->get_ref<const std::string&>();
  const Json& id = *id_it;
  // Missing params count as an empty object, but an explicit null stays null and is refused below.
  Json params = message.value("params", Json::object());
  if (!params.is_object()) {
    return {error_message(id, kInvalidParams, "Invalid params: params must be an object"), 200};
  }
  try {
    Json result;
    if (method == "initialize") {
      result = initialize_result(params);
    } else if (method == "ping") {
      result = Json::object();
    } else if (method == "tools/list") {
      Json listed = Json::array();
      for (const ToolSpec& tool : tools_) {
        listed.push_back({{"name", tool.name}, {"description", tool.description}, {"inputSchema", input_schema(tool)}});
      }
      result = {{"tools", listed}};
    } else if (method == "tools/call") {
      result = call_tool(params);
    } else {
      // Newer clients probe with server/discover and fall back to initialize on a 4xx answer.
      int status = method == "server/discover" ? 400 : 200;
      return {error_message(id, kMethodNotFound, "Method not found: " + method), status};
    }
    return {Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}}, 200};
  } catch (const RpcError& error) {
    return {error_message(id, error.code, error.message), error.http_status};
  } catch (const std::exception& error) {
    return {error_message(id, kInternalError, std::string("Internal error: ") + error.what()), 200};
  }
}

Json McpServer::initialize_result(const Json& params) const {
  // An absent or non-string version becomes an empty text, which is not supported and so leads to
  // the first listed version.
  std::string asked = params.value("protocolVersion", Json()).is_string() ? params["protocolVersion"].get<std::string>()
                                                                           : std::string();
  Json result = {{"protocolVersion", is_supported(asked) ? asked : kSupportedProtocolVersions.front()},
                 {"capabilities", {{"tools", {{"listChanged", false}}}}},
                 {"serverInfo", {{"name", identity_.name}, {"version", identity_.version}}}};
  if (!identity_.instructions.empty()) result["instructions"] = identity_.instructions;
  return result;
}

// Errors thrown before the tool runs, such as an unknown name, reach the client as JSON-RPC
// errors. Those raised while it runs become an isError result, whose text the assistant can read
// and act on.
Json McpServer::call_tool(const Json& params) const {
  auto name_it = params.find("name");
  if (name_it == params.end() || !name_it->is_string()) {
    throw RpcError{kInvalidParams, "Invalid params: name must be a string"};
  }
  const std::string& name = name_it->get_ref<const std::string&>();
  auto tool = std::find_if(tools_.begin(), tools_.end(), [&](const ToolSpec& t) { return t.name == name; });
  if (tool == tools_.end()) throw RpcError{kInvalidParams, "Unknown tool: " + name};
  Json arguments = params.value("arguments", Json::object());
  // Unlike params, a null here is taken as no arguments.
  if (arguments.is_null()) arguments = Json::object();
  if (!arguments.is_object()) throw RpcError{kInvalidParams, "Invalid params: arguments must be an object"};

  auto text_result = [](const std::string& text, bool failed) {
    // Json::array makes content a list of one text item explicitly, rather than leaving the nested
    // braces to the library's deduction.
    return Json{{"content", Json::array({{{"type", "text"}, {"text", text}}})}, {"isError", failed}};
  };
  try {
    // The arguments are checked inside the try, so a std::exception from that check also becomes a
    // readable tool result.
    return text_result(tool->run(checked_arguments(*tool, arguments)), false);
  } catch (const std::exception& error) {
    log_line("[MCP工具失败] " + name + ": " + error.what());
    return text_result(error.what(), true);
  } catch (...) {
    // Catches what is not a std::exception; there is no message to pass on, so a fixed text stands
    // in.
    return text_result("工具执行失败", true);
  }
}

}  // namespace tabrix::bridge
